// SPDX-License-Identifier: MIT
// Block transfers: one core (transfer) for PatBlt, FillRect, BitBlt, StretchBlt and
// StretchDIBits. Work goes row by row through buffers of destination pixel values: the source
// row is converted once per row (a table for indexed sources), the raster operation is picked
// once per call, and only the clipped part of the destination is touched.
#include "platform/gdi/objects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace gdi::detail {
namespace {

// Combines source, brush and destination pixels under a raster operation code whose bits 16 to 23
// are an eight-entry truth table. The public calls resolve handles and turn positions and sizes
// into rectangles, where reversed edges mean mirroring; operations without a source go through
// fill_with, the others straight to transfer. After clipping, transfer takes the first path that
// fits: the fast transfer, packed one-bit bytes, or row buffers. Axis holds the unclipped spans,
// so clipping does not shift the mapping, and Converter brings values into the destination's
// format before apply_rop combines them. Having nothing to draw counts as success.
constexpr std::uint32_t rop_index(DWORD rop) {
    return (rop >> 16) & 0xFF;
}

// Combines n values bit by bit, with direct loops for ten operations and a generic one for the
// rest. s and p may be null when the operation does not depend on them; the direct loops then do
// not touch them. The mask clears bits outside the pixel format, which an inversion such as 0x55
// would otherwise set.
void apply_rop(std::uint32_t index, int n, const std::uint32_t* s, const std::uint32_t* d,
               const std::uint32_t* p, std::uint32_t* out, std::uint32_t mask) {
    switch (index) {
    case 0x00:
        for (int i = 0; i < n; ++i)
            out[i] = 0;
        return;
    case 0xFF:
        for (int i = 0; i < n; ++i)
            out[i] = mask;
        return;
    case 0xCC:
        for (int i = 0; i < n; ++i)
            out[i] = s[i] & mask;
        return;
    case 0x88:
        for (int i = 0; i < n; ++i)
            out[i] = s[i] & d[i] & mask;
        return;
    case 0xEE:
        for (int i = 0; i < n; ++i)
            out[i] = (s[i] | d[i]) & mask;
        return;
    case 0x66:
        for (int i = 0; i < n; ++i)
            out[i] = (s[i] ^ d[i]) & mask;
        return;
    // A source bit of 1 keeps the destination and a 0 lets the pattern through. With p = 1100, s =
    // 1010 and d = 0011, d ^ p is 1111, the AND with s leaves 1010, and the XOR with p gives 0110.
    case 0xB8:
        for (int i = 0; i < n; ++i)
            out[i] = (p[i] ^ (s[i] & (d[i] ^ p[i]))) & mask;
        return;
    case 0x55:
        for (int i = 0; i < n; ++i)
            out[i] = ~d[i] & mask;
        return;
    case 0xF0:
        for (int i = 0; i < n; ++i)
            out[i] = p[i] & mask;
        return;
    case 0x5A:
        for (int i = 0; i < n; ++i)
            out[i] = (p[i] ^ d[i]) & mask;
        return;
    default:
        break;
    }
    // Any other operation: the union of the minterms its truth table sets.
    for (int i = 0; i < n; ++i) {
        // A missing operand can stand as 0, because the truth table gives the same result for
        // either of its values.
        std::uint32_t sv = s ? s[i] : 0, dv = d ? d[i] : 0, pv = p ? p[i] : 0;
        std::uint32_t r = 0;
        for (int k = 0; k < 8; ++k) {
            if (!((index >> k) & 1)) continue;
            // Bit k of the index is the result for pattern = bit 2 of k, source = bit 1 and
            // destination = bit 0. For k = 5 the term is p & ~s & d, which has ones just where the
            // three inputs read 1, 0, 1.
            r |= ((k & 4) ? pv : ~pv) & ((k & 2) ? sv : ~sv) & ((k & 1) ? dv : ~dv);
        }
        out[i] = r & mask;
    }
}

// Compares the truth table entries that differ in the destination bit alone (0 with 1, 2 with 3
// and so on); one unequal pair means the result depends on it. 0xCC gives 0, so a plain copy can
// skip reading the destination, while 0x88 gives 0x44.
bool uses_destination(DWORD rop) {
    std::uint32_t i = rop_index(rop);
    return (((i >> 1) ^ i) & 0x55) != 0;
}

// Maps destination columns (or rows) to source ones, nearest neighbour.
struct Axis {
    std::int64_t dst0 = 0, dst_len = 0; // unclipped destination span
    std::int64_t src0 = 0, src_len = 0; // source span
    // Set when exactly one of the two rectangles is reversed on this axis; two reversals cancel
    // out.
    bool flip = false;

