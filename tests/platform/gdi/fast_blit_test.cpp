// SPDX-License-Identifier: MIT
// The glyph-drawing fast paths of the block transfers against the general path: the same
// random source, destination and colours drawn both ways must give the same bytes.
#include "canvas.h"

#include <gtest/gtest.h>

#include <random>

using namespace gdi_test;

namespace {

struct Depth {
    int bits;
    DWORD compression; // BI_BITFIELDS picks 5-6-5 for 16 bits
};

std::vector<COLORREF> random_colours(std::mt19937& random, int n) {
    std::vector<COLORREF> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back(random() & 0xFFFFFF);
    return colours;
}

// A destination DIB section of the depth with random pixel bytes (also the bits above a
// pixel's value, which the general path masks off).
struct Target {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    std::uint8_t* bits;
    std::size_t bytes;
};

Target make_target(const Depth& depth, int width, int height, const std::vector<COLORREF>& table,
                   std::mt19937& random) {
    BITMAPINFO info = dib_info(depth.bits, width, height, table);
    if (depth.compression == BI_BITFIELDS) {
        info.bmiHeader.biCompression = BI_BITFIELDS;
        DWORD masks[3] = {0xF800, 0x7E0, 0x1F};
        std::memcpy(info.bmiColors, masks, sizeof masks);
    }
    void* p = nullptr;
    Target t{};
    t.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    t.bits = static_cast<std::uint8_t*>(p);
    t.bytes = static_cast<std::size_t>(stride_of(depth.bits, width)) *
              static_cast<std::size_t>(std::abs(height));
    t.dc = CreateCompatibleDC(nullptr);
    t.previous = SelectObject(t.dc, t.bitmap);
    for (std::size_t i = 0; i < t.bytes; ++i)
        t.bits[i] = static_cast<std::uint8_t>(random());
    return t;
}

void release(Target& t) {
    SelectObject(t.dc, t.previous);
    DeleteObject(t.bitmap);
    DeleteDC(t.dc);
}

TEST(FastTransfers, MatchTheGeneralPathOnRandomData) {
    const Depth targets[] = {{1, BI_RGB}, {16, BI_RGB}, {16, BI_BITFIELDS}, {32, BI_RGB}};
    const int sources[] = {1, 4};
    const DWORD rops[] = {SRCCOPY, SRCAND, PSDPXAX};
    std::mt19937 random(4711);
    for (const Depth& target : targets)
        for (int source_bits : sources)
            for (DWORD rop : rops)
                for (int trial = 0; trial < 12; ++trial) {
                    SCOPED_TRACE(testing::Message()
                                 << "target " << target.bits << (target.compression ? " 565" : "")
                                 << ", source " << source_bits << ", rop 0x" << std::hex << rop
                                 << std::dec << ", trial " << trial);
                    const int dw = 40 + static_cast<int>(random() % 60), dh = 30;
                    const int sw = 1 + static_cast<int>(random() % 50);
                    const int sh = 1 + static_cast<int>(random() % 20);
                    // Source colour tables of full and short length (missing entries are black).
                    int entries = 1 << source_bits;
                    if (trial % 4 == 3) entries = 1;
                    std::vector<COLORREF> source_table = random_colours(random, entries);
                    if (trial % 3 == 0 && source_bits == 1) source_table = {white, black};
                    std::vector<COLORREF> target_table;
                    if (target.bits == 1) target_table = random_colours(random, 2);
                    BITMAPINFO info = dib_info(source_bits, sw, trial % 2 ? sh : -sh, source_table);
                    std::vector<std::uint8_t> bits(
                        static_cast<std::size_t>(stride_of(source_bits, sw)) * sh);
                    for (auto& b : bits)
                        b = static_cast<std::uint8_t>(random());
                    // Place the image partly outside the page now and then, and start inside
                    // the source at an odd column.
                    int x = static_cast<int>(random() % (dw + 10)) - 8;
                    int y = static_cast<int>(random() % (dh + 6)) - 4;
                    int sx = sw > 3 ? static_cast<int>(random() % 3) : 0;
                    int sy = sh > 1 ? static_cast<int>(random() % 2) : 0;
                    COLORREF brush_colour = random() & 0xFFFFFF;

                    std::vector<std::uint8_t> results[2];
                    for (int fast = 0; fast < 2; ++fast) {
                        std::mt19937 same(static_cast<unsigned>(trial * 977 + 1));
                        Target t =
                            make_target(target, dw, trial % 2 ? -dh : dh, target_table, same);
                        HBRUSH brush = CreateSolidBrush(brush_colour);
                        HGDIOBJ old_brush = SelectObject(t.dc, brush);
                        gdi::set_fast_transfers(fast == 1);
                        EXPECT_NE(StretchDIBits(t.dc, x, y, sw - sx, sh - sy, sx, sy, sw - sx,
                                                sh - sy, bits.data(), &info, DIB_RGB_COLORS, rop),
                                  0);
                        gdi::set_fast_transfers(true);
                        results[fast].assign(t.bits, t.bits + t.bytes);
                        SelectObject(t.dc, old_brush);
                        DeleteObject(brush);
                        release(t);
                    }
                    ASSERT_EQ(results[0], results[1]);
                }
}

} // namespace

