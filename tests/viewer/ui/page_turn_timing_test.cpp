// SPDX-License-Identifier: MIT
// The time from a page-turn key to the painted page, on full A4 pages of real LaTeX output at
// shrink 3 in grey (the figure bench/README.md quotes). Runs latex; fonts are made by mktexpk
// the first time and then found in TEXMFVAR.
#include "tests/viewer/ui/ui_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace ui_test {
namespace {

// Three pages of running text that fill the A4 text block.
std::string full_pages_tex() {
    std::string tex = "\\documentclass[a4paper]{article}\n"
                      "\\usepackage[margin=2cm]{geometry}\n"
                      "\\begin{document}\n";
    const char* paragraph =
        "The previewer draws one page at a time at an integer shrink factor, with grey glyphs "
        "whose sixteen levels follow a gamma-corrected palette. Each glyph is decoded from its "
        "packed font file on first use, shrunk once and kept until the factor changes, so a "
        "page seen before costs only the copying of its glyphs. $x_1^2+\\sum_{k=1}^n k = "
        "\\frac{n(n+1)}{2}$ and {\\bf bold}, {\\it italic}, {\\tt typewriter} words.\n\n";
    for (int i = 0; i < 36; ++i)
        tex += paragraph;
    tex += "\\end{document}\n";
    return tex;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class PageTurnTiming : public UiTest {
  protected:
    // latex on the full pages in the test directory; false (and a skip) without latex.
    bool make_full_pages() {
        if (fixtures::find_tool("latex").empty()) return false;
        std::ofstream(dir + "/full.tex") << full_pages_tex();
        fixtures::ToolResult r =
            fixtures::run_tool({"latex", "-interaction=nonstopmode", "full.tex"}, dir);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return r.exit_code == 0;
    }
    int ink_count() {
        RECT client = client_rect();
        int ink = 0;
        for (int y = 0; y < client.bottom; y += 2)
            for (int x = 0; x < client.right; x += 2)
                ink += ink_at(x, y);
        return ink;
    }
};

// The grey key changes how glyphs are made while the page bitmap keeps its depth; the text
// must still show (off-screen mode, where the bitmap's depth follows grey at reconfig).
TEST_F(PageTurnTiming, GreyKeyInOffScreenModeKeepsTheText) {
    if (!make_full_pages()) GTEST_SKIP() << "latex is not installed";
    option_values.paper = std::string("a4");
    set_paper();
    option_values.shrinkFactor = 3;
    for (bool grey : {false, true}) {
        headless::reset();
        reset_state();
        option_values.paper = std::string("a4");
        set_paper();
        option_values.shrinkFactor = 3;
        option_values.inMemory = true;
        option_values.grey = grey;
        ASSERT_TRUE(start(std::string(dir + "/full.dvi"))) << start_err;
        testing::internal::CaptureStderr();
        int before = ink_count();
        type("G");
        int toggled = ink_count();
        type("G");
        int back = ink_count();
        testing::internal::GetCapturedStderr();
        EXPECT_GT(before, 1000) << grey;
        EXPECT_GT(toggled, before / 2) << grey;
        EXPECT_LT(toggled, before * 2) << grey;
        EXPECT_EQ(back, before) << grey;
        run_caught([] { CleanUp(); });
    }
}

TEST_F(PageTurnTiming, FullA4PageAtShrinkThreeInGrey) {
    if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    {
        std::ofstream tex(dir + "/full.tex");
        tex << full_pages_tex();
    }
    fixtures::ToolResult r =
        fixtures::run_tool({"latex", "-interaction=nonstopmode", "full.tex"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;

    option_values.paper = std::string("a4");
    set_paper();
    option_values.shrinkFactor = 3;
    option_values.grey = true;
    struct Setting {
        bool whole_page;
        bool in_memory;
    } settings[] = {{false, false}, {true, false}, {true, true}};
    for (const Setting& setting : settings) {
        headless::reset();
        reset_state();
        option_values.paper = std::string("a4");
        set_paper();
        option_values.shrinkFactor = 3;
        option_values.grey = true;
        // The default full-screen window (1024 by 768), and one that shows the whole page.
        if (setting.whole_page) {
            headless::set_screen_size(1800, 2600); // a window is kept on its screen
            option_values.geometry = std::string("1720x2500+0+0");
        }
        option_values.inMemory = setting.in_memory;
        bool started = start(std::string(dir + "/full.dvi"));
        ASSERT_TRUE(started) << start_err;
        ASSERT_GE(dvi_file.total_pages, 3);
        RECT client = client_rect();
        auto turn = [](int vk) {
            auto t0 = std::chrono::steady_clock::now();
            win::input::key_down(main_window, vk, 0, 1, 0);
            win::pump_messages();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        };
        // First visits decode and shrink the glyphs; after that the pages are drawn from the
        // shrunk copies.
        testing::internal::CaptureStderr(); // the papersize special's warnings
        double first = turn(VK_RETURN);
        std::vector<double> again;
        for (int i = 0; i < 10; ++i) {
            again.push_back(turn(VK_BACK));
            again.push_back(turn(VK_RETURN));
        }
        testing::internal::GetCapturedStderr();
        // The page shown has ink: text, not a blank.
        int ink = 0;
        for (int y = 0; y < client.bottom; y += 3)
            for (int x = 0; x < client.right; x += 3)
                ink += ink_at(x, y);
        EXPECT_GT(ink, 100);
        std::printf("page turn, client %ldx%ld, shrink %d, grey, %s: first visit %.1f ms, seen "
                    "before median %.1f ms\n",
                    static_cast<long>(client.right), static_cast<long>(client.bottom), mane.shrink,
                    setting.in_memory ? "off-screen" : "direct", first, median(again));
        run_caught([] { CleanUp(); });
    }
}

} // namespace
} // namespace ui_test
