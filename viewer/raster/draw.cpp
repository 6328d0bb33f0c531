// SPDX-License-Identifier: MIT
// The X11-shaped drawing operations on the software GDI.
#include "viewer/raster/draw.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/gdi/window_dc.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/bitmap.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"

DibHeader mono_dib_header{};

namespace {

// Rec. 601 weights; only the order of two colours matters here.
int luminance(uint32_t colour) {
    return 299 * static_cast<int>(colour & 0xFF) + 587 * static_cast<int>((colour >> 8) & 0xFF) +
           114 * static_cast<int>((colour >> 16) & 0xFF);
}

} // namespace

namespace {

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

DibHeader header_of_depth(int depth) {
    DibHeader header{};
    prepare_header(header, depth);
    return header;
}

// The depth-1 header for direct-colour pages: ink black, the rest white.
constexpr DibHeader mask_dib_header = [] {
    DibHeader h{};
    h.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    h.bmiHeader.biPlanes = 1;
    h.bmiHeader.biBitCount = 1;
    h.bmiHeader.biCompression = BI_RGB;
    h.bmiColors[0] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
    return h;
}();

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
// The levels grey glyphs are drawn with, for the colours they were last made for.
struct GreyLevels {
    bool built = false;
    uint32_t background = 0, foreground = 0;
    float gamma = 0;
    std::array<uint32_t, 16> levels{};
};

// A switch for tests that compare the two ways of drawing glyphs, set while nothing draws.
std::atomic<bool> direct_transfers{true};

} // namespace

// What the drawing surface keeps for one drawing of a page (the context's raster state): the
// glyph transfers set up for its context and colours, the grey levels of its colours, and where
// its last line ended. Outside a drawing each call starts afresh.
struct RasterDrawing {
    PreparedTransfer prepared[2]; // by depth: 1, 4
    GreyLevels grey;
    bool has_mono_header = false; // set_glyph_colour_table ran in this drawing
    DibHeader mono_header{};
    bool have_line_end = false;
    POINT line_end{0, 0};
};

