// SPDX-License-Identifier: MIT
// Block transfers: source formats and colour tables, row orders, stretching, clipping.
#include "canvas.h"

#include <gtest/gtest.h>

#include <array>

using namespace gdi_test;

namespace {

// Sources of every indexed depth take their colours from their own table, and land on every
// destination depth as the nearest thing it can hold.
TEST(Transfers, IndexedSourcesUseTheirColourTable) {
    // Red rises by 16 per entry, so all sixteen colours differ and a wrong index cannot pass.
    // Entry 1 is (16, 239, 40); blue wraps from entry 7 on, where 280 & 0xFF gives 24.
    std::vector<COLORREF> table16;
    for (int i = 0; i < 16; ++i)
        table16.push_back(RGB(i * 16, 255 - i * 16, (i * 40) & 0xFF));
    struct Case {
        int bits;
        std::vector<COLORREF> table;
    } sources[] = {{1, {red, blue}}, {4, table16}, {8, table16}};
    // The width equals the table size, so each entry appears exactly once in the row.
    for (const Case& s : sources) {
        int n = static_cast<int>(s.table.size());
        Canvas src(s.bits, n, -1, s.table);
        // Indices run backwards so that an index never stands in for its own position: in the
        // 1-bit source pixel 0 holds entry 1, blue, and pixel 1 holds entry 0, red.
        for (int x = 0; x < n; ++x)
            src.set_raw(x, 0, static_cast<std::uint32_t>(n - 1 - x));
        for (int dst_bits : {16, 24, 32}) {
            Canvas dst(dst_bits, n, 1);
            ASSERT_TRUE(BitBlt(dst.dc, 0, 0, n, 1, src.dc, 0, 0, SRCCOPY));
            for (int x = 0; x < n; ++x) {
                COLORREF c = s.table[n - 1 - x];
                // 24 and 32 bits share one expectation because raw() assembles both as 0xRRGGBB.
                // For 32 bits this also requires the unused top byte to be zero.
                std::uint32_t want = dst_bits == 16 ? rgb555(c) : xrgb(c);
                ASSERT_EQ(dst.raw(x, 0), want) << s.bits << " -> " << dst_bits << " at " << x;
            }
        }
    }
}

TEST(Transfers, SixteenBitSourcesOntoIndexedPages) {
    Canvas src(16, 4, 1);
    // Stored as 5-bit channels these become (1, 1, 1), (30, 31, 30), blue 25 and green 25, so none
    // but the near-black and near-white ones sits close to a mono entry.
    const COLORREF colours[] = {RGB(8, 8, 8), RGB(240, 248, 240), RGB(0, 0, 200), RGB(0, 200, 0)};
    for (int x = 0; x < 4; ++x)
        src.set_raw(x, 0, rgb555(colours[x]));
    // Blue and green go to black here: widened to 206, each differs from black in one channel, but
    // from white by 255 in two channels and by 49 in the third.
    Canvas mono(1, 4, 1, {black, white});
    ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mono.raw(0, 0), 0u);
    EXPECT_EQ(mono.raw(1, 0), 1u);
    EXPECT_EQ(mono.raw(2, 0), 0u);
    EXPECT_EQ(mono.raw(3, 0), 0u);
    // Only four of the sixteen possible entries are defined. The table order differs from the
    // source order, so the expected indices 0, 3, 1, 2 show a colour search rather than a copied
    // position.
    Canvas grey(4, 4, 1, {black, RGB(0, 0, 255), RGB(0, 255, 0), white});
    ASSERT_TRUE(BitBlt(grey.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(grey.raw(0, 0), 0u);
    EXPECT_EQ(grey.raw(1, 0), 3u);
    EXPECT_EQ(grey.raw(2, 0), 1u);
    EXPECT_EQ(grey.raw(3, 0), 2u);
    // A 16-bit page copied to a 32-bit window surface.
    Canvas screen(32, 4, 1);
    ASSERT_TRUE(BitBlt(screen.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(screen.pixel(x, 0), src.pixel(x, 0));
    EXPECT_EQ(screen.raw(2, 0), 0x0000CEu); // 200 >> 3 = 25, widened to 206
    // 5-bit channels widen to 8 bits with white staying white.
    Canvas w(16, 1, 1);
    w.fill(white);
    // All three channels at 31 fill bits 0 to 14; the top bit stays clear.
    EXPECT_EQ(w.raw(0, 0), 0x7FFFu);
    EXPECT_EQ(w.pixel(0, 0), white);
}

// The same picture stored bottom up and top down draws the same; a source rectangle counts
// from the bottom row for bottom-up bits, as Win32 does.
TEST(Transfers, RowOrderOfDibBits) {
    const COLORREF rows[4] = {red, RGB(0, 255, 0), blue, white}; // top to bottom
    std::vector<COLORREF> table(rows, rows + 4);
    std::uint32_t top_down_bits[4], bottom_up_bits[4];
    // Each word is one whole row, since a 4-bit row one pixel wide is padded to 4 bytes. Picture
    // row y holds index y, and the second array stores the same rows in reverse.
    for (int y = 0; y < 4; ++y) {
        top_down_bits[y] = static_cast<std::uint32_t>(y) << 28; // 4 bits, first pixel
        bottom_up_bits[3 - y] = static_cast<std::uint32_t>(y) << 28;
    }
    // Stored as bytes: the first pixel is the high nibble of the first byte.
    auto to_bytes = [](std::uint32_t* words) {
        // The word is read before its bytes are overwritten. Row 1, for example, goes from
        // 0x10000000 to the bytes 10 00 00 00, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) {
            std::uint32_t v = words[i];
            auto* b = reinterpret_cast<std::uint8_t*>(&words[i]);
            b[0] = static_cast<std::uint8_t>(v >> 24);
            b[1] = b[2] = b[3] = 0;
        }
    };
    to_bytes(top_down_bits);
    to_bytes(bottom_up_bits);
    // The two headers differ only in the sign of the height, which is what selects the row order.
    BITMAPINFO td = dib_info(4, 1, -4, table);
    BITMAPINFO bu = dib_info(4, 1, 4, table);
    for (bool top_down : {true, false}) {
        Canvas dst(32, 1, 4);
        const void* bits = top_down ? top_down_bits : bottom_up_bits;
        const BITMAPINFO* info = top_down ? &td : &bu;
        EXPECT_EQ(
            StretchDIBits(dst.dc, 0, 0, 1, 4, 0, 0, 1, 4, bits, info, DIB_RGB_COLORS, SRCCOPY), 4);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(dst.pixel(0, y), rows[y]) << top_down << y;
        dst.fill(black);
        // Source rows 0 and 1 are the top two for top-down bits but the lowest two for bottom-up
        // bits, so the latter give blue above white. The third destination row lies outside the
        // two-row target and keeps its black.
        EXPECT_EQ(
            StretchDIBits(dst.dc, 0, 0, 1, 2, 0, 0, 1, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
        EXPECT_EQ(dst.pixel(0, 0), top_down ? rows[0] : rows[2]);
        EXPECT_EQ(dst.pixel(0, 1), top_down ? rows[1] : rows[3]);
        EXPECT_EQ(dst.pixel(0, 2), black);
    }
}

// A 12-byte header (old BMP files) with its three-byte colour entries.
TEST(Transfers, CoreHeaderWithTripleColourTable) {
    // RGBTRIPLE is stored blue, green, red, so {0, 0, 255} is red. The entries follow the 12-byte
    // header directly, with no padding between them.
    struct {
        BITMAPCOREHEADER h;
        RGBTRIPLE colours[2];
    } core{{12, 2, 1, 1, 1}, {{0, 0, 255}, {255, 0, 0}}};
    std::uint8_t bits[4] = {0x40, 0, 0, 0}; // pixel 0 entry 0 (red), pixel 1 entry 1 (blue)
    Canvas dst(24, 2, 1);
    EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits,
                            reinterpret_cast<const BITMAPINFO*>(&core), DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(dst.pixel(0, 0), red);
    EXPECT_EQ(dst.pixel(1, 0), blue);
    // Two colours of three bytes follow the header, and one row of two 1-bit pixels is padded to 4
    // bytes.
    EXPECT_EQ(gdi::dib_header_bytes(reinterpret_cast<const BITMAPINFO*>(&core)), 12u + 6u);
    EXPECT_EQ(gdi::dib_bits_bytes(reinterpret_cast<const BITMAPINFO*>(&core)), 4u);
    // Five 8-bit pixels pad to 8 bytes a row, and the negative height counts as three rows. The
    // table size follows the 7 colours given, not the 256 that the depth allows.
    BITMAPINFO info = dib_info(8, 5, -3, std::vector<COLORREF>(7, red));
    EXPECT_EQ(gdi::dib_header_bytes(&info), 40u + 7 * 4);
    EXPECT_EQ(gdi::dib_bits_bytes(&info), 8u * 3);
    // A depth that is no bitmap format yields a size of zero.
    info.bmiHeader.biBitCount = 5;
    EXPECT_EQ(gdi::dib_bits_bytes(&info), 0u);
}

TEST(Transfers, BadDescriptionsFail) {
    std::uint8_t bits[64] = {};
    Canvas dst(32, 4, 4);
    // Each case breaks one property of an otherwise ordinary small bitmap, so a failure points to
    // a single check.
    struct Case {
        const char* what;
        int bits, width, height;
        DWORD compression;
        WORD planes;
    } cases[] = {{"3 bits", 3, 2, 2, BI_RGB, 1},      {"zero width", 8, 0, 2, BI_RGB, 1},
                 {"zero height", 8, 2, 0, BI_RGB, 1}, {"run-length", 8, 2, 2, BI_RLE8, 1},
                 {"two planes", 8, 2, 2, BI_RGB, 2},  {"bitfields on 8", 8, 2, 2, BI_BITFIELDS, 1}};
    for (const Case& c : cases) {
        BITMAPINFO info = dib_info(c.bits, c.width, c.height, {});
        info.bmiHeader.biCompression = c.compression;
        info.bmiHeader.biPlanes = c.planes;
        // Cleared for each case, so an error left by an earlier one cannot satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(
            StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0)
            << c.what;
        EXPECT_NE(GetLastError(), 0u) << c.what;
        // Starts as a non-null address, so finding null afterwards proves that the failing call
        // cleared it.
        void* p = &p;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0), nullptr)
            << c.what;
        EXPECT_EQ(p, nullptr) << c.what;
    }
    // 16 bits with 5-6-5 masks is a format of its own.
    BITMAPINFO info = dib_info(16, 1, 1, {});
    info.bmiHeader.biCompression = BI_BITFIELDS;
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.bmiColors, masks, sizeof masks);
    // Read as 5-5-5 this value would have red 1 and green 31, giving a trace of red. Pure green
    // comes out only if the masks are used, with all six green bits widening to 255.
    std::uint16_t green565 = 0x07E0;
    EXPECT_EQ(
        StretchDIBits(dst.dc, 0, 0, 1, 1, 0, 0, 1, 1, &green565, &info, DIB_RGB_COLORS, SRCCOPY),
        1);
    EXPECT_EQ(dst.pixel(0, 0), RGB(0, 255, 0));
}

// Fills end exactly at their edges on every depth (sub-byte packing included), and the
// nearest colour lands where a depth cannot hold the exact one.
TEST(Transfers, SolidFillsOnEveryDepth) {
    // Sixteen even steps of 17 from black to white: 70 lies nearest to 4 * 17 = 68, and 120 to 7 *
    // 17 = 119.
    std::vector<COLORREF> grey16;
    for (int i = 0; i < 16; ++i)
        grey16.push_back(RGB(i * 17, i * 17, i * 17));
    struct Case {
        int bits;
        std::vector<COLORREF> table;
        // The colour asked for, and the colour that should be read back. The 16-bit case survives
        // unchanged because its channels are exact widened values: 0x21 becomes 4, and 4 widens to
        // 33, which is 0x21 again.
        COLORREF paint, stored;
    } cases[] = {
        {1, {black, white}, RGB(30, 30, 30), black},
        {4, grey16, RGB(70, 70, 70), RGB(68, 68, 68)},
        {8, grey16, RGB(120, 120, 120), RGB(119, 119, 119)},
        {16, {}, RGB(0x21, 0x42, 0x84), RGB(0x21, 0x42, 0x84)},
        {24, {}, RGB(1, 2, 3), RGB(1, 2, 3)},
        {32, {}, RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    for (const Case& c : cases) {
        for (int height : {7, -7}) {
            Canvas canvas(c.bits, 19, height, c.table);
            // The tables end in white, so the background is white at every depth. The test on the
            // depth keeps back() from being called on an empty table.
            canvas.fill(c.bits == 16 || c.bits >= 24 ? white : c.table.back());
            COLORREF background = canvas.pixel(0, 0);
            HBRUSH brush = CreateSolidBrush(c.paint);
            // At 1 bit both edges fall inside a byte, and at 4 bits column 3 shares its byte with
            // column 2, so a fill that wrote whole bytes would spill over.
            RECT r{3, 2, 14, 5};
            ASSERT_TRUE(FillRect(canvas.dc, &r, brush));
            DeleteObject(brush);
            // 33 painted pixels inside and 100 background pixels overall make up all 133, so no
            // pixel may hold a third colour.
            EXPECT_EQ(canvas.count(c.stored, 3, 2, 14, 5), 11 * 3) << c.bits;
            EXPECT_EQ(canvas.count(background), 19 * 7 - 33) << c.bits;
            EXPECT_EQ(canvas.pixel(2, 2), background) << c.bits;
            EXPECT_EQ(canvas.pixel(14, 4), background) << c.bits;
        }
    }
}

// Nearest-neighbour stretching up and down, and mirroring by a negative width.
TEST(Transfers, Stretching) {
    Canvas src(32, 2, 2);
    src.set_raw(0, 0, xrgb(red));
    src.set_raw(1, 0, xrgb(blue));
    src.set_raw(0, 1, xrgb(white));
    src.set_raw(1, 1, xrgb(black));
    Canvas big(32, 4, 6);
    // Each source pixel becomes a block 2 wide and 3 high.
    ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 6, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(big.count(red, 0, 0, 2, 3), 6);
    EXPECT_EQ(big.count(blue, 2, 0, 4, 3), 6);
    EXPECT_EQ(big.count(white, 0, 3, 2, 6), 6);
    EXPECT_EQ(big.count(black, 2, 3, 4, 6), 6);

    Canvas small(32, 1, 1);
    // Shrinking takes one source pixel from the red top-left block; a mean of the four colours
    // would not be pure red.
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 1, 1, big.dc, 0, 0, 4, 6, SRCCOPY));
    EXPECT_EQ(small.pixel(0, 0), red);

    Canvas mirrored(32, 2, 2);
    // With a negative width the origin is the right edge: x 2 and width -2 cover columns 1 and 0,
    // so source column 0 lands in column 1.
    ASSERT_TRUE(StretchBlt(mirrored.dc, 2, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(mirrored.pixel(0, 0), blue);
    EXPECT_EQ(mirrored.pixel(1, 0), red);
    EXPECT_EQ(mirrored.pixel(1, 1), white);
}

// Drawing stays inside the clip rectangle and the bitmap; sources are read only where they
// exist.
TEST(Transfers, Clipping) {
    Canvas page(16, 10, 10);
    page.fill(white);
    EXPECT_EQ(IntersectClipRect(page.dc, 2, 3, 6, 8), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(page.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 8);
    // Right and bottom edges are exclusive: the first rectangle starts at x 6, just past the clip,
    // while the second still holds the clip's last pixel (5, 7).
    RECT outside{6, 0, 10, 10}, touching{5, 7, 20, 20};
    EXPECT_FALSE(RectVisible(page.dc, &outside));
    EXPECT_TRUE(RectVisible(page.dc, &touching));

    HBRUSH b = CreateSolidBrush(black);
    RECT all{-5, -5, 50, 50};
    EXPECT_TRUE(FillRect(page.dc, &all, b));
    // The total and the count inside the clip are both 20, so nothing was painted outside it.
    EXPECT_EQ(page.count(black), 4 * 5);
    EXPECT_EQ(page.count(black, 2, 3, 6, 8), 20);
    DeleteObject(b);

    // A second clip narrows the first; an empty one stops everything.
    EXPECT_EQ(IntersectClipRect(page.dc, 0, 0, 3, 4), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(page.dc, &box), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&box, std::array<RECT, 1>{RECT{2, 3, 3, 4}}.data()));
    // This rectangle does not meet the remaining single pixel at (2, 3). Drawing under the empty
    // clip still reports success, and the unchanged count of 20 shows that the inversion reached
    // nothing.
    EXPECT_EQ(IntersectClipRect(page.dc, 8, 8, 9, 9), NULLREGION);
    EXPECT_TRUE(PatBlt(page.dc, 0, 0, 10, 10, DSTINVERT));
    EXPECT_EQ(page.count(black), 20);

    // A null region removes the clip, and the box grows back to the whole bitmap.
    EXPECT_EQ(SelectClipRgn(page.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(page.dc, &box), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&box, std::array<RECT, 1>{RECT{0, 0, 10, 10}}.data()));

    // StretchDIBits under a clip rectangle, source partly outside its bitmap.
    HRGN clip = CreateRectRgn(4, 4, 8, 8);
    EXPECT_EQ(SelectClipRgn(page.dc, clip), SIMPLEREGION);
    // Selecting a clip region copies it, so the handle can be deleted while the clip stays in
    // force.
    DeleteObject(clip);
    // The new clip already applies to this fill, so black pixels remain outside it. They do not
    // matter, because only red is counted next.
    page.fill(white);
    std::uint8_t bits[4 * 4] = {};
    // Both entries are red, so the picture is red whatever its bits say.
    BITMAPINFO info = dib_info(1, 4, -4, {red, red});
    // The target covers 2 to 6 on both axes and the clip starts at 4, which leaves a 2 x 2 square.
    EXPECT_NE(StretchDIBits(page.dc, 2, 2, 4, 4, 0, 0, 4, 4, bits, &info, DIB_RGB_COLORS, SRCCOPY),
              0);
    EXPECT_EQ(page.count(red), 4);
    EXPECT_EQ(page.count(red, 4, 4, 6, 6), 4);
    // The clip must go before the fill, or the red square and the old black would partly survive
    // it.
    SelectClipRgn(page.dc, nullptr);
    page.fill(white);
    Canvas src(32, 2, 2);
    src.fill(red);
    // Source (0, 0) lands on (1, 1). Of the 25 pixels asked for only 4 exist in the source, and
    // the others leave the page white.
    EXPECT_TRUE(BitBlt(page.dc, 0, 0, 5, 5, src.dc, -1, -1, SRCCOPY));
    EXPECT_EQ(page.count(red), 4);
    EXPECT_EQ(page.count(red, 1, 1, 3, 3), 4);
}

// Scrolling a window moves its own pixels: source and destination overlap.
TEST(Transfers, OverlappingCopyWithinOneBitmap) {
    Canvas c(32, 1, 6);
    for (int y = 0; y < 6; ++y)
        c.set_raw(0, y, static_cast<std::uint32_t>(y + 1));
    // Moving down in place has to save or copy the lower rows first; going from the top, the 1 of
    // row 0 would spread through every row. The rows should end as 1, 1, 2, 3, 4, 5.
    ASSERT_TRUE(BitBlt(c.dc, 0, 1, 1, 5, c.dc, 0, 0, SRCCOPY));
    for (int y = 1; y < 6; ++y)
        EXPECT_EQ(c.raw(0, y), static_cast<std::uint32_t>(y));
    // Moving up needs the opposite order, and starts from the rows left by the first copy, giving
    // 1 to 5 in rows 0 to 4.
    ASSERT_TRUE(BitBlt(c.dc, 0, 0, 1, 5, c.dc, 0, 1, SRCCOPY));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(c.raw(0, y), static_cast<std::uint32_t>(y + 1));
}

TEST(Transfers, PatternBrushRepeatsFromTheOrigin) {
    // CreateBitmap takes rows padded to 2 bytes, top row first, hence the zero after each pattern
    // byte.
    std::uint8_t bits[4] = {0x80, 0, 0x40, 0}; // 2 x 2: rows "10" and "01"
    HBITMAP pattern = CreateBitmap(2, 2, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The brush keeps the pattern after its bitmap is deleted, so it can still paint below.
    DeleteObject(pattern);
    Canvas c(32, 5, 3);
    // Starts at an odd column on purpose: a pattern anchored to the rectangle would put white at
    // (1, 0), while one anchored to the origin puts black there.
    RECT r{1, 0, 5, 3};
    EXPECT_TRUE(FillRect(c.dc, &r, brush));
    DeleteObject(brush);
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(c.pixel(x, y), ((x + y) % 2 == 0) ? white : black) << x << "," << y;
    EXPECT_EQ(c.pixel(0, 0), black); // untouched (fresh bits are zero)
}

} // namespace
