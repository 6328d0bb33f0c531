// SPDX-License-Identifier: MIT
// Source-over compositing of premultiplied rasters (figures drawn by an external renderer).
//
// Figures are mostly transparent and are drawn again at every redraw, so transparent pixels
// cost one load each, opaque ones a store, and only the edges do arithmetic. The page formats
// the viewer draws on (32-bit, 16-bit x1r5g5b5) have their own loops; the rest go through the
// colour conversions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/objects.h"

using namespace gdi::detail;

namespace {

// s + d * (255 - a) / 255, rounded, for one channel (s is premultiplied).
inline unsigned over(unsigned s, unsigned d, unsigned keep) {
    // Rounded division by 255 without a divide. For d = 200 and keep = 100, t is 20128, t >> 8 is
    // 78, and (20128 + 78) >> 8 is 78, as 20000 / 255 = 78.4 rounds to.
    unsigned t = d * keep + 128;
    // The clamp matters when a source channel is larger than its alpha allows: a sum above 255
    // would spill into the neighbouring channel once the caller shifts it into place.
    return std::min(255u, s + ((t + (t >> 8)) >> 8));
}

// Copying the bytes makes the load valid at an address of any alignment. The callers take alpha
// from the top byte, which relies on little-endian order.
inline std::uint32_t word_at(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void blend_xrgb32(std::uint8_t* row, const std::uint8_t* src, int n) {
    auto* dst = reinterpret_cast<std::uint32_t*>(row);
    for (int i = 0; i < n; ++i, src += 4) {
        std::uint32_t w = word_at(src);
        if (w == 0) continue; // transparent (premultiplied: every byte 0)
        unsigned a = w >> 24;
        if (a == 255) {
            dst[i] = w & 0xFFFFFF; // B, G, R in memory order is 0x00RRGGBB
            continue;
        }
        std::uint32_t d = dst[i];
        unsigned keep = 255 - a;
        dst[i] = over(src[2], (d >> 16) & 0xFF, keep) << 16 |
                 over(src[1], (d >> 8) & 0xFF, keep) << 8 | over(src[0], d & 0xFF, keep);
    }
}

// Repeating the top bits at the bottom maps 31 to 255 and 16 to 132. A bare shift would stop at
// 248, and white paper would darken under soft edges.
inline unsigned widen5(unsigned v) {
    return (v << 3) | (v >> 2);
}

void blend_rgb555(std::uint8_t* row, const std::uint8_t* src, int n) {
    auto* dst = reinterpret_cast<std::uint16_t*>(row);
    for (int i = 0; i < n; ++i, src += 4) {
        std::uint32_t w = word_at(src);
        if (w == 0) continue;
        unsigned a = w >> 24, r = src[2], g = src[1], b = src[0];
        if (a != 255) {
            std::uint16_t d = dst[i];
            unsigned keep = 255 - a;
            r = over(r, widen5((d >> 10) & 31), keep);
            g = over(g, widen5((d >> 5) & 31), keep);
            b = over(b, widen5(d & 31), keep);
        }
        // Channels are cut to their top five bits, not rounded. That undoes widen5 exactly, so a
        // page value that blending leaves alone comes back the same.
        dst[i] = static_cast<std::uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }
}

// Reads the run in the page's own format, changes the covered pixels and writes the run back.
// Transparent pixels keep their native value and skip the round trip through COLORREF, which might
// not return the same value. The buffer belongs to the caller, so one allocation can serve many
// rows.
void blend_converted(const PixelView& view, int y, int x0, int n, const std::uint8_t* src,
                     std::vector<std::uint32_t>& row) {
    row.resize(static_cast<std::size_t>(n));
    read_row(view, y, x0, n, row.data());
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = src + 4 * i;
        unsigned a = p[3];
        if (word_at(p) == 0) continue;
        COLORREF c = RGB(p[2], p[1], p[0]);
        if (a != 255) {
            COLORREF d = to_colour(view.format, view.colours, row[i]);
            unsigned keep = 255 - a;
            c = RGB(over(p[2], GetRValue(d), keep), over(p[1], GetGValue(d), keep),
                    over(p[0], GetBValue(d), keep));
        }
        row[i] = to_native(view.format, view.colours, c);
    }
    write_row(view, y, x0, n, row.data());
}

// Alpha is not looked at here: the caller vouches that the run is opaque. A half-transparent pixel
// would be stored as its premultiplied colour, too dark.
void copy_xrgb32(std::uint8_t* row, const std::uint8_t* src, int n) {
    auto* dst = reinterpret_cast<std::uint32_t*>(row);
    for (int i = 0; i < n; ++i)
        dst[i] = word_at(src + 4 * i) & 0xFFFFFF;
}

// Must reduce channels just as blend_rgb555 does, or opaque runs would differ from the same pixels
// drawn by blend_premultiplied.
void copy_rgb555(std::uint8_t* row, const std::uint8_t* src, int n) {
    auto* dst = reinterpret_cast<std::uint16_t*>(row);
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = src + 4 * i;
        dst[i] = static_cast<std::uint16_t>(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
    }
}

struct Target {
    PixelView view;
    RECT box; // clip box and limit, context coordinates
};

// False means an unknown context. A context without a bitmap gives true with an empty box and
// leaves the view unset, so callers must test the box before they touch the view.
bool target_for(HDC hdc, const RECT& limit, Target& t) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return false;
    Bitmap* target = target_of(*dc);
    if (target == nullptr) {
        t.box = RECT{0, 0, 0, 0};
        return true;
    }
    RECT box = clip_box(*dc);
    t.view = target->view();
    t.box = RECT{std::max(box.left, limit.left), std::max(box.top, limit.top),
                 std::min(box.right, limit.right), std::min(box.bottom, limit.bottom)};
    return true;
}

