// The dispatcher, and the PostScript-family specials: figure outlines from `psfile=` and
// `ps::[begin]`, everything else a PostScript back end would need passed over.

#include "viewer/specials/special.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/specials/color.h"
#include "viewer/specials/em.h"
#include "viewer/specials/tpic.h"
#include "viewer/specials/view.h"

bool special_warnings_on = false;

namespace {

namespace view = specials_view;

// The outline being drawn; pending only between a figure special's parse and its drawing.
struct FigureBox {
    int width = 0, height = 0;
    int depth = 0; // how far the top edge lies above the reference point
    int angle = 0; // degrees; nothing sets it (see psfile_special)
    bool pending = false;
};
FigureBox figure_box;

bool figures_active = false;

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

void draw_figure_box() {
    if (!figure_box.pending) return;
    int s = view::shrink();
    int x = (view::h() / s >> 16) - view::base_x();
    int y = view::row() - view::base_y();
    const int w = figure_box.width, ht = figure_box.height;
    if (figure_box.angle == 0) {
        int top = y - figure_box.depth;
        view::draw_line(x, top, x + w, top);
        view::draw_line(x + w, top, x + w, top + ht);
        view::draw_line(x + w, top + ht, x, top + ht);
        view::draw_line(x, top + ht, x, top);
    } else {
        double theta = figure_box.angle * 0.0174532925199433;
        double c = std::cos(theta), sn = std::sin(theta);
        auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
        int x1 = x + round(w * c), y1 = y + round(-w * sn);
        int x2 = x1 + round(-ht * sn), y2 = y1 + round(-ht * c);
        int x3 = x + round(-ht * sn), y3 = y + round(-ht * c);
        view::draw_line(x, y, x1, y1);
        view::draw_line(x1, y1, x2, y2);
        view::draw_line(x2, y2, x3, y3);
        view::draw_line(x3, y3, x, y);
    }
    figure_box.pending = false;
}

constexpr const char* figure_keywords[] = {"clip",    "llx",    "lly",    "urx",   "ury",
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
    // The file name is never opened; only its end matters.
    const char* p = value;
    if (*p == '\'' || *p == '"') {
        char quote = *p++;
        while (*p && *p != quote)
            ++p;
    } else {
        while (*p && !is_blank(*p))
            ++p;
    }
    if (*p) ++p;
    while (is_blank(*p))
        ++p;

    double values[7] = {};
    unsigned mask = 0;
    while (*p) {
        const char* word = p;
        while (*p && *p != '=' && !is_white(*p))
            ++p;
        std::size_t length = static_cast<std::size_t>(p - word);
        int index = match_keyword(word, length);
        if (index < 0) {
            if (special_warnings_on)
                std::fprintf(stderr, "%s: unknown keyword (%.*s) in \\special will be ignored\n",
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
            if (index <= 6) {
                values[index] = std::strtod(p, nullptr);
                mask |= 1u << (index - 1);
            }
            p = skip_to_white(p);
        } else {
            // `clip` takes no value; an `=` after an empty word must not stop the scan.
            p = skip_to_white(p);
        }
        p = skip_white(p);
    }

    const bool rwi = mask & 0x10, rhi = mask & 0x20, bbox = (mask & 0xF) == 0xF;
    double llx = values[1], lly = values[2], urx = values[3], ury = values[4];
    figure_box.pending = false;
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
        double c = view::conversion(), s = view::shrink();
        double width = w10 * 0.1 * c / s + 0.5, height = h10 * 0.1 * c / s + 0.5;
        // Negative or absurd sizes would wrap around in the unsigned conversion.
        if (sound && std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 &&
            width < max_figure_pixels && height < max_figure_pixels) {
            figure_box.width = static_cast<int>(width);
            figure_box.height = static_cast<int>(height);
            figure_box.depth = figure_box.height;
            figure_box.angle = 0;
            figure_box.pending = true;
        }
    }
    if (view::main_view()) draw_figure_box();
    figure_box.pending = false;
}

void ps_special(const char* text) {
    if (starts_with(text, ":[begin]")) {
        figure_box.pending = false;
        figure_box.angle = 0;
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
                    figure_box.width = static_cast<int>(width);
                    figure_box.height = static_cast<int>(height);
                    figure_box.depth = 0;
                    figure_box.pending = true;
                }
            }
        }
        if (view::main_view()) draw_figure_box();
    } else if (starts_with(text, ":[end]")) {
        figure_box.pending = false;
    }
    // " plotfile " and the rest: nothing to show without a PostScript interpreter.
}

