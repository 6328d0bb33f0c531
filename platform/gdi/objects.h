// SPDX-License-Identifier: MIT
// Inside the software GDI: the records behind the handles, and the handle table that owns
// them. Only platform/gdi includes this.
//
// A handle is the record's number in the table (numbers are never reused, so a stale handle
// is found to be dead instead of reaching a newer object). Objects are owned by the table;
// contexts keep the numbers of what is selected into them and count selections on the
// objects, so that deletion can refuse (bitmaps) or wait (pens, brushes).
#pragma once

#include "platform/gdi/gdi.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace gdi::detail {

enum class PixelFormat {
    index1,
    index4,
    index8,
    rgb555, // 16 bits x1r5g5b5
    rgb565, // 16 bits with BI_BITFIELDS 0xF800/0x7E0/0x1F
    rgb24,  // bytes B, G, R
    xrgb32, // 0x00RRGGBB in a 32-bit word
};

int bits_of(PixelFormat format);
bool is_indexed(PixelFormat format);

// Pixel storage, either owned (a bitmap) or borrowed (the bits given to StretchDIBits).
// Rows are addressed from the top whatever the order in memory.
struct PixelView {
    PixelFormat format = PixelFormat::xrgb32;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row in memory
    bool top_down = true;
    std::uint8_t* bits = nullptr;
    const std::vector<COLORREF>* colours = nullptr; // indexed formats

    std::uint8_t* scanline(int y) const {
        assert(y >= 0 && y < height);
        return bits + static_cast<std::ptrdiff_t>(top_down ? y : height - 1 - y) * stride;
    }
};

struct Bitmap {
    PixelFormat format = PixelFormat::index1;
    int width = 1;
    int height = 1;
    int stride = 4;
    bool top_down = true;
    std::vector<COLORREF> colours; // indexed formats: the colour table
    std::vector<std::uint8_t> bits;

    PixelView view() {
        return PixelView{format, width, height, stride, top_down, bits.data(), &colours};
    }
};

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};

struct Brush {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    std::unique_ptr<Bitmap> pattern; // BS_PATTERN
};

struct Region {
    RECT rect{};
};

enum class Kind { bitmap, pen, brush, region };

struct Object {
    std::variant<Bitmap, Pen, Brush, Region> data;
    bool stock = false;
    int selections = 0;   // contexts that have it selected
    bool deleted = false; // DeleteObject while selected: goes when the last context lets go

    Kind kind() const { return static_cast<Kind>(data.index()); }
};

enum class DcKind { memory, window, display };

struct Dc {
    DcKind kind = DcKind::memory;
    HWND window = nullptr;
    std::uintptr_t bitmap = 0; // 0 only for a display context
    std::uintptr_t pen = 0;
    std::uintptr_t brush = 0;
    std::optional<RECT> clip;
    POINT current{0, 0};
    COLORREF bk_colour = RGB(255, 255, 255);
    COLORREF text_colour = RGB(0, 0, 0);
    int bk_mode = OPAQUE;
};

// Looks up a live (not deleted) object of the kind; nullptr with the last error set when the
// handle is not one.
Object* find_object(HGDIOBJ handle);
Bitmap* find_bitmap(std::uintptr_t id);
Pen* find_pen(std::uintptr_t id);
Brush* find_brush(std::uintptr_t id);
Dc* find_dc(HDC handle);

// The table entry even when deleted-but-selected (contexts still draw with it).
Object* object_by_id(std::uintptr_t id);

HGDIOBJ add_object(Object object);

// The target of drawing on a context: its bitmap's pixels, nullptr when the context has none
// (a display context).
Bitmap* target_of(const Dc& dc);

// Where drawing may touch: the bitmap bounds intersected with the clip rectangle.
RECT clip_box(const Dc& dc);

// x + w without overflowing (coordinates come from documents and may be wild).
inline LONG end_of(int x, int w) {
    std::int64_t e = std::int64_t{x} + w;
    return static_cast<LONG>(e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : e);
}

inline std::uintptr_t id_of(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}
template <class H> H handle_of(std::uintptr_t id) {
    return reinterpret_cast<H>(id);
}

// Colour conversion between COLORREF and a format's pixel values.
std::uint32_t nearest_index(const std::vector<COLORREF>& table, COLORREF colour);
std::uint32_t to_native(PixelFormat format, const std::vector<COLORREF>* table, COLORREF c);
COLORREF to_colour(PixelFormat format, const std::vector<COLORREF>* table, std::uint32_t v);
std::uint32_t value_mask(PixelFormat format);

// Raw pixel values of row y, columns [x0, x0 + n).
void read_row(const PixelView& view, int y, int x0, int n, std::uint32_t* out);
void write_row(const PixelView& view, int y, int x0, int n, const std::uint32_t* in);
// Columns [x0, x1) of row y set to value.
void fill_span(const PixelView& view, int y, int x0, int x1, std::uint32_t value);
std::uint32_t get_value(const PixelView& view, int x, int y);
void put_value(const PixelView& view, int x, int y, std::uint32_t value);

// Solid fill of a rectangle (already clipped) with a COLORREF.
void fill_rect_colour(Bitmap& target, const RECT& r, COLORREF colour);

// Block transfer core: shared by PatBlt, FillRect, BitBlt, StretchBlt, StretchDIBits.
// source may be nullptr when the operation uses no source; brush may be nullptr when it uses
// no pattern (or for a null brush, which then paints nothing).
bool transfer(Dc& dc, RECT dst, const PixelView* source, RECT src, const Brush* brush, DWORD rop);

bool rop_uses_source(DWORD rop);
bool rop_uses_pattern(DWORD rop);

// The fast paths of transfer (fast_blit.cpp), for an unstretched, unmirrored source that is
// not the destination: glyphs (a 1- or 4-bit source, a solid pattern, SRCCOPY, SRCAND or
// PSDPXAX, onto a 1-, 16- or 32-bit destination) and page copies (SRCCOPY from 16 or 32 bits
// onto the same format, or from 16 onto 32 bits). The caller clips [x0, x1) x [y0, y1) to
// both bitmaps.
struct FastBlit {
    int x0, x1, y0, y1;        // destination, clipped
    int sx0, sy0;              // the source pixel of (x0, y0)
    std::uint32_t pattern = 0; // the brush as a destination value
    std::uint32_t rop_index = 0;
    std::uint32_t lut[16] = {}; // source index to destination value (filled by fast_transfer)
};
bool fast_transfer_applies(PixelFormat target, PixelFormat source, std::uint32_t rop_index);
void fast_transfer(FastBlit& blit, const PixelView& dst, const PixelView& src);

} // namespace gdi::detail

namespace gdi::detail {

// A bitmap description read from a BITMAPINFO (or BITMAPCOREHEADER) and its colour table.
struct DibDescription {
    PixelFormat format = PixelFormat::xrgb32;
    int width = 0;
    int height = 0; // rows, positive
    bool top_down = false;
    int stride = 0;
    std::vector<COLORREF> colours;
};
// False (with the last error set) for what cannot be described: bad sizes, depths,
// compression, masks or colour usage.
bool describe_dib(const BITMAPINFO* info, UINT usage, DibDescription& out);

} // namespace gdi::detail
