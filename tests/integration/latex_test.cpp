// SPDX-License-Identifier: MIT
// Real LaTeX documents through ovelo-render: Computer Modern text and mathematics, magnified
// fonts, more fonts than the font table's slots and the open-file budget, and a virtual font
// over METAFONT fonts. The first run generates the PK fonts with mktexpk (cached in TEXMFVAR).
#include <fstream>

#include "tests/integration/render_support.h"

using namespace render_test;

namespace {

class LatexTest : public ::testing::Test {
  protected:
    // Runs latex on the source in a fresh directory; the DVI file is NAME.dvi there.
    void latex(const std::string& name, const std::string& source) {
        if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
        dir = fixtures::fresh_test_dir("integration/" + name);
        std::ofstream(dir + "/" + name + ".tex") << source;
        auto result = fixtures::run_tool({"latex", "-interaction=nonstopmode", name + ".tex"}, dir);
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }

    // Renders and reads page 1.
    Picture render_page(const std::string& name, std::vector<std::string> options,
                        fixtures::ToolResult* out = nullptr) {
        options.push_back(name + ".dvi");
        options.insert(options.begin(), {"--pages", "1", "--output", name + "-%d.png"});
        auto result = render(options, dir);
        if (out != nullptr) *out = result;
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_NE(result.output.find("page 1: " + name + "-1.png\n"), std::string::npos)
            << result.output;
        Picture picture;
        EXPECT_TRUE(read_png(dir + "/" + name + "-1.png", picture));
        return picture;
    }

    std::string dir;
};

const char* const text_and_maths = R"(\documentclass{article}
\pagestyle{empty}
\begin{document}
\section{Quadrature}
Let $f$ be continuous on $[a,b]$. Then
\[ \int_a^b f(x)\,dx = \lim_{n\to\infty} \sum_{k=1}^{n} f(\xi_k)\,\Delta x_k , \qquad
   \sqrt{\alpha^2+\beta^2} \le |\alpha| + |\beta| . \]
Some \textbf{bold}, \textit{italic} and \texttt{typewriter} text.
\end{document}
)";

TEST_F(LatexTest, TextAndMathematicsOnA4) {
    latex("maths", text_and_maths);
    fixtures::ToolResult result;
    Picture grey = render_page("maths", {}, &result);
    // A4 at 600 dpi shrunk by 3, with the one-pixel border on each side.
    EXPECT_EQ(grey.width, (4961 + 2) / 3 + 2);
    EXPECT_EQ(grey.height, (7016 + 2) / 3 + 2);
    EXPECT_EQ(result.output.find("Can't find"), std::string::npos) << result.output;
    // The paper frame.
    EXPECT_TRUE(grey.ink(0, 0));
    EXPECT_TRUE(grey.ink(grey.width - 1, grey.height / 2));
    // The text block starts 1in + 1in... from the left: ink there, none in the margins.
    int inch = 200;
    EXPECT_GT(grey.ink_in(inch, inch, grey.width - inch, 3 * inch), 2000);
    EXPECT_EQ(grey.ink_in(2, 2, grey.width - 2, inch), 0);
    EXPECT_EQ(grey.ink_in(2, 2, inch, grey.height - 2), 0);
    EXPECT_EQ(grey.ink_in(grey.width - inch, 2, grey.width - 2, grey.height - 2), 0);
    EXPECT_EQ(grey.ink_in(2, 4 * inch, grey.width - 2, grey.height - 2), 0);
    // Grey levels appear at shrink 3 in grey mode; none in 1-bit mode.
    bool intermediate = false;
    for (int v : grey.grey)
        intermediate |= v > 40 && v < 215;
    EXPECT_TRUE(intermediate);

    Picture mono = render_page("maths", {"-nogrey"});
    for (int v : mono.grey)
        ASSERT_TRUE(v == 0 || v == 255);
    EXPECT_GT(mono.ink_in(inch, inch, grey.width - inch, 3 * inch), 1000);

    Picture full = render_page("maths", {"-s", "1", "-nogrey"});
    EXPECT_EQ(full.width, 4961 + 2);
    EXPECT_EQ(full.height, 7016 + 2);
    // The same text at three times the size.
    int ink3 = mono.ink_in(2, 2, mono.width - 2, mono.height - 2);
    int ink1 = full.ink_in(2, 2, full.width - 2, full.height - 2);
    EXPECT_GT(ink1, 5 * ink3);
    EXPECT_LT(ink1, 13 * ink3);
}

