// SPDX-License-Identifier: MIT
// The glyph route: one entry that answers "this character of this font, ready for this view".
//
// glyph_for_view makes on first use what a view needs of a character and keeps it in the font's
// glyph table: the decoded raster (the font's glyph_reader: the PK decoder or the outline
// reader; an outline character met in a pass that does not draw it is queued for the outline
// workers instead), its 1-bit shrunk copy or 16-level grey image for the view's shrink factor,
// with the bits in the byte order the drawing surface takes, and its charge in the glyph
// budget. What it returns is only placed (put_glyph_image at the position less its reference
// point), never changed.
//
// The glyph tables are shared by every drawing on purpose: a character is made once for all
// pages, views and threads. They are guarded here. A ReadyGlyph holds the tables for reading
// while it lives, so that nothing it shows is released under it, and any number of drawings
// place glyphs at once; making a glyph, and everything that frees glyph rasters (the budget's
// sweep, discard_shrunk_copies), holds them alone. A drawing therefore keeps no ReadyGlyph past
// the placing of its glyph.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "viewer/raster/image.h"

struct Font;
struct Glyph;

// What a view asks of its characters.
struct GlyphView {
    int shrink = 1;    // the view's shrink factor; 1: the unshrunk raster
    bool grey = false; // with shrink > 1: the grey image instead of the 1-bit shrunk copy
    // The pass draws the character, so it is read now; otherwise only its advance is wanted,
    // and an outline character may be queued for the workers instead.
    bool drawn = true;
    // The view's pixels are wanted (the ReadyGlyph's image); only with drawn.
    bool pixels = true;
};

// A character as glyph_for_view hands it over.
struct ReadyGlyph {
    // None: the font has no such character (said on its first use); nothing moves or shows.
    const Glyph* glyph = nullptr;
    std::int32_t advance = 0; // scaled pixels
    // What the view shows, in the drawing surface's byte order (depth 1: a raster; depth 4: a
    // grey image); no data when the pixels were not asked for or the character is blank. The
    // data belong to the glyph, which stays as it is while the ReadyGlyph lives.
    Image image;
    int ref_x = 0, ref_y = 0; // the reference point from the image's top-left pixel

    std::shared_lock<std::shared_mutex> reading;  // the glyph tables, when it was ready
    std::unique_lock<std::shared_mutex> made_now; // or held alone, when it was made for the call

    explicit operator bool() const { return glyph != nullptr; }
};

// Character code of font made ready for view (see above). The character's messages ("Character
// %d not defined in font %s", a damaged file's) are the reader's and come once. Errors in a font
// file end the drawing as the font's reader ends it.
ReadyGlyph glyph_for_view(Font& font, int code, const GlyphView& view);

// finish_outline_glyphs with the glyph tables held alone: the end of a page's drawing hands the
// queued records back while other pages may be drawing.
void finish_queued_glyphs();

// Holds the glyph tables alone while it lives: for code outside the route that frees or moves
// glyph rasters while pages may be drawing (the budget, shrunk copies, font tables).
std::unique_lock<std::shared_mutex> hold_glyph_tables();
