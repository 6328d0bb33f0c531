/*
 * Exercises completion in its two steps. First the line up to the caret is turned into a context
 * of kind, prefix and start; then that context, the document text and the document's path give the
 * list of names. The second test writes an aux and a bib file into a fresh directory, because
 * names come from those files as well as from the text.
 */
#include "editor/completion.h"
#include "test_support.h"

using namespace editor;

TEST(Completion, WhatTheCaretStandsIn) {
    // The start is an offset into the line where the prefix begins, after any backslash, brace or
    // separator. In "\cite{knuth, lam" the comma is at 11 and the space at 12, so the start is 13.
    struct Case {
        const char* line;
        CompletionKind kind;
        const char* prefix;
        size_t start;
    } cases[] = {
        {"text \\sec", CompletionKind::command, "sec", 6},
        {"\\", CompletionKind::command, "", 1},
        {"a\\\\", CompletionKind::none, "", 0}, // a line break, no command
        {"\\begin{ite", CompletionKind::environment, "ite", 7},
        {"\\end{", CompletionKind::environment, "", 5},
        {"see \\ref{fig:", CompletionKind::reference, "fig:", 9},
        {"\\eqref{e", CompletionKind::reference, "e", 7},
        {"\\cite{knuth, lam", CompletionKind::citation, "lam", 13},
        {"\\citep[p.~3]{", CompletionKind::citation, "", 13},
        {"\\textbf{bo", CompletionKind::none, "", 0},
        {"\\ref{a} and", CompletionKind::none, "", 0},
        {"plain", CompletionKind::none, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CompletionContext got = completion_context(c.line);
        EXPECT_EQ(got.kind, c.kind);
        // Without a completion the prefix and start in the table are only fillers and go
        // unchecked.
        if (c.kind == CompletionKind::none) continue;
        EXPECT_EQ(got.prefix, c.prefix);
        EXPECT_EQ(got.start, c.start);
    }
}

TEST(Completion, NamesFromTheDocumentItsAuxAndItsBibFiles) {
    std::string dir = editor_test::fresh_directory();
    editor_test::write_file(dir + "/main.aux", "\\relax\n\\newlabel{sec:intro}{{1}{1}}\n"
                                               "\\bibcite{lamport}{2}\n");
    // The string and comment blocks must yield no citation key, and the article shows that
    // parentheses and spaces around a key are accepted.
    editor_test::write_file(dir + "/refs.bib",
                            "@string{aw = \"Addison-Wesley\"}\n@Book{knuth84,\n title={x}}\n"
                            "@article( lamport , title={y})\n@comment{nothing}\n");
    std::string text = "\\newcommand{\\mymacro}{x}\\newenvironment{proofsketch}{}{}\n"
                       "\\label{fig:one}\\bibliography{refs}\\mymacro\n";
    // The path locates main.aux and refs.bib beside it; main.tex itself is never written, since
    // its content is passed as text.
    auto names = [&](const char* line) {
        return completions(completion_context(line), text, dir + "/main.tex");
    };
    EXPECT_EQ(names("\\mym"), (std::vector<std::string>{"mymacro"}));
    EXPECT_EQ(names("\\subs"), (std::vector<std::string>{"subsection", "subsubsection"}));
    EXPECT_EQ(names("\\begin{pro"), (std::vector<std::string>{"proofsketch"}));
    EXPECT_EQ(names("\\ref{"), (std::vector<std::string>{"fig:one", "sec:intro"}));
    // The key lamport stands in both the aux and the bib file but must be offered once.
    EXPECT_EQ(names("\\cite{"), (std::vector<std::string>{"knuth84", "lamport"}));
    EXPECT_EQ(names("\\section"), (std::vector<std::string>{})); // complete already
    EXPECT_EQ(bib_files_named("\\bibliography{a, b.bib}\\addbibresource{c.bib}"),
              (std::vector<std::string>{"a.bib", "b.bib", "c.bib"}));
    // Without files beside it (an unnamed document) the document's own names still come.
    EXPECT_EQ(completions(completion_context("\\ref{"), text, ""),
              (std::vector<std::string>{"fig:one"}));
}
