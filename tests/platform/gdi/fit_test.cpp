// SPDX-License-Identifier: MIT
// Area-averaged copies for thumbnails: the fitted size, the averages (fractional coverage,
// enlarging, indexed sources) and refusals.
#include "canvas.h"
#include "platform/gdi/fit.h"

#include <gtest/gtest.h>

#include <string>

using namespace gdi_test;

namespace {

// The longer side becomes exactly the requested length, and the other is scaled by the same ratio,
// rounded, with a floor of 1. 4963x7018 to 256 gives 4963 * 256 / 7018 = 181.04, so 181; 1000x1 to
// 10 gives 0.01, raised to 1.
TEST(FitBitmap, FittedSizeKeepsTheAspectWithTheLongerSideExact) {
    struct Case {
        int width, height, longer, cx, cy;
    } cases[] = {
        {100, 50, 10, 10, 5},        {50, 100, 10, 5, 10}, {7, 7, 3, 3, 3},
        {1000, 1, 10, 10, 1},  // never 0 pixels
        {2, 3, 300, 200, 300}, // enlarging
        {4963, 7018, 256, 181, 256},
    };
    for (const auto& c : cases) {
        SIZE s = gdi::fitted_size(c.width, c.height, c.longer);
        EXPECT_EQ(s.cx, c.cx) << c.width << "x" << c.height << " to " << c.longer;
        EXPECT_EQ(s.cy, c.cy) << c.width << "x" << c.height << " to " << c.longer;
    }
}

// Rows of the source as characters: '#' black, '.' white, 'r' red.
struct AverageCase {
    const char* what;
    int bits;
    std::vector<std::string> rows;
    int longer;
    // Indexed [y][x] from the top row; its dimensions are also the expected size of the copy.
    std::vector<std::vector<COLORREF>> expected;
};

// Expected values are white's share of the covered area times 255, rounded. ".#." to two pixels:
// each covers 1.5 source pixels, one white and half a black, so 255 / 1.5 = 170. The stroke case
// has 11 white pixels of 12: 233.75, so 234.
TEST(FitBitmap, EveryPixelIsTheAverageOfTheAreaItCovers) {
    const COLORREF third = RGB(85, 85, 85), half = RGB(128, 128, 128);
    AverageCase cases[] = {
        {"halving", 32, {"##..", "##.."}, 2, {{black, white}}},
        {"a pixel and a half each", 32, {".#."}, 2, {{RGB(170, 170, 170), RGB(170, 170, 170)}}},
        {"a pixel and a half of black", 32, {"#.#"}, 2, {{third, third}}},
        {"a one-pixel stroke stays visible", 32, {"..#...", "......"}, 1, {{RGB(234, 234, 234)}}},
        {"enlarging", 32, {"r"}, 3, {{red, red, red}, {red, red, red}, {red, red, red}}},
        {"one bit, tall", 1, {"#.", ".#", "##", ".."}, 2, {{half}, {half}}},
        {"colour channels apart", 24, {"r#"}, 1, {{RGB(128, 0, 0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int w = static_cast<int>(c.rows[0].size()), h = static_cast<int>(c.rows.size());
        // Negative height makes the rows top-down. One-bit sources need a two-entry colour table;
        // the deeper ones have none.
        Canvas source(c.bits, w, -h,
                      c.bits == 1 ? std::vector<COLORREF>{black, white} : std::vector<COLORREF>{});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                char ch = c.rows[y][x];
                SetPixel(source.dc, x, y, ch == '#' ? black : ch == 'r' ? red : white);
            }
        HBITMAP copy = gdi::fit_bitmap(source.bitmap, c.longer);
        ASSERT_NE(copy, nullptr);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(copy, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
        // Sizes are asserted, not just expected, because the loops below index expected with the
        // copy's dimensions.
        ASSERT_EQ(ds.dsBm.bmHeight, static_cast<int>(c.expected.size()));
        ASSERT_EQ(ds.dsBm.bmWidth, static_cast<int>(c.expected[0].size()));
        for (int y = 0; y < ds.dsBm.bmHeight; ++y)
            for (int x = 0; x < ds.dsBm.bmWidth; ++x)
                EXPECT_EQ(gdi::bitmap_pixel(copy, x, y), c.expected[y][x]) << x << "," << y;
        // The copy is a new bitmap that belongs to the caller.
        DeleteObject(copy);
    }
}

TEST(FitBitmap, RefusesBadHandlesAndSizes) {
    Canvas source(32, 4, 4);
    EXPECT_EQ(gdi::fit_bitmap(source.bitmap, 0), nullptr);
    EXPECT_EQ(gdi::fit_bitmap(nullptr, 16), nullptr);
    // Deleting a real bitmap gives a stale handle, a different case from null.
    HBITMAP gone = CreateBitmap(2, 2, 1, 1, nullptr);
    DeleteObject(gone);
    EXPECT_EQ(gdi::fit_bitmap(gone, 16), nullptr);
}

} // namespace
