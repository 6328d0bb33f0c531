// SPDX-License-Identifier: MIT
// The drawing surface: images, pixels, rectangles, lines, clearing and DIB creation.
#include "platform/gdi/gdi.h"
#include "platform/gdi/window_dc.h"
#include "raster_support.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/draw_window.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"

using namespace raster_test;

namespace {

// Exercises the drawing surface by painting into a memory bitmap and reading the pixels back. The
// fixture selects a fresh white page into a device context and points the shared colour state at
// known brushes. The tests then call the X-style drawing functions on that context and compare the
// page, as text or pixel by pixel, with the expected result. Options, windows, colours and brushes
// are globals shared with other tests, so the fixture saves them first and puts them back
// afterwards. Error paths run inside run_caught, which yields the exit code and message to
// compare.
constexpr COLORREF white = 0xFFFFFF;
constexpr COLORREF red = 0x0000FF;

// The first row sets the width, so there must be at least one row and the others must be no
// shorter.
Bitmap make_raster(const std::vector<std::string>& rows) {
    Bitmap b;
    b.height = static_cast<uint16_t>(rows.size());
    b.width = static_cast<uint16_t>(rows[0].size());
    allocate_raster(b);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            // Pixels are packed from the top bit of each 32-bit word down: x = 0 sets 0x80000000
            // in word 0, and x = 33 sets 0x40000000 in word 1.
            if (rows[y][x] == '#') b.row(y)[x / 32] |= 0x80000000u >> (x % 32);
        }
    }
    return b;
}

// XPutImage of a Bitmap's bits, as the drawing surface borrows them.
void put_raster(HDC dc, Bitmap& b, int src_x, int src_y, int dest_x, int dest_y, int width,
                int height) {
    // The image borrows b's bits, so drawing can change b itself; the byte order test relies on
    // this.
    Image image = borrow_raster_image(b);
    XPutImage(nullptr, nullptr, dc, &image, src_x, src_y, dest_x, dest_y, width, height);
}

// A memory context on a page bitmap of the given depth, filled white, with foreBrush red.
class DrawTest : public testing::Test {
  protected:
    // The globals are copied before anything overwrites them, since TearDown has no other source
    // for the old values.
    void SetUp() override {
        saved_options = option_values;
        saved_mane = mane;
        saved_target = target_window;
        saved_fore = colour_state().fore_pixel;
        saved_back = colour_state().back_pixel;
        saved_fore_brush = colour_state().foreBrush;
        saved_back_brush = colour_state().backBrush;
        foreground_pass = true;
        colour_state().colors_changed = false;
        colour_state().fore_pixel = red;
        colour_state().back_pixel = white;
        colour_state().foreBrush = CreateSolidBrush(red);
        colour_state().backBrush = CreateSolidBrush(0x00FF00);
        mane.shrink = target_window.shrink = 3;
        invalidate_grey_palette();
        init_drawing_surface();
        make_page(32);
    }
    // Replaces the current page, so a test can call it again to change depth after SetUp has made
    // the 32-bit one.
    void make_page(int depth) {
        release_page();
        dc = CreateCompatibleDC(nullptr);
        if (depth == 32) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width;
            // A negative height makes the bitmap top-down, so y = 0 is the top row both in drawing
            // and in picture().
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            page = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        } else {
            // Other depths go through the viewer's own CreateDIB, which also fills the colour
            // table of an indexed page from the colour state.
            page = CreateDIB(dc, width, -height, depth, nullptr, nullptr);
        }
        // The context's original bitmap is kept because it has to be selected again before the
        // page can be deleted.
        old_bitmap = SelectObject(dc, page);
        HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        // A new DIB section starts zeroed, which is black at 32 bits, so the white has to be
        // painted.
        PatBlt(dc, 0, 0, width, height, PATCOPY);
        SelectObject(dc, old);
    }
    void release_page() {
        // Makes the call harmless when there is no page, as on the first make_page of a test.
        if (dc == nullptr) return;
        // GDI does not delete a bitmap that is still selected into a context, hence deselect,
        // delete the page, then delete the context.
        SelectObject(dc, old_bitmap);
        DeleteObject(page);
        DeleteDC(dc);
        dc = nullptr;
    }
    void TearDown() override {
        release_page();
        // The test's brushes are deleted while the colour state still holds them; after the next
        // two assignments these handles would be the saved ones.
        DeleteObject(colour_state().foreBrush);
        DeleteObject(colour_state().backBrush);
        colour_state().foreBrush = saved_fore_brush;
        colour_state().backBrush = saved_back_brush;
        colour_state().fore_pixel = saved_fore;
        colour_state().back_pixel = saved_back;
        option_values = saved_options;
        mane = saved_mane;
        target_window = saved_target;
        colour_state().colors_changed = false;
        foreground_pass = true;
        // Drops any provider a test installed, even if the test ended early on a failed assertion.
        gdi::set_window_dc_provider(nullptr);
        invalidate_grey_palette();
    }
    // Reads the bitmap and not the context, so a clip region set on the context does not hide
    // pixels from the tests.
    COLORREF pixel(int x, int y) { return gdi::bitmap_pixel(page, x, y); }
    // The page as text: '.' white, 'r' red, 'g' green, '#' black, '?' anything else.
    std::vector<std::string> picture(int w, int h) {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                COLORREF c = pixel(x, y);
                row += c == white ? '.' : c == red ? 'r' : c == 0x00FF00 ? 'g' : c == 0 ? '#' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    static constexpr int width = 40, height = 20;
    HDC dc = nullptr;
    HBITMAP page = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    OptionValues saved_options;
    DrawWindow saved_mane{}, saved_target{};
    uint32_t saved_fore = 0, saved_back = 0;
    HBRUSH saved_fore_brush = nullptr, saved_back_brush = nullptr;
};