    // For d inside the destination span the result lies inside the source span. dst_len must not
    // be 0, which transfer ensures by returning early. With dst0 = 10, dst_len = 4, src0 = 0 and
    // src_len = 2, columns 10 to 13 read 0, 0, 1, 1, or 1, 1, 0, 0 when flipped.
    std::int64_t source_of(std::int64_t d) const {
        std::int64_t k = d - dst0;
        if (flip) k = dst_len - 1 - k;
        if (src_len == dst_len) return src0 + k; // no stretch: the usual case
        // Both lengths can come close to 2^32, so their product may not fit in 64 bits.
        return src0 + static_cast<std::int64_t>(static_cast<__int128>(k) * src_len / dst_len);
    }
};

// Narrows [lo, hi) to the destinations whose source lies in [0, limit); the mapping is
// monotonic, so that is one interval.
void restrict_to_source(const Axis& a, int limit, int& lo, int& hi) {
    auto ok = [&](int d) {
        std::int64_t s = a.source_of(d);
        return s >= 0 && s < limit;
    };
    while (lo < hi && !ok(lo))
        ++lo;
    while (hi > lo && !ok(hi - 1))
        --hi;
}

// Source pixel values to destination ones.
struct Converter {
    PixelFormat src_format, dst_format;
    const std::vector<COLORREF>* src_table;
    const std::vector<COLORREF>* dst_table;
    bool identity = false;
    bool use_lut = false;
    std::array<std::uint32_t, 256> lut{};
    // The last colour looked up and its index in the destination table; a run of equal colours
    // onto an indexed bitmap then costs one lookup.
    COLORREF cached_colour = CLR_INVALID;
    std::uint32_t cached_value = 0;

    Converter(const PixelView& src, const Bitmap& dst)
        : src_format(src.format), dst_format(dst.format), src_table(src.colours),
          dst_table(&dst.colours) {
        // Indexed sources go through the table even when both formats are the same, since equal
        // indices may mean different colours in the two colour tables. Identity is therefore kept
        // for direct-colour formats.
        if (is_indexed(src_format)) {
            use_lut = true;
            int n = 1 << bits_of(src_format);
            for (int i = 0; i < n; ++i)
                lut[i] = to_native(dst_format, dst_table,
                                   to_colour(src_format, src_table, static_cast<std::uint32_t>(i)));
        } else {
            identity = src_format == dst_format;
        }
    }

