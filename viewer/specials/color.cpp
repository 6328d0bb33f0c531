// SPDX-License-Identifier: MIT
#include "viewer/specials/color.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/runtime/message_box.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/dvips_names.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"
#include "viewer/specials/view.h"

std::vector<PageBackChange> PageBackColor{{0xFFFFFF, -1}};

namespace {
// The document's page colours are shared by every drawing on purpose; this orders their use.
std::mutex page_back_lock;
} // namespace

namespace {

bool starts_with(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

const char* skip_controls(const char* p) {
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    return p;
}

// 255 × v in single precision, truncated, low 8 bits kept. Negative values and NaN give 0,
// so an out-of-range cmyk or a minus sign cannot turn into a bright channel.
std::uint32_t channel(float v) {
    float product = 255.0f * v;
    if (!(product > 0.0f) || std::isinf(product)) return 0;
    return static_cast<std::uint32_t>(std::fmod(std::trunc(product), 256.0f));
}

std::uint32_t rgb(float r, float g, float b) {
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

void delete_checked(HGDIOBJ object, const char* label) {
    if (object && !DeleteObject(object)) report_system_error(label);
}

// The colour a drawing object gets for `color`. A screen of fewer than 8 bits keeps every page
// at 1 bit, where the nearest of ink and paper would turn red or magenta into paper: there a
// colour other than those two draws as ink when its luminance is below half, else as paper.
std::uint32_t drawn_colour(std::uint32_t color) {
    if (gdi::display_caps().bits_per_pixel >= 8) return color;
    std::uint32_t ink = parse_color(specials_view::foreground_option());
    std::uint32_t paper = parse_color(specials_view::background_option());
    if (color == ink || color == paper) return color;
    unsigned luminance =
        (299 * (color & 0xFF) + 587 * (color >> 8 & 0xFF) + 114 * (color >> 16 & 0xFF)) / 1000;
    return luminance < 128 ? ink : paper;
}

} // namespace

// forePen, foreBrush, foreTPicPen and foreTPicBrush in fore_pixel.
void recreate_fore_objects(ColourState& cs, int tpic_pen_width) {
    std::uint32_t color = drawn_colour(cs.fore_pixel);
    delete_checked(cs.forePen, "init_colors/DeleteObject/forePen");
    cs.forePen = CreatePen(PS_SOLID, 1, color);
    if (!cs.forePen) report_system_error("init_colors/CreatePen(fore_pixel) failed.");
    delete_checked(cs.foreBrush, "init_colors/DeleteObject/foreBrush");
    cs.foreBrush = CreateSolidBrush(color);
    if (!cs.foreBrush) report_system_error("init_colors/CreateSolidBrush(fore_pixel) failed.");
    if (cs.foreTPicPen) DeleteObject(cs.foreTPicPen);
    cs.foreTPicPen = CreatePen(PS_SOLID, tpic_pen_width, color);
    if (cs.foreTPicBrush) DeleteObject(cs.foreTPicBrush);
    cs.foreTPicBrush = CreateSolidBrush(color);
}

void recreate_back_brush(ColourState& cs) {
    if (cs.backBrush) DeleteObject(cs.backBrush);
    cs.backBrush = CreateSolidBrush(drawn_colour(cs.back_pixel));
}

void delete_colour_objects(ColourState& cs) {
    auto drop = [](auto& object) {
        if (object) DeleteObject(object);
        object = nullptr;
    };
    drop(cs.forePen);
    drop(cs.foreBrush);
    drop(cs.foreTPicPen);
    drop(cs.foreTPicBrush);
    drop(cs.backBrush);
}

namespace {

void push(std::uint32_t color) {
    ColourState& cs = colour_state();
    if (cs.color_stack.count < cs.color_stack.capacity) {
        cs.color_stack.entries[cs.color_stack.count++] = color;
    } else if (special_messages_due()) {
        std::fputs("Error: too many pushes into stack !\n", stderr);
        MessageBox(nullptr, "Max color stack depth reached", nullptr, MB_ICONERROR);
    }
}

// The X11 names and forms first; a name only the dvips driver knows (RoyalPurple) would
// otherwise paint black.
std::uint32_t named_colour(const char* text) {
    std::uint32_t colour = 0;
    if (*text == '#' || strncasecmp(text, "rgb:", 4) == 0 || strncasecmp(text, "rgbi:", 5) == 0 ||
        specials_view::known_colour_name(text, &colour))
        return specials_view::colour_name(text);
    char name[32];
    std::size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32)
        --n;
    float cmyk[4];
    if (n < sizeof name) {
        std::memcpy(name, text, n);
        name[n] = '\0';
        if (dvips_colour_name(name, cmyk))
            return rgb((1 - cmyk[0]) * (1 - cmyk[3]), (1 - cmyk[1]) * (1 - cmyk[3]),
                       (1 - cmyk[2]) * (1 - cmyk[3]));
    }
    return specials_view::colour_name(text);
}

void write_glyph_color_table() {
    ColourState& cs = colour_state();
    set_glyph_colour_table(cs.back_pixel, cs.fore_pixel);
}

} // namespace

std::uint32_t parse_color(const char* text) {
    const char* p = skip_controls(text ? text : "");
    float a = 0, b = 0, c = 0, d = 0;
    if (starts_with(p, "cmyk")) {
        std::sscanf(p + 4, "%f %f %f %f", &a, &b, &c, &d);
        // Subtractive inks: each channel is what its ink and the black let through.
        return rgb((1 - a) * (1 - d), (1 - b) * (1 - d), (1 - c) * (1 - d));
    }
    if (starts_with(p, "gray")) {
        std::sscanf(p + 4, "%f", &a);
        return rgb(a, a, a);
    }
    if (starts_with(p, "rgb")) {
        std::sscanf(p + 3, "%f %f %f", &a, &b, &c);
        return rgb(a, b, c);
    }
    return named_colour(p);
}

void set_fore_pixel(std::uint32_t color) {
    ColourState& cs = colour_state();
    if (color != cs.fore_pixel) cs.colors_changed = true;
    cs.fore_pixel = color;
    recreate_fore_objects(cs, tpic_state().tpic_pen_width);
}

void color_push(const char* text) {
    std::uint32_t color = parse_color(text);
    push(color);
    set_fore_pixel(color);
}

void color_pop() {
    ColourState& cs = colour_state();
    if (cs.color_stack.count >= 1) {
        --cs.color_stack.count;
    } else if (special_messages_due()) {
        std::fputs("Error : too many pop from the stack !\n", stderr);
        MessageBox(nullptr, "Popped too many colors from stack", nullptr, MB_ICONERROR);
    }
    std::uint32_t top = 0;
    if (cs.color_stack.count > 0)
        top = cs.color_stack.entries[cs.color_stack.count - 1];
    else if (special_messages_due())
        std::fputs("Error : no top, stack is empty !\n", stderr);
    set_fore_pixel(top);
}

void color_set(const char* text) {
    ColourState& cs = colour_state();
    std::uint32_t color = parse_color(text);
    cs.color_stack.count = 0;
    push(color);
    set_fore_pixel(color);
}

namespace {

// The colour of a background special's argument.
std::uint32_t background_colour(const char* text) {
    text = skip_controls(text);
    // `\nopagecolor` (dvips driver) writes PostScript here instead of a colour: the page
    // goes back to the background option's colour rather than to black.
    if (*text == '"') return parse_color(specials_view::background_option());
    return parse_color(text);
}

} // namespace

void color_background(const char* text) {
    set_back_pixel(background_colour(text));
}

bool background_special_colour(const char* text, std::uint32_t& colour) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!starts_with(p, "background")) return false;
    p += 10;
    // One separator after the keyword, as the dispatcher reads it.
    colour = background_colour(*p ? p + 1 : p);
    return true;
}

