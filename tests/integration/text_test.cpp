// SPDX-License-Identifier: MIT
// ovelo-render --text on LaTeX documents in Computer Modern, Latin Modern, the T1 encoding and
// Times: the words that come out are the words of the source, with their accents, ligatures
// taken apart and math letters as letters, and the pages apart by a form feed.
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/integration/render_support.h"

using namespace render_test;

namespace {

// Each word as the source writes it and as a reader reads it.
struct Word {
    const char* source;
    const char* text;
};

const Word words[] = {
    {"The", "The"},
    {"first", "first"},
    {"affluent", "affluent"},
    {"officers", "officers"},
    {"flew", "flew"},
    {"baffled;", "baffled;"},
    {"caf\\'e", "café"},
    {"na\\\"ive", "naïve"},
    {"r\\^ole", "rôle"},
    {"gar\\c{c}on", "garçon"},
    {"se\\~nor", "señor"},
    {"\\aa ngstr\\\"om", "ångström"},
    {"\\v{Z}i\\v{z}ka", "Žižka"},
    {"stra\\ss e", "straße"},
    {"\\L\\'od\\'z", "Łódź"},
    {"``quoted''", "“quoted”"},
    {"1--2", "1–2"},
    {"\\textit{italic}", "italic"},
    {"\\textbf{bold}", "bold"},
    {"$x$", "x"},
    {"$\\alpha$", "α"},
    {"$\\beta_i$", "βi"},
    {"$\\le$", "≤"},
    {"$\\infty$", "∞"},
    {"$y^2$", "y2"},
};

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"latex", "kpsewhich", "sh"})
            if (fixtures::find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }

    // Typesets the words on one page and one more word on a second, in the preamble's fonts;
    // the text ovelo-render prints.
    std::string text_of(const std::string& name, const std::string& preamble) {
        dir = fixtures::fresh_test_dir("integration/text-" + name);
        std::ostringstream source;
        source << "\\documentclass{article}\n"
               << preamble << "\n\\pagestyle{empty}\\hyphenpenalty=10000\\exhyphenpenalty=10000\n"
               << "\\begin{document}\\raggedright\n";
        for (const Word& w : words)
            source << w.source << "\n";
        source << "\\newpage Second\n\\end{document}\n";
        std::ofstream(dir + "/" + name + ".tex") << source.str();
        auto latex = fixtures::run_tool({"latex", "-interaction=nonstopmode", name + ".tex"}, dir);
        EXPECT_EQ(latex.exit_code, 0) << latex.output;
        // Only the text on standard output: font generation may talk on standard error.
        auto result = fixtures::run_tool(
            {"sh", "-c", "\"$0\" --text \"$1\" > text.txt", render_program(), name + ".dvi"}, dir);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        std::ifstream in(dir + "/text.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string expected_text() {
        std::string text;
        for (const Word& w : words)
            text += std::string(text.empty() ? "" : " ") + w.text;
        return text + "\fSecond\n";
    }

    // The printed words, one space between two, the lines joined.
    static std::string joined(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') {
                if (!out.empty() && out.back() != '\f') out += ' ';
                continue;
            }
            if (c == '\f' && !out.empty() && out.back() == ' ') out.pop_back();
            out += c;
        }
        if (!out.empty() && out.back() == ' ') out.back() = '\n';
        return out;
    }

    std::string dir;
};

TEST_F(TextTest, ComputerModern) {
    EXPECT_EQ(joined(text_of("cm", "")), expected_text());
}

TEST_F(TextTest, LatinModernInBothEncodings) {
    if (fixtures::run_tool({"kpsewhich", "lmodern.sty"}).output.empty())
        GTEST_SKIP() << "Latin Modern is not installed";
    EXPECT_EQ(joined(text_of("lm", "\\usepackage{lmodern}")), expected_text());
    EXPECT_EQ(joined(text_of("lm-t1", "\\usepackage{lmodern}\\usepackage[T1]{fontenc}")),
              expected_text());
}

TEST_F(TextTest, T1FontsFromMetafont) {
    // Without cm-super the ec fonts are made by METAFONT; either way the text is the encoding's.
    EXPECT_EQ(joined(text_of("t1", "\\usepackage[T1]{fontenc}")), expected_text());
}