void color_special(const char* argument) {
    if (starts_with(argument, "push"))
        color_push(skip_controls(argument_after(argument + 4)));
    else if (starts_with(argument, "pop"))
        color_pop();
    else
        color_set(argument);
}

using TpicHandler = void (*)(const char* text);

struct TpicCommand {
    char letters[3];
    TpicHandler handler;
};

const TpicCommand tpic_commands[] = {
    {"pn", set_pen_size},
    {"pa", add_path_point},
    {"fp", [](const char*) { draw_path(); }},
    {"ip", [](const char*) { discard_path(); }},
    {"da", [](const char* t) { draw_dashed_path(t, false); }},
    {"dt", [](const char* t) { draw_dashed_path(t, true); }},
    {"sp", [](const char*) { draw_spline_path(); }},
    {"ar", [](const char* t) { draw_arc(t, false); }},
    {"ia", [](const char* t) { draw_arc(t, true); }},
    {"sh", shade_last},
    {"wh", [](const char*) { whiten_last(); }},
    {"bk", [](const char*) { blacken_last(); }},
    {"tx", set_shade},
};

bool tpic_special(const char* p) {
    if (!(p[0] >= 'a' && p[0] <= 'z' && p[1] >= 'a' && p[1] <= 'z')) return false;
    if (p[2] && !is_white(p[2])) return false;
    for (const TpicCommand& command : tpic_commands) {
        if (command.letters[0] == p[0] && command.letters[1] == p[1]) {
            command.handler(p + 2);
            return true;
        }
    }
    return false;
}

bool is_psfile(const char* p) {
    return (starts_with(p, "psfile") || starts_with(p, "PSfile")) && value_after_equals(p + 6);
}

} // namespace

void dispatch_special(const char* text) {
    figures_active = !view::foreground_pass() && view::main_shrink() > 1;
    const char* p = text;
    while (is_blank(*p))
        ++p;

    if (*p == '"') return;
    if (starts_with(p, "ps:")) {
        if (figures_active) ps_special(p + 3);
        return;
    }
    if (starts_with(p, "src:")) {
        std::fprintf(stderr, "special not handled: %s\n", p);
        return;
    }
    // graphicx's dvips driver writes "PSfile=".
    if (is_psfile(p)) {
        if (figures_active) psfile_special(value_after_equals(p + 6));
        return;
    }
    if (*p == '!') return;
    if (starts_with(p, "header") && value_after_equals(p + 6)) return;
    if (starts_with(p, "background")) {
        color_background(argument_after(p + 10));
        return;
    }
    if (starts_with(p, "landscape") || starts_with(p, "papersize")) {
        std::fprintf(stderr, "special not handled: %s\n", p);
        return;
    }
    if (starts_with(p, "pos:") || starts_with(p, "xtex:")) return;
    if (starts_with(p, "em:")) {
        if (view::main_view()) em_special(p + 3, view::h() / view::shrink() >> 16, view::row());
        return;
    }
    if (starts_with(p, "color")) {
        color_special(argument_after(p + 5));
        return;
    }
    if (tpic_special(p)) return;
    if (special_warnings_on)
        std::fprintf(stderr, "%s:  special \"%s\" not implemented\n", view::program_name(), p);
}

unsigned special_needs(const char* text) {
    const char* p = text;
    while (is_blank(*p))
        ++p;
    if (starts_with(p, "ps::[begin]") || is_psfile(p)) return SPECIAL_FIGURE;
    if (starts_with(p, "background")) return SPECIAL_BACKGROUND;
    if (starts_with(p, "color")) return SPECIAL_COLOUR;
    if (starts_with(p, "em:graph")) return SPECIAL_PICTURE;
    for (const char* shade : {"sh", "wh", "bk"})
        if (starts_with(p, shade) && (p[2] == '\0' || is_blank(p[2]))) return SPECIAL_SHADE;
    return 0;
}

void note_page_drawn() {
    // A redraw of the same page (scrolling, exposure) repeats every special; its warnings
    // were shown by the first drawing, so the next redraws stay quiet until the page changes,
    // the page is redrawn by command, or a file is opened.
    special_warnings_on = false;
}
