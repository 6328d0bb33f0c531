// SPDX-License-Identifier: MIT
// The font registry: every font that a DVI file or a virtual font defines becomes one `Font`
// (one font at one size) in a single list that outlives any DVI file.
//
// A font is either a bitmap font (PK file; `glyphs` and a `glyph_reader`) or a virtual font
// (VF file; `macros` over the fonts of its own local font table). Which one it is shows in the
// procedures it carries: the interpreter calls `setter` for every character and never
// switches on the kind. The registry owns the Font records (through `next`); slot tables and
// overflow lists only point at them. The PK and VF readers (viewer/raster) fill in glyphs and
// macros; this module finds the files, keeps the budget of open files and discards fonts a
// new DVI file no longer names.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

struct Glyph; // viewer/raster: one bitmap character
struct Macro; // viewer/raster: one virtual character's DVI code
struct Font;
struct DrawContext; // viewer/core/draw_context.h

// An outline font's FreeType face with its metrics and encoding (viewer/raster/outline).
struct OutlineFace;
struct OutlineFaceDeleter {
    void operator()(OutlineFace* outline) const;
};
using OutlineFacePtr = std::unique_ptr<OutlineFace, OutlineFaceDeleter>;

// How a character is set: command is the opcode (0..127 SET_CHAR, 128 SET1, 133 PUT1).
using SetterProc = void (*)(DrawContext& context, int command, int code);
// Decodes one glyph at the font file's current position.
using GlyphReaderProc = void (*)(Font& font, int code);

// A TeX font number above the slot table, with its font.
struct FontPair {
    std::uint32_t number;
    Font* font;
};
using FontOverflow = std::forward_list<FontPair>;

enum : unsigned {
    FONT_IN_USE = 1,         // named by the current DVI file
    FONT_LOAD_ATTEMPTED = 2, // attach_font_file has run
    FONT_VIRTUAL = 4,
};

inline constexpr int VF_SLOT_COUNT = 5;

struct Font {
    std::unique_ptr<Font> next; // the registry's link; the registry owns the list
    std::string name;           // area and name joined; the alternate font's name if used
    float size = 0;             // dots per inch: wanted, then found
    FILE* file = nullptr;       // none while closed by the budget or after a VF read
    std::string file_path;      // empty: not found / not searched
    std::uint32_t checksum = 0;
    std::uint16_t last_use = 0; // font_clock at load or last glyph read
    unsigned flags = 0;
    std::uint8_t max_char = 0; // highest code with a table entry
    double conversion = 0;     // scaled pixels per 2^-20 of the scaled size
    SetterProc setter = nullptr;
    GlyphReaderProc glyph_reader = nullptr;
    std::vector<Glyph> glyphs; // bitmap fonts: max_char + 1 entries
    OutlineFacePtr outline;    // bitmap fonts drawn from an outline file (file is that file)

    // Virtual fonts only.
    std::array<Font*, VF_SLOT_COUNT> vf_slots{};
    FontOverflow vf_overflow;
    Font* first_font = nullptr;
    std::vector<Macro> macros; // max_char + 1 entries; they own their byte storage

    std::int32_t scale = 0;

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
};

// Newest first.
extern std::unique_ptr<Font> font_registry;
// Incremented before each use; wraps at 16 bits.
extern std::uint16_t font_clock;

// A font definition (fnt_def) of a DVI or VF file as it reads.
struct FontDefinition {
    std::uint32_t number = 0, checksum = 0, scale = 0, design = 0;
    std::string name;     // area and name joined
    bool complete = true; // false when the file ended before the name's lengths
};

// Reads a font definition; the stream is just after its opcode 243..246.
FontDefinition read_font_definition(FILE* stream, int opcode);
// Reads the font definitions from the stream's position on; `after` gets the first byte that
// is none (EOF at the end of the file).
std::vector<FontDefinition> read_font_definitions(FILE* stream, int& after);

// Enters the font of a definition under its number in the given table. Without parent the font
// is loaded at once and a missing font sets the DVI file's fonts_missing; inside a virtual font
// it is loaded on its first character.
Font* declare_font(const FontDefinition& definition, Font* parent, Font** slots, int slot_count,
                   FontOverflow& overflow);
// Reads a definition (as read_font_definition) and declares it.
Font* declare_font(FILE* stream, int opcode, Font* parent, Font** slots, int slot_count,
                   FontOverflow& overflow);

// Finds and scans the font's file. True when the font was not found.
bool attach_font_file(Font& font);

struct FoundFontFile {
    FILE* stream = nullptr;
    std::string path;
    int size_found = 0;
    std::string alternate;  // non-empty when the search fell back to the alternate font
    OutlineFacePtr outline; // set when stream is an outline file that the map names
};
// A virtual font first; then a PK file of the size on disk; then the outline the font map
// names; then mktexpk (as the options allow, for fonts that METAFONT can draw); then another
// size from kpathsea's fallback resolutions and last the alternate font. With preferPK=true in
// the [Fonts] section of ovelo.cnf, METAFONT's bitmaps (made, or at another size) come before
// the outline. The font map is read only when a font has neither a virtual font nor a PK file
// of its size, and a lookup that found nothing is not made twice in a run.
FoundFontFile find_font_file(const char* name, double wanted);

// Forgets the lookups that found nothing (before a document is read again: files may have
// been made beside it meanwhile).
void forget_missing_font_files();

// The resolution a postamble font definition asks for, as declare_font computes it.
int postamble_font_dpi(std::uint32_t scale, std::uint32_t design);
// True when a PK file for name at dpi would have to be made: the font is not in the registry
// at that size, no virtual font and no bitmap at or near dpi is on disk, and METAFONT has a
// source for it, the font map draws it from no outline (unless preferPK), and fonts are made
// at all (makePk). Searches only; makes nothing.
bool font_needs_generation(const std::string& name, int dpi);

// Records where the PK files of these (name, dpi) pairs were made (searched for under
// TEXMFVAR and VARTEXFONTS), so that the search finds them at once.
void note_made_fonts(const std::vector<std::pair<std::string, int>>& fonts);
// true: kpathsea makes no fonts for the searches that follow; false: as it was before.
void pause_font_generation(bool paused);

void mark_font_used(Font& font);
// Unlinks and frees every font whose in-use flag is clear.
void discard_unused_fonts();
// Clears every font's in-use flag (before a DVI file is read again).
void clear_fonts_in_use();
// Opens a closed font file again (fatal when it vanished).
void reopen_font_file(Font& font);

void resize_glyph_table(Font& font, int new_max);
void resize_macro_table(Font& font, int new_max);

// Setters for fonts that are not loaded yet and for fonts that failed to load.
void load_then_set(DrawContext& context, int command, int code);
void set_nothing(DrawContext& context, int command, int code);

// Frees the whole registry (clean-up at exit and tests).
void release_all_fonts();
