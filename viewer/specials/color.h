// SPDX-License-Identifier: MIT
// The viewer's two drawing colours and everything made from them.
//
// fore_pixel paints glyphs, rules and TPIC graphics; back_pixel fills the page. Both are colour
// values in the Windows colour-reference layout (red bits 0-7, green 8-15, blue 16-23). They,
// the pens and brushes made from them (deleted and created again whenever their colour
// changes; released by the viewer's clean-up through release_colors, which also releases the
// TPIC module's backTPicPen) and the foreground colour stack behind the `color` specials make
// up a drawing's ColourState; the list of page background changes recorded by `background`
// specials is the document's. This module is their only writer; the drawing surface and the
// TPIC code read the objects, and the TPIC shading commands replace foreTPicBrush through
// set_tpic_brush.
//
// Lifecycle: init_colors is the full reset (start-up, a DVI file opened or re-read, settings
// changed); init_page_colors starts every drawing pass from the `foreground` option colour
// with a one-entry stack and the recorded background of the current page.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

// --- Colour stack ---------------------------------------------------------------------------

struct ColorStack {
    std::vector<std::uint32_t> entries; // entries[0 .. count-1]; top is entries[count-1]
    int capacity = 0;                   // color_stack_capacity
    int count = 0;
};

constexpr int color_stack_capacity = 256;

// --- Colours and drawing objects of a drawing ----------------------------------------------

// Part of the drawing's SpecialState (special_state.h); colour_state() is the one in force.
struct ColourState {
    std::uint32_t fore_pixel = 0;
    std::uint32_t back_pixel = 0xFFFFFF;

    HPEN forePen = nullptr;         // solid, 1 pixel, fore_pixel
    HBRUSH foreBrush = nullptr;     // solid, fore_pixel: glyphs and rules
    HPEN foreTPicPen = nullptr;     // solid, tpic_pen_width pixels, fore_pixel
    HBRUSH foreTPicBrush = nullptr; // TPIC shading brush (fore_pixel until a shading command)
    HBRUSH backBrush = nullptr;     // solid, back_pixel: the page fill

    // Set when a colour or background special changes fore_pixel or back_pixel to a different
    // value; the page display clears it at the start of each background pass. The drawing
    // surface reads it to choose how grey glyphs are painted.
    bool colors_changed = false;

    ColorStack color_stack{std::vector<std::uint32_t>(color_stack_capacity), color_stack_capacity,
                           0};

    // Set by set_back_pixel when a `background` special met in the background pass records a
    // new colour for the page being drawn: the page was filled with the old colour, so the page
    // display must run the background pass once more (its fill now uses the recorded colour)
    // before the foreground pass. take_background_rerun returns the flag and clears it.
    bool background_rerun_pending = false;
};

// The colours of the drawing in progress.
ColourState& colour_state();

// The drawing objects of `colours` made again for its colours (foreTPicPen at the TPIC pen
// width given), and all of them deleted. For the drawing state's start and end: they act on the
// record given, not on colour_state().
void recreate_fore_objects(ColourState& colours, int tpic_pen_width);
void recreate_back_brush(ColourState& colours);
void delete_colour_objects(ColourState& colours);

// init_page_colors also sets the colour table of the drawing surface's 1-bit glyph header for
// the drawing in progress (set_glyph_colour_table: entry 0 back_pixel, entry 1 fore_pixel).

// --- Page backgrounds -----------------------------------------------------------------------

struct PageBackChange {
    std::uint32_t color;
    int first_page; // 0-based page index from which the colour holds; -1 for pair 0
};
// Pairs in strictly increasing first_page; pair 0 is (background option colour, -1). Only
// grows between init_colors calls; holds at most page_back_capacity pairs.
extern std::vector<PageBackChange> PageBackColor;
constexpr int page_back_capacity = 1024;

// The drawing state's background_rerun_pending, cleared.
bool take_background_rerun();

// --- Operations -----------------------------------------------------------------------------

// A colour specification: "cmyk c m y k", "gray g", "rgb r g b" (numbers 0..1), else a colour
// name or "#" form through parse_colour_name. Leading characters up to code 32 are skipped.
// Unreadable numbers count as 0. Allocates nothing.
std::uint32_t parse_color(const char* text);

// The full reset: colours from the `foreground`/`background` options, all drawing objects
// recreated, PageBackColor reset to its pair 0, a fresh stack; then init_page_colors.
void init_colors();

// The reset at the start of every drawing pass (see the header comment); also rebuilds the
// grey palette when grey display is on. Does not touch colors_changed.
void init_page_colors();

// Makes `color` the foreground: sets colors_changed if it differs and recreates forePen,
// foreBrush, foreTPicPen and foreTPicBrush (always, even for the same colour).
void set_fore_pixel(std::uint32_t color);

// The `background` special's effect: the colour of the drawing in progress, recorded in
// PageBackColor when the current page lies beyond the last recorded change.
void set_back_pixel(std::uint32_t color);

// The background PageBackColor gives for page index p.
std::uint32_t page_back_pixel(int page);

// Records `colour` as the background from page index `page` on when the page lies beyond the
// last recorded change and the list has room; true when it was recorded. For set_back_pixel and
// for a scan of the document's pages that learns their colours without drawing. Pages drawn on
// several threads may record at once: the list is read and written under its own lock.
bool note_page_background(int page, std::uint32_t colour);

// What a special sets the page colour to when it is a `background` special (leading blanks
// allowed, as the dispatcher takes them), parsed without drawing; false for any other special.
bool background_special_colour(const char* text, std::uint32_t& colour);

// The colour specials, as the dispatcher hands them over (each given the text that holds the
// colour). A background text that is PostScript (begins with `"`, as the dvips driver writes
// for \nopagecolor) means the `background` option's colour.
void color_push(const char* text);
void color_pop();
void color_set(const char* text);
void color_background(const char* text);

// Replaces foreTPicBrush by a solid brush of `color` (the TPIC shading commands). `label` is
// the failure prefix for the deletion, e.g. "shade_last/DeleteObject/foreTPicBrush".
void set_tpic_brush(std::uint32_t color, const char* label);

// Recreates foreTPicPen at the current TPIC pen width (after `pn`), failure prefix `label`.
void recreate_tpic_pen(const char* label);

// The viewer's clean-up: deletes forePen, foreBrush, backBrush, backTPicPen, foreTPicPen and
// foreTPicBrush in that order, each only when it exists; a failure is fatal with the label
// "CleanUp/DeleteObject/<name>". Safe to call twice.
void release_colors();