bool note_page_background(int page, std::uint32_t colour) {
    std::lock_guard<std::mutex> hold(page_back_lock);
    // A full list keeps what it has: later pages inherit the last recorded colour.
    if (page <= PageBackColor.back().first_page ||
        static_cast<int>(PageBackColor.size()) >= page_back_capacity)
        return false;
    PageBackColor.push_back({colour, page});
    return true;
}

void set_back_pixel(std::uint32_t color) {
    ColourState& cs = colour_state();
    if (color != cs.back_pixel) cs.colors_changed = true;
    cs.back_pixel = color;
    // The page was filled with the old colour at the start of this pass.
    if (note_page_background(specials_view::current_page(), color) &&
        !specials_view::foreground_pass())
        cs.background_rerun_pending = true;
    recreate_back_brush(cs);
}

bool take_background_rerun() {
    ColourState& cs = colour_state();
    bool pending = cs.background_rerun_pending;
    cs.background_rerun_pending = false;
    return pending;
}

std::uint32_t page_back_pixel(int page) {
    std::lock_guard<std::mutex> hold(page_back_lock);
    std::uint32_t color = PageBackColor.front().color;
    for (const PageBackChange& change : PageBackColor) {
        if (page < change.first_page) break;
        color = change.color;
    }
    return color;
}

