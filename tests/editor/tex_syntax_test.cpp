// SPDX-License-Identifier: MIT
// The colouring of a few lines as spans, and the braces that count for matching.
#include "editor/tex_syntax.h"

#include <gtest/gtest.h>
#include <string>

using namespace editor;

namespace {

// Spans written as one letter per unit under the line: c control sequence, % comment, m math,
// b brace, e environment, blank plain.
std::string picture(std::u16string_view line, int& state) {
    std::string out(line.size(), ' ');
    const char letters[] = {'c', '%', 'm', 'b', 'e'};
    for (const SyntaxSpan& s : tex_spans(line, state))
        for (int i = s.start; i < s.start + s.length; ++i)
            out[static_cast<size_t>(i)] = letters[static_cast<int>(s.kind)];
    return out;
}

TEST(TexSyntax, SpansOfLines) {
    struct Case {
        std::u16string line;
        int state_in;
        const char* spans;
        int state_out;
    } cases[] = {
        {u"\\section{Intro} text", outside, "ccccccccb     b     ", outside},
        {u"\\begin{itemize} \\end {x}", outside, "ccccccbeeeeeeeb cccc beb", outside},
        {u"50\\% done % a comment", outside, "  cc      %%%%%%%%%%%", outside},
        {u"a $x^2$ b", outside, "  mmmmm  ", outside},
        {u"$\\alpha+{1}$", outside, "mccccccmbmbm", outside},
        {u"\\[ x", outside, "mmmm", in_display_math},
        {u"y \\] after", in_display_math, "mmmm      ", outside},
        {u"$$ a $$ b", outside, "mmmmmmm  ", outside},
        {u"open $x", outside, "     mm", in_text_math},
        {u"y$ closed", in_text_math, "mm       ", outside},
        {u"\\(a\\) \\\\ \\{", outside, "mmmmm cc cc", outside},
        {u"\\begin{a", outside, "ccccccb ", outside},   // no closing brace: no environment
        {u"ends in \\", outside, "        c", outside}, // a lone backslash at the end
        {u"\\% not a comment", outside, "cc              ", outside},
        {u"", in_text_math, "", outside}, // the paragraph ends: so does open mathematics
        {u"  ", in_display_math, "  ", outside},
    };
    for (auto& c : cases) {
        std::string line(c.line.begin(), c.line.end());
        SCOPED_TRACE(line);
        int state = c.state_in;
        EXPECT_EQ(picture(c.line, state), c.spans);
        EXPECT_EQ(state, c.state_out);
    }
}

TEST(TexSyntax, BracesThatCount) {
    EXPECT_EQ(brace_positions(u"{a\\{b}c%{"), (std::vector<int>{0, 5}));
    EXPECT_EQ(brace_positions(u"\\\\{"), (std::vector<int>{2}));
    EXPECT_TRUE(brace_positions(u"% {}").empty());
}

} // namespace