const std::vector<std::string> shape = {"#..#", ".##.", "#..#"};

TEST_F(DrawTest, RasterIsPaintedInTheBrushColourAtItsPosition) {
    Bitmap b = make_raster(shape);
    put_raster(dc, b, 0, 0, 2, 1, 4, 3);
    EXPECT_EQ(picture(8, 5), (std::vector<std::string>{"........", "..r..r..", "...rr...",
                                                       "..r..r..", "........"}));
}

TEST_F(DrawTest, ByteOrderIsSwitchedOnceInPlace) {
    // A row of 33 pixels takes two words, so the second row starts at bits[2]. That word is
    // 0x80000000 and becomes 0x00000080 when swapped, which puts the leftmost pixel in the first
    // byte in memory, where a DIB expects it.
    Bitmap b = make_raster({std::string(33, '#'), "#" + std::string(32, '.')});
    const uint32_t* before = b.bits.data();
    uint32_t first_word = b.bits[0], second_row_word = b.bits[2];
    put_raster(dc, b, 0, 0, 0, 0, 33, 2);
    EXPECT_EQ(b.dib_order, 1u);
    EXPECT_EQ(b.bits.data(), before); // drawn from the glyph's own bits
    EXPECT_EQ(b.bits[0], __builtin_bswap32(first_word));
    EXPECT_EQ(b.bits[2], __builtin_bswap32(second_row_word));
    // The second drawing finds dib_order already set and must leave the words alone. Swapping
    // again would move the lone pixel of the second row from x = 0 to x = 24.
    put_raster(dc, b, 0, 0, 0, 5, 33, 2);
    EXPECT_EQ(b.dib_order, 1u);
    EXPECT_EQ(b.bits[0], __builtin_bswap32(first_word));
    for (int y : {0, 5}) {
        EXPECT_EQ(pixel(0, y), red);
        EXPECT_EQ(pixel(32, y), red);
        EXPECT_EQ(pixel(33, y), white);
        EXPECT_EQ(pixel(0, y + 1), red);
        EXPECT_EQ(pixel(1, y + 1), white);
        EXPECT_EQ(pixel(32, y + 1), white);
    }
}

TEST_F(DrawTest, SourceOffsetAndOneRowImages) {
    Bitmap b = make_raster(shape);
    // Takes columns 1 and 2 of rows 1 and 2 of the shape, "##" above "..", so two red pixels land
    // at (10, 10) and (11, 10) with white below them.
    put_raster(dc, b, 1, 1, 10, 10, 2, 2);
    EXPECT_EQ(pixel(10, 10), red);
    EXPECT_EQ(pixel(11, 10), red);
    EXPECT_EQ(pixel(10, 11), white);
    EXPECT_EQ(pixel(9, 10), white);
    Bitmap row = make_raster({"#.##"});
    put_raster(dc, row, 0, 0, 0, 15, 4, 1);
    EXPECT_EQ(picture(5, 16).back(), "r.rr.");
}

