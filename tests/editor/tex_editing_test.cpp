/*
 * Checks the scanners that read LaTeX source as plain text: the environment a line has just
 * opened, whether a line closes a given one, the outline of a document, and the positions of begin
 * and end commands. They work on the text alone, without running TeX. Commented-out commands are
 * ignored throughout, and a command whose brace is not closed gives no entry.
 */
#include "editor/tex_editing.h"
#include "test_support.h"

using namespace editor;

TEST(TexEditing, EnvironmentJustOpened) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"\\begin{itemize}", "itemize"},
        {"  \\begin{figure}[htb]", "figure"},
        {"\\begin{tabular}{l|r} ", "tabular"},
        {"\\begin {align*}", "align*"},
        {"\\begin{a}\\end{a}\\begin{b}", "b"},
        {"\\begin{itemize} \\item", ""}, // text after it: not at its end
        {"% \\begin{itemize}", ""},      // in a comment
        {"\\begin{itemize} % list", "itemize"},
        {"\\begin{", ""},
        {"\\begin{}", ""},
        {"\\begin{tabular}{l", ""},        // an argument still open
        {"50\\% \\begin{quote}", "quote"}, // an escaped percent sign is no comment
        {"plain text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(environment_opened_at_end(c.line), c.name);
    }
    // Indentation and a trailing comment do not hide the end command, but the name must match.
    EXPECT_TRUE(closes_environment("  \\end{itemize} % done", "itemize"));
    EXPECT_FALSE(closes_environment("\\end{enumerate}", "itemize"));
    EXPECT_FALSE(closes_environment("\\item", "itemize"));
}

TEST(TexEditing, Outline) {
    auto outline = document_outline("\\chapter{Intro}\\label{ch:intro}\n"
                                    "% \\section{Commented out}\n"
                                    "\\section*{Thanks to {\\em all}}\n"
                                    "\\sectionmark{not a section}\n"
                                    "\\subsection[short]{Long title}\n"
                                    "\\input{chap/one} \\include{two}\n"
                                    "\\section{Unclosed\n");
    // \sectionmark is a different command that only begins like \section, and the last heading
    // never closes, so neither is counted. The loop below relies on this size to stay inside the
    // table.
    ASSERT_EQ(outline.size(), 6u);
    struct Want {
        OutlineKind kind;
        const char* text;
        int line;
    } want[] = {
        {OutlineKind::chapter, "Intro", 1},
        {OutlineKind::label, "ch:intro", 1},
        {OutlineKind::section, "Thanks to {\\em all}", 3},
        {OutlineKind::subsection, "Long title", 5},
        {OutlineKind::input, "chap/one", 6},
        {OutlineKind::input, "two", 6},
    };
    for (size_t i = 0; i < outline.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outline[i].kind, want[i].kind);
        EXPECT_EQ(outline[i].text, want[i].text);
        EXPECT_EQ(outline[i].line, want[i].line);
    }
}

TEST(TexEditing, EnvironmentTokens) {
    // \endgraf must not be taken for \end, and the last \begin is in a comment, which leaves two
    // tokens.
    auto tokens = environment_tokens("\\begin{a}x\\end {a} \\endgraf % \\begin{c}");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_TRUE(tokens[0].begin);
    EXPECT_EQ(tokens[0].name, "a");
    EXPECT_EQ(tokens[0].start, 0u);
    // The end is exclusive: \begin{a} fills 0 to 8, "x" is at 9, and \end {a} with its space runs
    // from 10 up to 18.
    EXPECT_EQ(tokens[0].end, 9u);
    EXPECT_FALSE(tokens[1].begin);
    EXPECT_EQ(tokens[1].start, 10u);
    EXPECT_EQ(tokens[1].end, 18u);
}
