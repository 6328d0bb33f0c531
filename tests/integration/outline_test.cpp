// SPDX-License-Identifier: MIT
// LaTeX documents in PostScript fonts (times, helvet, courier, mathptmx, \mathfrak), drawn
// from their Type 1 outlines through TeX Live's font map: no mktexpk run, no alternate font,
// characters where dvitype says TeX put them, and the same shapes at the same places as the
// PK font METAFONT makes of the same design.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/integration/render_support.h"

using namespace render_test;

namespace {

class OutlineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"latex", "tex", "dvitype", "kpsewhich"})
            if (fixtures::find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        if (fixtures::run_tool({"kpsewhich", "utmr8a.pfb"}).output.empty())
            GTEST_SKIP() << "the URW Type 1 fonts are not installed";
    }

    void run(const std::string& program, const std::string& name, const std::string& source) {
        dir = fixtures::fresh_test_dir("integration/outline-" + name);
        std::ofstream(dir + "/" + name + ".tex") << source;
        auto result = fixtures::run_tool({program, "-interaction=nonstopmode", name + ".tex"}, dir);
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }

    // Renders page 1 with the options; the output must show no font trouble.
    Picture render_clean(const std::string& name, std::vector<std::string> options) {
        options.insert(options.begin(), {"--pages", "1", "--output", name + "-%d.png"});
        options.push_back(name + ".dvi");
        auto result = render(options, dir);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        // mktexpk may make PK files of the METAFONT fonts (cmex10), never of the others.
        for (const char* trouble : {"gsftopk", "failed", "instead", "Can't find", "can't find",
                                    "left blank", "damaged", "not defined"})
            EXPECT_EQ(result.output.find(trouble), std::string::npos) << result.output;
        // kpathsea notes every failed generation there.
        EXPECT_FALSE(std::ifstream(dir + "/missfont.log").good());
        Picture picture;
        EXPECT_TRUE(read_png(dir + "/" + name + "-1.png", picture));
        return picture;
    }

    // dvitype's h (in DVI units) before each setchar of code, in order.
    std::vector<long> positions_of(const std::string& name, int code) {
        auto typed = fixtures::run_tool({"dvitype", "-output-level=4", name + ".dvi"}, dir);
        std::vector<long> h;
        std::regex setchar("setchar" + std::to_string(code) + " h:=(-?[0-9]+)");
        for (auto it = std::sregex_iterator(typed.output.begin(), typed.output.end(), setchar);
             it != std::sregex_iterator(); ++it)
            h.push_back(std::stol((*it)[1]));
        return h;
    }

    // The first ink column at or right of x0 in the row band [y0, y1).
    static int ink_column(const Picture& p, int x0, int y0, int y1) {
        for (int x = x0; x < p.width; ++x)
            if (p.ink_in(x, y0, x + 1, y1) > 0) return x;
        return -1;
    }

    std::string dir;
};

TEST_F(OutlineTest, PostScriptFontsOfALatexDocument) {
    run("latex", "psfonts", R"(\documentclass{article}
\usepackage{mathptmx}
\usepackage[scaled=.92]{helvet}
\usepackage{courier}
\usepackage{amssymb}
\pagestyle{empty}
\begin{document}
\noindent l\hspace{2in}l\par
\noindent Times text with fine ``ligatures'', \textbf{bold} and \textit{italic}.
\textsf{Helvetica} and \texttt{Courier}.
$\mathfrak{ABC}\ \int_0^1 x^2\,dx = \frac{1}{3}$, $\alpha+\beta\le\gamma$.
\end{document}
)");
    Picture p = render_clean("psfonts", {"-s", "1"});
    ASSERT_GT(p.width, 0);
    // The text is inked (inside the paper frame).
    EXPECT_GT(p.ink_in(10, 10, p.width - 10, p.height - 10), 30000);

    // The two l's stand as far apart as TeX put them (the bearing cancels out).
    std::vector<long> h = positions_of("psfonts", 'l');
    ASSERT_GE(h.size(), 2u);
    double pixels = (h[1] - h[0]) / 65536.0 / 72.27 * 600;
    // The first line holds the two l's alone: the band from the first ink row down.
    int top = 10;
    while (top < p.height && p.ink_in(10, top, p.width - 10, top + 1) == 0)
        ++top;
    int first = ink_column(p, 10, top, top + 40);
    int second = ink_column(p, first + 30, top, top + 40);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NEAR(second - first, pixels, 1.0);
}

TEST_F(OutlineTest, OutlineAndPkOfOneDesignAgree) {
    // xcmr10 is cmr10 under another name that only the outline can draw: the PK font of
    // cmr10 (from METAFONT) and the Type 1 outline of the same design must land on the same
    // pixels, give or take the rasterisers' rounding.
    dir = fixtures::fresh_test_dir("integration/outline-agree");
    auto tfm = fixtures::run_tool({"kpsewhich", "cmr10.tfm"});
    std::ifstream in(tfm.output.substr(0, tfm.output.find('\n')), std::ios::binary);
    std::ofstream(dir + "/xcmr10.tfm", std::ios::binary) << in.rdbuf();
    std::ofstream(dir + "/x.map") << "xcmr10 CMR10 <cmr10.pfb\n";
    std::ofstream(dir + "/ovelo.cnf") << "[Fonts]\nfontMap=x.map\n";
    const char* body = " \\nopagenumbers\\parindent=0pt \\f Hamburgefonstiv\\par\\bye\n";
    for (const char* font : {"cmr10", "xcmr10"})
        std::ofstream(dir + "/" + font + ".tex") << "\\font\\f=" << font << body;
    Picture pictures[2];
    const char* home = std::getenv("HOME");
    std::string saved_home = home != nullptr ? home : "";
    setenv("HOME", dir.c_str(), 1);
    for (int i = 0; i < 2; ++i) {
        std::string name = i == 0 ? "cmr10" : "xcmr10";
        auto ran = fixtures::run_tool({"tex", "-interaction=nonstopmode", name + ".tex"}, dir);
        ASSERT_EQ(ran.exit_code, 0) << ran.output;
        pictures[i] = render_clean(name, {"-s", "1", "-nogrey"});
    }
    setenv("HOME", saved_home.c_str(), 1);
    const Picture &pk = pictures[0], &outline = pictures[1];
    ASSERT_EQ(pk.width, outline.width);
    // The word's ink box and ink amount.
    auto box = [](const Picture& p) {
        int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1, n = 0;
        for (int y = 300; y < 900; ++y)
            for (int x = 300; x < p.width - 10; ++x)
                if (p.ink(x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                    ++n;
                }
        return std::array<int, 5>{x0, y0, x1, y1, n};
    };
    auto a = box(pk), b = box(outline);
    ASSERT_GT(a[4], 1000);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], 2) << "edge " << i;
    EXPECT_NEAR(a[4], b[4], a[4] / 10);
}

} // namespace