TEST_F(DrawTest, NothingIsDrawnInTheBackgroundPassOrOutsideTheClip) {
    Bitmap b = make_raster(shape);
    foreground_pass = false;
    put_raster(dc, b, 0, 0, 0, 0, 4, 3);
    // The background pass returns before the byte order is touched, so the bits are still as
    // make_raster packed them.
    EXPECT_EQ(b.dib_order, 0u);
    foreground_pass = true;
    // The clip starts at x = 20 while the image covers x = 0 to 3, so no part of it may show.
    IntersectClipRect(dc, 20, 0, 40, 20);
    put_raster(dc, b, 0, 0, 0, 0, 4, 3);
    for (const std::string& row : picture(8, 4))
        EXPECT_EQ(row, "........");
    Bitmap empty;
    empty.width = 0;
    empty.height = 5;
    allocate_raster(empty);
    // A raster of zero width has no pixels to check; the call just has to return.
    put_raster(dc, empty, 0, 0, 0, 0, 0, 5);
}

TEST_F(DrawTest, IndexedPageUsesTheColourStateTable) {
    make_page(1); // table: entry 0 fore_pixel (red), entry 1 back_pixel (white)
    // RGBQUAD lists blue, green, red, so {0, 0, 0xFF, 0} is red, whereas in a COLORREF red is the
    // low byte.
    RGBQUAD back{0xFF, 0xFF, 0xFF, 0}, fore{0, 0, 0xFF, 0};
    // Entry 0 colours the clear bits of a glyph and entry 1 the set bits, the reverse of the
    // page's own table, so colours have to be matched by value and not by index.
    mono_dib_header.bmiColors[0] = back;
    mono_dib_header.bmiColors[1] = fore;
    Bitmap b = make_raster(shape);
    put_raster(dc, b, 0, 0, 1, 1, 4, 3);
    EXPECT_EQ(picture(6, 4), (std::vector<std::string>{"......", ".r..r.", "..rr..", ".r..r."}));
}

TEST_F(DrawTest, ADrawingSetsTheGlyphColourTableForItselfAlone) {
    make_page(1);
    RGBQUAD back{0xFF, 0xFF, 0xFF, 0}, fore{0, 0, 0xFF, 0};
    mono_dib_header.bmiColors[0] = fore; // what a drawing elsewhere left
    mono_dib_header.bmiColors[1] = back;
    Bitmap b = make_raster(shape);
    {
        DrawContext context;
        // While the scope lives, the drawing uses the table set inside it. With the reversed table
        // outside, the set bits would come out white and the clear ones red.
        DrawingScope scope(context);
        set_glyph_colour_table(white, red);
        put_raster(dc, b, 0, 0, 1, 1, 4, 3);
    }
    EXPECT_EQ(picture(6, 4), (std::vector<std::string>{"......", ".r..r.", "..rr..", ".r..r."}));
    EXPECT_EQ(mono_dib_header.bmiColors[0].rgbRed, 0xFF);
    // Red and white both have 0xFF in the red channel; the zero green shows that entry 0 still
    // holds the outer red.
    EXPECT_EQ(mono_dib_header.bmiColors[0].rgbGreen, 0);
}

TEST_F(DrawTest, GreyImagesCombineWithThePage) {
    colour_state().fore_pixel = 0;
    // Sixteen levels run from white at index 0 to black at 15, in steps of 17: level 8 is 255 - 8
    // * 17 = 119, or 0x77.
    build_grey_palette(white, 0);
    auto image = create_image(4, 3, 1, 0);
    allocate_image_data(*image);
    XPutPixel(image.get(), 0, 0, grey_palette[15]);
    XPutPixel(image.get(), 1, 0, grey_palette[8]);
    XPutPixel(image.get(), 2, 0, grey_palette[0]);
    // Unchanged colours: the palette from back_pixel to fore_pixel, ANDed with the page.
    XPutImage(nullptr, nullptr, dc, image.get(), 0, 0, 0, 0, 3, 1);
    // ANDing with a white page leaves the image's own colour, so the three pixels read back as
    // black, 0x777777 and white.
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(1, 0), 0x777777u);
    EXPECT_EQ(pixel(2, 0), white);
    // After a colour change: white-to-black levels as a mask for the brush colour.
    colour_state().colors_changed = true;
    XPutImage(nullptr, nullptr, dc, image.get(), 0, 0, 0, 1, 3, 1);
    // Level 15 lets the brush colour through fully and level 0 leaves the page as it was.
    EXPECT_EQ(pixel(0, 1), red);
    EXPECT_EQ(pixel(2, 1), white);
    EXPECT_EQ(grey_palette[15], 0u);
}

