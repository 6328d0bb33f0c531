// SPDX-License-Identifier: MIT
// The page scan that says what a page needs of the page bitmap, and the depth chosen from it.
#include "tests/viewer/core/core_support.h"
#include "viewer/core/page_needs.h"

using namespace core_test;

namespace {

class PageNeedsTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        write("tstf.600pk", pk_file({pk_glyph('A', {"#"}, 1)}));
    }

    void TearDown() override {
        option_values.grey = true;
        option_values.reverseVideo = false;
        option_values.foreground = "black";
        option_values.background = "white";
        run_caught([] { init_colors(); });
        CoreTest::TearDown();
    }

    // One page per entry, each the given specials after commands of every parameter size, so
    // a scan that skips one of them wrongly reads garbage as the later specials.
    void write_pages(const std::vector<std::vector<std::string>>& pages) {
        auto dvi = pixel_dvi();
        for (const auto& specials : pages) {
            dvi.bop().push();
            dvi.fnt_def(font_def(3, "tstf")).fnt(3, 1).fnt(3);
            dvi.set_char(200, 1).put_char(5, 1).set_char(65).set_rule(2, 3).put_rule(1, 1);
            dvi.right(-70000, 4).w(9, 2).w0().x(300, 3).x0().down(1, 1).y(1, 4).y0();
            dvi.z(2, 1).z0().nop();
            // Text that would read as a colour special if the scan lost its place in it.
            dvi.xxx("src:" + std::string(300, ' ') + "color red", 4)
                .xxx("src:" + std::string(100, 'x'));
            for (const std::string& s : specials)
                dvi.xxx(s);
            dvi.pop().eop();
        }
        write("doc.dvi", dvi.finish(small_post()));
        Outcome o = run_caught([this] { open("doc.dvi"); });
        ASSERT_EQ(o.exit_code, -1) << o.err;
    }
};

TEST_F(PageNeedsTest, ScanFindsTheSpecialsThatBringColour) {
    struct Case {
        std::vector<std::string> specials;
        bool colour, background, figure;
    };
    const std::vector<Case> cases = {
        {{}, false, false, false},
        {{"color push rgb 1 0 0", "color pop"}, true, false, false},
        {{"  color Red"}, true, false, false},
        // Read whole, however far into the text the kind is named.
        {{std::string(80, ' ') + "color push Red"}, true, false, false},
        {{"background Yellow"}, false, true, false},
        {{"PSfile=\"a.eps\" llx=0 lly=0 urx=72 ury=72 rwi=720"}, false, false, true},
        {{"psfile = a.eps"}, false, false, true},
        {{"ps::[begin] 100 200 0 0 72 72 startTexFig"}, false, false, true},
        // Not figures or colours: no `=`, literal PostScript, other kinds.
        {{"psfile a.eps", "ps: plotfile x", "\" 1 0 0 setrgbcolor", "header=x.pro", "colour red",
          "em:graph x.bmp", "pn 8"},
         false,
         false,
         false},
        {{"color push Blue", "background gray 0.5", "psfile=f.eps"}, true, true, true},
    };
    std::vector<std::vector<std::string>> pages;
    for (const Case& c : cases)
        pages.push_back(c.specials);
    write_pages(pages);
    ASSERT_EQ(dvi_file.total_pages, cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PageNeeds needs = page_needs(static_cast<int>(i));
        EXPECT_EQ(needs.colour, cases[i].colour) << "page " << i;
        EXPECT_EQ(needs.background, cases[i].background) << "page " << i;
        EXPECT_EQ(needs.figure, cases[i].figure) << "page " << i;
    }
    EXPECT_FALSE(page_needs(-1).colour);
    EXPECT_FALSE(page_needs(static_cast<int>(cases.size())).colour);
}

TEST_F(PageNeedsTest, DamagedOrCutPagesEndTheScanQuietly) {
    // A special that claims more bytes than the file has, an undefined command, and a page cut
    // short: the scan stops where the interpreter would complain and keeps what it saw.
    auto dvi = pixel_dvi();
    dvi.bop().xxx("color push Red").raw(255).xxx("background Red").eop();
    dvi.bop().xxx("psfile=a.eps").raw(242).raw({0x7f, 0xff, 0xff, 0xff}).raw({'c', 'o'}).eop();
    write("doc.dvi", dvi.finish(small_post()));
    run_caught([this] { open("doc.dvi"); });
    PageNeeds first, second;
    Outcome o = run_caught([&] {
        first = page_needs(0);
        second = page_needs(1);
    });
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(first.colour);
    EXPECT_FALSE(first.background);
    EXPECT_TRUE(second.figure);
}

TEST_F(PageNeedsTest, ReadingTheFileAgainForgetsTheScans) {
    write_pages({{}});
    EXPECT_FALSE(page_needs(0).colour);
    // TeX rewrote the file: the page starts at the same offset but holds a colour now.
    write_pages({{"color push Red"}});
    EXPECT_TRUE(page_needs(0).colour);
}

