// SPDX-License-Identifier: MIT
// Outline fonts (Type 1, OpenType, TrueType) through FreeType, drawn as bitmap fonts.
//
// An outline font is a bitmap font whose glyph reader rasterises a character on first use
// into the same Glyph record a PK character fills: a 1-bit raster at the font's size in
// pixels, its reference point, and its advance. The advance comes from the font's TFM file,
// never from the outline, so characters stand where TeX put them. Characters are chosen by
// the glyph names of the map entry's encoding, else by the font's own encoding; SlantFont and
// ExtendFont become FreeType's transformation. Shrinking, grey levels and drawing then treat
// the glyph like any PK glyph.
//
// Every font drawn from one outline file shares that file's FreeType face (face_cache.h);
// the font's record (Font.outline, which goes with the Font) holds its size on the face,
// its transformation and its glyph indices. The face reads the file through the file of the
// font that is using it (Font.file), so the outline file counts against the budget of open
// font files like a PK file: close_a_file may close it, and it is opened again by name
// before the next glyph is read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "viewer/core/font.h"

struct FontMapEntry;

// Opens the outline that the map entry names for the TeX font: the font file through
// open_budgeted (the stream goes to *file and its path to *path, for the font to own), the
// font's TFM widths and the entry's encoding. On any failure one message says what is
// missing or damaged, nothing stays open and the result is empty.
OutlineFacePtr open_outline_face(const std::string& tex_name, const FontMapEntry& entry,
                                 FILE** file, std::string* path);

// The outline counterpart of scan_pk_font, called by attach_font_file once font.outline and
// font.file are set: the glyph table (256 entries, one for each character the TFM file
// defines, with its advance), the size in pixels from font.conversion, and the glyph reader.
// hush suppresses the checksum warning.
void scan_outline_font(Font& font, bool hush);

// The glyph reader of outline fonts: rasterises one character. A character without a glyph
// in the outline becomes an empty raster, with one message unless lost characters are hushed.
void read_outline_glyph(Font& font, int code);