    std::uint32_t operator()(std::uint32_t v) {
        if (identity) return v;
        if (use_lut) return lut[v & 0xFF];
        COLORREF c = to_colour(src_format, src_table, v);
        if (!is_indexed(dst_format)) return to_native(dst_format, dst_table, c);
        if (c != cached_colour) {
            cached_colour = c;
            cached_value = to_native(dst_format, dst_table, c);
        }
        return cached_value;
    }
};

// What the brush contributes: one value already in the destination's format, or a bitmap to tile.
// The bitmap is borrowed from the brush and not owned here.
struct Pattern {
    bool solid = true;
    std::uint32_t value = 0;
    const Bitmap* bitmap = nullptr;
};

// One-bit onto one-bit without stretching, a byte (eight pixels) at a time: the raster
// operation works bitwise, so it runs on packed bytes as well as on single pixels. This is the
// path of every glyph on a one-bit page.
void packed_one_bit(const PixelView& dst, int x0, int x1, int y0, int y1, const PixelView* src,
                    const Axis& ax, const Axis& ay, const std::uint32_t* s_lut,
                    std::uint32_t p_value, std::uint32_t index) {
    int b0 = x0 >> 3, b1 = (x1 - 1) >> 3, nb = b1 - b0 + 1;
    std::vector<std::uint32_t> s(nb), d(nb), p(nb, (p_value & 1) ? 0xFFu : 0u), out(nb);
    // Pixel 0 is the high bit of its byte. For x0 = 3 and x1 = 13 the bytes are 0 and 1,
    // first_mask is 0x1F (pixels 3 to 7) and last_mask is 0xF8 (pixels 8 to 12).
    std::uint8_t first_mask = static_cast<std::uint8_t>(0xFF >> (x0 & 7));
    std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
    // Source column = destination column + shift.
    int shift = src ? static_cast<int>(ax.source_of(x0) - x0) : 0;
    // The two-entry table becomes whole-byte operations: equal entries make the source constant,
    // entries 1, 0 invert it, and entries 0, 1 leave the defaults, which copy it.
    std::uint32_t s_xor = 0, s_or = 0, s_and = 0xFF;
    if (src) {
        if (s_lut[0] == s_lut[1]) {
            s_and = 0;
            s_or = (s_lut[0] & 1) ? 0xFF : 0;
        } else if (s_lut[0] & 1) {
            s_xor = 0xFF;
        }
    }
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* drow = dst.scanline(y);
        if (src) {
            const std::uint8_t* srow = src->scanline(static_cast<int>(ay.source_of(y)));
            int stride = src->stride;
            for (int j = 0; j < nb; ++j) {
                // Gathers eight source pixels that may straddle two bytes. With shift = 3,
                // destination byte 0 starts at source pixel 3, so q = 0, r = 3, and the 16-bit
                // pair moves right by 5 to leave pixels 3 to 10. With shift = -3, q is -1 and r is
                // 5; the absent byte reads as 0, and its bits fall on pixels outside [x0, x1),
                // which the edge masks drop.
                int first = (b0 + j) * 8 + shift;
                int q = first >> 3, r = first & 7;
                std::uint32_t hi = (q >= 0 && q < stride) ? srow[q] : 0;
                std::uint32_t lo = (q + 1 >= 0 && q + 1 < stride) ? srow[q + 1] : 0;
                std::uint32_t bits = (((hi << 8) | lo) >> (8 - r)) & 0xFF;
                s[j] = (((bits & s_and) | s_or) ^ s_xor) & 0xFF;
            }
        }
        for (int j = 0; j < nb; ++j)
            d[j] = drow[b0 + j];
        apply_rop(index, nb, s.data(), d.data(), p.data(), out.data(), 0xFF);
        for (int j = 0; j < nb; ++j) {
            std::uint8_t m = 0xFF;
            // Both masks apply when the range lies within a single byte, so this must not become
            // an either-or. Bits outside the masks are written back as they were.
            if (j == 0) m &= first_mask;
            if (j == nb - 1) m &= last_mask;
            drow[b0 + j] = static_cast<std::uint8_t>((drow[b0 + j] & ~m) | (out[j] & m));
        }
    }
}

} // namespace

// Same test as uses_destination, on entries that differ in the source bit: 0 with 2, 1 with 3, 4
// with 6 and 5 with 7. Callers use it to decide whether a source is needed at all.
bool rop_uses_source(DWORD rop) {
    std::uint32_t i = rop_index(rop);
    return (((i >> 2) ^ i) & 0x33) != 0;
}

// Compares the lower four entries of the truth table with the upper four, which differ in the
// pattern bit.
bool rop_uses_pattern(DWORD rop) {
    std::uint32_t i = rop_index(rop);
    return (((i >> 4) ^ i) & 0x0F) != 0;
}

