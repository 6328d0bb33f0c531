// SPDX-License-Identifier: MIT
// The dispatcher, and the PostScript-family specials: figure outlines from `psfile=` and
// `ps::[begin]`, everything else a PostScript back end would need passed over.

#include "viewer/specials/special.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/specials/color.h"
#include "viewer/specials/em.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/specials/special_state.h"
#include "viewer/specials/tpic.h"
#include "viewer/specials/view.h"

std::atomic<bool> special_warnings_on{false};

namespace {

namespace view = specials_view;

// Unshrunk pixels per big point (1/72 inch, PostScript's unit, in which figure specials give
// their sizes), magnification included: whatever the DVI file's own unit is.
double pixels_per_bp() {
    return view::mil_pixels() * 1000 / 72;
}

bool starts_with(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

const char* skip_white(const char* p) {
    while (is_white(*p))
        ++p;
    return p;
}

const char* skip_controls(const char* p) {
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    return p;
}

// After a keyword: one separator character, then anything up to code 32; "" at the end.
const char* argument_after(const char* p) {
    if (!*p) return p;
    return skip_controls(p + 1);
}

// The position after `=` and its white space, or nullptr when no `=` follows.
const char* value_after_equals(const char* p) {
    p = skip_white(p);
    if (*p != '=') return nullptr;
    return skip_white(p + 1);
}

// Sizes far beyond any screen would overflow the line coordinates; such a box is not drawn.
constexpr double max_figure_pixels = 1 << 24;

// The reference point of the interpreter's position, in page pixels of the view.
void reference_point(int& x, int& y) {
    x = view::h() / view::shrink() >> 16;
    y = view::row();
}

// The point (x, y) and an angle carried through the surrounding rotations.
void rotate_through(double& x, double& y, double& angle) {
    FigureSpecialState& fs = special_state().figure;
    for (int i = fs.rotation_count - 1; i >= 0; --i) {
        const FigureSpecialState::Rotation& r = fs.rotations[i];
        double t = r.angle * 0.0174532925199433;
        double dx = x - r.x, up = r.y - y;
        x = r.x + dx * std::cos(t) - up * std::sin(t);
        y = r.y - (dx * std::sin(t) + up * std::cos(t));
        angle += r.angle;
    }
}

void draw_figure_box() {
    FigureSpecialState& fs = special_state().figure;
    if (!fs.figure_box.pending) return;
    int x = fs.figure_box.x - view::base_x();
    int y = fs.figure_box.y - view::base_y();
    const int w = fs.figure_box.width, ht = fs.figure_box.height;
    if (fs.figure_box.angle == 0) {
        int top = y - fs.figure_box.depth;
        view::draw_line(x, top, x + w, top);
        view::draw_line(x + w, top, x + w, top + ht);
        view::draw_line(x + w, top + ht, x, top + ht);
        view::draw_line(x, top + ht, x, top);
        figure_outline_drawn(x - 2, top - 2, x + w + 3, top + ht + 3); // a wide pen too
    } else {
        // Standing on the reference point, or hanging from it (depth 0).
        double theta = fs.figure_box.angle * 0.0174532925199433;
        double c = std::cos(theta), sn = std::sin(theta);
        auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
        double rise = fs.figure_box.depth == 0 ? -ht : 0;
        int x0 = x + round(-rise * sn), y0 = y + round(-rise * c);
        int x1 = x0 + round(w * c), y1 = y0 + round(-w * sn);
        int x2 = x1 + round(-ht * sn), y2 = y1 + round(-ht * c);
        int x3 = x0 + round(-ht * sn), y3 = y0 + round(-ht * c);
        view::draw_line(x0, y0, x1, y1);
        view::draw_line(x1, y1, x2, y2);
        view::draw_line(x2, y2, x3, y3);
        view::draw_line(x3, y3, x0, y0);
        figure_outline_drawn(std::min({x0, x1, x2, x3}) - 2, std::min({y0, y1, y2, y3}) - 2,
                             std::max({x0, x1, x2, x3}) + 3, std::max({y0, y1, y2, y3}) + 3);
    }
    fs.figure_box.pending = false;
}

// The outline at the reference point carried through the surrounding rotations.
void place_outline(int x, int y, double angle) {
    FigureSpecialState& fs = special_state().figure;
    double px = x, py = y;
    rotate_through(px, py, angle);
    fs.figure_box.x = static_cast<int>(std::floor(px + 0.5));
    fs.figure_box.y = static_cast<int>(std::floor(py + 0.5));
    fs.figure_box.angle = angle;
}

// Draws the figure itself when it can be had; true then (no outline).
bool draw_figure_at(FigureRequest& request, int x, int y) {
    FigurePlace place;
    double px = x, py = y, extra = 0;
    rotate_through(px, py, extra);
    place.x = static_cast<int>(std::floor(px + 0.5));
    place.y = static_cast<int>(std::floor(py + 0.5));
    place.extra_angle = extra;
    place.pixels_per_bp = pixels_per_bp() / view::shrink();
    return draw_figure(request, place);
}

// Held as arrays, not pointers, so that the table stays in read-only memory.
constexpr char figure_keywords[][8] = {"clip",    "llx",    "lly",    "urx",   "ury",
                                       "rwi",     "rhi",    "hsize",  "vsize", "hoffset",
                                       "voffset", "hscale", "vscale", "angle"};
constexpr int figure_keyword_count = sizeof figure_keywords / sizeof figure_keywords[0];

int match_keyword(const char* word, std::size_t length) {
    for (int i = 0; i < figure_keyword_count; ++i)
        if (length <= std::strlen(figure_keywords[i]) &&
            std::strncmp(figure_keywords[i], word, length) == 0)
            return i;
    return -1;
}

const char* skip_to_white(const char* p) {
    while (*p && !is_white(*p))
        ++p;
    return p;
}

void psfile_special(const char* value) {
    FigureSpecialState& fs = special_state().figure;
    const char* p = value;
    const char* name = p;
    if (*p == '\'' || *p == '"') {
        char quote = *p++;
        name = p;
        while (*p && *p != quote)
            ++p;
    } else {
        while (*p && !is_blank(*p))
            ++p;
    }
    const char* name_end = p;
    if (*p) ++p;
    while (is_blank(*p))
        ++p;

    double values[figure_keyword_count] = {};
    unsigned mask = 0;
    bool clip = false;
    while (*p) {
        const char* word = p;
        while (*p && *p != '=' && !is_white(*p))
            ++p;
        std::size_t length = static_cast<std::size_t>(p - word);
        int index = match_keyword(word, length);
        if (index < 0) {
            warn_special("%s: unknown keyword (%.*s) in \\special will be ignored\n",
                         view::program_name(), static_cast<int>(length), word);
            p = skip_to_white(p);
        } else if (index >= 1) {
            while (is_blank(*p))
                ++p;
            if (*p == '=') {
                ++p;
                while (is_blank(*p))
                    ++p;
            }
            if (index <= 6 || index >= 9) { // the box and sizes; offsets, scales, angle
                values[index] = std::strtod(p, nullptr);
                mask |= 1u << (index - 1);
            }
            p = skip_to_white(p);
        } else {
            // `clip` takes no value; an `=` after an empty word must not stop the scan.
            clip |= length > 0;
            p = skip_to_white(p);
        }
        p = skip_white(p);
    }

    const bool rwi = mask & 0x10, rhi = mask & 0x20, bbox = (mask & 0xF) == 0xF;
    double llx = values[1], lly = values[2], urx = values[3], ury = values[4];
    int x, y;
    reference_point(x, y);
    fs.figure_box.pending = false;
    if (view::main_view() && figures_enabled()) {
        FigureRequest request;
        request.file.assign(name, name_end);
        if (bbox) request.bbox = ::FigureBox{llx, lly, urx, ury};
        if (rwi) request.rwi = values[5];
        if (rhi) request.rhi = values[6];
        auto given = [&](int index, double fallback) {
            return mask & (1u << (index - 1)) ? values[index] : fallback;
        };
        request.hoffset = given(9, 0);
        request.voffset = given(10, 0);
        request.hscale = given(11, 100);
        request.vscale = given(12, 100);
        request.angle = given(13, 0);
        request.clip = clip;
        if (draw_figure_at(request, x, y)) return;
    }
    if ((rwi && rhi) || ((rwi != rhi) && bbox)) {
        double w10, h10;
        bool sound = true;
        if (rwi && rhi) {
            w10 = values[5];
            h10 = values[6];
        } else if (rwi) {
            // A box without height or width has no aspect ratio to follow: no outline.
            sound = urx != llx && ury != lly;
            w10 = values[5];
            h10 = sound ? values[5] * (ury - lly) / (urx - llx) : 0;
        } else {
            sound = urx != llx && ury != lly;
            h10 = values[6];
            w10 = sound ? values[6] * (urx - llx) / (ury - lly) : 0;
        }
        double c = pixels_per_bp(), s = view::shrink();
        double width = w10 * 0.1 * c / s + 0.5, height = h10 * 0.1 * c / s + 0.5;
        // Negative or absurd sizes would wrap around in the unsigned conversion.
        if (sound && std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 &&
            width < max_figure_pixels && height < max_figure_pixels) {
            fs.figure_box.width = static_cast<int>(width);
            fs.figure_box.height = static_cast<int>(height);
            fs.figure_box.depth = fs.figure_box.height;
            place_outline(x, y, (mask & (1u << 12)) ? values[13] : 0);
            fs.figure_box.pending = true;
        }
    }
    if (view::main_view()) draw_figure_box();
    fs.figure_box.pending = false;
}

// The figure of a pending ps::[begin], its file named by plotfile: drawn, or its outline.
void draw_psfig(const char* file) {
    FigureSpecialState& fs = special_state().figure;
    if (!fs.psfig.pending) return;
    fs.psfig.pending = false;
    if (file != nullptr && view::main_view() && figures_enabled()) {
        FigureRequest request;
        const char* end = skip_to_white(file);
        request.file.assign(file, end);
        // The box fills width x height and hangs from the reference point.
        request.rwi = fs.psfig.width_bp * 10;
        request.rhi = fs.psfig.height_bp * 10;
        request.voffset = -fs.psfig.height_bp;
        if (draw_figure_at(request, fs.psfig.x, fs.psfig.y)) return;
    }
    fs.figure_box.width = fs.psfig.width;
    fs.figure_box.height = fs.psfig.height;
    fs.figure_box.depth = 0;
    place_outline(fs.psfig.x, fs.psfig.y, 0);
    fs.figure_box.pending = true;
    if (view::main_view()) draw_figure_box();
    fs.figure_box.pending = false;
}

// "gsave currentpoint currentpoint translate A neg rotate neg exch neg exch translate" and its
// closing "currentpoint grestore moveto": a rotation about the current point.
bool rotation_literal(const char* text) {
    FigureSpecialState& fs = special_state().figure;
    const char* p = skip_white(text);
    static const char opening[] = "gsave currentpoint currentpoint translate";
    if (starts_with(p, opening)) {
        char* end = nullptr;
        double angle = std::strtod(p + sizeof opening - 1, &end);
        if (end == p + sizeof opening - 1 || !starts_with(skip_white(end), "neg rotate"))
            return false;
        if (fs.rotation_count < FigureSpecialState::max_rotations && std::isfinite(angle)) {
            int x, y;
            reference_point(x, y);
            fs.rotations[fs.rotation_count++] =
                FigureSpecialState::Rotation{double(x), double(y), angle};
        } else {
            ++fs.rotations_ignored;
        }
        return true;
    }
    if (starts_with(p, "currentpoint grestore moveto")) {
        if (fs.rotations_ignored > 0)
            --fs.rotations_ignored;
        else if (fs.rotation_count > 0)
            --fs.rotation_count;
        return true;
    }
    return false;
}

void ps_special(const char* text) {
    FigureSpecialState& fs = special_state().figure;
    if (starts_with(text, ":[begin]")) {
        draw_psfig(nullptr); // an earlier one that never named its file
        fs.figure_box.pending = false;
        fs.figure_box.angle = 0;
        long w = 0, h = 0;
        if (std::sscanf(text + 8, "%ld %ld", &w, &h) == 2) {
            double c = view::conversion();
            long long s = view::shrink();
            double ws = std::trunc(w * c), hs = std::trunc(h * c);
            if (std::fabs(ws) < 9e18 && std::fabs(hs) < 9e18) {
                long long width = (static_cast<long long>(ws) / s) >> 16;
                long long height = (static_cast<long long>(hs) / s) >> 16;
                if (width > -max_figure_pixels && width < max_figure_pixels &&
                    height > -max_figure_pixels && height < max_figure_pixels) {
                    fs.psfig.pending = true;
                    fs.psfig.width = static_cast<int>(width);
                    fs.psfig.height = static_cast<int>(height);
                    fs.psfig.width_bp = w * c / 65536 / pixels_per_bp();
                    fs.psfig.height_bp = h * c / 65536 / pixels_per_bp();
                    reference_point(fs.psfig.x, fs.psfig.y);
                    // Without figures the outline shows at once; with them it waits for
                    // plotfile to name the file (or [end] to say there is none).
                    if (!figures_enabled()) draw_psfig(nullptr);
                }
            }
        }
    } else if (starts_with(text, " plotfile ")) {
        draw_psfig(skip_white(text + 10));
    } else if (starts_with(text, ":[end]")) {
        draw_psfig(nullptr);
        fs.figure_box.pending = false;
    } else {
        rotation_literal(text);
    }
}

void color_special(const char* argument) {
    if (starts_with(argument, "push"))
        color_push(skip_controls(argument_after(argument + 4)));
    else if (starts_with(argument, "pop"))
        color_pop();
    else
        color_set(argument);
}

// The two letters of a TPIC command as one number, for the switch below.
constexpr int tpic_code(const char* letters) {
    return letters[0] << 8 | letters[1];
}

bool tpic_special(const char* p) {
    if (!(p[0] >= 'a' && p[0] <= 'z' && p[1] >= 'a' && p[1] <= 'z')) return false;
    if (p[2] && !is_white(p[2])) return false;
    const char* t = p + 2;
    switch (tpic_code(p)) {
    case tpic_code("pn"):
        set_pen_size(t);
        break;
    case tpic_code("pa"):
        add_path_point(t);
        break;
    case tpic_code("fp"):
        draw_path();
        break;
    case tpic_code("ip"):
        discard_path();
        break;
    case tpic_code("da"):
        draw_dashed_path(t, false);
        break;
    case tpic_code("dt"):
        draw_dashed_path(t, true);
        break;
    case tpic_code("sp"):
        draw_spline_path();
        break;
    case tpic_code("ar"):
        draw_arc(t, false);
        break;
    case tpic_code("ia"):
        draw_arc(t, true);
        break;
    case tpic_code("sh"):
        shade_last(t);
        break;
    case tpic_code("wh"):
        whiten_last();
        break;
    case tpic_code("bk"):
        blacken_last();
        break;
    case tpic_code("tx"):
        set_shade(t);
        break;
    default:
        return false;
    }
    return true;
}

bool is_psfile(const char* p) {
    return (starts_with(p, "psfile") || starts_with(p, "PSfile")) && value_after_equals(p + 6);
}

} // namespace

void dispatch_special(const char* text) {
    // Figures are drawn (or outlined) once per drawing, under the glyphs.
    const bool figures_active = !view::foreground_pass();
    const char* p = text;
    while (is_blank(*p))
        ++p;

    // One block per family of specials, tried in this order; a family that takes a special
    // returns, whatever it makes of it.

    // PostScript for a PostScript back end: literal code, prologue files and the figure
    // forms, of which the figures and the rotations around them are drawn here. Raw PostScript
    // meets the dispatcher only where the page is not drawn from it.
    if (*p == '"') {
        if (figures_active) postscript_special_not_drawn(p);
        return;
    }
    if (*p == '!') return;
    if (starts_with(p, "header") && value_after_equals(p + 6)) return;
    if (starts_with(p, "ps:")) {
        if (figures_active) {
            if (is_postscript_special(p)) postscript_special_not_drawn(p);
            ps_special(p + 3);
        }
        return;
    }
    // graphicx's dvips driver writes "PSfile=".
    if (is_psfile(p)) {
        if (figures_active) psfile_special(value_after_equals(p + 6));
        return;
    }

    // Facts about the whole document, read when it is loaded (the paper), and marks for
    // other programs (source lines, hypertext anchors, positions): nothing to draw.
    if (starts_with(p, "papersize") || starts_with(p, "landscape")) return;
    if (starts_with(p, "src:") || starts_with(p, "html:")) return;
    if (starts_with(p, "pos:") || starts_with(p, "xtex:")) return;

    // Colour, page colour, em:graph pictures, TPIC drawing.
    if (starts_with(p, "background")) {
        color_background(argument_after(p + 10));
        return;
    }
    if (starts_with(p, "em:")) {
        if (view::main_view()) em_special(p + 3, view::h() / view::shrink() >> 16, view::row());
        return;
    }
    if (starts_with(p, "color")) {
        color_special(argument_after(p + 5));
        return;
    }
    if (tpic_special(p)) return;

    warn_special("%s:  special \"%s\" not implemented\n", view::program_name(), p);
}

void warn_special(const char* format, ...) {
    if (!special_warnings_on || !special_messages_due()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::vector<std::string>& warned = special_state().warned;
    if (std::find(warned.begin(), warned.end(), line) != warned.end()) return;
    warned.emplace_back(line);
    std::fputs(line, stderr);
}

unsigned special_needs(const char* text) {
    const char* p = text;
    while (is_blank(*p))
        ++p;
    if (is_postscript_special(p)) return SPECIAL_POSTSCRIPT;
    if (starts_with(p, "ps::[begin]") || is_psfile(p)) return SPECIAL_FIGURE;
    if (starts_with(p, "background")) return SPECIAL_BACKGROUND;
    if (starts_with(p, "color")) return SPECIAL_COLOUR;
    if (starts_with(p, "em:graph")) return SPECIAL_PICTURE;
    for (const char* shade : {"sh", "wh", "bk"})
        if (starts_with(p, shade) && (p[2] == '\0' || is_blank(p[2]))) return SPECIAL_SHADE;
    return 0;
}

bool special_messages_due() {
    return !special_state().repeating_pass;
}

void begin_page_specials() {
    SpecialState& state = special_state();
    // The foreground pass, and a background pass run again, follow a background pass of the
    // same drawing.
    state.repeating_pass = state.after_background_pass;
    state.after_background_pass = !view::foreground_pass();
    if (!state.repeating_pass) state.warned.clear();
    FigureSpecialState& fs = state.figure;
    fs.rotation_count = 0;
    fs.rotations_ignored = 0;
    fs.psfig.pending = false;
    begin_figure_pass();
}

void note_page_drawn() {
    // A redraw of the same page (scrolling, exposure) repeats every special; its warnings
    // were shown by the first drawing, so the next redraws stay quiet until the page changes,
    // the page is redrawn by command, or a file is opened.
    special_warnings_on = false;
}
