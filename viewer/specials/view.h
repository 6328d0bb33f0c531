// SPDX-License-Identifier: MIT
// What the special handlers read of the drawing in progress, gathered in one place.
//
// The handlers need the view being drawn (target_window: shrink, origin, region, whether it is
// the main page view), the pass, the interpreter's position, the open file's conversion
// factors, a few options, and the drawing context of the pass. These small accessors read
// them from the modules that own them (core, config, the page display); they own nothing.
#pragma once

#include <cstdint>

#include "viewer/specials/color.h"

#include "platform/gdi/gdi.h"

namespace specials_view {

// The region being drawn, in page pixels of the view; right and bottom are exclusive.
struct Region {
    int left, top, right, bottom;
};

int shrink();
int base_x();
int base_y();
Region region();
bool main_view();       // target_window is the page window of mane
int main_shrink();      // the shrink factor in force (mane's)
bool foreground_pass(); // false in the background pass

// Interpreter position: h in scaled pixels, the current pixel row of the view.
std::int32_t h();
std::int32_t row();

double conversion(); // scaled pixels per DVI unit, magnification included
double mil_pixels(); // unshrunk pixels per milli-inch, magnified
int current_page();  // 0-based index of the page being drawn

int pixels_per_inch();
bool grey_display(); // the `grey` option
const char* foreground_option();
const char* background_option();
const char* program_name();

// The drawing context the pass draws into (the page window's own, or the page bitmap's in
// the off-screen mode).
HDC pass_dc();

// The drawing surface's line and point operations on the pass context.
void draw_line(int x1, int y1, int x2, int y2);
void draw_point(int x, int y);

// Grey palette of grey-level display, rebuilt from (background, foreground).
void rebuild_grey_palette(std::uint32_t back, std::uint32_t fore);

// A colour name or "#" form, as the drawing surface parses it.
std::uint32_t colour_name(const char* text);
// Whether the X11 name table holds text (letter case ignored), and its colour.
bool known_colour_name(const char* text, std::uint32_t* colour);

} // namespace specials_view