// Returns false when the operation needs a source and none is given; an empty, clipped-away or
// brushless transfer returns true without drawing. Reversed rectangles mirror the picture. src is
// ignored when the operation does not use a source.
bool transfer(Dc& dc, RECT dst, const PixelView* source, RECT src, const Brush* brush, DWORD rop) {
    Bitmap* target = target_of(dc);
    if (target == nullptr) return true; // a display context shows nothing here
    bool need_source = rop_uses_source(rop);
    bool need_pattern = rop_uses_pattern(rop);
    bool need_dest = uses_destination(rop);
    if (need_pattern && (brush == nullptr || brush->style == BS_NULL)) return true;
    if (need_source && source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }

    Axis ax, ay;
    ax.flip = dst.right < dst.left;
    ay.flip = dst.bottom < dst.top;
    ax.dst0 = std::min(dst.left, dst.right);
    // Widened before subtracting, since the distance between two 32-bit edges may not fit in 32
    // bits.
    ax.dst_len = std::int64_t{std::max(dst.left, dst.right)} - ax.dst0;
    ay.dst0 = std::min(dst.top, dst.bottom);
    ay.dst_len = std::int64_t{std::max(dst.top, dst.bottom)} - ay.dst0;
    if (ax.dst_len == 0 || ay.dst_len == 0) return true;

    RECT box = clip_box(dc);
    // Clipping narrows x0 to y1 but leaves the axes alone. An unstretched transfer starting at 0
    // and clipped to start at 40 thus still reads source column src0 + 40 first.
    int x0 = static_cast<int>(std::max<std::int64_t>(ax.dst0, box.left));
    int x1 = static_cast<int>(std::min<std::int64_t>(ax.dst0 + ax.dst_len, box.right));
    int y0 = static_cast<int>(std::max<std::int64_t>(ay.dst0, box.top));
    int y1 = static_cast<int>(std::min<std::int64_t>(ay.dst0 + ay.dst_len, box.bottom));
    if (x0 >= x1 || y0 >= y1) return true;

    PixelView target_view = target->view();
    std::vector<std::uint8_t> snapshot;
    PixelView src_view;
    if (need_source) {
        // Toggles rather than sets, so that reversing both rectangles gives an unmirrored picture.
        if (src.right < src.left) ax.flip = !ax.flip;
        if (src.bottom < src.top) ay.flip = !ay.flip;
        ax.src0 = std::min(src.left, src.right);
        ax.src_len = std::int64_t{std::max(src.left, src.right)} - ax.src0;
        ay.src0 = std::min(src.top, src.bottom);
        ay.src_len = std::int64_t{std::max(src.top, src.bottom)} - ay.src0;
        if (ax.src_len == 0 || ay.src_len == 0) return true;
        restrict_to_source(ax, source->width, x0, x1);
        restrict_to_source(ay, source->height, y0, y1);
        if (x0 >= x1 || y0 >= y1) return true;
        src_view = *source;
        // The test is on the bitmap's memory, so any transfer within one bitmap copies it whole,
        // even if the rectangles do not meet. Without the copy, rows already written could be read
        // back as source.
        if (src_view.bits == target_view.bits) {
            // Source and destination overlap: read from a copy.
            snapshot.assign(target->bits.begin(), target->bits.end());
            src_view.bits = snapshot.data();
        }
    }

    Pattern pattern;
    if (need_pattern) {
        // Any other brush style, or a pattern brush without a bitmap, paints with the brush's
        // colour.
        if (brush->style == BS_PATTERN && brush->pattern) {
            pattern.solid = false;
            pattern.bitmap = brush->pattern.get();
        } else {
            pattern.value = to_native(target->format, &target->colours, brush->colour);
        }
    }

    // The fast loops know neither flips, stretching nor tiled patterns, and a transfer within one
    // bitmap stays out too. The start column and row come from source_of after clipping, so they
    // match the first pixel drawn.
    if (need_source && snapshot.empty() && (!need_pattern || pattern.solid) && !ax.flip &&
        !ay.flip && ax.src_len == ax.dst_len && ay.src_len == ay.dst_len &&
        fast_transfer_applies(target->format, src_view.format, rop_index(rop))) {
        FastBlit blit{
            x0, x1, y0, y1, static_cast<int>(ax.source_of(x0)), static_cast<int>(ay.source_of(y0))};
        blit.pattern = pattern.value;
        blit.rop_index = rop_index(rop);
        fast_transfer(blit, target_view, src_view);
        return true;
    }

    // Operations without a source qualify as well. A horizontal flip does not, because it would
    // reverse the order of pixels inside the bytes.
    if (target->format == PixelFormat::index1 && (!need_pattern || pattern.solid) &&
        (!need_source || (src_view.format == PixelFormat::index1 && ax.src_len == ax.dst_len &&
                          !ax.flip && ay.src_len == ay.dst_len))) {
        std::uint32_t s_lut[2] = {0, 1};
        if (need_source) {
            // The source is indexed here, so the constructor has filled both entries read below.
            Converter c(src_view, *target);
            s_lut[0] = c.lut[0];
            s_lut[1] = c.lut[1];
        }
        packed_one_bit(target_view, x0, x1, y0, y1, need_source ? &src_view : nullptr, ax, ay,
                       s_lut, pattern.value, rop_index(rop));
        return true;
    }

    int n = x1 - x0;
    std::vector<std::uint32_t> s_row, d_row(static_cast<std::size_t>(n)), p_row, raw, out(n);
    std::vector<int> xmap;
    int sx_lo = 0, sx_hi = 0;
    std::optional<Converter> convert;
    if (need_source) {
        s_row.resize(n);
        xmap.resize(n);
        // The column mapping is the same for each row, so it is worked out once. With xmap = 0, 0,
        // 1, 1 the span is [0, 2): two pixels are read and converted, then spread over four
        // destination columns.
        for (int i = 0; i < n; ++i)
            xmap[i] = static_cast<int>(ax.source_of(x0 + i));
        sx_lo = *std::min_element(xmap.begin(), xmap.end());
        sx_hi = *std::max_element(xmap.begin(), xmap.end()) + 1;
        raw.resize(static_cast<std::size_t>(sx_hi - sx_lo));
        convert.emplace(src_view, *target);
    }
    std::vector<std::uint32_t> pattern_line;
    std::optional<Converter> pattern_convert;
    if (need_pattern) {
        p_row.assign(static_cast<std::size_t>(n), pattern.value);
        if (!pattern.solid) {
            pattern_line.resize(static_cast<std::size_t>(pattern.bitmap->width));
            pattern_convert.emplace(const_cast<Bitmap*>(pattern.bitmap)->view(), *target);
        }
    }
    std::uint32_t mask = value_mask(target->format);
    std::uint32_t index = rop_index(rop);
    // No source row is -1 after restrict_to_source, so the first pass reads its row. From then on
    // a row repeated by vertical stretching is reused, already converted and spread.
    int last_sy = -1;

    for (int y = y0; y < y1; ++y) {
        if (need_source) {
            int sy = static_cast<int>(ay.source_of(y));
            if (sy != last_sy) {
                read_row(src_view, sy, sx_lo, sx_hi - sx_lo, raw.data());
                for (auto& v : raw)
                    v = (*convert)(v);
                for (int i = 0; i < n; ++i)
                    s_row[i] = raw[xmap[i] - sx_lo];
                last_sy = sy;
            }
        }
        if (need_pattern && !pattern.solid) {
            const Bitmap& pb = *pattern.bitmap;
            // Tiles are anchored at destination coordinate 0, not at the rectangle's corner, so
            // adjacent fills join up. Adding the height and taking the remainder again keeps
            // negative rows in range: with height 8, row -1 becomes 7.
            int py = ((y % pb.height) + pb.height) % pb.height;
            PixelView pv = const_cast<Bitmap&>(pb).view();
            read_row(pv, py, 0, pb.width, pattern_line.data());
            for (auto& v : pattern_line)
                v = (*pattern_convert)(v);
            for (int i = 0; i < n; ++i) {
                int px = (((x0 + i) % pb.width) + pb.width) % pb.width;
                p_row[i] = pattern_line[px];
            }
        }
        // When skipped, d_row keeps its initial zeros, which do not affect an operation
        // independent of the destination.
        if (need_dest) read_row(target_view, y, x0, n, d_row.data());
        apply_rop(index, n, need_source ? s_row.data() : nullptr, d_row.data(),
                  need_pattern ? p_row.data() : nullptr, out.data(), mask);
        write_row(target_view, y, x0, n, out.data());
    }
    return true;
}

