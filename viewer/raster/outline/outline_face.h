// SPDX-License-Identifier: MIT
// The outline reader's own record of a FreeType face, shared by the glyph reader and the
// glyph workers (outline_workers.h); nothing outside viewer/raster/outline includes it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "viewer/raster/outline/tfm.h"

struct Encoding;
struct Font;
struct Glyph;
struct SharedFace;

// One font's use of the face of its outline file (face_cache.h): its size on the face, its
// transformation and the glyph index of each of its codes.
struct OutlineFace {
    SharedFace* shared = nullptr; // held until the record goes
    FT_Size size = nullptr;       // this font's size on the shared face; set by scan_outline_font
    FT_Matrix matrix{0x10000, 0, 0, 0x10000}; // SlantFont and ExtendFont
    Font* font = nullptr; // set by scan_outline_font; until then probe_file is the font file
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

// The library the calling thread rasterises with (one for each thread, made on first use).
FT_Library outline_library();

// True when the glyph reader would rasterise the character (not left blank with a message).
bool outline_glyph_drawable(const Font& font, int code);

// An empty raster at the reference point: a character that is not drawn.
void leave_blank(Glyph& g);

// A loaded outline copied out of the face's glyph slot, so that the face can load the next
// glyph, on any thread, while this one is rasterised.
struct OutlineCopy {
    std::vector<FT_Vector> points;
    std::vector<std::remove_pointer_t<decltype(FT_Outline::tags)>> tags;
    std::vector<std::remove_pointer_t<decltype(FT_Outline::contours)>> contours;
    FT_Outline outline{};

    void take(const FT_Outline& from);
};

// Loads the glyph of code at the font's size and transformation, holding the face meanwhile,
// into copy. False with *error set when it cannot be loaded.
bool load_outline(OutlineFace& outline, int code, OutlineCopy& copy, FT_Error* error);

// Rasterises a loaded outline into the glyph's raster and reference point with the given
// library's rasteriser. 0, or the error to report (an outline too large for a raster leaves
// the glyph blank).
FT_Error draw_outline(FT_Library library, const FT_Outline& source, Glyph& g);

// The message for a glyph that cannot be drawn.
std::string undrawable_message(const Font& font, int code, FT_Error error);
// Prints it on the drawing thread; for a glyph too large to draw only the font's first.
void tell_undrawable(Font& font, FT_Error error, const std::string& message);
