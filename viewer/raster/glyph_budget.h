// SPDX-License-Identifier: MIT
// The memory budget for glyph rasters: one bound for the whole process, whatever the number
// of fonts or their sizes.
//
// Every glyph the interpreter sets is charged here (charge_glyph): its unshrunk raster, its
// shrunk copy and its grey image, and it becomes the most recently used. While the charged
// bytes stay within the budget nothing else happens, so documents of ordinary size never lose
// a glyph. Past it, the least recently used glyphs are released (release_glyph: rasters and
// copies freed, the record kept) until a quarter of the budget is free again; a released
// glyph is read or rasterised again, bit for bit the same, when it is next set. Glyphs queued
// for the outline workers, the glyph just charged and empty glyphs (their messages must not
// come twice) are never released. A charge costs a few additions; the sweep over the fonts
// that releases glyphs runs only after a quarter of the budget has been charged since the last
// one.
//
// Outline glyphs queued for the workers ahead of drawing are charged an estimate from the
// font's size when queued, and their real size when drawn. The queue takes no more of them
// than half the budget (glyph_room_ahead) and leaves the rest to the pass that draws them, so
// that the glyphs made ahead are not released before they are drawn.
//
// The glyph route (glyph_view.h) calls these with the glyph tables held alone, all but
// glyph_charge_current and touch_glyph, which it calls with them held for reading, on any
// number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct Font;
struct Glyph;

// 128 MB unless set.
std::size_t glyph_budget();
void set_glyph_budget(std::size_t bytes);

// The bytes charged for glyphs now held (exact after a sweep, an upper bound between sweeps).
std::size_t glyph_bytes_held();
// How many glyphs the budget has released so far.
std::uint64_t glyphs_released();

// The bytes a glyph's rasters and grey image take.
std::size_t glyph_bytes(const Glyph& glyph);

// Counts the glyph (of font) as just used; releases others when the budget is exceeded.
void charge_glyph(Font& font, Glyph& glyph);

// Whether charging the glyph now would change nothing but its time of use: it is charged what
// it holds, it is not counted as made ahead, and the budget waits for no sweep.
bool glyph_charge_current(const Glyph& glyph);
// Counts a glyph whose charge is current as just used.
void touch_glyph(Glyph& glyph);

// Frees the glyph's rasters and grey image, so that it is made again when next set. A glyph
// of a bitmap font keeps what its file position needs to be decoded again.
void release_glyph(Glyph& glyph);

// Whether glyph of font may be queued ahead of drawing; when so, it is charged its estimate.
bool glyph_room_ahead(const Font& font, Glyph& glyph);

// Takes the font's glyphs off the account (the font is being freed).
void forget_glyph_charges(Font& font);