TEST_F(PageNeedsTest, DepthFollowsWhatThePageShows) {
    write_pages({{}, {"color push Red"}, {"background Yellow"}, {}, {"psfile=f.eps"}});
    struct Case {
        int page;
        bool grey;
        const char *fg, *bg;
        bool reverse;
        int depth;
    };
    const Case cases[] = {
        {0, false, "black", "white", false, 1},  // two default colours: the fast page
        {0, true, "black", "white", false, 16},  // grey levels
        {1, false, "black", "white", false, 16}, // a colour special
        {2, false, "black", "white", false, 16}, // a background special
        {4, false, "black", "white", false, 16}, // a figure
        {0, false, "Red", "white", false, 16},   // -fg
        {0, false, "black", "#FFFFF0", false, 16},
        {0, false, "white", "black", true, 1}, // reverse video exchanges the two
        {0, false, "black", "white", true, 1},
        {0, false, "white", "black", false, 1},
        {0, false, "Red", "white", true, 16},
    };
    mane.shrink = 3;
    for (const Case& c : cases) {
        option_values.grey = c.grey;
        option_values.foreground = c.fg;
        option_values.background = c.bg;
        option_values.reverseVideo = c.reverse;
        run_caught([] { init_colors(); });
        EXPECT_EQ(page_depth(c.page), c.depth)
            << "page " << c.page << " grey " << c.grey << " " << c.fg << " on " << c.bg;
    }
    mane.shrink = 1;

    // A background recorded while page 2 was drawn holds for page 3 as well.
    option_values.grey = false;
    option_values.foreground = "black";
    option_values.background = "white";
    option_values.reverseVideo = false;
    run_caught([] { init_colors(); });
    EXPECT_EQ(page_depth(3), 1);
    run_caught([this] { render(2); });
    EXPECT_EQ(page_depth(3), 16);

    // A screen of fewer than 8 bits keeps every page at 1 bit.
    gdi::DisplayCaps saved = gdi::display_caps(), mono = saved;
    mono.bits_per_pixel = 4;
    gdi::set_display_caps(mono);
    EXPECT_EQ(page_depth(1), 1);
    gdi::set_display_caps(saved);
}

// Grey pages where the colour depth is 32 bits: level indices where they give the same pixels,
// two colours where there are no levels.
TEST_F(PageNeedsTest, GreyPagesTakeTheDepthTheirLevelsNeed) {
    write_pages({{}, {"color push Red"}, {"sh 0.5"}, {"em:graph pic.bmp"}, {"pa 0 0"}});
    struct Case {
        int page, shrink;
        float gamma;
        bool reverse;
        int depth;
    };
    const Case cases[] = {
        {0, 3, 1.0f, false, 4},  // black on white at gamma 1: indices combine by OR
        {4, 3, 1.0f, false, 4},  // TPIC lines are ink
        {0, 1, 1.0f, false, 1},  // unshrunk: no levels
        {1, 1, 1.0f, false, 32}, // colour stays colour unshrunk too
        {0, 3, 1.6f, false, 32}, // other levels do not combine as indices
        {0, 3, 1.0f, true, 32},  // light ink is painted through a mask
        {1, 3, 1.0f, false, 32}, // a colour special
        {2, 3, 1.0f, false, 32}, // a TPIC shade: levels off the palette
        {3, 3, 1.0f, false, 32}, // an em:graph picture in its own colours
    };
    int kept_depth = colour_page_depth;
    colour_page_depth = 32;
    option_values.grey = true;
    option_values.foreground.reset();
    option_values.background.reset();
    for (const Case& c : cases) {
        mane.shrink = c.shrink;
        option_values.gamma = c.gamma;
        option_values.reverseVideo = c.reverse;
        run_caught([] { init_colors(); });
        EXPECT_EQ(page_depth(c.page), c.depth) << "page " << c.page << " shrink " << c.shrink
                                               << " gamma " << c.gamma << " rv " << c.reverse;
    }
    colour_page_depth = kept_depth;
    option_values.gamma = 1.0f;
    option_values.reverseVideo = false;
    mane.shrink = 1;
}

TEST_F(PageNeedsTest, PageBitmapChangesDepthWithThePage) {
    option_values.grey = false;
    write_pages({{}, {"color push Red"}, {}});
    run_caught([this] { render(0); });
    EXPECT_EQ(maneDIB_depth, 1);
    // The same bitmap size, the next page drawn: it becomes a colour page and back.
    current_page = 1;
    DrawWindow region = mane;
    region.max_x = region.width = dvi_file.shrunk_page_width;
    region.max_y = region.height = dvi_file.shrunk_page_height;
    Outcome o = run_caught([&] { redraw_both_passes(region); });
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(maneDIB_depth, 16);
    BITMAP info{};
    GetObject(maneDIB, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, dvi_file.shrunk_page_width);
    EXPECT_EQ(info.bmHeight, dvi_file.shrunk_page_height);
    current_page = 2;
    run_caught([&] { redraw_both_passes(region); });
    EXPECT_EQ(maneDIB_depth, 1);
}

} // namespace

namespace {

TEST_F(PageNeedsTest, BelowEightBitsAColourIsInkWhenItIsDark) {
    // Rules 4 x 4 at x = 10, 20, 30, 40 in red, magenta, yellow and light grey.
    auto dvi = pixel_dvi();
    dvi.bop().down(10);
    for (const char* colour : {"Red", "Magenta", "Yellow", "gray 0.8"}) {
        dvi.right(6).xxx(std::string("color push ") + colour).set_rule(4, 4).xxx("color pop");
    }
    dvi.eop();
    write("doc.dvi", dvi.finish(small_post()));
    run_caught([this] { open("doc.dvi"); });
    option_values.grey = false;
    gdi::DisplayCaps saved = gdi::display_caps(), mono = saved;
    mono.bits_per_pixel = 4;
    gdi::set_display_caps(mono);
    run_caught([] { init_colors(); });
    Outcome o = run_caught([this] { render(); });
    gdi::set_display_caps(saved);
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(maneDIB_depth, 1);
    EXPECT_TRUE(ink(8, 8));   // red
    EXPECT_TRUE(ink(18, 8));  // magenta
    EXPECT_FALSE(ink(28, 8)); // yellow
    EXPECT_FALSE(ink(38, 8)); // light grey
}

} // namespace
