// SPDX-License-Identifier: MIT
// What the page interpreter hands on while it reads a page: a device, a record of procedures
// as a font's setter is, called for each thing the page shows at the interpreter's position.
//
// The interpreter keeps the DVI registers, runs virtual-font packets, selects fonts and makes
// a glyph's raster ready before it calls `glyph`; a device only places or records what it is
// handed. Positions are pixels of the view being drawn (target_window): the current column
// and row (current_pixel_column, current_pixel_row in interpreter.h) for glyphs and specials,
// the rectangle itself for rules. A device that has nothing to do for a kind of call leaves
// its member null. `raster_device` draws into the page bitmap; it is the one paint_page uses.
#pragma once

struct Font;
struct Glyph;

struct Device {
    // The page's BOP and EOP in each pass (not the ends of virtual-font packets); page is its
    // index.
    void (*begin_page)(int page);
    void (*end_page)(int page);
    // A character of a PK or outline font (glyph is font.glyphs[code], its raster ready), in a
    // pass that draws glyphs and outside the measuring of a reflected segment.
    void (*glyph)(Font& font, int code, Glyph& glyph);
    // A rule of width x height pixels whose top-left corner is (x, y).
    void (*rule)(int x, int y, int width, int height);
    // A special's text (NUL-terminated, not kept past the call), in both passes.
    void (*special)(const char* text);
};

// Glyphs, rules and specials into the page bitmap, as the page window and ovelo-render show
// them.
extern const Device raster_device;