namespace {

// Copies of a direct-colour page onto a window surface, every pair of 16 (both layouts) and
// 32 bits, random bytes on both sides (also the bits above a pixel's value).
TEST(FastTransfers, DirectColourCopiesMatchTheGeneralPath) {
    const Depth depths[] = {{16, BI_RGB}, {16, BI_BITFIELDS}, {32, BI_RGB}};
    std::mt19937 random(1234);
    for (const Depth& source : depths)
        for (const Depth& target : depths) {
            SCOPED_TRACE(testing::Message()
                         << "source " << source.bits << (source.compression ? " 565" : "")
                         << ", target " << target.bits << (target.compression ? " 565" : ""));
            const int w = 37, h = 11;
            BITMAPINFO info = dib_info(source.bits, w, -h, {});
            if (source.compression == BI_BITFIELDS) {
                info.bmiHeader.biCompression = BI_BITFIELDS;
                DWORD masks[3] = {0xF800, 0x7E0, 0x1F};
                std::memcpy(info.bmiColors, masks, sizeof masks);
            }
            std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride_of(source.bits, w)) * h);
            for (auto& b : bits)
                b = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> results[2];
            for (int fast = 0; fast < 2; ++fast) {
                std::mt19937 same(55);
                Target t = make_target(target, w + 9, h + 4, {}, same);
                gdi::set_fast_transfers(fast == 1);
                EXPECT_NE(StretchDIBits(t.dc, 5, 2, w - 1, h - 2, 1, 1, w - 1, h - 2, bits.data(),
                                        &info, DIB_RGB_COLORS, SRCCOPY),
                          0);
                gdi::set_fast_transfers(true);
                results[fast].assign(t.bits, t.bits + t.bytes);
                release(t);
            }
            ASSERT_EQ(results[0], results[1]);
        }
}

// Page-sized fills take the streaming path: every pixel inside the rectangle gets the colour,
// from an odd column to an odd end, and nothing outside changes.
TEST(FastTransfers, LargeFillsCoverExactlyTheirRectangle) {
    for (int bits : {16, 32}) {
        Canvas c(bits, 601, -300);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                c.set_raw(x, y, 0x1234);
        RECT r{3, 1, 598, 297};
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
        ASSERT_TRUE(FillRect(c.dc, &r, brush));
        DeleteObject(brush);
        std::uint32_t white_value = bits == 16 ? 0x7FFF : 0xFFFFFF;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                wrong += c.raw(x, y) != (inside ? white_value : 0x1234u);
            }
        EXPECT_EQ(wrong, 0) << bits << " bits";
    }
}

} // namespace