// Columns [x0, x0 + n) of row y, from src (the run's first pixel there).
void blend_span(const Target& t, int y, int x0, int n, const std::uint8_t* src, bool opaque,
                std::vector<std::uint32_t>& row) {
    std::uint8_t* line = t.view.scanline(y);
    switch (t.view.format) {
    case PixelFormat::xrgb32:
        (opaque ? copy_xrgb32 : blend_xrgb32)(line + std::size_t(x0) * 4, src, n);
        break;
    case PixelFormat::rgb555:
        (opaque ? copy_rgb555 : blend_rgb555)(line + std::size_t(x0) * 2, src, n);
        break;
    // The opaque hint is not needed on this path, since blend_converted tests the alpha of the
    // pixels itself.
    default:
        blend_converted(t.view, y, x0, n, src, row);
        break;
    }
}

} // namespace

// Runs must be in ascending row order and lie inside the raster: the loop stops at the first run
// below the box, and runs are clipped to the box but not checked against the raster's size.
BOOL gdi::blend_premultiplied_runs(HDC hdc, int x, int y, const std::uint8_t* pixels, int stride,
                                   const BlendRun* runs, std::size_t count, const RECT& limit) {
    Target t;
    if (!target_for(hdc, limit, t)) return FALSE;
    if (t.box.left >= t.box.right || t.box.top >= t.box.bottom || pixels == nullptr) return TRUE;
    std::vector<std::uint32_t> row;
    for (std::size_t i = 0; i < count; ++i) {
        const BlendRun& r = runs[i];
        // Positions are summed in 64 bits, so a far-off origin cannot overflow before clipping
        // brings the result back into int range.
        std::int64_t ty = std::int64_t{y} + r.row;
        if (ty < t.box.top) continue;
        if (ty >= t.box.bottom) break;
        std::int64_t x0 = std::max<std::int64_t>(std::int64_t{x} + r.x, t.box.left);
        std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + r.x + r.length, t.box.right);
        if (x0 >= x1) continue;
        // Columns clipped on the left are skipped in the source too. With x = -10, a run at 4 of
        // length 20 and a box from 0, x0 is 0, x1 is 14, and reading starts at raster column 10.
        const std::uint8_t* src = pixels + std::int64_t{r.row} * stride + (x0 - x) * 4;
        blend_span(t, static_cast<int>(ty), static_cast<int>(x0), static_cast<int>(x1 - x0), src,
                   r.opaque, row);
    }
    return TRUE;
}

BOOL gdi::blend_premultiplied(HDC hdc, int x, int y, int width, int height,
                              const std::uint8_t* pixels, int stride, const RECT& limit) {
    Target t;
    if (!target_for(hdc, limit, t)) return FALSE;
    if (pixels == nullptr || width <= 0 || height <= 0) return TRUE;
    std::int64_t x0 = std::max<std::int64_t>(x, t.box.left);
    std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + width, t.box.right);
    std::int64_t y0 = std::max<std::int64_t>(y, t.box.top);
    std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + height, t.box.bottom);
    // This also catches the empty box of a context without a bitmap, before its unset view is
    // used.
    if (x0 >= x1 || y0 >= y1) return TRUE;
    std::vector<std::uint32_t> row;
    for (std::int64_t ty = y0; ty < y1; ++ty)
        blend_span(t, static_cast<int>(ty), static_cast<int>(x0), static_cast<int>(x1 - x0),
                   pixels + (ty - y) * stride + (x0 - x) * 4, false, row);
    return TRUE;
}

