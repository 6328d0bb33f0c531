// SPDX-License-Identifier: MIT
// The drawing side of the page display: `DrawWindow` records, the page window `mane` (whose
// shrink factor is the one in force for the whole viewer), `target_window` (what the
// interpreter and the drawing surface read while they draw), the two-pass region redraw with
// its non-fatal error context, rules, the grid and the off-screen page bitmap.
//
// Coordinates: the interpreter draws a page position (x, y) at (x - base_x, y - base_y) of
// target_window. In direct mode base is the scroll position and the drawing context is the
// window's. In off-screen mode the page bitmap holds the whole page and is drawn in page
// coordinates: target_window's base is (0, 0) and its region is the exposed rectangle moved
// by the scroll position, so the copy to the screen reads the bitmap at R + scroll.
//
// Scrolling, the paint handler and the layout belong to the window layer, which reaches this
// module through redraw_region and fills `draw_hooks`.
#pragma once

#include "platform/runtime/message_box.h"
#include "viewer/core/util/util.h"

struct DrawWindow {
    HWND window;
    int shrink;
    int base_x, base_y;             // page coordinate shown at the window's origin
    int width, height;              // max - min
    int min_x, max_x, min_y, max_y; // region in window coordinates, max exclusive
};

extern DrawWindow mane;
extern DrawWindow target_window;

// The pass flag: false during the background pass (page background, figure outlines; no
// glyphs), true during the foreground pass.
extern bool foreground_pass;

// The region being drawn in page coordinates (max exclusive); the interpreter and the
// drawing surface may skip what lies outside.
struct PageRegion {
    int min_x, min_y, max_x, max_y;
};
extern PageRegion page_region;

// Grid overlay: 0 off, 1..3 the three spacings (grid_unit, in unshrunk pixels, comes from
// the paper set by the options).
extern int grid_mode;

// Off-screen mode: the interpreter draws into the page bitmap. ovelo-render always does.
extern bool off_screen_mode;

// The depth of a page bitmap that holds colours (page_needs.h chooses between it and 1 bit):
// 16 as the window's off-screen page has it. ovelo-render asks for 32 when it stands in for
// the window's direct drawing, whose target is a 32-bit window surface, so that its pixels
// are the window's.
extern int colour_page_depth;

// The drawing context of the pass for glyphs, rules, the background and the grid:
// maneDrawMemDC in off-screen mode, the client window's context in direct mode.
extern HDC draw_dc;
extern HDC maneDrawMemDC;
extern HBITMAP maneDIB;
// The bits of maneDIB and its depth (1, 16 or 32).
extern void* maneDIB_bits;
extern int maneDIB_depth;

struct DrawHooks {
    // After reconfig (update_scroll_ranges of the window layer).
    void (*update_scroll_ranges)();
    // End of a region redraw.
    void (*set_arrow_cursor)();
    // A drawing error ended a pass (after the status text was shown): a document error (the
    // window cleared, the DVI stream closed) or a fault of the page ("Page N: ... , offset M",
    // what was drawn kept, the stream open).
    void (*drawing_error)(const char* message);
};
extern DrawHooks draw_hooks;

// Builds the drawing targets for the current page size; false when the page bitmap cannot be
// created (off-screen mode only).
bool reconfig();

// Gives the page bitmap the depth the current page needs (page_depth), keeping its size; the
// page interpreter calls it at the start of a background pass. A new bitmap is filled with
// the background brush. Nothing happens in direct mode or when the depth is right.
void ensure_page_depth();

// Draws the region that the record describes, one pass of the context's drawing: both colours
// reset, then the page under a non-fatal error context, which also takes the faults of the
// page itself (PageError: damaged commands, glyphs, fonts, specials). The caller runs it twice
// (foreground_pass false, then true).
struct DrawContext;
void redraw_region(DrawContext& context, DrawWindow& record);

// Draws both passes of record's region the way the paint handler does, as one drawing (one
// context).
void redraw_both_passes(DrawWindow& record);

// Draws the whole current page into the drawing context as the page window shows it at scroll
// position (0, 0), both passes: what ovelo-render writes.
void redraw_whole_page();

// Fills a page rectangle with the rule colour (0 width or height drawn as 1).
void fill_page_rectangle(int x, int y, int w, int h);

// Draws the grid lines of the record's region (foreground pass only).
void Put_grid(const DrawWindow& record, int unit, HDC gc1, HDC gc2, HDC gc3);

// Off-screen mode, for drawing one page while the last one is still being read (written out
// on another thread): selects a second page bitmap of the same size and depth (made on the
// first call, and again when the page depth changed) in place of maneDIB and returns the one that
// was selected, which keeps its pixels and is not drawn into until the next exchange. Pages are
// drawn whole, so the bitmap that comes in need not hold the last page but one. nullptr without a
// page bitmap.
HBITMAP exchange_page_bitmap();

// Frees the page bitmap and its context (clean-up).
void release_page_bitmap();