namespace {

// The state of the drawing on this thread, or scratch when no drawing runs.
RasterDrawing& raster_drawing(std::optional<RasterDrawing>& scratch) {
    DrawContext* context = drawing_on_this_thread();
    if (context == nullptr) return scratch.emplace();
    if (!context->raster)
        context->raster = {std::make_unique<RasterDrawing>().release(),
                           [](RasterDrawing* state) { std::unique_ptr<RasterDrawing>{state}; }};
    return *context->raster;
}

const DibHeader& mono_header_for(const RasterDrawing& drawing, HDC dc) {
    if (!draws_indexed(dc)) return mask_dib_header;
    return drawing.has_mono_header ? drawing.mono_header : mono_dib_header;
}

// The grey levels from background to foreground for the gamma in force, kept for the drawing.
// A display of 256 colours or fewer draws with the levels the view last built (its palette is
// the screen's).
const std::array<uint32_t, 16>& levels_for(RasterDrawing& drawing, uint32_t background,
                                           uint32_t foreground) {
    if (gdi::display_caps().bits_per_pixel <= 8 && foreground != 0) return grey_palette;
    GreyLevels& g = drawing.grey;
    const float gamma = option_values.gamma != 0.0f ? option_values.gamma : 1.0f;
    if (!g.built || g.background != background || g.foreground != foreground || g.gamma != gamma) {
        g.levels = grey_levels(background, foreground);
        g.built = true;
        g.background = background;
        g.foreground = foreground;
        g.gamma = gamma;
    }
    return g.levels;
}

// The grey levels for the colour state, and whether they are a mask for foreBrush (true) or
// combined with the page by AND. AND can only darken the page, so it shows ink only where the
// ink is darker than the paper; light ink on a dark page (reverse video, a dark page colour) is
// painted through the mask, as changed colours are.
const std::array<uint32_t, 16>& grey_for_colours(RasterDrawing& drawing, bool* through_mask) {
    const ColourState& cs = colour_state();
    *through_mask = cs.colors_changed || luminance(cs.fore_pixel) > luminance(cs.back_pixel);
    return *through_mask ? levels_for(drawing, white, 0)
                         : levels_for(drawing, cs.back_pixel, cs.fore_pixel);
}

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

void set_glyph_colour_table(uint32_t background, uint32_t foreground) {
    DrawContext* context = drawing_on_this_thread();
    DibHeader* header = &mono_dib_header;
    if (context != nullptr) {
        std::optional<RasterDrawing> unused;
        RasterDrawing& drawing = raster_drawing(unused);
        if (!drawing.has_mono_header) drawing.mono_header = header_of_depth(1);
        drawing.has_mono_header = true;
        header = &drawing.mono_header;
    }
    set_entry(header->bmiColors[0], background);
    set_entry(header->bmiColors[1], foreground);
}

const DibHeader& glyph_colour_table() {
    DrawContext* context = drawing_on_this_thread();
    if (context != nullptr && context->raster && context->raster->has_mono_header)
        return context->raster->mono_header;
    return mono_dib_header;
}

void init_drawing_surface() {
    prepare_header(mono_dib_header, 1);
    set_entry(mono_dib_header.bmiColors[0], colour_state().back_pixel);
    set_entry(mono_dib_header.bmiColors[1], colour_state().fore_pixel);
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

    // A header of this call's own: pages drawing on other threads use theirs meanwhile.
    DibHeader header;
    DWORD rop;
    bool with_brush;
    switch (image->depth) {
    case 1: {
        std::optional<RasterDrawing> scratch;
        header = mono_header_for(raster_drawing(scratch), dc);
        rop = PSDPXAX;
        with_brush = true;
        break;
    }
    case 4: {
        std::optional<RasterDrawing> scratch;
        const auto& levels = grey_for_colours(raster_drawing(scratch), &with_brush);
        header = header_of_depth(4);
        rop = with_brush ? PSDPXAX : draws_indexed(dc) ? SRCPAINT : SRCAND;
        for (int i = 0; i < 16; ++i)
            set_entry(header.bmiColors[i], levels[i]);
        break;
    }
    case 8:
        header = header_of_depth(8);
        rop = SRCPAINT;
        with_brush = false;
        break;
    default:
        std::fprintf(stderr, "XPutImage: image depth is %d, non implemented.\n", image->depth);
        return;
    }
    BITMAPINFOHEADER& h = header.bmiHeader;
    h.biWidth = image->width;
    h.biHeight = image->height == 1 ? 1 : -image->height;
    h.biSizeImage = image_size(image->width, image->depth, image->height);

    HGDIOBJ previous = with_brush ? SelectObject(dc, colour_state().foreBrush) : nullptr;
    int rows = StretchDIBits(dc, dest_x, dest_y, width, height, src_x, src_y, width, height,
                             image->data, &header, DIB_RGB_COLORS, rop);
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
    DrawContext* context = drawing_on_this_thread();
    if (context == nullptr || !context->raster) return;
    for (PreparedTransfer& p : context->raster->prepared)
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
    std::optional<RasterDrawing> scratch;
    RasterDrawing& drawing = raster_drawing(scratch);
    int entries = image.depth == 1 ? 2 : 16;
    COLORREF colours[16];
    DWORD rop = PSDPXAX;
    if (image.depth == 1) {
        const DibHeader& header = mono_header_for(drawing, dc);
        for (int i = 0; i < 2; ++i)
            colours[i] = entry_colour(header.bmiColors[i]);
    } else {
        bool through_mask;
        const auto& levels = grey_for_colours(drawing, &through_mask);
        if (!through_mask) rop = draws_indexed(dc) ? SRCPAINT : SRCAND;
        for (int i = 0; i < 16; ++i)
            colours[i] = levels[i] & 0xFFFFFF;
    }
    PreparedTransfer& p = drawing.prepared[image.depth == 1 ? 0 : 1];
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
    DrawContext* context = drawing_on_this_thread();
    if (context != nullptr && context->raster) context->raster->have_line_end = false;
}

void XDrawLine(Display*, HWND, HDC dc, int x1, int y1, int x2, int y2) {
    std::optional<RasterDrawing> scratch;
    RasterDrawing& drawing = raster_drawing(scratch);
    if (!drawing.have_line_end || drawing.line_end.x != x1 || drawing.line_end.y != y1)
        move_to(dc, x1, y1, nullptr);
    line_to(dc, x2, y2);
    drawing.line_end = POINT{x2, y2};
    drawing.have_line_end = true;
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
