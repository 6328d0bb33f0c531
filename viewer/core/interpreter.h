// SPDX-License-Identifier: MIT
// The page interpreter: runs the DVI commands of one page (BOP to EOP) and the character
// macros of virtual fonts, keeping the DVI registers in the drawing's context (draw_context.h).
//
// It reads at the shrink factor and origin of `target_window` (draw_window.h) and hands what
// the page shows to the context's device: characters through the current font's setter,
// rules, specials. The DVI file is read through the context's 512-byte buffer; macros run from
// memory.
// Malformed page contents end the drawing of the page (interpreter_error): inside the redraw's
// PageErrorContext (util.h) with a PageError, elsewhere by ending the viewer.
#pragma once

#include <cstdint>

#include "viewer/core/device.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/font.h"

// Draws the current page into target_window (one pass of the context's drawing): the page
// colour (background pass), the page through raster_device, the frame and the grid
// (foreground pass).
void paint_page(DrawContext& context);
// Whether paint_page outlines the paper (the window's look; a thumbnail shows the page alone).
extern bool paper_frame_drawn;
// Reads page index `page` of the open file from its BOP to its EOP in the pass and the view
// (target_window) in force, handing what it shows to `device`; nothing for a page the file
// lacks. Errors as interpret's.
void run_page(DrawContext& context, int page, const Device& device);
// Runs commands until EOP; POP may not go below the stack depth `base`.
void interpret(DrawContext& context, std::size_t base, double conversion);

void set_glyph(DrawContext& context, int command, int code);
// A time after which glyphs are placed but neither made nor drawn, in seconds from now (0: none):
// a thumbnail of a page of countless huge characters ends in time, with what was drawn by then.
// Said once on standard error when it is reached.
void set_glyph_deadline(double seconds);
void set_macro(DrawContext& context, int command, int code);
void set_without_font(DrawContext& context, int command, int code);
void select_font(DrawContext& context, std::uint32_t n);

// The message is followed by " in virtual font NAME" inside a macro and by ", offset N".
[[noreturn]] void interpreter_error(DrawContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The offset in the DVI file of the byte the page's interpretation read last (the page's own
// position while a virtual character's macro runs), -1 when no file is open: where a fault met
// while drawing lies.
long page_error_offset(const DrawContext& context);

int next_byte(DrawContext& context);
std::uint32_t read_number(DrawContext& context, int n);
std::int32_t read_signed_number(DrawContext& context, int n);
void skip_bytes(DrawContext& context, long n);
const char* read_special(DrawContext& context, std::uint32_t length);

// The current position in pixels of the view: the column (h / s) >> 16 and the row, neither
// reduced by base_x/base_y.
int current_pixel_column(const DrawContext& context);
inline int current_pixel_row(const DrawContext& context) {
    return context.state.row;
}
// True while a reflected segment is only being measured (nothing may be drawn).
inline bool reflect_scan_running(const DrawContext& context) {
    return context.reflect_scan_depth >= 0;
}

// Converts v to a row of target_window.
int row_from_v(std::int32_t v);