TEST_F(TextTest, TimesThroughVirtualFonts) {
    if (fixtures::run_tool({"kpsewhich", "mathptmx.sty"}).output.empty() ||
        fixtures::run_tool({"kpsewhich", "utmr8a.pfb"}).output.empty())
        GTEST_SKIP() << "the Times fonts are not installed";
    EXPECT_EQ(joined(text_of("times", "\\usepackage{mathptmx}")), expected_text());
}

TEST_F(TextTest, LinesAndPages) {
    std::string text = text_of("lines", "");
    // One line of the page a line, each ended; the page apart from the next by a form feed.
    ASSERT_NE(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.substr(text.find('\f')), "\fSecond\n");
    EXPECT_EQ(text[text.find('\f') - 1], '\n');
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2);
    auto range = fixtures::run_tool(
        {"sh", "-c", "\"$0\" --text --pages 2 lines.dvi", render_program()}, dir);
    EXPECT_EQ(range.output, "Second\n");
}

// Pages built move by move in cmr10 at 10pt: which of TeX's moves are word spaces and line
// ends, and a damaged page told while the others still print.
class TextMovesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"kpsewhich", "sh"})
            if (fixtures::find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        if (fixtures::run_tool({"kpsewhich", "cmr10.tfm"}).output.empty())
            GTEST_SKIP() << "cmr10 is not installed";
        dir = fixtures::fresh_test_dir("integration/text-moves");
    }

    static constexpr std::int32_t pt = 1 << 16; // DVI units are scaled points here

    // Runs --text on the pages; the text printed and what was said on standard error.
    fixtures::ToolResult text_of(fixtures::DviWriter& dvi, std::string* text) {
        fixtures::DviPost post;
        post.u = 600 * pt;
        post.l = 800 * pt;
        EXPECT_TRUE(fixtures::write_file(dir + "/moves.dvi", dvi.finish(post)));
        auto result = fixtures::run_tool(
            {"sh", "-c", "\"$0\" --text moves.dvi > moves.txt", render_program()}, dir);
        std::ifstream in(dir + "/moves.txt", std::ios::binary);
        *text = std::string(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    static void word(fixtures::DviWriter& dvi, const char* letters) {
        for (const char* c = letters; *c != '\0'; ++c)
            dvi.set_char(static_cast<unsigned char>(*c));
    }

    std::string dir;
};

TEST_F(TextMovesTest, MovesBecomeSpacesAndLines) {
    fixtures::DviWriter dvi;
    fixtures::DviFontDef cmr;
    cmr.name = "cmr10";
    dvi.pre().bop().fnt_def(cmr).fnt(0).push().down(72 * pt);
    word(dvi, "one");
    dvi.right(pt / 10); // a kern: the same word
    word(dvi, "two");
    dvi.right(3 * pt + pt / 3); // an interword space
    word(dvi, "three");
    dvi.push().down(-3 * pt); // a superscript: the same line
    word(dvi, "2");
    dvi.pop();
    dvi.pop().push().down(84 * pt); // the next baseline
    dvi.set_char(12);               // fi
    word(dvi, "ve");
    dvi.set_char(123); // en dash
    dvi.set_char(14);  // ffi
    dvi.pop().eop();
    std::string text;
    auto result = text_of(dvi, &text);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(text, "onetwo three2\nfive–ffi\n");
}

TEST_F(TextMovesTest, ADamagedPageIsToldAndTheOthersPrint) {
    fixtures::DviWriter dvi;
    fixtures::DviFontDef cmr;
    cmr.name = "cmr10";
    dvi.pre().bop(1).fnt_def(cmr).fnt(0).down(72 * pt);
    word(dvi, "first");
    dvi.eop().bop(2).fnt(0).down(72 * pt);
    word(dvi, "half");
    dvi.raw(253).eop(); // no such command
    dvi.bop(3).fnt(0).down(72 * pt);
    word(dvi, "last");
    dvi.eop();
    std::string text;
    auto result = text_of(dvi, &text);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("moves.dvi: Page 2: unknown op-code 253"), std::string::npos)
        << result.output;
    EXPECT_EQ(text, "first\n\fhalf\n\flast\n");
}

} // namespace
