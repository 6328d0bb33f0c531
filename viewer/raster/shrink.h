// SPDX-License-Identifier: MIT
// Shrunk and grey copies of glyphs for views reduced by an integer shrink factor.
//
// A shrunk pixel stands for an s x s cell of source pixels, the cells aligned on the glyph's
// reference point. shrink_raster makes a 1-bit copy (a cell is ink when at least
// densityPercent of its pixels are); shrink_to_grey makes a 16-level image whose pixels are
// indices into grey_palette, so a palette change (colours, gamma) recolours every grey image
// already made. Copies are cached in the Glyph until discard_shrunk_copies.
//
// This module owns grey_palette, the view's levels for its page bitmaps of level indices and its
// PostScript pages; a drawing computes the levels it draws grey glyphs with itself
// (grey_levels), so that pages of other colours can draw at the same time.
#pragma once

#include <array>
#include <cstdint>

struct Glyph;

// Level 0 is the background end, level 15 the foreground end (0x00BBGGRR).
extern std::array<uint32_t, 16> grey_palette;

// Makes glyph.shrunk_raster and the shrunk reference point for the shrink of target_window.
// Switches the unshrunk raster to dib_order 0 first when needed.
void shrink_raster(Glyph& glyph);
// The same for shrink factor s (s > 1), for a thread that must not read the view.
void shrink_raster(Glyph& glyph, int s);

// Makes glyph.grey_image / grey_pixels and the shrunk reference point for the shrink of
// target_window.
void shrink_to_grey(Glyph& glyph);
// The same for shrink factor s (s > 1), for a thread that must not read the view.
void shrink_to_grey(Glyph& glyph, int s);

// The 16 levels from background (level 0) to foreground (level 15) at the gamma in force.
std::array<uint32_t, 16> grey_levels(uint32_t background, uint32_t foreground);

// Rebuilds grey_palette when background, foreground or gamma differ from the last build. A
// background of 0xFFFFFFFF (-1) only remembers the pair.
void build_grey_palette(uint32_t background, uint32_t foreground);

// Makes the next build_grey_palette rebuild even with unchanged colours and gamma.
void invalidate_grey_palette();

// Frees every shrunk raster and grey image of all loaded bitmap fonts; unshrunk rasters stay.
void discard_shrunk_copies();

// Number of set pixels in columns [first_column, first_column + columns) of `rows` consecutive
// rows starting at `bits` (rows row_bytes apart). The raster must be in dib_order 0.
int count_black(const uint32_t* bits, int row_bytes, int first_column, int columns, int rows);