TEST_F(LatexTest, MagnifiedFonts) {
    latex("magstep", R"(\documentclass{article}
\pagestyle{empty}
\font\big=cmr10 scaled \magstep2
\font\huge=cmbx10 scaled \magstep4
\begin{document}
normal {\big big text} {\huge huge}
\end{document}
)");
    fixtures::ToolResult result;
    Picture page = render_page("magstep", {}, &result);
    EXPECT_EQ(result.output.find("Can't find"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("instead"), std::string::npos) << result.output;
    EXPECT_GT(page.ink_in(200, 200, page.width - 200, 600), 1000);
}

TEST_F(LatexTest, MoreFontsThanSlotsAndOpenFiles) {
    // 34 fonts: numbers 30 and up go to the overflow list, and far more than 14 PK files are
    // needed, so the budget closes and reopens files while the page is drawn.
    std::string source = "\\documentclass{article}\n\\pagestyle{empty}\n";
    const char* fonts[] = {"cmr5",   "cmr6",   "cmr7",   "cmr8",   "cmr9",   "cmr10",  "cmr12",
                           "cmr17",  "cmbx5",  "cmbx6",  "cmbx7",  "cmbx8",  "cmbx9",  "cmbx10",
                           "cmbx12", "cmti7",  "cmti8",  "cmti9",  "cmti10", "cmti12", "cmsl8",
                           "cmsl9",  "cmsl10", "cmsl12", "cmss8",  "cmss9",  "cmss10", "cmss12",
                           "cmtt8",  "cmtt9",  "cmtt10", "cmtt12", "cmmi7",  "cmmi12"};
    std::string body;
    int n = 0;
    for (const char* font : fonts) {
        // \ovfaa, \ovfab, ...: names no primitive has.
        std::string name = std::string("ovf") + char('a' + n / 26) + char('a' + n % 26);
        ++n;
        source += "\\font\\" + name + "=" + font + "\n";
        body += "{\\" + name + " Sample " + font + "}\\par\n";
    }
    source += "\\begin{document}\n" + body + "\\end{document}\n";
    latex("manyfonts", source);
    fixtures::ToolResult result;
    Picture page = render_page("manyfonts", {"-debug", "32"}, &result);
    EXPECT_EQ(result.output.find("Can't find"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Calling close_a_file()"), std::string::npos);
    // 34 lines of text, each with ink.
    int lines = 0;
    bool in_line = false;
    for (int y = 2; y < page.height - 2; ++y) {
        bool row_ink = page.ink_in(2, y, page.width - 2, y + 1) > 0;
        if (row_ink && !in_line) ++lines;
        in_line = row_ink;
    }
    EXPECT_GE(lines, 34);
}

TEST_F(LatexTest, VirtualFontOverMetafontFonts) {
    latex("aefonts", R"(\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{ae}
\pagestyle{empty}
\begin{document}
Virtual fonts: \"a\"o\ss{} fi ffl -- ``quoted''.
\end{document}
)");
    fixtures::ToolResult result;
    Picture page = render_page("aefonts", {"-l"}, &result);
    EXPECT_NE(result.output.find("aer10"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Can't find"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("not defined"), std::string::npos) << result.output;
    EXPECT_GT(page.ink_in(200, 200, page.width - 200, 500), 500);
}

} // namespace

// hyperref, graphicx and letter paper, as most documents are written today: the page has the
// paper the document names (unless -paper says otherwise) and the specials say nothing.
TEST_F(LatexTest, DocumentsNameTheirPaperQuietly) {
    latex("letter", R"(\documentclass[letterpaper]{article}
\usepackage{graphicx}
\usepackage[dvips]{hyperref}
\pagestyle{empty}
\begin{document}
\section{One}\label{one}
See section~\ref{one} and \href{https://example.org/}{a page}.
\end{document}
)");
    fixtures::ToolResult result;
    Picture letter = render_page("letter", {}, &result);
    // 8.5in x 11in at 600 dpi shrunk by 3, with the one-pixel border on each side.
    EXPECT_EQ(letter.width, (5100 + 2) / 3 + 2);
    EXPECT_EQ(letter.height, (6600 + 2) / 3 + 2);
    EXPECT_TRUE(letter.ink(letter.width - 1, letter.height / 2)); // the paper frame
    EXPECT_EQ(result.output.find("special"), std::string::npos) << result.output;

    Picture a4 = render_page("letter", {"-paper", "a4"}, &result);
    EXPECT_EQ(a4.width, (4961 + 2) / 3 + 2);
    EXPECT_EQ(a4.height, (7016 + 2) / 3 + 2);

    // Under -warnspecials the taken specials are still quiet.
    render_page("letter", {"-warnspecials"}, &result);
    EXPECT_EQ(result.output.find("special"), std::string::npos) << result.output;
}

// With grey levels off a page of two colours is drawn 1 bit deep; one with colour specials
// must keep its colours at every shrink factor.
TEST_F(LatexTest, ColoursSurviveWithoutGreyLevels) {
    latex("colours", R"(\documentclass{article}
\usepackage[dvips]{color}
\pagestyle{empty}
\begin{document}
\noindent\textcolor{red}{Red text} and \textcolor{magenta}{\rule{1in}{0.5in}} black text.
\end{document}
)");
    const std::uint32_t red = 0x0000FF, magenta = 0xFF00FF, black = 0;
    for (int shrink : {3, 1}) {
        SCOPED_TRACE("shrink " + std::to_string(shrink));
        render_page("colours", {"-nogrey", "-s", std::to_string(shrink)});
        ColourPicture page;
        ASSERT_TRUE(read_png(dir + "/colours-1.png", page));
        // The rule: one inch by half an inch of magenta.
        int inch = 600 / shrink;
        EXPECT_NEAR(page.count(magenta, 0, 0, page.width, page.height), inch * inch / 2, 2 * inch);
        EXPECT_GT(page.count(red, 0, 0, page.width, page.height), 1500 / (shrink * shrink));
        EXPECT_GT(page.count(black, 2, 2, page.width - 2, page.height - 2),
                  3000 / (shrink * shrink));
    }
}

// ovelo-render waits for Ghostscript: the figure is in the page it writes, at both depths.
TEST_F(LatexTest, FiguresAreInTheWrittenPage) {
    if (fixtures::find_tool("gs").empty()) GTEST_SKIP() << "gs is not installed";
    // The special graphicx's dvips driver writes for width=1in (the file is not needed by TeX).
    latex("figure", R"(\documentclass{article}
\pagestyle{empty}
\begin{document}
\noindent\special{PSfile="shapes.eps" llx=0 lly=0 urx=100 ury=50 rwi=720}
\end{document}
)");
    std::ofstream(dir + "/shapes.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                                          "1 0 0 setrgbcolor 0 0 50 50 rectfill showpage\n";
    for (bool grey : {true, false}) {
        SCOPED_TRACE(grey ? "grey" : "1-bit");
        std::vector<std::string> options{"-s", "3"};
        if (!grey) options.push_back("-nogrey");
        render_page("figure", options);
        ColourPicture page;
        ASSERT_TRUE(read_png(dir + "/figure-1.png", page));
        // Half an inch square of red at shrink 3: 100 x 100 pixels.
        EXPECT_NEAR(page.count(0x0000FF, 0, 0, page.width, page.height), 100 * 100, 250);
    }
}