namespace {

// Transfers prepared once for many images put each image where StretchDIBits (general path)
// puts it: every page depth, both source depths, the glyph operations, level indices onto a
// 4-bit page by OR (with the page's own table, and with a table that renumbers).
TEST(FastTransfers, PreparedTransfersMatchStretchDIBits) {
    struct Combination {
        Depth target;
        int source_bits;
        DWORD rop;
    };
    std::vector<Combination> combinations;
    for (Depth target :
         {Depth{1, BI_RGB}, Depth{16, BI_RGB}, Depth{16, BI_BITFIELDS}, Depth{32, BI_RGB}})
        for (int source_bits : {1, 4})
            for (DWORD rop : {SRCCOPY, SRCAND, PSDPXAX})
                combinations.push_back({target, source_bits, rop});
    combinations.push_back({{4, BI_RGB}, 4, SRCPAINT});
    std::mt19937 random(815);
    for (const Combination& c : combinations)
        for (int trial = 0; trial < 16; ++trial) {
            SCOPED_TRACE(testing::Message()
                         << "target " << c.target.bits << ", source " << c.source_bits << ", rop 0x"
                         << std::hex << c.rop << std::dec << ", trial " << trial);
            const int dw = 30 + static_cast<int>(random() % 40), dh = 24;
            std::vector<COLORREF> target_table;
            if (c.target.bits <= 4) target_table = random_colours(random, 1 << c.target.bits);
            std::vector<COLORREF> source_table = random_colours(random, 1 << c.source_bits);
            if (c.target.bits == 4 && trial % 2 == 0) source_table = target_table;
            COLORREF brush_colour = random() & 0xFFFFFF;
            // A few images per trial through one set-up, some partly off the page (onto level
            // indices more: rows up to sixteen pixels wide take their own way at every nibble
            // parity, and near the ends of the page and of the image).
            struct Placed {
                int w, h, x, y;
                std::vector<std::uint8_t> bits;
            };
            std::vector<Placed> images;
            for (int i = 0; i < (c.target.bits == 4 ? 24 : 4); ++i) {
                Placed p;
                p.w = 1 + static_cast<int>(random() % 30);
                p.h = 1 + static_cast<int>(random() % 12);
                p.x = static_cast<int>(random() % (dw + 10)) - 8;
                p.y = static_cast<int>(random() % (dh + 6)) - 4;
                p.bits.resize(static_cast<std::size_t>(stride_of(c.source_bits, p.w)) * p.h);
                for (auto& b : p.bits)
                    b = static_cast<std::uint8_t>(random());
                images.push_back(std::move(p));
            }
            std::vector<std::uint8_t> results[2];
            for (int prepared = 0; prepared < 2; ++prepared) {
                std::mt19937 same(static_cast<unsigned>(trial * 31 + 7));
                Target t = make_target(c.target, dw, -dh, target_table, same);
                HBRUSH brush = CreateSolidBrush(brush_colour);
                HGDIOBJ old_brush = SelectObject(t.dc, brush);
                gdi::ImageTransfer transfer;
                if (prepared) {
                    ASSERT_TRUE(gdi::prepare_image_transfer(
                        t.dc, c.source_bits, source_table.data(), brush, c.rop, transfer));
                }
                gdi::set_fast_transfers(false);
                for (const Placed& p : images) {
                    if (prepared) {
                        gdi::put_image(transfer, p.bits.data(), stride_of(c.source_bits, p.w), p.w,
                                       p.h, p.x, p.y);
                    } else {
                        BITMAPINFO info = dib_info(c.source_bits, p.w, -p.h, source_table);
                        StretchDIBits(t.dc, p.x, p.y, p.w, p.h, 0, 0, p.w, p.h, p.bits.data(),
                                      &info, DIB_RGB_COLORS, c.rop);
                    }
                }
                gdi::set_fast_transfers(true);
                results[prepared].assign(t.bits, t.bits + t.bytes);
                SelectObject(t.dc, old_brush);
                DeleteObject(brush);
                release(t);
            }
            ASSERT_EQ(results[0], results[1]);
        }
}

} // namespace
