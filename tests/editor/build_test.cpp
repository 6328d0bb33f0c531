/*
 * Checks what is read out of LaTeX output held in literal strings: whether an aux text wants a
 * bibliography, whether a log asks for another run, and which undefined names it reports.
 */
#include "editor/build.h"
#include "test_support.h"

using namespace editor;

TEST(Build, WhatTheFilesAskFor) {
    EXPECT_TRUE(
        aux_wants_bibliography("\\relax\n\\citation{k}\n\\bibstyle{plain}\n\\bibdata{refs}\n"));
    EXPECT_FALSE(aux_wants_bibliography("\\relax\n\\citation{k}\n"));

    // The request to rerun counts in either case of its first letter and also on a package's
    // continuation line, while undefined references alone do not ask for a rerun.
    struct Case {
        const char* log;
        bool rerun;
    } logs[] = {
        {"LaTeX Warning: Label(s) may have changed. Rerun to get cross-references right.", true},
        {"Package rerunfilecheck Warning: File `x.out' has changed.\n(rerunfilecheck) Rerun to get "
         "outlines right",
         true},
        {"Package biblatex Warning: Please rerun LaTeX.", true},
        {"LaTeX Warning: There were undefined references.", false},
        {"Output written on x.dvi (1 page, 228 bytes).", false},
    };
    for (const auto& c : logs) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(log_asks_rerun(c.log), c.rerun);
    }

    // Of these four warnings only the two that name a key come back, in log order; the float
    // warning and the closing summary are left out.
    LogSummary s =
        parse_latex_log("LaTeX Warning: Reference `s' on page 1 undefined on input line 5.\n\n"
                        "LaTeX Warning: Citation `knuth' on page 1 undefined on input line 5.\n\n"
                        "LaTeX Warning: Float too large for page by 3.0pt on input line 9.\n\n"
                        "LaTeX Warning: There were undefined references.\n");
    EXPECT_EQ(undefined_references(s),
              (std::vector<std::string>{
                  "LaTeX Warning: Reference `s' on page 1 undefined on input line 5.",
                  "LaTeX Warning: Citation `knuth' on page 1 undefined on input line 5."}));
}
