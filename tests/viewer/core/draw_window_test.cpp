// SPDX-License-Identifier: MIT
// The drawing side of the page display: the two passes, the off-screen frame, the non-fatal
// drawing errors, the grid and the page bitmap.
#include <utime.h>

#include "tests/viewer/core/core_support.h"

using namespace core_test;
using fixtures::Bytes;

namespace {

// Gives each test a one-page document with a single 2 x 2 glyph on it. Tests that open it expect
// that glyph's ink at columns 6-7 and rows 11-12 of the page.
class DrawWindowTest : public CoreTest {
  protected:
    // The base set-up runs first, then the font and the document that refers to it are written. A
    // test may call this again to put a valid doc.dvi back.
    void SetUp() override {
        CoreTest::SetUp();
        write("tstf.600pk", pk_file({pk_glyph('A', {"##", "##"}, 3)}));
        auto dvi = pixel_dvi();
        dvi.bop().fnt_def(font_def(0, "tstf")).down(10).right(5).fnt(0).set_char('A').eop();
        write("doc.dvi", dvi.finish(small_post()));
    }
};

TEST_F(DrawWindowTest, OffScreenRegionIsDrawnInPageCoordinates) {
    run_caught([this] { open("doc.dvi"); });
    // The mode and the page size are set before reconfig(), whose result is asserted because the
    // drawing below relies on it.
    off_screen_mode = true;
    compute_shrunk_page_size();
    ASSERT_TRUE(reconfig());
    // Scrolled by (4, 9); the exposed window rectangle (0, 0)-(10, 10) is page (4, 9)-(14, 19).
    DrawWindow region = mane;
    region.base_x = 4;
    region.base_y = 9;
    region.min_x = region.min_y = 0;
    region.max_x = region.max_y = region.width = region.height = 10;
    debug_flags = DBG_EVENT;
    Outcome o = run_caught([&] { redraw_both_passes(region); });
    // Cleared before the assertion, since a failing ASSERT leaves the test at once and would keep
    // the global trace flag set.
    debug_flags = 0;
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_NE(o.out.find("Redraw 10 x 10 at (4, 9) (base=4,9)\n"), std::string::npos) << o.out;
    EXPECT_EQ(picture(5, 10, 4, 3), (std::vector<std::string>{"....", ".##.", ".##."}));
    // The region has been moved into page coordinates: the base becomes 0 and the left edge 0 + 4
    // = 4.
    EXPECT_EQ(target_window.base_x, 0);
    EXPECT_EQ(target_window.min_x, 4);
    EXPECT_TRUE(foreground_pass);
}

TEST_F(DrawWindowTest, OnlyTheRegionIsDrawn) {
    run_caught([this] { open("doc.dvi"); });
    off_screen_mode = true;
    compute_shrunk_page_size();
    ASSERT_TRUE(reconfig());
    DrawWindow region = mane;
    // Columns from 20 on are exposed, well to the right of the glyph at columns 6-7, while row 0
    // still takes in the top edge of the frame.
    region.min_x = 20;
    region.min_y = 0;
    region.max_x = region.max_y = 30;
    redraw_both_passes(region);
    EXPECT_FALSE(ink(6, 11)); // the glyph lies left of the region
    EXPECT_TRUE(ink(20, 0));  // the frame inside it is drawn
}

TEST_F(DrawWindowTest, DrawingErrorIsNotFatal) {
    run_caught([this] { open("doc.dvi"); });
    // Static because the hooks below are lambdas without captures, which cannot reach ordinary
    // locals. Statics outlive a run of the test, hence the clearing.
    static std::string status, reported;
    status.clear();
    reported.clear();
    document_hooks.status_text = [](const char* text, int field) {
        if (field == 0) status = text;
    };
    draw_hooks.drawing_error = [](const char* message) { reported = message; };

    write("doc.dvi", Bytes{0, 1, 2, 3});
    struct utimbuf later {
        2000000000, 2000000000
    };
    // An explicit modification time makes the rewritten file differ from the opened one even if
    // both writes fall within the clock's resolution.
    utime("doc.dvi", &later);
    Outcome o = run_caught([this] { render(); });
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(status, "Not a DVI file.");
    EXPECT_EQ(reported, "Not a DVI file.");
    EXPECT_EQ(dvi_file.stream, nullptr);

    // The next drawing reopens the file, now repaired.
    SetUp();
    // Only the name is set, without a call to open(), so render() has to open the file itself.
    dvi_file.name = "doc.dvi";
    document_hooks.status_text = [](const char* text, int field) {
        if (field == 0) status = text;
    };
    Outcome again = run_caught([this] { render(); });
    EXPECT_EQ(again.exit_code, -1) << again.err;
    EXPECT_EQ(status, "Ready");
    EXPECT_TRUE(ink(6, 11));
}

TEST_F(DrawWindowTest, GridLinesInTheForegroundPass) {
    run_caught([this] { open("doc.dvi"); });
    // Column 40 and row 5 lie on no grid line at this spacing, so ink at (40, y) can come only
    // from a horizontal line and ink at (x, 5) only from a vertical one.
    grid_unit = 10;
    grid_mode = 1;
    debug_flags = DBG_EVENT; // the grid's trace
    Outcome o = run_caught([this] { render(); });
    debug_flags = 0;
    ASSERT_EQ(o.exit_code, -1);
    // Spacing 10 from page row 0: lines on rows and columns 9, 19, 29, ...
    for (int y : {9, 19, 29})
        EXPECT_TRUE(ink(40, y)) << y;
    for (int x : {9, 19, 29, 39, 49, 59})
        EXPECT_TRUE(ink(x, 5)) << x;
    EXPECT_FALSE(ink(40, 8));
    EXPECT_FALSE(ink(41, 5));
    EXPECT_NE(o.err.find("Put_grid in base (0, 0)  rect (0, 0) x (62, 42)\n"), std::string::npos)
        << o.err;
    // Only once: the background pass draws no grid.
    EXPECT_EQ(o.err.find("Put_grid", o.err.find("Put_grid") + 1), std::string::npos);

    grid_mode = 3; // spacing 2.5 from row 1: rows 1, 3 (3.5), 6, 8 (8.5)
    run_caught([this] { render(); });
    for (int y : {1, 3, 6, 8})
        EXPECT_TRUE(ink(40, y)) << y;
    for (int y : {2, 4, 5, 7})
        EXPECT_FALSE(ink(40, y)) << y;

    // An unknown mode gives a warning and no grid: row 9, which carried a line in mode 1, stays
    // blank.
    grid_mode = 4;
    Outcome bad = run_caught([this] { render(); });
    EXPECT_NE(bad.err.find("Warning: invalid grid_mode 4\n"), std::string::npos);
    EXPECT_FALSE(ink(40, 9));

    // 2 / 4 = 0.5, which becomes 0 when cut to a whole number. Only survival is checked here, not
    // where the lines fall.
    grid_unit = 2; // a spacing of half a pixel must not divide by zero
    grid_mode = 3;
    Outcome tiny = run_caught([this] { render(); });
    EXPECT_EQ(tiny.exit_code, -1);
    grid_mode = 0;
}

TEST_F(DrawWindowTest, PageBitmapDepthFollowsGrey) {
    run_caught([this] { open("doc.dvi"); });
    off_screen_mode = true;
    option_values.grey = true;
    // Depth 16 needs both grey and a shrink above 1; the two cases that follow take away one
    // condition at a time.
    mane.shrink = 3;
    ASSERT_TRUE(reconfig());
    EXPECT_EQ(maneDIB_depth, 16);
    // Unshrunk, the glyphs have no grey levels: the two-colour page.
    mane.shrink = 1;
    ASSERT_TRUE(reconfig());
    EXPECT_EQ(maneDIB_depth, 1);
    mane.shrink = 3;
    option_values.grey = false;
    ASSERT_TRUE(reconfig());
    EXPECT_EQ(maneDIB_depth, 1);
    BITMAP info{};
    // Asks GDI for the real size of the bitmap, so the check does not rest on the program's own
    // record of it.
    GetObject(maneDIB, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, dvi_file.shrunk_page_width);
    EXPECT_EQ(info.bmHeight, dvi_file.shrunk_page_height);
    option_values.grey = true;
}

TEST_F(DrawWindowTest, AbsurdPageSizeIsRefusedNotAllocated) {
    run_caught([this] { open("doc.dvi"); });
    off_screen_mode = true;
    // Set directly, after open(), to bypass the computed size. The product, 40,000,000,000 pixels,
    // does not fit in 32 bits and would wrap to 1,345,294,336, a positive number that looks
    // plausible.
    dvi_file.shrunk_page_width = 200000;
    dvi_file.shrunk_page_height = 200000;
    EXPECT_FALSE(reconfig());
}

TEST_F(DrawWindowTest, RulesAreFilledOnePixelAtLeast) {
    run_caught([this] {
        open("doc.dvi");
        render();
    });
    // The arguments are left, top, width and height; a zero width or height still has to leave one
    // pixel.
    fill_page_rectangle(30, 20, 0, 0);
    fill_page_rectangle(40, 20, 3, 2);
    EXPECT_EQ(picture(30, 20, 1, 1), (std::vector<std::string>{"#"}));
    // The picture starts one pixel up and to the left of the rule, so its blank border shows that
    // exactly columns 40-42 and rows 20-21 were filled.
    EXPECT_EQ(picture(39, 19, 5, 4),
              (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
}

} // namespace
