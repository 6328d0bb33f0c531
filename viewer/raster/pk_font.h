// SPDX-License-Identifier: MIT
// Reader of PK (packed pixel) font files.
//
// A PK file is read in two steps. scan_pk_font runs when the font is attached: it checks the
// preamble and records the position and flag byte of every character packet in a fresh glyph
// table of 256 entries, decoding nothing. decode_pk_glyph, the font's glyph_reader, decodes one
// character into its unshrunk raster when it is first set. Errors in the file are fatal (oops).
// The file stays owned by the font (Font.file); these functions only read from it.
#pragma once

struct Font;

// Called right after the two bytes 247, 89 were read from font.file. hush suppresses the
// checksum warning. Sets font.glyph_reader and creates font.glyphs (256 entries).
void scan_pk_font(Font& font, bool hush);

// Decodes character code of font, font.file being positioned at its file_offset.
void decode_pk_glyph(Font& font, int code);
