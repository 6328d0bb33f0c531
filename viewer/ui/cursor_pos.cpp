// SPDX-License-Identifier: MIT
#include "viewer/ui/cursor_pos.h"

#include <cstdio>
#include <cstring>

#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"

// Turns the pointer's place on the page into a length in the chosen ruler unit and shows it in the
// status bar. A mouse move stores the window coordinates, which are kept so that a change of unit
// can show the same spot again without a new move. The unit's scale and print format are worked
// out once, when the unit is set, and used for each position after that.
std::uint16_t mouse_x = 0;
std::uint16_t mouse_y = 0;
const char* ruler_unit = "pt";
// Scale and format start out matching "pt" at 600 pixels per inch, the same values set_ruler_unit
// falls back to; the defaults must be changed together.
double units_per_pixel = 72.27 / 600;
const char* position_format = "%10.3fpt x %10.3fpt";

namespace {

// The format must take exactly two doubles, since format_position hands it to snprintf unseen by
// the compiler's checks.
struct RulerUnit {
    const char* name;
    double (*per_pixel)(double ppi); // units that one unshrunk pixel measures
    const char* format;
};

// In cycling order. A didot point, a cicero and a pica are given by their lengths in inches;
// a scaled point is 65536 per point at 72.27 points per inch.
constexpr RulerUnit units[] = {
    {"bp", [](double ppi) { return 72 / ppi; }, "%10.3fbp x %10.3fbp"},
    {"cc", [](double ppi) { return (1 / ppi) / 0.1776685169020093; }, "%10.3lfcc x %10.3lfcc"},
    {"cm", [](double ppi) { return 2.54 / ppi; }, "%10.3lfcm x %10.3lfcm"},
    {"dd", [](double ppi) { return (1 / ppi) / 0.014805709741834108; }, "%10.3lfdd x %10.3lfdd"},
    {"in", [](double ppi) { return 1 / ppi; }, "%10.3fin x %10.3fin"},
    {"mm", [](double ppi) { return 25.4 / ppi; }, "%10.3lfmm x %10.3lfmm"},
    {"pc", [](double ppi) { return (1 / ppi) / 0.16604400166044003; }, "%10.3lfpc x %10.3lfpc"},
    {"pt", [](double ppi) { return 72.27 / ppi; }, "%10.3fpt x %10.3fpt"},
    {"sp", [](double ppi) { return (1 / ppi) * 4736286.72; }, "%10.3lfsp x %10.3lfsp"},
};
constexpr int unit_count = static_cast<int>(sizeof units / sizeof units[0]);

// Compares exactly, including case, and returns -1 for a name not in the table.
int unit_index(const char* name) {
    for (int i = 0; i < unit_count; ++i)
        if (std::strcmp(units[i].name, name) == 0) return i;
    return -1;
}

void show_position() {
    char text[96];
    format_position(text, sizeof text, mouse_x, mouse_y);
    set_status_text(text, STATUS_POSITION);
}

} // namespace

// Derives scale and format from ruler_unit and the resolution. An unknown unit is measured as "pt"
// while ruler_unit keeps its text, and a resolution of zero or less counts as 600.
void set_ruler_unit() {
    int i = unit_index(ruler_unit);
    if (i < 0) i = unit_index("pt");
    double ppi = option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600;
    const RulerUnit& u = units[i];
    units_per_pixel = u.per_pixel(ppi);
    position_format = u.format;
}

void next_ruler_unit() {
    int i = unit_index(ruler_unit);
    // Wraps from the last entry, "sp" (8 + 1 modulo 9 is 0), to "bp"; an unknown unit also moves
    // on to "bp".
    ruler_unit = units[i < 0 ? 0 : (i + 1) % unit_count].name;
    set_ruler_unit();
    char text[32];
    std::snprintf(text, sizeof text, "Ruler units = %.2s\n", ruler_unit);
    set_status_text(text, STATUS_MESSAGE);
    show_position();
}

void format_position(char* buffer, int capacity, int x, int y) {
    // From the frame corner of the page under the pointer, wherever the page shows.
    POINT at{};
    page_under(x, y, &at);
    // The page offset is in shrunk pixels, so it is multiplied by the shrink factor first. With
    // shrink 3, 600 pixels per inch and "pt", an offset of 100 is 300 unshrunk pixels, times
    // 0.12045, or 36.135pt.
    double px = static_cast<double>(at.x) * mane.shrink * units_per_pixel;
    double py = static_cast<double>(at.y) * mane.shrink * units_per_pixel;
    std::snprintf(buffer, static_cast<std::size_t>(capacity), position_format, px, py);
}

LRESULT on_mouse_move(HWND, UINT, WPARAM, LPARAM lParam) {
    mouse_x = LOWORD(static_cast<std::uintptr_t>(lParam));
    mouse_y = HIWORD(static_cast<std::uintptr_t>(lParam));
    show_position();
    return 0;
}
