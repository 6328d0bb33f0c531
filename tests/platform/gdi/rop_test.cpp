// SPDX-License-Identifier: MIT
// Raster operations against their truth tables.
#include "canvas.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gdi_test;

namespace {

// Pixel k of an 8-pixel row holds the combination k = P*4 + S*2 + D, so that the result
// row of any operation must read back as the operation's truth table.
TEST(RasterOps, EveryTernaryOperationOnOneBitMatchesItsTruthTable) {
    const std::vector<COLORREF> bw = {black, white};
    Canvas src(1, 8, 1, bw);
    for (int k = 0; k < 8; ++k)
        src.set_raw(k, 0, (k >> 1) & 1);
    // An 8 x 1 pattern whose pixel k is P.
    std::uint8_t pattern_bits[2] = {0, 0};
    for (int k = 0; k < 8; ++k)
        if ((k >> 2) & 1) pattern_bits[0] |= static_cast<std::uint8_t>(0x80 >> k);
    HBITMAP pattern = CreateBitmap(8, 1, 1, 1, pattern_bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    ASSERT_NE(brush, nullptr);
    DeleteObject(pattern);

    Canvas dst(1, 8, -1, bw);
    HGDIOBJ old_brush = SelectObject(dst.dc, brush);
    for (std::uint32_t index = 0; index < 256; ++index) {
        for (int k = 0; k < 8; ++k)
            dst.set_raw(k, 0, k & 1);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, index << 16));
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(dst.raw(k, 0), (index >> k) & 1)
                << "rop 0x" << std::hex << index << " combination " << k;
    }
    SelectObject(dst.dc, old_brush);
    EXPECT_TRUE(DeleteObject(brush));
}

// The same truth tables on one-bit rows at unaligned offsets, with solid brushes: every
// destination pixel inside the rectangle follows the table, every pixel outside stays.
TEST(RasterOps, EveryTernaryOperationAtUnalignedOffsets) {
    const std::vector<COLORREF> bw = {black, white};
    const int width = 45, dst_x = 3, src_x = 6, run = 29;
    Canvas src(1, width, 2, bw);
    Canvas dst(1, width, -2, bw);
    auto s_bit = [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y * 3) % 5 < 2); };
    auto d_bit = [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y) % 4 == 1); };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x)
            src.set_raw(x, y, s_bit(x, y));
    for (std::uint32_t p = 0; p < 2; ++p) {
        HBRUSH brush = CreateSolidBrush(p ? white : black);
        HGDIOBJ old = SelectObject(dst.dc, brush);
        for (std::uint32_t index = 0; index < 256; ++index) {
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x)
                    dst.set_raw(x, y, d_bit(x, y));
            ASSERT_TRUE(BitBlt(dst.dc, dst_x, 0, run, 2, src.dc, src_x, 0, index << 16));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint32_t d = d_bit(x, y), want = d;
                    if (x >= dst_x && x < dst_x + run) {
                        std::uint32_t k = p * 4 + s_bit(x - dst_x + src_x, y) * 2 + d;
                        want = (index >> k) & 1;
                    }
                    ASSERT_EQ(dst.raw(x, y), want) << "rop 0x" << std::hex << index << std::dec
                                                   << " P " << p << " at " << x << "," << y;
                }
        }
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
}

struct NamedRop {
    const char* name;
    DWORD rop;
    std::function<std::uint32_t(std::uint32_t s, std::uint32_t d, std::uint32_t p)> f;
};

const NamedRop named_rops[] = {
    {"SRCCOPY", SRCCOPY, [](auto s, auto, auto) { return s; }},
    {"SRCAND", SRCAND, [](auto s, auto d, auto) { return s & d; }},
    {"SRCPAINT", SRCPAINT, [](auto s, auto d, auto) { return s | d; }},
    {"SRCINVERT", SRCINVERT, [](auto s, auto d, auto) { return s ^ d; }},
    {"PSDPxax", 0x00B8074A, [](auto s, auto d, auto p) { return p ^ (s & (d ^ p)); }},
    {"DSTINVERT", DSTINVERT, [](auto, auto d, auto) { return ~d; }},
    {"PATCOPY", PATCOPY, [](auto, auto, auto p) { return p; }},
    {"PATINVERT", PATINVERT, [](auto, auto d, auto p) { return p ^ d; }},
    {"NOTSRCERASE", NOTSRCERASE, [](auto s, auto d, auto) { return ~(s | d); }},
    {"MERGECOPY", MERGECOPY, [](auto s, auto, auto p) { return p & s; }},
    {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
    {"WHITENESS", WHITENESS, [](auto, auto, auto) { return ~0u; }},
};

// On 16 and 32 bits the operation works on the pixel values bit for bit.
TEST(RasterOps, NamedOperationsOnColourPixels) {
    const COLORREF sources[] = {RGB(0x18, 0xA0, 0xF8), RGB(0, 0, 0), RGB(255, 255, 255)};
    const COLORREF dests[] = {RGB(0x48, 0x30, 0x88), RGB(255, 255, 255)};
    const COLORREF patterns[] = {RGB(0xC0, 0x08, 0x60), RGB(0, 0, 0)};
    for (int bpp : {16, 32}) {
        auto native = [bpp](COLORREF c) { return bpp == 16 ? rgb555(c) : xrgb(c); };
        std::uint32_t mask = bpp == 16 ? 0x7FFF : 0xFFFFFF;
        for (const NamedRop& op : named_rops) {
            for (COLORREF s : sources)
                for (COLORREF d : dests)
                    for (COLORREF p : patterns) {
                        Canvas src(bpp, 3, 2);
                        src.fill(s);
                        Canvas dst(bpp, 3, 2);
                        dst.fill(d);
                        HBRUSH brush = CreateSolidBrush(p);
                        HGDIOBJ old = SelectObject(dst.dc, brush);
                        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0, op.rop));
                        SelectObject(dst.dc, old);
                        DeleteObject(brush);
                        std::uint32_t want = op.f(native(s), native(d), native(p)) & mask;
                        for (int y = 0; y < 2; ++y)
                            for (int x = 0; x < 3; ++x)
                                ASSERT_EQ(dst.raw(x, y), want)
                                    << op.name << " at " << bpp << " bits, S " << std::hex << s
                                    << " D " << d << " P " << p;
                    }
        }
    }
}