TEST_F(DrawTest, UnsupportedDepthIsReportedAndSkipped) {
    auto image = create_image(2, 4, 4, 0);
    allocate_image_data(*image);
    Outcome o = run_caught([&] { XPutImage(nullptr, nullptr, dc, image.get(), 0, 0, 0, 0, 4, 4); });
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(o.err, "XPutImage: image depth is 2, non implemented.\n");
    // Four pixels of 2 bits fill one byte, and rows are padded to a multiple of four bytes.
    EXPECT_EQ(image->bytes_per_line, 4);
}

TEST_F(DrawTest, PutPixelStoresPaletteIndicesInNybbles) {
    build_grey_palette(white, 0);
    auto image = create_image(4, 5, 2, 0);
    allocate_image_data(*image);
    EXPECT_EQ(image->bytes_per_line, 4);
    XPutPixel(image.get(), 0, 1, grey_palette[10]);
    XPutPixel(image.get(), 1, 1, grey_palette[3]);
    XPutPixel(image.get(), 4, 1, grey_palette[15]);
    XPutPixel(image.get(), 0, 1, grey_palette[10]);
    // Each row takes 4 bytes, so row 1 starts at data[4]. Even x goes in the high nybble and odd x
    // in the low one: indices 10 and 3 give 0xA3, and storing the 10 a second time does not alter
    // it. x = 4 lands in the high nybble of data[6].
    EXPECT_EQ(image->data[4], 0xA3);
    EXPECT_EQ(image->data[6], 0xF0);
    struct Case {
        int x, y;
    };
    // Valid positions are x 0 to 4 and y 0 to 1; each case lies one step outside on one side.
    for (const Case& c : {Case{-1, 0}, Case{0, -1}, Case{5, 0}, Case{0, 2}}) {
        Outcome o = run_caught([&] { XPutPixel(image.get(), c.x, c.y, grey_palette[1]); });
        EXPECT_EQ(o.err, "XPutPixel error : x = " + std::to_string(c.x) +
                             " y = " + std::to_string(c.y) + " width = 5 height = 2\n");
        EXPECT_EQ(o.exit_code, -1);
    }
    Outcome missing = run_caught([&] { XPutPixel(image.get(), 1, 0, 0x123456); });
    EXPECT_EQ(missing.exit_code, 1);
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(missing.box.rfind("XPutPixel/Color not found: ", 0), 0u) << missing.box;
    auto mono = create_image(1, 5, 2, 0);
    allocate_image_data(*mono);
    Outcome wrong = run_caught([&] { XPutPixel(mono.get(), 1, 0, grey_palette[1]); });
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_EQ(wrong.box.rfind("XPutPixel/not a 16 colors DIB: ", 0), 0u) << wrong.box;
}

TEST_F(DrawTest, RectanglesExcludeTheirRightAndBottomEdges) {
    XFillRectangle(nullptr, nullptr, dc, 1, 1, 3, 2);
    // Starting at (1, 1), 3 by 2 pixels cover x 1 to 3 and y 1 to 2, in the colour of foreBrush.
    EXPECT_EQ(picture(5, 4), (std::vector<std::string>{".....", ".rrr.", ".rrr.", "....."}));
}

