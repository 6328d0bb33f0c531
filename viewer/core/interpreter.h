// SPDX-License-Identifier: MIT
// The page interpreter: runs the DVI commands of one page (BOP to EOP) and the character
// macros of virtual fonts, keeping the DVI registers in `draw_state`.
//
// It draws into `target_window` (draw_window.h) at its shrink factor and origin: characters
// through the current font's setter, rules through fill_page_rectangle, specials through
// dispatch_special. The DVI file is read through one 512-byte buffer; macros run from memory.
// Malformed page contents end the drawing of the page (interpreter_error): inside the redraw's
// PageErrorContext (util.h) with a PageError, elsewhere by ending the viewer.
#pragma once

#include <cstdint>

#include "viewer/core/device.h"
#include "viewer/core/font.h"

// The seven registers that PUSH and POP save, in a doubly linked stack whose frames are
// created on demand and kept for reuse.
struct PositionFrame {
    std::int32_t h, v, w, x, y, z, row;
    PositionFrame* next;
    PositionFrame* previous;
};

struct DrawState {
    std::int32_t h, v;       // scaled pixels (1/65536 of an unshrunk pixel)
    std::int32_t w, x, y, z; // scaled pixels
    std::int32_t row;        // pixel row of target_window: (v / s) >> 16
    Font* font;
    SetterProc setter;
    int slot_count; // the font table in force: the DVI file's or a virtual font's
    Font** slots;
    FontOverflow* overflow;
    const std::uint8_t* cursor; // input: the DVI buffer or a macro's bytes
    const std::uint8_t* limit;
    Font* macro_font; // the virtual font whose macro runs; none for the DVI file
    int direction;    // +1, or -1 inside a reflected segment
    const Device* device = &raster_device; // what the page's glyphs, rules and specials go to
    int page = 0;                          // the index of the page being read
};

extern DrawState draw_state;
extern int current_max_char;
extern PositionFrame* stack_top;
extern PositionFrame base_frame;

// Draws the current page into target_window (one pass): the page colour (background pass),
// the page through raster_device, the frame and the grid (foreground pass).
void paint_page();
// Whether paint_page outlines the paper (the window's look; a thumbnail shows the page alone).
extern bool paper_frame_drawn;
// Reads page index `page` of the open file from its BOP to its EOP in the pass and the view
// (target_window) in force, handing what it shows to `device`; nothing for a page the file
// lacks. Errors as interpret's.
void run_page(int page, const Device& device);
// Runs commands until EOP; POP may not go below base.
void interpret(PositionFrame* base, double conversion);

void set_glyph(int command, int code);
// A time after which glyphs are placed but neither made nor drawn, in seconds from now (0: none):
// a thumbnail of a page of countless huge characters ends in time, with what was drawn by then.
// Said once on standard error when it is reached.
void set_glyph_deadline(double seconds);
void set_macro(int command, int code);
void set_without_font(int command, int code);
void select_font(std::uint32_t n);

// The message is followed by " in virtual font NAME" inside a macro and by ", offset N".
[[noreturn]] void interpreter_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The offset in the DVI file of the byte the page's interpretation read last (the page's own
// position while a virtual character's macro runs), -1 when no file is open: where a fault met
// while drawing lies.
long page_error_offset();

int next_byte();
std::uint32_t read_number(int n);
std::int32_t read_signed_number(int n);
void skip_bytes(long n);
const char* read_special(std::uint32_t length);

// The current position in pixels of the view: the column (h / s) >> 16 and the row, neither
// reduced by base_x/base_y.
int current_pixel_column();
inline int current_pixel_row() {
    return draw_state.row;
}
// True while a reflected segment is only being measured (nothing may be drawn).
bool reflect_scan_running();

// Converts v to a row of target_window.
int row_from_v(std::int32_t v);
