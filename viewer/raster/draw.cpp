// SPDX-License-Identifier: MIT
// The X11-shaped drawing operations on the software GDI.
#include "viewer/raster/draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gdi/window_dc.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/bitmap.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"

DibHeader mono_dib_header{};
DibHeader grey_dib_header{};
DibHeader byte_dib_header{};

namespace {

// Rec. 601 weights; only the order of two colours matters here.
int luminance(uint32_t colour) {
    return 299 * static_cast<int>(colour & 0xFF) + 587 * static_cast<int>((colour >> 8) & 0xFF) +
           114 * static_cast<int>((colour >> 16) & 0xFF);
}

} // namespace

namespace {

// Where the last line drawn through XDrawLine ended.
bool have_line_end = false;
POINT line_end{0, 0};

constexpr uint32_t white = 0x00FFFFFF;

void prepare_header(DibHeader& header, int depth) {
    BITMAPINFOHEADER& h = header.bmiHeader;
    std::memset(&h, 0, sizeof h);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(depth);
    h.biCompression = BI_RGB;
}

void set_entry(RGBQUAD& entry, uint32_t colour) {
    entry.rgbRed = static_cast<BYTE>(colour & 0xFF);
    entry.rgbGreen = static_cast<BYTE>((colour >> 8) & 0xFF);
    entry.rgbBlue = static_cast<BYTE>((colour >> 16) & 0xFF);
    entry.rgbReserved = 0;
}

// The depth-1 header for direct-colour pages: ink black, the rest white.
DibHeader mask_dib_header{};

// Whether dc draws onto a bitmap with a colour table (1, 4 or 8 bits).
bool draws_indexed(HDC dc) {
    HBITMAP bitmap = gdi::selected_bitmap(dc);
    BITMAP info{};
    return bitmap != nullptr && GetObject(bitmap, sizeof info, &info) != 0 && info.bmBitsPixel <= 8;
}

// The raster acts as a mask: ink must become all zero bits in the destination (the brush is
// painted), the rest all one bits (the page stays). On an indexed page the colour state's
// table (back, fore) does that, the page's table being (fore, back); on a direct-colour page
// only black and white do, whatever the page and brush colours.
DibHeader* mono_header_for(HDC dc) {
    return draws_indexed(dc) ? &mono_dib_header : &mask_dib_header;
}

// Builds the grey palette for the colour state; true when the levels are a mask for
// foreBrush, false when they are combined with the page by AND. AND can only darken the page,
// so it shows ink only where the ink is darker than the paper; light ink on a dark page
// (reverse video, a dark page colour) is painted through the mask, as changed colours are.
bool grey_through_mask() {
    if (colour_state().colors_changed ||
        luminance(colour_state().fore_pixel) > luminance(colour_state().back_pixel)) {
        build_grey_palette(white, 0);
        return true;
    }
    build_grey_palette(colour_state().back_pixel, colour_state().fore_pixel);
    return false;
}

COLORREF entry_colour(const RGBQUAD& q) {
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The transfer set up for the page's context and the colour state, and what it was set up for;
// a glyph in another state (a colour special, another context) prepares a new one.
struct PreparedTransfer {
    bool tried = false;
    bool usable = false;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    DWORD rop = 0;
    COLORREF colours[16] = {};
    gdi::ImageTransfer transfer;
};
PreparedTransfer prepared[2]; // by depth: 1, 4
bool direct_transfers = true;

// The data of a raster image are a Bitmap's 32-bit words (see borrow_raster_image): switched
// to the DIB's byte order once, in place.
void to_dib_order(const Image& image) {
    if (image.order_flag == nullptr || *image.order_flag != 0) return;
    uint32_t* words = reinterpret_cast<uint32_t*>(image.data);
    size_t count = static_cast<size_t>(image.height) * image.bytes_per_line / 4;
    for (size_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
    *image.order_flag = 1;
}

DWORD image_size(int width, int depth, int height) {
    return static_cast<DWORD>((width * depth + 31) / 32 * 4 * (height < 0 ? -height : height));
}

} // namespace

void init_drawing_surface() {
    prepare_header(mono_dib_header, 1);
    prepare_header(grey_dib_header, 4);
    prepare_header(byte_dib_header, 8);
    prepare_header(mask_dib_header, 1);
    set_entry(mono_dib_header.bmiColors[0], colour_state().back_pixel);
    set_entry(mono_dib_header.bmiColors[1], colour_state().fore_pixel);
    set_entry(mask_dib_header.bmiColors[0], white);
    set_entry(mask_dib_header.bmiColors[1], 0);
    for (int i = 0; i < 16; ++i)
        set_entry(grey_dib_header.bmiColors[i], grey_palette[i]);
    reset_line_position();
}

Image borrow_raster_image(Bitmap& bitmap) {
    Image image;
    image.depth = 1;
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.bytes_per_line = bitmap.row_bytes;
    image.data = bitmap.has_bits() ? bitmap.bytes() : nullptr;
    image.order_flag = &bitmap.dib_order;
    return image;
}

void XPutImage(Display*, HWND, HDC dc, const Image* image, int src_x, int src_y, int dest_x,
               int dest_y, int width, int height) {
    if (!foreground_pass || image == nullptr || image->width == 0 || image->height == 0 ||
        image->data == nullptr) {
        return;
    }
    to_dib_order(*image);
    RECT rect{dest_x, dest_y, dest_x + width, dest_y + height};
    if (!RectVisible(dc, &rect)) return;

    DibHeader* header;
    DWORD rop;
    bool with_brush;
    switch (image->depth) {
    case 1:
        header = mono_header_for(dc);
        rop = PSDPXAX;
        with_brush = true;
        break;
    case 4:
        header = &grey_dib_header;
        with_brush = grey_through_mask();
        rop = with_brush ? PSDPXAX : draws_indexed(dc) ? SRCPAINT : SRCAND;
        for (int i = 0; i < 16; ++i)
            set_entry(header->bmiColors[i], grey_palette[i]);
        break;
    case 8:
        header = &byte_dib_header;
        rop = SRCPAINT;
        with_brush = false;
        break;
    default:
        std::fprintf(stderr, "XPutImage: image depth is %d, non implemented.\n", image->depth);
        return;
    }
    BITMAPINFOHEADER& h = header->bmiHeader;
    h.biWidth = image->width;
    h.biHeight = image->height == 1 ? 1 : -image->height;
    h.biSizeImage = image_size(image->width, image->depth, image->height);

    HGDIOBJ previous = with_brush ? SelectObject(dc, colour_state().foreBrush) : nullptr;
    int rows = StretchDIBits(dc, dest_x, dest_y, width, height, src_x, src_y, width, height,
                             image->data, header, DIB_RGB_COLORS, rop);
    if (previous != nullptr) SelectObject(dc, previous);
    if (rows == 0) report_system_error("XPutImage/SetDIBits");
}

bool grey_levels_combine_as_indices() {
    if (luminance(colour_state().fore_pixel) > luminance(colour_state().back_pixel)) return false;
    build_grey_palette(colour_state().back_pixel, colour_state().fore_pixel);
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            if (((grey_palette[i] & grey_palette[j]) & 0xFFFFFF) !=
                (grey_palette[i | j] & 0xFFFFFF))
                return false;
    return true;
}

void set_direct_transfers(bool on) {
    direct_transfers = on;
    begin_page_transfers();
}

void begin_page_transfers() {
    for (PreparedTransfer& p : prepared)
        p.tried = false;
}

void put_glyph_image(HDC dc, const Image& image, int x, int y) {
    if (!direct_transfers || (image.depth != 1 && image.depth != 4)) {
        XPutImage(nullptr, nullptr, dc, &image, 0, 0, x, y, image.width, image.height);
        return;
    }
    if (!foreground_pass || image.width == 0 || image.height == 0 || image.data == nullptr) return;
    to_dib_order(image);
    // The colour state as XPutImage would use it, compared with what the transfer was made for.
    int entries = image.depth == 1 ? 2 : 16;
    COLORREF colours[16];
    DWORD rop = PSDPXAX;
    if (image.depth == 1) {
        const DibHeader* header = mono_header_for(dc);
        for (int i = 0; i < 2; ++i)
            colours[i] = entry_colour(header->bmiColors[i]);
    } else {
        if (!grey_through_mask()) rop = draws_indexed(dc) ? SRCPAINT : SRCAND;
        for (int i = 0; i < 16; ++i)
            colours[i] = grey_palette[i] & 0xFFFFFF;
    }
    PreparedTransfer& p = prepared[image.depth == 1 ? 0 : 1];
    HBRUSH brush = rop == PSDPXAX ? colour_state().foreBrush : nullptr;
    HBITMAP bitmap = gdi::selected_bitmap(dc);
    if (!p.tried || p.dc != dc || p.bitmap != bitmap || p.brush != brush || p.rop != rop ||
        !std::equal(colours, colours + entries, p.colours)) {
        p.tried = true;
        p.dc = dc;
        p.bitmap = bitmap;
        p.brush = brush;
        p.rop = rop;
        std::copy(colours, colours + entries, p.colours);
        p.usable = gdi::prepare_image_transfer(dc, image.depth, colours, brush, rop, p.transfer);
    }
    if (!p.usable) {
        XPutImage(nullptr, nullptr, dc, &image, 0, 0, x, y, image.width, image.height);
        return;
    }
    gdi::put_image(p.transfer, image.data, image.bytes_per_line, image.width, image.height, x, y);
}

void XPutPixel(Image* image, int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        std::fprintf(stderr, "XPutPixel error : x = %d y = %d width = %d height = %d\n", x, y,
                     image->width, image->height);
        return;
    }
    if (image->depth != 4) report_system_error("XPutPixel/not a 16 colors DIB");
    int index = 0;
    while (index < 16 && grey_palette[index] != colour)
        ++index;
    if (index == 16) report_system_error("XPutPixel/Color not found");
    unsigned char& byte = image->data[y * image->bytes_per_line + x / 2];
    byte = (x & 1) ? static_cast<unsigned char>((byte & 0xF0) | index)
                   : static_cast<unsigned char>((byte & 0x0F) | index << 4);
}

void XFillRectangle(Display*, HWND, HDC dc, int x, int y, int width, int height) {
    HGDIOBJ previous = SelectObject(dc, colour_state().foreBrush);
    PatBlt(dc, x, y, width, height, PATCOPY);
    if (previous != nullptr) SelectObject(dc, previous);
}

void reset_line_position() {
    have_line_end = false;
}

void XDrawLine(Display*, HWND, HDC dc, int x1, int y1, int x2, int y2) {
    if (!have_line_end || line_end.x != x1 || line_end.y != y1) move_to(dc, x1, y1, nullptr);
    line_to(dc, x2, y2);
    line_end = POINT{x2, y2};
    have_line_end = true;
}

void XDrawPoint(Display*, HWND, HDC dc, int x, int y) {
    if (!move_to(dc, x, y, nullptr)) report_system_error("XDrawPoint/MoveToEx failed!");
    if (!line_to(dc, x, y)) report_system_error("XDrawPoint/LineTo failed!");
}

void XClearArea(Display*, HWND window, int x, int y, int width, int height) {
    HDC dc = GetDC(window);
    HGDIOBJ previous = dc != nullptr ? SelectObject(dc, colour_state().backBrush) : nullptr;
    BOOL ok = dc != nullptr && PatBlt(dc, x, y, width + 1, height + 1, PATCOPY);
    if (previous != nullptr) SelectObject(dc, previous);
    if (dc != nullptr) ReleaseDC(window, dc);
    if (!ok) report_system_error("XClearArea: PatBlt");
}

void clear_window(Display*, HWND window) {
    if (debug_flags & 16) {
        std::fprintf(stderr, "Clearing window %-8x\n",
                     static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)));
    }
    gdi::erase_and_repaint_window(window);
}

HBITMAP CreateDIB(HDC dc, int width, int height, int depth, DibHeader* header, void** bits) {
    DibHeader local{};
    DibHeader& h = header != nullptr ? *header : local;
    prepare_header(h, depth);
    h.bmiHeader.biWidth = width;
    h.bmiHeader.biHeight = height;
    h.bmiHeader.biSizeImage = image_size(width, depth, height);
    if (depth == 1) {
        set_entry(h.bmiColors[0], colour_state().fore_pixel);
        set_entry(h.bmiColors[1], colour_state().back_pixel);
    } else if (depth == 4) {
        for (int i = 0; i < 16; ++i)
            set_entry(h.bmiColors[i], grey_palette[i]);
    }
    void* address = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &h, DIB_RGB_COLORS, &address, nullptr, 0);
    if (bitmap == nullptr) report_system_error("CreateDIB/CreateDIBSection");
    if (bits != nullptr) *bits = address;
    return bitmap;
}