TEST_F(DrawTest, LinesAndPointsUseTheContextPen) {
    HPEN pen = CreatePen(PS_SOLID, 1, red);
    HGDIOBJ old = SelectObject(dc, pen);
    // The end of the last line is remembered between calls, so it is cleared to make the first
    // line here move to its own start.
    reset_line_position();
    XDrawLine(nullptr, nullptr, dc, 0, 0, 3, 0);
    XDrawLine(nullptr, nullptr, dc, 3, 0, 3, 3); // continues from the end of the last line
    XDrawPoint(nullptr, nullptr, dc, 6, 2);
    XDrawLine(nullptr, nullptr, dc, 0, 4, 2, 4); // a new start: moves first
    // A line leaves out its end pixel. The first covers x 0 to 2, and (3, 0) comes from the
    // second, which stops at y = 2 and leaves row 3 blank.
    EXPECT_EQ(picture(7, 5),
              (std::vector<std::string>{"rrrr...", "...r...", "...r..r", ".......", "rr....."}));
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The provider's lambdas capture nothing, so they share these variables with the tests; a test
// sets or resets the ones it uses before drawing.
HDC provided_dc = nullptr;
int releases = 0;
int repaints = 0;
const gdi::WindowDcProvider provider = {
    [](HWND) { return provided_dc; },
    [](HWND, HDC) {
        ++releases;
        return 1;
    },
    [](HWND) {
        ++repaints;
        return BOOL{TRUE};
    },
};

TEST_F(DrawTest, ClearAreaFillsOneMorePixelEachWayInTheWindowContext) {
    provided_dc = dc;
    releases = 0;
    gdi::set_window_dc_provider(&provider);
    HWND window = reinterpret_cast<HWND>(0x1234);
    XClearArea(nullptr, window, 1, 1, 2, 1);
    // A 2 by 1 area at (1, 1) fills 3 by 2 pixels, x 1 to 3 and y 1 to 2, in the green of
    // backBrush.
    EXPECT_EQ(picture(5, 4), (std::vector<std::string>{".....", ".ggg.", ".ggg.", "....."}));
    EXPECT_EQ(releases, 1);
    gdi::set_window_dc_provider(nullptr);
    // With the provider removed the fill fails, which ends in a message box and exit code 1.
    Outcome o = run_caught([&] { XClearArea(nullptr, window, 0, 0, 1, 1); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.box.rfind("XClearArea: PatBlt: ", 0), 0u) << o.box;
}

TEST_F(DrawTest, ClearWindowRepaintsAndTracesUnderDebugBit16) {
    repaints = 0;
    gdi::set_window_dc_provider(&provider);
    int saved = debug_flags;
    debug_flags = 16;
    Outcome o = run_caught([] { clear_window(nullptr, reinterpret_cast<HWND>(0xab)); });
    // The fixture does not save debug_flags, so they are put back here, before the checks.
    debug_flags = saved;
    // The handle is printed in hexadecimal, left-aligned and padded to eight characters.
    EXPECT_EQ(o.err, "Clearing window ab      \n");
    EXPECT_EQ(repaints, 1);
}

TEST_F(DrawTest, CreateDibFillsHeaderAndColourTable) {
    build_grey_palette(white, 0);
    DibHeader header{};
    void* bits = nullptr;
    HBITMAP mono = CreateDIB(dc, 33, 10, 1, &header, &bits);
    ASSERT_NE(mono, nullptr);
    EXPECT_NE(bits, nullptr);
    EXPECT_EQ(header.bmiHeader.biSize, 40u);
    EXPECT_EQ(header.bmiHeader.biPlanes, 1);
    EXPECT_EQ(header.bmiHeader.biBitCount, 1);
    EXPECT_EQ(header.bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.bmiHeader.biHeight, 10);
    // 33 pixels of 1 bit need two 4-byte words, 8 bytes a row, times 10 rows.
    EXPECT_EQ(header.bmiHeader.biSizeImage, 80u);
    EXPECT_EQ(header.bmiColors[0].rgbRed, 0xFF); // fore_pixel, red
    EXPECT_EQ(header.bmiColors[0].rgbBlue, 0);
    EXPECT_EQ(header.bmiColors[1].rgbBlue, 0xFF); // back_pixel, white
    DeleteObject(mono);
    HBITMAP grey = CreateDIB(dc, 5, -3, 4, &header, nullptr);
    // 5 pixels of 4 bits round up to 4 bytes a row; the size counts 3 rows although the height is
    // given as -3.
    EXPECT_EQ(header.bmiHeader.biSizeImage, 12u);
    EXPECT_EQ(header.bmiColors[8].rgbGreen, 0x77);
    DeleteObject(grey);
    // The header may be null here, as the bits pointer may be in the call before.
    HBITMAP deep = CreateDIB(dc, 5, 3, 16, nullptr, &bits);
    EXPECT_NE(deep, nullptr);
    DeleteObject(deep);
    Outcome o = run_caught([&] { CreateDIB(dc, 5, 3, 7, nullptr, nullptr); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.box.rfind("CreateDIB/CreateDIBSection: ", 0), 0u) << o.box;
}

} // namespace
