// SPDX-License-Identifier: MIT
// The dvips font map and PostScript encoding files: which outline file draws a TeX font, with
// which glyph names and which transformation.
//
// A map line names a TeX font, its PostScript name, quoted PostScript instructions
// ("0.167 SlantFont", "0.82 ExtendFont", "TeXBase1Encoding ReEncodeFont"), an encoding file
// (<8r.enc or <[8r.enc) and the font file (<utmr8a.pfb, <<utmr8a.pfb, .otf and .ttf files
// too). An encoding file is a PostScript array of 256 glyph names. The parsers take text and
// never touch the file system; a malformed line is dropped with one message naming the file
// and the line, and the rest of the file still counts.
//
// This module owns the map that the viewer reads on first need: psfonts.map (kpathsea's font
// map format) and then the map named by fontMap in the [Fonts] section of ovelo.cnf, whose
// entries replace psfonts.map's. The maps are kept as read with their lines indexed by TeX
// font name; a font's line is parsed (and reported when malformed) when it is looked for.
// outlineFonts=false in that section turns outline fonts off. Encoding files are read once each and
// kept. Nothing here opens a font file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FontMapEntry {
    std::string tex_name;
    std::string ps_name;
    std::string font_file;     // "utmr8a.pfb"; empty: a printer-resident font, no outline
    std::string encoding_file; // "8r.enc"; empty: the font's own encoding
    double slant = 0;          // SlantFont: x += slant * y
    double extend = 1;         // ExtendFont: x *= extend
};

// Reads the lines of a map file. Within one text a later line for the same TeX font replaces
// an earlier one (as dvips does). file_name only labels the messages ("psfonts.map:12: ...").
std::vector<FontMapEntry> parse_font_map(std::string_view text, std::string_view file_name,
                                         std::vector<std::string>& messages);

struct Encoding {
    std::string name;                   // the array's PostScript name, without the slash
    std::array<std::string, 256> glyph; // glyph names without the slash; ".notdef" for none
};

// Reads an encoding file: "/Name [ /glyph0 ... /glyph255 ] def" with % comments. nullopt and
// one message (file and line) when the array is missing, unterminated, holds anything but
// names or has other than 256 of them.
std::optional<Encoding> parse_encoding(std::string_view text, std::string_view file_name,
                                       std::string& message);

// --- The viewer's map ---------------------------------------------------------------------

// False when ovelo.cnf turns outline fonts off ([Fonts] outlineFonts=false).
bool outline_fonts_enabled();

// The map entry of a TeX font, reading the maps on the first call; nullptr when the map has no
// entry with a font file or outline fonts are off.
const FontMapEntry* find_font_map_entry(std::string_view tex_name);

// The path of the entry's font file (kpathsea's type1, opentype or truetype format, by its
// extension); empty when not found.
std::string find_outline_file(const FontMapEntry& entry);

// True when the font can be drawn from an outline: outline fonts are on, the map names a font
// file for it and kpathsea finds that file. Cheap after the first call.
bool has_outline_font(std::string_view tex_name);

// When the font can be drawn from an outline (has_outline_font), starts opening the face of
// its file ahead of need (face_cache.h).
void open_outline_ahead(std::string_view tex_name);

// The encoding file by name (kpathsea's enc format), read on first need and kept; nullptr,
// with one message the first time, when it is missing or malformed.
const Encoding* find_encoding(const std::string& file_name);

// Reads a whole small file (maps, encodings, metrics) into text. False when it cannot be
// opened or is not a regular file.
bool read_small_file(const std::string& path, std::string& text);

// Forgets the map and the encodings (clean-up and tests); the next lookup reads them again.
void release_font_maps();
