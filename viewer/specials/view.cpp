// SPDX-License-Identifier: MIT
#include "viewer/specials/view.h"

#include "viewer/config/options.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/interpreter.h"
#include "viewer/raster/colour_names.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"

namespace specials_view {

// A stored shrink of zero or less is read as 1, so the result is at least 1 and a caller may
// divide by it.
int shrink() {
    return target_window.shrink > 0 ? target_window.shrink : 1;
}
int base_x() {
    return target_window.base_x;
}
int base_y() {
    return target_window.base_y;
}

// Adds the view's base to both corners: min_x 100 and max_x 300 with base_x 50 give left 150 and
// right 350, so the width stays the same.
Region region() {
    return Region{
        target_window.min_x + target_window.base_x, target_window.min_y + target_window.base_y,
        target_window.max_x + target_window.base_x, target_window.max_y + target_window.base_y};
}

bool main_view() {
    return target_window.window == mane.window;
}
// Hands on the stored value as it is, without the lower bound of 1 that shrink() applies.
int main_shrink() {
    return mane.shrink;
}
bool foreground_pass() {
    // The :: is needed: the bare name would mean this function, whose address converts to true in
    // every pass.
    return ::foreground_pass;
}

// The position belongs to the drawing that runs on the calling thread; with none there, the answer
// is 0, which can't be told from a real position of 0.
std::int32_t h() {
    const DrawContext* drawing = drawing_on_this_thread();
    return drawing != nullptr ? drawing->state.h : 0;
}
std::int32_t row() {
    const DrawContext* drawing = drawing_on_this_thread();
    return drawing != nullptr ? drawing->state.row : 0;
}

double conversion() {
    return dvi_file.conversion;
}
double mil_pixels() {
    return dvi_file.mil_pixels;
}
int current_page() {
    return ::current_page;
}

int pixels_per_inch() {
    return option_values.pixelsPerInch;
}
bool grey_display() {
    return option_values.grey;
}

const char* foreground_option() {
    return shown_foreground();
}

const char* background_option() {
    return shown_background();
}

const char* program_name() {
    return "ovelo";
}

HDC pass_dc() {
    return draw_dc;
}

void draw_line(int x1, int y1, int x2, int y2) {
    XDrawLine(nullptr, target_window.window, draw_dc, x1, y1, x2, y2);
}

void draw_point(int x, int y) {
    XDrawPoint(nullptr, target_window.window, draw_dc, x, y);
    // The point moved the pen without telling XDrawLine, whose next line could otherwise
    // start from the dot instead of its own first point.
    reset_line_position();
}

void rebuild_grey_palette(std::uint32_t back, std::uint32_t fore) {
    build_grey_palette(back, fore);
}

std::uint32_t colour_name(const char* text) {
    return parse_colour_name(text);
}

// Unlike colour_name, the result tells an unknown name apart from a colour.
bool known_colour_name(const char* text, std::uint32_t* colour) {
    return lookup_colour_name(text, colour);
}

} // namespace specials_view