// How glyphs are drawn: a black-and-white mask paints the brush where the mask is black and
// leaves the page where it is white, whatever the page holds.
TEST(RasterOps, MaskOperationPaintsTheBrushThroughBlackSourcePixels) {
    for (int bpp : {1, 16, 32}) {
        Canvas page(bpp, 4, 1,
                    bpp == 1 ? std::vector<COLORREF>{black, white} : std::vector<COLORREF>{});
        page.fill(white);
        if (bpp != 1) SetPixel(page.dc, 3, 0, RGB(0, 255, 0));
        // Source mask: entry 0 white (background), entry 1 black (ink); pixels 1 0 1 0.
        BITMAPINFO info = dib_info(1, 4, -1, {white, black});
        std::uint8_t bits[4] = {0xA0, 0, 0, 0};
        HBRUSH brush = CreateSolidBrush(bpp == 1 ? black : red);
        HGDIOBJ old = SelectObject(page.dc, brush);
        EXPECT_EQ(
            StretchDIBits(page.dc, 0, 0, 4, 1, 0, 0, 4, 1, bits, &info, DIB_RGB_COLORS, 0x00B8074A),
            1);
        SelectObject(page.dc, old);
        DeleteObject(brush);
        COLORREF ink = bpp == 1 ? black : red;
        EXPECT_EQ(page.pixel(0, 0), ink) << bpp;
        EXPECT_EQ(page.pixel(1, 0), white) << bpp;
        EXPECT_EQ(page.pixel(2, 0), ink) << bpp;
        EXPECT_EQ(page.pixel(3, 0), bpp == 1 ? white : RGB(0, 255, 0)) << bpp;
    }
}

// PatBlt and FillRect on a one-bit page whose colour table is (foreground, background): a
// colour maps to the nearest entry.
TEST(RasterOps, ColoursOnAnIndexedPageMapToTheNearestEntry) {
    Canvas page(1, 8, 2, {RGB(0, 0, 64), RGB(250, 250, 240)});
    struct Case {
        COLORREF brush;
        std::uint32_t index;
    } cases[] = {{RGB(0, 0, 64), 0}, {RGB(250, 250, 240), 1}, {black, 0},
                 {white, 1},         {RGB(200, 0, 0), 0},     {RGB(180, 180, 180), 1}};
    for (const Case& c : cases) {
        HBRUSH b = CreateSolidBrush(c.brush);
        HGDIOBJ old = SelectObject(page.dc, b);
        EXPECT_TRUE(PatBlt(page.dc, 0, 0, 8, 2, PATCOPY));
        EXPECT_EQ(page.raw(5, 1), c.index) << std::hex << c.brush;
        SelectObject(page.dc, old);
        DeleteObject(b);
    }
    EXPECT_EQ(SetPixel(page.dc, 0, 0, RGB(200, 0, 0)), RGB(0, 0, 64));
    EXPECT_EQ(GetPixel(page.dc, 0, 0), RGB(0, 0, 64));
    // DSTINVERT flips the index, not the colour.
    page.fill(RGB(0, 0, 64));
    EXPECT_TRUE(PatBlt(page.dc, 2, 0, 3, 1, DSTINVERT));
    EXPECT_EQ(page.pixel(1, 0), RGB(0, 0, 64));
    EXPECT_EQ(page.pixel(2, 0), RGB(250, 250, 240));
    EXPECT_EQ(page.pixel(4, 0), RGB(250, 250, 240));
    EXPECT_EQ(page.pixel(5, 0), RGB(0, 0, 64));
    // An operation with a source is not a PatBlt.
    SetLastError(0);
    EXPECT_FALSE(PatBlt(page.dc, 0, 0, 1, 1, SRCCOPY));
    EXPECT_NE(GetLastError(), 0u);
}

} // namespace
