// SPDX-License-Identifier: MIT
// The outline reader's own record of a FreeType face, shared by the glyph reader and the
// glyph workers (outline_workers.h); nothing outside viewer/raster/outline includes it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <string>

#include "viewer/raster/outline/tfm.h"

struct Encoding;
struct Font;
struct Glyph;

struct OutlineFace {
    FT_StreamRec stream{};
    FT_Face face = nullptr;
    Font* font = nullptr; // set by scan_outline_font; until then reads go to probe_file
    FILE* probe_file = nullptr;
    TfmWidths tfm;
    std::array<FT_UInt, 256> index{}; // 0: no glyph for the code
    const Encoding* encoding = nullptr;
    std::string font_file; // as the map names it, for messages
    double slant = 0;
    double extend = 1;
    bool sized = false;
    bool told_too_large = false; // the drawing thread's: the message for such glyphs is out
};

// The library every face is opened in; the drawing thread rasterises with it too.
FT_Library outline_library();

// True when the glyph reader would rasterise the character (not left blank with a message).
bool outline_glyph_drawable(const Font& font, int code);

// An empty raster at the reference point: a character that is not drawn.
void leave_blank(Glyph& g);

// Loads the glyph of code into the face's slot (one thread at a time per face). The loaded
// outline, or nullptr with *error set.
FT_Outline* load_outline(OutlineFace& outline, int code, FT_Error* error);

// Rasterises a loaded outline into the glyph's raster and reference point with the given
// library's rasteriser. 0, or the error to report (an outline too large for a raster leaves
// the glyph blank).
FT_Error draw_outline(FT_Library library, const FT_Outline& source, Glyph& g);

// The message for a glyph that cannot be drawn.
std::string undrawable_message(const Font& font, int code, FT_Error error);
// Prints it on the drawing thread; for a glyph too large to draw only the font's first.
void tell_undrawable(Font& font, FT_Error error, const std::string& message);