void init_page_colors() {
    ColourState& cs = colour_state();
    cs.color_stack.count = 0;
    push(parse_color(specials_view::foreground_option()));
    std::uint32_t b = page_back_pixel(specials_view::current_page());
    if (b != cs.back_pixel) {
        cs.back_pixel = b;
        recreate_back_brush(cs);
    }
    std::uint32_t top = cs.color_stack.entries[cs.color_stack.count - 1];
    if (top != cs.fore_pixel) {
        cs.fore_pixel = top;
        recreate_fore_objects(cs, tpic_state().tpic_pen_width);
    }
    write_glyph_color_table();
    if (specials_view::grey_display())
        specials_view::rebuild_grey_palette(cs.back_pixel, cs.fore_pixel);
}

void init_colors() {
    ColourState& cs = colour_state();
    cs.color_stack =
        ColorStack{std::vector<std::uint32_t>(color_stack_capacity), color_stack_capacity, 0};
    cs.fore_pixel = parse_color(specials_view::foreground_option());
    cs.back_pixel = parse_color(specials_view::background_option());
    recreate_fore_objects(cs, tpic_state().tpic_pen_width);
    {
        std::lock_guard<std::mutex> hold(page_back_lock);
        PageBackColor.assign(1, PageBackChange{cs.back_pixel, -1});
    }
    cs.background_rerun_pending = false;
    recreate_back_brush(cs);
    push(cs.fore_pixel);
    init_page_colors();
}

void set_tpic_brush(std::uint32_t color, const char* label) {
    ColourState& cs = colour_state();
    delete_checked(cs.foreTPicBrush, label);
    cs.foreTPicBrush = CreateSolidBrush(color);
}

void recreate_tpic_pen(const char* label) {
    ColourState& cs = colour_state();
    delete_checked(cs.foreTPicPen, label);
    cs.foreTPicPen = CreatePen(PS_SOLID, tpic_state().tpic_pen_width, drawn_colour(cs.fore_pixel));
}

void release_colors() {
    ColourState& cs = colour_state();
    // Each object at most once, in the clean-up's order; handles are cleared first so that a
    // failure, which ends the program, cannot have the clean-up delete them again.
    auto release = [](auto& object, const char* label) {
        if (!object) return;
        HGDIOBJ handle = object;
        object = nullptr;
        if (!DeleteObject(handle)) report_system_error(label);
    };
    release(cs.forePen, "CleanUp/DeleteObject/forePen");
    release(cs.foreBrush, "CleanUp/DeleteObject/foreBrush");
    release(cs.backBrush, "CleanUp/DeleteObject/backBrush");
    release(tpic_state().backTPicPen, "CleanUp/DeleteObject/backTPicPen");
    release(cs.foreTPicPen, "CleanUp/DeleteObject/foreTPicPen");
    release(cs.foreTPicBrush, "CleanUp/DeleteObject/foreTPicBrush");
}
