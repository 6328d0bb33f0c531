// SPDX-License-Identifier: MIT
// Pixels, lines, polygons and the pen and brush constructors.
#include "platform/gdi/objects.h"

#include <algorithm>
#include <cmath>

namespace gdi::detail {
namespace {

// What a stroke paints with, resolved once per call.
struct Ink {
    // A borrowed pointer into the handle table, good for the length of one drawing call. The box
    // is half-open: right and bottom lie one past the last pixel that may be painted.
    Bitmap* target = nullptr;
    PixelView view;
    std::uint32_t value = 0;
    RECT box{};
};

// Returns false when there is nothing to paint, either because the context has no bitmap or
// because the clip box is empty. Testing the width alone is enough, since clip_box turns a box
// that is empty in either direction into all zeros.
bool ink_for(Dc& dc, COLORREF colour, Ink& ink) {
    ink.target = target_of(dc);
    if (ink.target == nullptr) return false;
    ink.view = ink.target->view();
    ink.value = to_native(ink.target->format, &ink.target->colours, colour);
    ink.box = clip_box(dc);
    return ink.box.right > ink.box.left;
}

// Coordinates stay 64-bit until they have passed the box test, because thin_line computes them in
// that width; after the test they fit an int.
void plot(const Ink& ink, std::int64_t x, std::int64_t y) {
    if (x >= ink.box.left && x < ink.box.right && y >= ink.box.top && y < ink.box.bottom)
        put_value(ink.view, static_cast<int>(x), static_cast<int>(y), ink.value);
}

void span(const Ink& ink, int y, int x0, int x1) { // x1 inclusive
    if (y < ink.box.top || y >= ink.box.bottom) return;
    x0 = std::max<int>(x0, ink.box.left);
    x1 = std::min<int>(x1, ink.box.right - 1);
    if (x0 <= x1) fill_span(ink.view, y, x0, x1 + 1, ink.value);
}

// One-pixel line without its last point; a zero-length one is its single point. Dashed
// styles switch the ink on and off along the line. Pixel i along the major axis sits at the
// minor coordinate nearest to the true line (halves away from the start); only the steps
// that fall inside the clip box are visited, so a line far outside costs nothing.
void thin_line(const Ink& ink, int x0, int y0, int x1, int y1, int style) {
    if (x0 == x1 && y0 == y1) {
        plot(ink, x0, y0);
        return;
    }
    // A period of 0 means a solid line. A dash paints 18 steps and skips 6, a dot paints 3 and
    // skips 3.
    int on = 0, period = 0;
    if (style == PS_DASH) {
        on = 18;
        period = 24;
    } else if (style == PS_DOT) {
        on = 3;
        period = 6;
    }
    // Widened before subtracting, since the difference of two ints can overflow an int.
    std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    std::int64_t major = x_major ? std::llabs(dx) : std::llabs(dy);
    std::int64_t minor = x_major ? std::llabs(dy) : std::llabs(dx);
    int major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
    int minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
    std::int64_t start = x_major ? x0 : y0;
    std::int64_t minor_start = x_major ? y0 : x0;
    // Steps whose major coordinate lies inside the box.
    std::int64_t lo = x_major ? ink.box.left : ink.box.top;
    std::int64_t hi = (x_major ? ink.box.right : ink.box.bottom) - 1;
    // Turns the box limits into step numbers. Going right from 10 in a box of columns 0 to 99, the
    // steps run from -10 to 89; going left they run from -89 to 10. The next lines cut this to 0
    // and major - 1, which also leaves out the end point.
    std::int64_t first = major_sign > 0 ? lo - start : start - hi;
    std::int64_t last = major_sign > 0 ? hi - start : start - lo;
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, major - 1);
    for (std::int64_t i = first; i <= last; ++i) {
        // The phase counts from the true start of the line, not from the first visible step, so
        // clipping doesn't shift the dashes.
        if (period != 0 && i % period >= on) continue;
        // Rounds i * minor / major to the nearest integer by adding half the divisor. From (0,0)
        // to (4,2), steps 0 to 3 give 4/8, 8/8, 12/8 and 16/8, so the offsets are 0, 1, 1 and 2.
        // The product may need more than 64 bits, hence the wider type.
        __int128 num = static_cast<__int128>(2 * i) * minor + major;
        std::int64_t offset = static_cast<std::int64_t>(num / (2 * major));
        std::int64_t a = start + major_sign * i;
        std::int64_t b = minor_start + minor_sign * offset;
        if (x_major)
            plot(ink, a, b);
        else
            plot(ink, b, a);
    }
}

// A wide pen: every pixel whose centre lies within width / 2 of the segment (a stroke with
// round ends). Even widths are centred half a pixel up and left, so that the stroke is exactly
// `width` pixels thick.
void wide_line(const Ink& ink, int x0, int y0, int x1, int y1, int width) {
    double r = width / 2.0;
    // With width 2 and a horizontal line at y = 5, the centre moves to 4.5 and the radius is 1, so
    // rows 4 and 5 are painted. Width 3 stays centred on 5 with radius 1.5 and paints rows 4, 5
    // and 6.
    double off = (width % 2 == 0) ? -0.5 : 0.0;
    double ax = x0 + off, ay = y0 + off, bx = x1 + off, by = y1 + off;
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    constexpr double eps = 1e-9;
    // Rows and columns are limited in floating point first: the end points may lie far away.
    int top = static_cast<int>(std::max<double>(std::floor(std::min(ay, by) - r) - 1, ink.box.top));
    int bottom =
        static_cast<int>(std::min<double>(std::ceil(std::max(ay, by) + r) + 1, ink.box.bottom - 1));
    for (int y = top; y <= bottom; ++y) {
        double lo = INFINITY, hi = -INFINITY;
        // Widens the interval by the chord that a disc cuts from this row. The tolerance keeps a
        // row that just touches the disc, where rounding could push h slightly below zero; the max
        // then guards the square root.
        auto disc = [&](double cx, double cy) {
            double h = r * r - (y - cy) * (y - cy);
            if (h < -eps) return;
            double w = std::sqrt(std::max(0.0, h));
            lo = std::min(lo, cx - w);
            hi = std::max(hi, cx + w);
        };
        disc(ax, ay);
        disc(bx, by);
        // Equal end points have no direction to divide by, and the disc alone is the whole stroke.
        if (len2 > 0) {
            // The band: perpendicular distance <= r and projection within the segment.
            double len = std::sqrt(len2);
            double c_lo = -INFINITY, c_hi = INFINITY;
            // Narrows the band's interval to the x values that meet one linear condition. If a is
            // practically zero, x has no influence, so the row passes whole or is emptied by
            // crossing the bounds.
            auto clamp_linear = [&](double a, double b, double min, double max) {
                // min <= a * x + b <= max
                if (std::fabs(a) < 1e-12) {
                    if (b < min - eps || b > max + eps) c_lo = INFINITY, c_hi = -INFINITY;
                    return;
                }
                double p = (min - b) / a, q = (max - b) / a;
                if (p > q) std::swap(p, q);
                c_lo = std::max(c_lo, p);
                c_hi = std::min(c_hi, q);
            };
            double yy = y - ay;
            // First the signed perpendicular distance from the line, then the projection onto the
            // segment scaled by its length, which is why that one ends at len2.
            clamp_linear(dy / len, (-ax * dy - yy * dx) / len, -r, r);
            clamp_linear(dx, yy * dy - ax * dx, 0, len2);
            if (c_lo <= c_hi) {
                lo = std::min(lo, c_lo);
                hi = std::max(hi, c_hi);
            }
        }
        lo = std::max<double>(std::ceil(lo - eps), ink.box.left);
        hi = std::min<double>(std::floor(hi + eps), ink.box.right - 1);
        // This also catches a row the shape never touched. Its bounds are still infinite and must
        // not reach the casts below.
        if (lo > hi) continue;
        span(ink, y, static_cast<int>(lo), static_cast<int>(hi));
    }
}

// Draws each pair of neighbouring points as its own segment, so a dash pattern restarts at every
// corner. A null pen or an empty clip box counts as success.
bool stroke(Dc& dc, const POINT* points, int count) {
    const Pen* pen = find_pen(dc.pen);
    if (pen == nullptr || pen->style == PS_NULL) return true;
    Ink ink;
    if (!ink_for(dc, pen->colour, ink)) return true;
    for (int i = 0; i + 1 < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[i + 1];
        // A thin segment leaves out its end point, which the next segment paints as its start.
        // Thus a joint is painted once, and an open run of thin lines stops short of its final
        // point.
        if (pen->width <= 1)
            thin_line(ink, a.x, a.y, b.x, b.y, pen->style);
        else
            wide_line(ink, a.x, a.y, b.x, b.y, pen->width);
    }
    if (count == 1) {
        if (pen->width <= 1)
            plot(ink, points[0].x, points[0].y);
        else
            wide_line(ink, points[0].x, points[0].y, points[0].x, points[0].y, pen->width);
    }
    return true;
}

// Even-odd fill sampled at pixel centres, so right and bottom edges stay out.
void fill_polygon(Dc& dc, const POINT* points, int count) {
    const Brush* brush = find_brush(dc.brush);
    if (brush == nullptr || brush->style == BS_NULL || count < 3) return;
    Bitmap* target = target_of(dc);
    if (target == nullptr) return;
    RECT box = clip_box(dc);
    LONG top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    top = std::max(top, box.top);
    bottom = std::min(bottom, box.bottom);
    PixelView view = target->view();
    std::uint32_t value = to_native(target->format, &target->colours, brush->colour);
    std::vector<double> xs;
    for (int y = top; y < bottom; ++y) {
        // Vertices have integer coordinates, so a sample line at a half never passes through one,
        // and horizontal edges never count as crossings. That keeps the division below away from
        // zero.
        double yc = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            if ((a.y <= yc) == (b.y <= yc)) continue;
            double ax = a.x, ay = a.y, bx = b.x, by = b.y;
            xs.push_back(ax + (yc - ay) * (bx - ax) / (by - ay));
        }
        std::sort(xs.begin(), xs.end());
        // A closed outline crosses a row an even number of times, so the sorted crossings pair up
        // as entry and exit. Crossings at 0 and 4 give ceil(-0.5) = 0 and ceil(3.5) = 4, which
        // fills columns 0 to 3.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            int x0 = static_cast<int>(std::max<double>(std::ceil(xs[k] - 0.5), box.left));
            int x1 = static_cast<int>(std::min<double>(std::ceil(xs[k + 1] - 0.5), box.right));
            if (x0 >= x1) continue;
            if (brush->style == BS_PATTERN)
                transfer(dc, RECT{x0, y, x1, y + 1}, nullptr, RECT{}, brush, PATCOPY);
            else
                fill_span(view, y, x0, x1, value);
        }
    }
}

} // namespace
} // namespace gdi::detail

