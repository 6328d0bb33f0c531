// SPDX-License-Identifier: MIT
// TPIC line graphics: paths, dashes, dots, splines, arcs, ellipses and shaded regions.

#include "viewer/specials/tpic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "viewer/core/util/util.h"
#include "viewer/specials/special.h"
#include "viewer/specials/view.h"

namespace {

namespace view = specials_view;

// Used both to size a step and as the loop limit in draw_full_ellipse, so the two must stay the
// same value.
constexpr double two_pi = 6.28318530718;

// Page pixels far outside the region are cut off (keeping the line's slope) before drawing,
// so that neither the line drawing's coordinates overflow nor its steps run into millions.
constexpr long long clip_margin = 1 << 16;

// Upper bounds on the steps of one dashed, dotted or spline piece: enough for any picture
// that fits a page many times over, and a hostile special cannot stall the drawing.
constexpr long long max_dash_steps = 100000;
constexpr int max_spline_steps = 4096;

// `format` must take one string argument at most. Unlike warn_special this does not look at
// special_warnings_on: it speaks in the first pass of a drawing and stays quiet in the passes that
// repeat it.
void tpic_warning(const char* format, const char* argument) {
    if (!special_messages_due()) return;
    std::fprintf(stderr, "%s: ", view::program_name());
    std::fprintf(stderr, format, argument);
    std::fputc('\n', stderr);
}

// 64-bit because a special may name any 32-bit coordinate; values are narrowed to int only after a
// region test or clipping.
struct PagePoint {
    long long x, y;
};

// Converting a double outside the range of long long is undefined, so the value is bounded first.
// 1e15 leaves ample room for the row or column that to_page adds.
long long truncated(double v) {
    constexpr double limit = 1e15;
    // Written as a negated test so that NaN, which fails every comparison, also ends up here.
    if (!(v > -limit)) return static_cast<long long>(-limit);
    if (!(v < limit)) return static_cast<long long>(limit);
    return static_cast<long long>(v);
}

// A TPIC point in page pixels of the current view.
PagePoint to_page(std::int32_t x, std::int32_t y) {
    const long long s = view::shrink();
    const double mil = view::mil_pixels();
    // Division binds tighter than the shift: the position is shrunk first, then its 16 fraction
    // bits are dropped.
    long long column = view::h() / s >> 16;
    // Rounds at full resolution and only then divides by the shrink factor. With mil_pixels() at
    // 0.6 and shrink 3, x = 1000 gives 600.5, cut to 600, then 200 pixels right of the column.
    return PagePoint{truncated(mil * x + 0.5) / s + column,
                     truncated(mil * y + 0.5) / s + view::row()};
}

struct Box {
    double left, top, right, bottom;
};

// The visible region widened by clip_margin on each side, so ends and edges made by clipping fall
// well outside what is shown.
Box clip_box() {
    view::Region r = view::region();
    return Box{double(r.left - clip_margin), double(r.top - clip_margin),
               double(r.right + clip_margin), double(r.bottom + clip_margin)};
}

bool inside(const Box& box, double x, double y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// Liang-Barsky: the part of the segment inside the box; false when none is.
bool clip_segment(const Box& box, double& x1, double& y1, double& x2, double& y2) {
    // t0 and t1 bound the part kept, as fractions of the segment. In a box from 0 to 100 both
    // ways, the line from (-50, 10) to (150, 10) enters at 50/200 = 0.25 and leaves at 150/200 =
    // 0.75, which gives x from 0 to 100.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - box.left, box.right - x1, y1 - box.top, box.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so there is no crossing to divide for: it lies
        // wholly on one side. A segment of zero length comes through here for all four edges.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both new ends are measured from the old start, which the next two lines overwrite.
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

// For values already held within clip_box; the narrowing to int relies on that.
int to_int(double v) {
    return static_cast<int>(std::llround(v));
}

// Takes TPIC coordinates and does its own scaling, rejection, clipping and pen selection, so the
// path, dash, spline and ellipse code can pass points however far off the page.
void draw_tpic_segment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    PagePoint a = to_page(x1, y1), b = to_page(x2, y2);
    view::Region r = view::region();
    // Drops a line only when both ends lie beyond the same side. One that passes a corner without
    // touching the region still goes on to be drawn. Right and bottom are exclusive.
    if ((a.x >= r.right && b.x >= r.right) || (a.x < r.left && b.x < r.left) ||
        (a.y >= r.bottom && b.y >= r.bottom) || (a.y < r.top && b.y < r.top))
        return;
    double ax = double(a.x), ay = double(a.y), bx = double(b.x), by = double(b.y);
    const Box box = clip_box();
    // Lines wholly within the margin skip the clipping and keep their exact pixel ends.
    if (!(inside(box, ax, ay) && inside(box, bx, by)) && !clip_segment(box, ax, ay, bx, by)) return;
    HDC dc = view::pass_dc();
    HGDIOBJ previous = SelectObject(dc, colour_state().foreTPicPen);
    view::draw_line(to_int(ax) - view::base_x(), to_int(ay) - view::base_y(),
                    to_int(bx) - view::base_x(), to_int(by) - view::base_y());
    // GDI does not delete a pen that is selected into a device context, so the old one goes back
    // before anything can replace foreTPicPen.
    if (previous) SelectObject(dc, previous);
}

void draw_tpic_dot(std::int32_t x, std::int32_t y) {
    PagePoint p = to_page(x, y);
    view::Region r = view::region();
    // A dot has no extent to clip: passing this test also proves that its coordinates fit an int.
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return;
    HDC dc = view::pass_dc();
    HGDIOBJ previous = SelectObject(dc, colour_state().foreTPicPen);
    view::draw_point(static_cast<int>(p.x) - view::base_x(),
                     static_cast<int>(p.y) - view::base_y());
    if (previous) SelectObject(dc, previous);
}

// The flags say only that a fill is due; its colour is already in foreTPicBrush. shade_last,
// whiten_last and blacken_last each set one flag and clear the other two, so the latest command
// wins.
bool shading_pending() {
    TpicState& ts = tpic_state();
    return ts.whiten_pending || ts.blacken_pending || ts.shade_pending;
}

// Leaves the grey and the brush alone, so a later shade command without a level can use the same
// grey again.
void clear_shading() {
    TpicState& ts = tpic_state();
    ts.whiten_pending = ts.blacken_pending = ts.shade_pending = false;
}

// Sutherland-Hodgman against one edge of the box.
template <class Inside, class Cut>
std::vector<std::pair<double, double>>
clip_polygon_edge(const std::vector<std::pair<double, double>>& in, Inside is_in, Cut cut) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto& cur = in[i];
        // The point before the first is the last, which treats the outline as closed. With five
        // points, i = 0 looks back to index 4.
        const auto& prev = in[(i + in.size() - 1) % in.size()];
        if (is_in(cur)) {
            // On the way in, the crossing must precede the current point, or the outline would
            // fold over itself.
            if (!is_in(prev)) out.push_back(cut(prev, cur));
            out.push_back(cur);
        } else if (is_in(prev)) {
            out.push_back(cut(prev, cur));
        }
    }
    return out;
}

