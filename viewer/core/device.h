// SPDX-License-Identifier: MIT
// What the page interpreter hands on while it reads a page: a device, a record of procedures
// as a font's setter is, called for each thing the page shows.
//
// The interpreter keeps the DVI registers, runs virtual-font packets and selects fonts; a
// device places or records what it is handed. Every call gets the drawing's context
// (draw_context.h: the registers, the page, the device's own state in device_state) and the
// position explicitly, in pixels of the view being drawn (target_window), not reduced by its
// base: the glyph's reference point, the special's current point, the rule's top-left corner.
// A device that has nothing to do for a kind of call leaves its member null. `raster_device`
// draws into the page bitmap; it is the one paint_page uses.
#pragma once

struct DrawContext;
struct Font;

struct Device {
    // The page's BOP and EOP in each pass (not the ends of virtual-font packets); page is its
    // index.
    void (*begin_page)(DrawContext& context, int page);
    void (*end_page)(DrawContext& context, int page);
    // A character of a PK or outline font (font.glyphs[code]) with its reference point at
    // (x, y), in a pass that draws glyphs and outside the measuring of a reflected segment.
    void (*glyph)(DrawContext& context, Font& font, int code, int x, int y);
    // A rule of width x height pixels whose top-left corner is (x, y).
    void (*rule)(DrawContext& context, int x, int y, int width, int height);
    // A special's text (NUL-terminated, not kept past the call) met at (x, y), in both passes.
    void (*special)(DrawContext& context, const char* text, int x, int y);
    // PUSH and POP of the page (and of virtual-font packets), after the registers are saved or
    // restored: the nesting that transforms set by specials follow.
    void (*push)(DrawContext& context);
    void (*pop)(DrawContext& context);
};

// Glyphs, rules and specials into the page bitmap, as the page window and ovelo-render show
// them.
extern const Device raster_device;