namespace {

// Transparent stretches shorter than this inside a row are copied with the rest (they hold the
// paper colour): one copy instead of several.
constexpr int span_gap = 16;

// These numbers are what PaperRaster::format holds; 0 stands for page formats that have no
// prepared form and must be blended instead.
int form_of(PixelFormat format) {
    return format == PixelFormat::xrgb32 ? 1 : format == PixelFormat::rgb555 ? 2 : 0;
}

} // namespace

int gdi::paper_raster_format(HDC hdc) {
    Dc* dc = find_dc(hdc);
    Bitmap* target = dc != nullptr ? target_of(*dc) : nullptr;
    return target != nullptr ? form_of(target->format) : 0;
}

bool gdi::start_paper_raster(PaperRaster& form, int format, COLORREF paper, int width, int height) {
    if (format != 1 && format != 2) return false;
    form.format = format;
    form.paper = paper & 0xFFFFFF;
    form.width = width;
    form.height = height;
    form.pixel_bytes = format == 1 ? 4 : 2;
    // Resizing does not clear pixels left from an earlier use, so paper_raster_row has to fill the
    // rows before their spans are copied. At 300 x 200 in format 2 this is 120000 bytes.
    form.bits.resize(static_cast<std::size_t>(width) * height * form.pixel_bytes);
    form.spans.clear();
    return true;
}

// Lays the paper colour over the whole row, blends the figure onto it, then records which
// stretches are worth copying. Spans are appended to the list passed in, while copy_paper_raster
// reads form.spans, where they must stand in ascending row order.
void gdi::paper_raster_row(PaperRaster& form, int y, const std::uint8_t* pixels,
                           std::vector<CopySpan>& spans) {
    std::uint8_t* out =
        form.bits.data() + static_cast<std::size_t>(y) * form.width * form.pixel_bytes;
    // The paper as the page holds it, and composited over it as blend_span would.
    const PixelFormat format = form.format == 1 ? PixelFormat::xrgb32 : PixelFormat::rgb555;
    const std::uint32_t native = to_native(format, nullptr, form.paper);
    if (form.format == 1) {
        auto* row = reinterpret_cast<std::uint32_t*>(out);
        for (int i = 0; i < form.width; ++i)
            row[i] = native;
        blend_xrgb32(out, pixels, form.width);
    } else {
        auto* row = reinterpret_cast<std::uint16_t*>(out);
        for (int i = 0; i < form.width; ++i)
            row[i] = static_cast<std::uint16_t>(native);
        blend_rgb555(out, pixels, form.width);
    }
    int x = 0, n = form.width;
    while (x < n) {
        while (x < n && word_at(pixels + 4 * x) == 0)
            ++x;
        if (x == n) break;
        int start = x, end = x;
        while (x < n) {
            if (word_at(pixels + 4 * x) != 0) {
                // The end moves on visible pixels alone, so transparent columns at the end of a
                // row stay out of the span.
                end = ++x;
                continue;
            }
            int gap = x;
            while (x < n && word_at(pixels + 4 * x) == 0)
                ++x;
            // With pixels at 5 to 9 and 20 to 24 the gap is 10, so one span of length 20 starts at
            // 5. A gap of 16 or more ends the span, and the outer loop starts another.
            if (x == n || x - gap >= span_gap) break;
        }
        spans.push_back(CopySpan{y, start, end - start});
    }
}

// Pixels are overwritten, not blended, so the result matches blending only where the page still
// shows bare paper of form.paper's colour.
BOOL gdi::copy_paper_raster(HDC hdc, int x, int y, const PaperRaster& form, const RECT& limit) {
    Target t;
    if (!target_for(hdc, limit, t)) return FALSE;
    if (t.box.left >= t.box.right || t.box.top >= t.box.bottom) return TRUE;
    // Raw bytes can be copied only between equal formats. The test for 0 is needed because an
    // unsupported page and an unstarted form would otherwise match. It follows the box test, as
    // the view may be unset before that.
    if (form_of(t.view.format) != form.format || form.format == 0) return FALSE;
    const std::size_t b = static_cast<std::size_t>(form.pixel_bytes);
    for (const CopySpan& s : form.spans) {
        std::int64_t ty = std::int64_t{y} + s.row;
        if (ty < t.box.top) continue;
        if (ty >= t.box.bottom) break;
        std::int64_t x0 = std::max<std::int64_t>(std::int64_t{x} + s.x, t.box.left);
        std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + s.x + s.length, t.box.right);
        if (x0 >= x1) continue;
        // Rows in bits are packed without padding, so the offset comes from the width: row 3,
        // column 5 of a form 100 wide in format 2 is at (300 + 5) * 2 = 610.
        std::memcpy(t.view.scanline(static_cast<int>(ty)) + x0 * b,
                    form.bits.data() +
                        (static_cast<std::size_t>(s.row) * form.width + (x0 - x)) * b,
                    static_cast<std::size_t>(x1 - x0) * b);
    }
    return TRUE;
}