// Fills the closed outline of the given TPIC points with the current brush and draws no border. It
// does not test or clear the shading flags; that is left to the callers.
void fill_region(const std::vector<POINT>& milli_points) {
    if (milli_points.size() < 3) return;
    using P = std::pair<double, double>;
    std::vector<P> shape;
    shape.reserve(milli_points.size());
    long long left = LLONG_MAX, right = LLONG_MIN, top = LLONG_MAX, bottom = LLONG_MIN;
    for (const POINT& m : milli_points) {
        PagePoint p = to_page(m.x, m.y);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        shape.push_back(P{double(p.x), double(p.y)});
    }
    view::Region r = view::region();
    // Compares the bounding box with the region, which spares the clipping for shapes wholly off
    // the view.
    if (left >= r.right || right < r.left || top >= r.bottom || bottom < r.top) return;
    const Box box = clip_box();
    auto along_x = [](double edge) {
        return [edge](const P& a, const P& b) {
            // The divisor cannot be zero: a cut is asked for only when one point is inside the
            // edge and the other is not. For edge 0 between (-10, 0) and (30, 40), t = 10/40 =
            // 0.25 and the cut is (0, 10).
            double t = (edge - a.first) / (b.first - a.first);
            return P{edge, a.second + t * (b.second - a.second)};
        };
    };
    auto along_y = [](double edge) {
        return [edge](const P& a, const P& b) {
            double t = (edge - a.second) / (b.second - a.second);
            return P{a.first + t * (b.first - a.first), edge};
        };
    };
    // Each of the four cuts works on the result of the one before. Clipping points one by one
    // instead would change the slopes of the edges that cross the box.
    shape = clip_polygon_edge(
        shape, [&](const P& p) { return p.first >= box.left; }, along_x(box.left));
    shape = clip_polygon_edge(
        shape, [&](const P& p) { return p.first <= box.right; }, along_x(box.right));
    shape = clip_polygon_edge(
        shape, [&](const P& p) { return p.second >= box.top; }, along_y(box.top));
    shape = clip_polygon_edge(
        shape, [&](const P& p) { return p.second <= box.bottom; }, along_y(box.bottom));
    // Clipping can leave nothing, for instance when the bounding box touches the region but the
    // shape does not.
    if (shape.size() < 3) return;
    std::vector<POINT> window;
    window.reserve(shape.size());
    for (const P& p : shape)
        window.push_back(
            POINT{to_int(p.first) - view::base_x(), to_int(p.second) - view::base_y()});
    HDC dc = view::pass_dc();
    // Polygon outlines with the selected pen, so a null pen is needed to leave the border to the
    // line drawing.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ old_brush = SelectObject(dc, colour_state().foreTPicBrush);
    Polygon(dc, window.data(), static_cast<int>(window.size()));
    if (old_brush) SelectObject(dc, old_brush);
    if (old_pen) SelectObject(dc, old_pen);
}