using namespace gdi::detail;

// Returns the colour as it reads back from the stored pixel value, which can differ from the one
// asked for when the format can't hold it.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    Bitmap* target = target_of(*dc);
    RECT box = clip_box(*dc);
    if (target == nullptr || x < box.left || x >= box.right || y < box.top || y >= box.bottom)
        return CLR_INVALID;
    std::uint32_t v = to_native(target->format, &target->colours, colour);
    put_value(target->view(), x, y, v);
    return to_colour(target->format, &target->colours, v);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    Bitmap* target = target_of(*dc);
    RECT box = clip_box(*dc);
    if (target == nullptr || x < box.left || x >= box.right || y < box.top || y >= box.bottom)
        return CLR_INVALID;
    return to_colour(target->format, &target->colours, get_value(target->view(), x, y));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    if (previous) *previous = dc->current;
    dc->current = POINT{x, y};
    return TRUE;
}

// Starts at the position left by MoveToEx or an earlier LineTo. The position moves on even when
// the pen paints nothing.
BOOL LineTo(HDC hdc, int x, int y) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    POINT line[2] = {dc->current, POINT{x, y}};
    stroke(*dc, line, 2);
    dc->current = line[1];
    return TRUE;
}

// Neither reads nor changes the current position.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    if (points == nullptr || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return stroke(*dc, points, count) ? TRUE : FALSE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    if (points == nullptr || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The fill goes first so that the outline lies on top. Two points are too few to fill but
    // still get an outline, there and back.
    fill_polygon(*dc, points, count);
    std::vector<POINT> closed(points, points + count);
    closed.push_back(points[0]);
    return stroke(*dc, closed.data(), static_cast<int>(closed.size())) ? TRUE : FALSE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 2 || bottom - top < 2) return TRUE;
    const Pen* pen = find_pen(dc->pen);
    bool outlined = pen && pen->style != PS_NULL;
    const Brush* brush = find_brush(dc->brush);
    if (brush && brush->style != BS_NULL) {
        // The outline runs along right - 1 and bottom - 1. Without one, the fill gives up that
        // column and row as well: for 0 to 10 it then covers 0 to 8.
        RECT inside =
            outlined ? RECT{left, top, right, bottom} : RECT{left, top, right - 1, bottom - 1};
        transfer(*dc, inside, nullptr, RECT{}, brush, PATCOPY);
    }
    if (outlined) {
        // The first corner is repeated to close the frame, since thin segments omit their ends.
        POINT frame[5] = {{left, top},
                          {right - 1, top},
                          {right - 1, bottom - 1},
                          {left, bottom - 1},
                          {left, top}};
        stroke(*dc, frame, 5);
    }
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Object o;
    o.data = Pen{style, width < 1 ? 1 : width, colour & 0xFFFFFF};
    return static_cast<HPEN>(add_object(std::move(o)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    Object o;
    o.data = Brush{BS_SOLID, colour & 0xFFFFFF, nullptr};
    return static_cast<HBRUSH>(add_object(std::move(o)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    Object* source = find_object(bitmap);
    if (source == nullptr) return nullptr;
    const Bitmap* b = std::get_if<Bitmap>(&source->data);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Object o;
    // The brush owns its own Bitmap object, so it doesn't depend on the source handle after this
    // call.
    o.data = Brush{BS_PATTERN, 0, std::make_unique<Bitmap>(*b)};
    return static_cast<HBRUSH>(add_object(std::move(o)));
}
