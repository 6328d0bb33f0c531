// SPDX-License-Identifier: MIT
// Compositing premultiplied rasters over every page depth.
#include "canvas.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// A 3 x 1 raster: opaque red, half-transparent black (premultiplied: 0, 0, 0, 128), and a
// transparent pixel.
const std::uint8_t raster[] = {0, 0, 255, 255, 0, 0, 0, 128, 0, 0, 0, 0};

void paint_white(const Canvas& page) {
    RECT all{0, 0, page.width, page.height};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(page.dc, &all, white);
    DeleteObject(white);
}

TEST(Blend, SourceOverOnEveryDepth) {
    for (int bits : {1, 16, 32}) {
        Canvas page(bits, 5, 2, {RGB(0, 0, 0), RGB(255, 255, 255)});
        RECT all{0, 0, 5, 2};
        paint_white(page);
        ASSERT_TRUE(gdi::blend_premultiplied(page.dc, 1, 0, 3, 1, raster, 12, all));
        EXPECT_EQ(page.pixel(0, 0), RGB(255, 255, 255)) << bits;
        EXPECT_EQ(page.pixel(4, 0), RGB(255, 255, 255)) << bits; // transparent: unchanged
        EXPECT_EQ(page.pixel(1, 1), RGB(255, 255, 255)) << bits;
        if (bits == 1) {
            EXPECT_EQ(page.pixel(1, 0), RGB(0, 0, 0)); // the nearest of ink and paper
            continue;
        }
        EXPECT_EQ(page.pixel(1, 0), RGB(255, 0, 0)) << bits;
        COLORREF half = page.pixel(2, 0);
        EXPECT_NEAR(GetRValue(half), 127, 5) << bits;
        EXPECT_EQ(GetRValue(half), GetBValue(half)) << bits;
    }
}

TEST(Blend, OnlyInsideTheLimitAndTheBitmap) {
    Canvas page(32, 4, 4);
    std::vector<std::uint8_t> opaque(4 * 4 * 4, 255);
    // Limited to the second column, placed partly outside the bitmap.
    ASSERT_TRUE(
        gdi::blend_premultiplied(page.dc, -2, -2, 4, 4, opaque.data(), 16, RECT{1, 0, 2, 4}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(page.pixel(x, y) == RGB(255, 255, 255), x == 1 && y < 2) << x << "," << y;
    EXPECT_FALSE(gdi::blend_premultiplied(nullptr, 0, 0, 1, 1, opaque.data(), 4, RECT{0, 0, 4, 4}));
}

} // namespace

namespace {

// Runs touch only their stretches: opaque ones copied, partly clear ones blended.
TEST(Blend, RunsOfARasterDrawnAgain) {
    for (int bits : {16, 32}) {
        Canvas page(bits, 4, 2);
        paint_white(page);
        RECT all{0, 0, 4, 2};
        // Row 0: opaque red at x 0, half black at x 1; row 1: a pixel that no run names.
        const std::uint8_t pixels[] = {0, 0,   255, 255, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 255, 0,   255, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0};
        const gdi::BlendRun runs[] = {{0, 0, 1, true}, {0, 1, 1, false}};
        ASSERT_TRUE(gdi::blend_premultiplied_runs(page.dc, 1, 0, pixels, 16, runs, 2, all));
        EXPECT_EQ(page.pixel(1, 0), RGB(255, 0, 0)) << bits;
        EXPECT_NEAR(GetRValue(page.pixel(2, 0)), 127, 5) << bits;
        EXPECT_EQ(page.pixel(1, 1), RGB(255, 255, 255)) << bits; // not in a run: untouched
        EXPECT_EQ(page.pixel(0, 0), RGB(255, 255, 255)) << bits;
        // Cut by the limit: nothing right of column 2.
        Canvas cut(bits, 4, 2);
        paint_white(cut);
        ASSERT_TRUE(
            gdi::blend_premultiplied_runs(cut.dc, 1, 0, pixels, 16, runs, 2, RECT{0, 0, 2, 2}));
        EXPECT_EQ(cut.pixel(1, 0), RGB(255, 0, 0));
        EXPECT_EQ(cut.pixel(2, 0), RGB(255, 255, 255));
    }
}

} // namespace

namespace {

void fill(const Canvas& page, COLORREF colour) {
    RECT all{0, 0, page.width, page.height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(page.dc, &all, brush);
    DeleteObject(brush);
}

// Made ready over the page's fill, a raster copied gives what blending it gives on that fill,
// pixel for pixel, and leaves alone what lies beyond its stretches, the limit and the bitmap.
TEST(Blend, CopiedOverTheFillAsBlended) {
    // 40 x 2: row 0 a partly clear and an opaque pixel, a short clear gap (copied with them),
    // then a long clear stretch and one opaque pixel; row 1 clear.
    constexpr int w = 40;
    std::vector<std::uint8_t> pixels(w * 2 * 4, 0);
    auto set = [&](int x, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
        std::uint8_t* p = &pixels[x * 4];
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    };
    set(0, 10, 20, 100, 128);
    set(1, 0, 0, 255, 255);
    set(4, 0, 255, 0, 255);
    set(38, 255, 0, 0, 255);
    const COLORREF paper = RGB(200, 180, 40);
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        Canvas blended(bits, w + 4, 3), copied(bits, w + 4, 3);
        fill(blended, paper);
        fill(copied, paper);
        RECT limit{0, 0, 30, 3}; // cuts off the last opaque pixel
        ASSERT_TRUE(gdi::blend_premultiplied(blended.dc, 2, 1, w, 2, pixels.data(), w * 4, limit));
        gdi::PaperRaster form;
        int format = gdi::paper_raster_format(copied.dc);
        ASSERT_TRUE(gdi::start_paper_raster(form, format, paper, w, 2));
        for (int y = 0; y < 2; ++y)
            gdi::paper_raster_row(form, y, pixels.data() + y * w * 4, form.spans);
        // Something under the long clear stretch stays (the comparison below checks it).
        SetPixel(copied.dc, 20, 1, RGB(1, 2, 3));
        SetPixel(blended.dc, 20, 1, RGB(1, 2, 3));
        ASSERT_TRUE(gdi::copy_paper_raster(copied.dc, 2, 1, form, limit));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w + 4; ++x)
                ASSERT_EQ(copied.pixel(x, y), blended.pixel(x, y)) << x << "," << y;
    }
    // Another format: no copy; formats without the form have none.
    Canvas other(32, 4, 4), grey(1, 4, 4, {RGB(0, 0, 0), RGB(255, 255, 255)});
    gdi::PaperRaster form;
    ASSERT_TRUE(
        gdi::start_paper_raster(form, gdi::paper_raster_format(Canvas(16, 1, 1).dc), 0, 1, 1));
    EXPECT_FALSE(gdi::copy_paper_raster(other.dc, 0, 0, form, RECT{0, 0, 4, 4}));
    EXPECT_EQ(gdi::paper_raster_format(grey.dc), 0);
    EXPECT_FALSE(gdi::start_paper_raster(form, 0, 0, 1, 1));
}

} // namespace