// Leaves the shading flags set; draw_path clears them through end_path, draw_dashed_path by
// itself.
void fill_path_if_shaded() {
    TpicState& ts = tpic_state();
    if (!shading_pending()) return;
    ts.fill_points.clear();
    // Path points are numbered from 1; slot 0 is used only by draw_spline_path.
    for (int i = 1; i <= ts.tpic_path.count; ++i)
        ts.fill_points.push_back(POINT{ts.tpic_path.x[i], ts.tpic_path.y[i]});
    fill_region(ts.fill_points);
}

// Expects the points to have been drawn and the count reset already. Shading is cleared only for a
// path that was started.
void end_path() {
    TpicState& ts = tpic_state();
    if (!ts.path_started) {
        tpic_warning("%s", "Tpic specials: no Beginpath encountered!\n");
        return;
    }
    ts.path_started = false;
    clear_shading();
}

void add_arc_point(std::int32_t x, std::int32_t y) {
    TpicState& ts = tpic_state();
    // The count rises before the store, so points begin at slot 1 and end at tpic_max_points - 1
    // at the latest. draw_spline_path writes one slot further, so the arrays need an index
    // tpic_max_points as well.
    if (++ts.tpic_path.count >= tpic_max_points) oops("Too many arc points");
    ts.tpic_path.x[ts.tpic_path.count] = x;
    ts.tpic_path.y[ts.tpic_path.count] = y;
}