namespace {

// The common case of filling with a solid brush: no buffers.
bool solid_fill(Dc& dc, RECT r, const Brush& brush) {
    Bitmap* target = target_of(dc);
    if (target == nullptr || brush.style == BS_NULL) return true;
    RECT box = clip_box(dc);
    r.left = std::max(r.left, box.left);
    r.top = std::max(r.top, box.top);
    r.right = std::min(r.right, box.right);
    r.bottom = std::min(r.bottom, box.bottom);
    if (r.left < r.right && r.top < r.bottom) fill_rect_colour(*target, r, brush.colour);
    return true;
}

// Swapping the edges loses nothing, as a fill has no source to mirror and patterns follow
// destination coordinates. A null brush is allowed: transfer still carries out operations that do
// not use the pattern.
bool fill_with(Dc& dc, RECT r, const Brush* brush, DWORD rop) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (rop == PATCOPY && brush && brush->style == BS_SOLID) return solid_fill(dc, r, *brush);
    return transfer(dc, r, nullptr, RECT{}, brush, rop);
}

} // namespace

} // namespace gdi::detail

using namespace gdi::detail;

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    // There is no source context to read from, so such an operation is refused before anything is
    // drawn.
    if (rop_uses_source(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return fill_with(*dc, RECT{x, y, end_of(x, width), end_of(y, height)}, find_brush(dc->brush),
                     rop);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush_handle) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return 0;
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Object* o = find_object(brush_handle);
    if (o == nullptr || o->kind() != Kind::brush) {
        if (o) SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // An empty or reversed rectangle succeeds without drawing. It has to be caught here, because
    // fill_with would swap reversed edges and paint the area, as PatBlt does.
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    return fill_with(*dc, *rect, &std::get<Brush>(o->data), PATCOPY) ? 1 : 0;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
    Dc* d = find_dc(dst);
    if (d == nullptr) return FALSE;
    const Brush* brush = find_brush(d->brush);
    // Decided before src is looked up, so the source handle is not examined for operations that do
    // not need one.
    if (!rop_uses_source(rop))
        return fill_with(*d, RECT{x, y, end_of(x, width), end_of(y, height)}, brush, rop);
    Dc* s = find_dc(src);
    if (s == nullptr) return FALSE;
    Bitmap* source = target_of(*s);
    if (source == nullptr) return TRUE; // nothing to read from a display context
    PixelView view = source->view();
    return transfer(*d, RECT{x, y, end_of(x, width), end_of(y, height)}, &view,
                    RECT{src_x, src_y, end_of(src_x, src_width), end_of(src_y, src_height)}, brush,
                    rop);
}

// Passing the same size for both rectangles leaves nothing to stretch, and a negative size
// reverses both, so the flips cancel in transfer.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
            DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return 0;
    const Brush* brush = find_brush(dc->brush);
    // Here bits and info are not examined, yet the height of the source rectangle is still
    // returned as the row count.
    if (!rop_uses_source(rop)) {
        if (!fill_with(*dc, RECT{x, y, end_of(x, width), end_of(y, height)}, brush, rop)) return 0;
        return src_height < 0 ? -src_height : src_height;
    }
    // Kept from call to call, so that its colour table is not allocated for every glyph.
    thread_local DibDescription d;
    if (!describe_dib(info, usage, d)) return 0;
    if (bits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The view borrows the caller's pixels and the colour table in d, which the next call on this
    // thread may overwrite. The const_cast is there to fit PixelView; transfer does not write
    // through its source.
    PixelView view{d.format,   d.width,
                   d.height,   d.stride,
                   d.top_down, const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(bits)),
                   &d.colours};
    // Beyond these sizes no picture exists; refusing them keeps the arithmetic in range.
    constexpr int limit = 1 << 28;
    for (int v : {x, y, width, height, src_x, src_y, src_width, src_height})
        if (v > limit || v < -limit) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    // The upper edge whichever sign the height has: src_y = 30 with src_height = -20 gives top =
    // 10 and rows = 20. The limits above keep the sum and the negation from overflowing.
    int top = std::min(src_y, src_y + src_height);
    int rows = src_height < 0 ? -src_height : src_height;
    // A bottom-up DIB counts its source rectangle from the bottom row.
    if (!d.top_down) top = d.height - top - rows;
    // A negative height is passed on as reversed edges, which transfer turns into a vertical flip.
    RECT src = src_height < 0 ? RECT{src_x, end_of(top, rows), end_of(src_x, src_width), top}
                              : RECT{src_x, top, end_of(src_x, src_width), end_of(top, rows)};
    if (!transfer(*dc, RECT{x, y, end_of(x, width), end_of(y, height)}, &view, src, brush, rop))
        return 0;
    // Counts the rows asked for, even if clipping left fewer of them, or none, to draw.
    return rows;
}