// trunc(v + 0.5), kept inside the 32-bit range of path coordinates.
std::int32_t round_to_int(double v) {
    double t = std::trunc(v + 0.5);
    // The negated tests also catch NaN, whose conversion to an integer would be undefined.
    if (!(t > INT32_MIN)) return INT32_MIN;
    if (!(t < INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(t);
}

// Steps of a full ellipse or an arc: a fifth of the circumference in points, within 6..40.
int ellipse_steps(double r) {
    // Zero and negative radii get the minimum, which keeps the division and the square root below
    // valid.
    if (!(r > 0)) return 6;
    // The count grows with the square root of the radius, so large ellipses do not cost steps in
    // proportion. A radius of 100 gives 62.8 + 0.5, cut to 63, then 31 steps; a radius of 1000
    // gives 199, held to 80, then 40.
    double n = std::trunc(two_pi / std::sqrt(1 / r) + 0.5);
    return static_cast<int>(std::clamp(n, 12.0, 80.0)) / 2;
}

void draw_full_ellipse(int xc, int yc, int xr, int yr) {
    TpicState& ts = tpic_state();
    double r = (static_cast<double>(xr) + yr) / 2;
    int n = ellipse_steps(r);
    double step = two_pi / n;
    ts.fill_points.clear();
    std::int32_t start_x = round_to_int(static_cast<double>(xc) + xr), start_y = yc;
    std::int32_t last_x = start_x, last_y = start_y;
    ts.fill_points.push_back(POINT{start_x, start_y});
    // Each angle is computed from k rather than summed, so errors do not build up. Rounding may
    // admit or miss the last step at the limit; the closing segment below completes the outline
    // either way.
    for (int k = 1; k * step <= two_pi; ++k) {
        double theta = k * step;
        std::int32_t x = round_to_int(xc + xr * std::cos(theta));
        std::int32_t y = round_to_int(yc + yr * std::sin(theta));
        ts.fill_points.push_back(POINT{x, y});
    }
    // Filled before the outline is drawn, so the line stays on top.
    if (shading_pending()) fill_region(ts.fill_points);
    for (std::size_t i = 1; i < ts.fill_points.size(); ++i) {
        draw_tpic_segment(last_x, last_y, ts.fill_points[i].x, ts.fill_points[i].y);
        last_x = ts.fill_points[i].x;
        last_y = ts.fill_points[i].y;
    }
    draw_tpic_segment(last_x, last_y, start_x, start_y);
    // Draws any path that was still pending and ends the path state, shading included. It has to
    // come last, since filling a shaded path reuses fill_points.
    draw_path();
}

} // namespace

// The number is in thousandths of an inch. Text without one leaves the width and both pens as they
// were.
void set_pen_size(const char* text) {
    TpicState& ts = tpic_state();
    int n = 0;
    if (std::sscanf(text, " %d ", &n) != 1) {
        tpic_warning("invalid .ps command format: %s", text);
        return;
    }
    // Rounds at full resolution before shrinking: 20 at 600 pixels per inch is 12, then 12.5 / 3 =
    // 4.17 at shrink 3, so the pen is 4 pixels wide.
    double width = ((static_cast<double>(static_cast<float>(n)) *
                     (static_cast<double>(static_cast<float>(view::pixels_per_inch())) / 1000)) +
                    0.5) /
                   view::shrink();
    // At least one pixel, so thin lines do not vanish at high shrink factors.
    ts.tpic_pen_width = static_cast<int>(std::clamp(std::trunc(width), 1.0, 72.0));
    recreate_tpic_pen("set_pen_size/DeleteObject/foreTPicPen");
    // The handle is about to be overwritten, so the old pen must go first or it would leak. It is
    // null until the first width command of a drawing.
    if (ts.backTPicPen && !DeleteObject(ts.backTPicPen))
        report_system_error("set_pen_size/DeleteObject/backTPicPen");
    ts.backTPicPen = CreatePen(PS_NULL, ts.tpic_pen_width, colour_state().back_pixel);
}

void add_path_point(const char* text) {
    TpicState& ts = tpic_state();
    if (ts.tpic_path.count == 0 && !ts.path_started) ts.path_started = true;
    // The point is counted before its text is read; that is harmless because malformed text is
    // fatal.
    if (++ts.tpic_path.count >= tpic_max_points) oops("Too many points");
    int x = 0, y = 0;
    if (std::sscanf(text, " %d %d ", &x, &y) != 2) oops("Malformed path command");
    ts.tpic_path.x[ts.tpic_path.count] = x;
    ts.tpic_path.y[ts.tpic_path.count] = y;
}

// Fills first and strokes afterwards, so the line covers the edge of the fill. The line is left
// open, though the fill closes it: n points give n - 1 segments, and a single point draws nothing.
void draw_path() {
    TpicState& ts = tpic_state();
    fill_path_if_shaded();
    for (int i = 1; i < ts.tpic_path.count; ++i)
        draw_tpic_segment(ts.tpic_path.x[i], ts.tpic_path.y[i], ts.tpic_path.x[i + 1],
                          ts.tpic_path.y[i + 1]);
    ts.tpic_path.count = 0;
    end_path();
}

// Only the points go; path_started and a pending shade stay as they are.
void discard_path() {
    TpicState& ts = tpic_state();
    ts.tpic_path.count = 0;
}

// `text` holds the dash length or dot spacing in inches, while path points are in thousandths.
// Each segment is divided on its own, so every corner gets a dot or the end of a dash.
void draw_dashed_path(const char* text, bool dotted) {
    TpicState& ts = tpic_state();
    float d = 0;
    if (std::sscanf(text, " %f ", &d) != 1) {
        tpic_warning("invalid format for dotted/dashed line: %s", text);
        return;
    }
    // The negated comparison refuses NaN along with zero and negative lengths; the divisions by D
    // below depend on it.
    if (ts.tpic_path.count <= 1 || !(d > 0)) {
        tpic_warning("invalid conditions for dotted/dashed line", "");
        return;
    }
    ts.path_started = false;
    if (shading_pending()) {
        fill_path_if_shaded();
        clear_shading();
    }
    const float D = d * 1000; // single precision, as read: 0.1 gives exactly 100
    for (int i = 1; i < ts.tpic_path.count; ++i) {
        const std::int32_t x1 = ts.tpic_path.x[i], y1 = ts.tpic_path.y[i];
        const std::int32_t x2 = ts.tpic_path.x[i + 1], y2 = ts.tpic_path.y[i + 1];
        const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
        const double L = std::sqrt(dx * dx + dy * dy);
        if (dotted) {
            // Rounds to a whole number of intervals so that dots fall on both ends. A length of
            // 1000 with spacing 300 gives 3 intervals and dots at 0, 333, 667 and 1000.
            double steps = std::trunc(L / D + 0.5);
            long long n = std::isfinite(steps)
                              ? static_cast<long long>(std::min(steps, double(max_dash_steps)))
                              : max_dash_steps;
            // A segment shorter than half the spacing still gets a dot at each end, and t below
            // does not divide by zero.
            if (n == 0) n = 1;
            for (long long k = 0; k <= n; ++k) {
                float t = static_cast<float>(k) / static_cast<float>(n);
                draw_tpic_dot(round_to_int(x1 + t * dx), round_to_int(y1 + t * dy));
            }
            continue;
        }
        // Picks the number of dashes so that one starts and one finishes the segment. Length 1000
        // and dash 100 give 1000/200 + 1 = 6 dashes, with gaps of (1000 - 600)/5 = 80.
        double count = std::trunc(L / (2 * D) + 1);
        // Shorter than two dash lengths: drawn solid. This also keeps n - 1 above zero in the gap
        // and ensures that the gap is not negative.
        if (!(count > 1)) {
            draw_tpic_segment(x1, y1, x2, y2);
            continue;
        }
        if (count > max_dash_steps) {
            // Dashes finer than anything a screen can show: the line looks solid anyway.
            draw_tpic_segment(x1, y1, x2, y2);
            continue;
        }
        const long long n = static_cast<long long>(count);
        const double g = (L - n * D) / (n - 1);
        double b = 0;
        // Draws all dashes but the last, with a and b as fractions of the segment. In the example
        // above the starts are 0, 0.18, 0.36, 0.54 and 0.72.
        for (long long k = 0; k <= n - 2; ++k) {
            double a = k * (D + g) / L;
            b = a + D / L;
            draw_tpic_segment(round_to_int(x1 + a * dx), round_to_int(y1 + a * dy),
                              round_to_int(x1 + b * dx), round_to_int(y1 + b * dy));
        }
        // The last dash starts one gap after the previous end, 0.82 + 0.08 = 0.9 in the example,
        // and finishes on the exact end point, so rounding cannot leave the corner short.
        double a = b + g / L;
        draw_tpic_segment(round_to_int(x1 + a * dx), round_to_int(y1 + a * dy), x2, y2);
    }
    ts.tpic_path.count = 0;
}

// Draws a quadratic B-spline with the path points as controls. The curve passes near the inner
// points, not through them.
void draw_spline_path() {
    TpicState& ts = tpic_state();
    const int count = ts.tpic_path.count;
    if (count > 0) {
        // Doubling the first and last points pulls the curve out to the ends of the path and gives
        // every point a neighbour on both sides.
        ts.tpic_path.x[0] = ts.tpic_path.x[1];
        ts.tpic_path.y[0] = ts.tpic_path.y[1];
        ts.tpic_path.x[count + 1] = ts.tpic_path.x[count];
        ts.tpic_path.y[count + 1] = ts.tpic_path.y[count];
    }
    // 64-bit arithmetic: the weights times coordinates overflow 32 bits on large pictures.
    ts.fill_points.clear();
    bool first = true;
    long long last_x = 0, last_y = 0;
    for (int i = 0; i < count; ++i) {
        const long long x0 = ts.tpic_path.x[i], y0 = ts.tpic_path.y[i];
        const long long x1 = ts.tpic_path.x[i + 1], y1 = ts.tpic_path.y[i + 1];
        const long long x2 = ts.tpic_path.x[i + 2], y2 = ts.tpic_path.y[i + 2];
        // One step for each 80 thousandths of an inch along the three control points. A piece
        // shorter than that yields no step, and the next piece's first point is joined to the last
        // one drawn.
        long long m = (std::llabs(x0 - x1) + std::llabs(y0 - y1) + std::llabs(x1 - x2) +
                       std::llabs(y1 - y2)) /
                      80;
        m = std::min<long long>(m, max_spline_steps);
        for (long long j = 0; j < m; ++j) {
            // Samples the middle of each step on a scale of 0 to 1000: with m = 4, t is 125, 375,
            // 625 and 875.
            const long long t = (1000 * j + 500) / m;
            // The three weights add up to 100000, less what integer division cuts off. At t = 500
            // they are 12500, 75000 and 12500. None is negative, so the result stays among the
            // control points and fits 32 bits again.
            const long long w2 = t * t / 20;
            const long long w1 = (750000 - (t - 500) * (t - 500)) / 10;
            const long long w0 = (t - 1000) * (t - 1000) / 20;
            const long long x = (w2 * x2 + w1 * x1 + w0 * x0 + 50000) / 100000;
            const long long y = (w2 * y2 + w1 * y1 + w0 * y0 + 50000) / 100000;
            if (shading_pending())
                ts.fill_points.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
            if (!first)
                draw_tpic_segment(static_cast<std::int32_t>(last_x),
                                  static_cast<std::int32_t>(last_y), static_cast<std::int32_t>(x),
                                  static_cast<std::int32_t>(y));
            first = false;
            last_x = x;
            last_y = y;
        }
    }
    // The fill goes under the curve: drawn after it, but with a null pen it only paints the
    // inside, which the curve's own pixels border.
    if (shading_pending()) fill_region(ts.fill_points);
    // The doubled points at slot 0 and past the end are not counted, so the next path simply
    // overwrites them.
    ts.tpic_path.count = 0;
    end_path();
}

// Draws an arc, or a full ellipse, from centre, radii and two angles in radians. Since y grows
// down the page, growing angles run clockwise.
void draw_arc(const char* text, bool invisible) {
    TpicState& ts = tpic_state();
    int xc = 0, yc = 0, xr = 0, yr = 0;
    float start = 0, end = 0;
    if (std::sscanf(text, " %d %d %d %d %f %f ", &xc, &yc, &xr, &yr, &start, &end) != 6) {
        tpic_warning("invalid arc specification: %s", text);
        return;
    }
    if (invisible) return;
    HDC dc = view::pass_dc();
    HGDIOBJ old_pen = SelectObject(dc, colour_state().foreTPicPen);
    HGDIOBJ old_brush = SelectObject(dc, colour_state().foreTPicBrush);
    // Both branches finish through draw_path, whose end_path would otherwise warn that no path was
    // begun.
    ts.path_started = true;
    // The limit lies just under a full turn, so an end angle written with few decimals, such as
    // 6.283, still counts as a whole ellipse.
    if (start <= 0 && end >= 6.282f) {
        draw_full_ellipse(xc, yc, xr, yr);
    } else {
        float r = (static_cast<float>(xr) + static_cast<float>(yr)) / 2;
        int n = 6;
        if (r > 0) {
            float q = std::sqrt(1 / r);
            // n counts the steps of a full turn, not of this arc. A radius of 100 gives 18.85 +
            // 0.5, cut to 19, then 9 steps of 0.698; an arc from 0 to 1.571 gets points at 0,
            // 0.698, 1.396 and 1.571.
            double steps = std::trunc(1.884955592154 / q + 0.5);
            n = static_cast<int>(std::clamp(steps, 12.0, 80.0)) / 2;
        }
        float step = 6.28318530718f / n;
        // A pending path is drawn first, as `fp` would. Without one there is nothing to
        // finish, and a shading command given for this arc stays in force for it.
        if (ts.tpic_path.count > 0) draw_path();
        // Set again because drawing the pending path has just cleared it.
        ts.path_started = true;
        // An arc that passes angle zero: from 6 to 1 becomes 6 to 7.283.
        if (end < start) end += 6.28318530718f;
        auto arc_point = [&](float theta) {
            add_arc_point(round_to_int(xc + xr * std::cos(static_cast<double>(theta))),
                          round_to_int(yc + yr * std::sin(static_cast<double>(theta))));
        };
        // Both exact end points are added outside the loop, whatever the step. The centre is not
        // among the points, so a shaded arc is filled up to its chord, not as a wedge.
        arc_point(start);
        for (float theta = start + step; theta < end; theta += step)
            arc_point(theta);
        arc_point(end);
        draw_path();
    }
    if (old_brush) SelectObject(dc, old_brush);
    if (old_pen) SelectObject(dc, old_pen);
}

void shade_last(const char* text) {
    TpicState& ts = tpic_state();
    ts.shade_pending = true;
    ts.whiten_pending = ts.blacken_pending = false;
    if (*text) {
        float s = 0;
        if (std::sscanf(text, "%f ", &s) != 1) {
            tpic_warning("Illegal format for shade level: %s", text);
            return;
        }
        if (s < 0 || s > 1) {
            tpic_warning("Invalid shade level: %s", text);
            return;
        }
        // TPIC levels run from 0 for white to 1 for black, the stored grey the other way. Level
        // 0.3 is kept as 0.7 and makes a brush of 178.
        ts.shade_grey = 1 - s;
    }
    unsigned level = static_cast<unsigned>(ts.shade_grey * 255);
    set_tpic_brush(RGB(level, level, level), "shade_last/DeleteObject/foreTPicBrush");
}

// Uses the page's background colour, which need not be white, as it stands when the command is
// met.
void whiten_last() {
    TpicState& ts = tpic_state();
    ts.whiten_pending = true;
    ts.blacken_pending = ts.shade_pending = false;
    set_tpic_brush(colour_state().back_pixel, "whiten_last/DeleteObject/foreTPicBrush");
}

void blacken_last() {
    TpicState& ts = tpic_state();
    ts.blacken_pending = true;
    ts.whiten_pending = ts.shade_pending = false;
    set_tpic_brush(colour_state().fore_pixel, "blacken_last/DeleteObject/foreTPicBrush");
}

// Reduces a hexadecimal bit pattern to one flat grey by its share of set bits; the arrangement of
// the bits is not kept. It marks no fill as pending: a shading command has to do that.
void set_shade(const char* text) {
    TpicState& ts = tpic_state();
    int positions = 0, set_bits = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else {
            tpic_warning("Invalid character in .tx patte: %s\n", p);
            // Returns before the grey or the brush is touched, so a bad pattern changes nothing.
            return;
        }
        // Each digit stands for four bits. The pattern 1111 has 4 of 16 set, which gives a grey of
        // 0.75 and a brush level of 191.
        positions += 4;
        set_bits += __builtin_popcount(static_cast<unsigned>(value));
    }
    // An empty pattern has no bits to count: the previous grey stays.
    if (positions > 0) ts.shade_grey = 1 - static_cast<double>(set_bits) / positions;
    unsigned level = static_cast<unsigned>(ts.shade_grey * 255);
    set_tpic_brush(RGB(level, level, level), "set_shade/DeleteObject/foreTPicBrush");
}

// Resets the recorded values only; the pen and brush objects are not made anew here.
void reset_tpic() {
    TpicState& ts = tpic_state();
    ts.tpic_path.count = 0;
    ts.path_started = false;
    ts.tpic_pen_width = 1;
    ts.shade_grey = 0.5;
    clear_shading();
}
