// SPDX-License-Identifier: MIT
#include "viewer/core/font.h"

#include <kpathsea/kpathsea.h>
// kpathsea traces fopen/fclose through macros; our files are opened plainly.
#undef fopen
#undef fclose

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

#include "platform/runtime/env.h"
#include "platform/runtime/files.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/dvi_opcodes.h"
#include "viewer/core/font_generation.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/glyph_budget.h"
#include "viewer/raster/macro.h"
#include "viewer/raster/outline/font_map.h"
#include "viewer/raster/outline/outline_font.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/pk_font.h"
#include "viewer/raster/vf_font.h"

// Head of a linked list in which each font owns the next. Slots hold plain pointers into it, which
// stay valid while fonts are added and die with `discard_unused_fonts` or `release_all_fonts`.
std::unique_ptr<Font> font_registry;
std::uint16_t font_clock = 0;

Font::Font() = default;

Font::~Font() {
    forget_glyph_charges(*this);
    if (file != nullptr) std::fclose(file);
    // Unlink iteratively so a long registry does not recurse once per font.
    while (next) {
        std::unique_ptr<Font> rest = std::move(next->next);
        next = std::move(rest);
    }
}

namespace {

// PK files made for this process (font_generation.h) by name and resolution: kpathsea keeps
// the directory lists it read before they were made, so its search would miss files in
// directories that did not exist then (and run mktexpk once more for each).
std::map<std::pair<std::string, int>, std::string> made_fonts;

// Far beyond any magnification a page is previewed at.
constexpr int MAX_GLYPH_DPI = 20000;

// Rounds to the nearest integer: 599.6 gives 600. Negative sizes and NaN give 0, and the upper
// limit keeps the cast within int.
int whole_dpi(double size) {
    double rounded = size + 0.5;
    if (!(rounded > 0)) return 0;
    if (rounded > 1e9) return 1000000000;
    return static_cast<int>(rounded);
}

// The magstep correction of kpathsea; sizes that cannot be resolutions are passed as 0.
double snap_to_magstep(double size) {
    unsigned dpi = 0;
    // The cast drops the fraction, so 657.9 goes in as 657. The range test also keeps infinity and
    // NaN, which a design size of 0 can cause, away from the cast.
    if (size > 0 && size < 1e9) dpi = static_cast<unsigned>(size);
    return kpse_magstep_fix(dpi, static_cast<unsigned>(option_values.pixelsPerInch), nullptr);
}

// A code beyond the table counts as empty too, so the caller may start at 255 whatever the table's
// size.
bool table_entry_empty(const Font& font, int code) {
    if (font.flags & FONT_VIRTUAL)
        return static_cast<std::size_t>(code) >= font.macros.size() ||
               font.macros[code].start == nullptr;
    return static_cast<std::size_t>(code) >= font.glyphs.size() ||
           font.glyphs[code].file_offset == 0;
}

} // namespace

FontDefinition read_font_definition(FILE* stream, int opcode) {
    FontDefinition d;
    d.number = read_unsigned(stream, opcode - dvi::FNT_DEF1 + 1);
    d.checksum = read_unsigned(stream, 4);
    d.scale = read_unsigned(stream, 4);
    d.design = read_unsigned(stream, 4);
    int area = std::getc(stream), length = std::getc(stream);
    d.complete = area != EOF && length != EOF;
    int area_length = static_cast<std::uint8_t>(area);
    int name_length = static_cast<std::uint8_t>(length);
    d.name.reserve(area_length + name_length);
    for (int i = 0; i < area_length + name_length; ++i) {
        int c = std::getc(stream);
        if (c == EOF) break;
        d.name += static_cast<char>(c);
    }
    return d;
}

std::vector<FontDefinition> read_font_definitions(FILE* stream, int& after) {
    std::vector<FontDefinition> definitions;
    while ((after = std::getc(stream)) >= dvi::FNT_DEF1 && after < dvi::FNT_DEF1 + 4)
        definitions.push_back(read_font_definition(stream, after));
    return definitions;
}

Font* declare_font(FILE* stream, int opcode, Font* parent, Font** slots, int slot_count,
                   FontOverflow& overflow) {
    return declare_font(read_font_definition(stream, opcode), parent, slots, slot_count, overflow);
}

Font* declare_font(const FontDefinition& definition, Font* parent, Font** slots, int slot_count,
                   FontOverflow& overflow) {
    const std::uint32_t number = definition.number, checksum = definition.checksum;
    const std::uint32_t scale = definition.scale, design = definition.design;
    std::string name = definition.name;
    if (debug_flags & DBG_PK)
        std::printf("%s: Define font \"%s\" scale=%d design=%d\n", viewer_program_name(),
                    name.c_str(), static_cast<int>(scale), static_cast<int>(design));

    double parent_conversion;
    double size;
    if (parent == nullptr) {
        parent_conversion = dvi_file.conversion;
        size = 0.001 * scale / design * dvi_file.magnification * option_values.pixelsPerInch;
    } else {
        parent_conversion = parent->conversion;
        size = 1156.32 * parent->conversion * scale / design;
    }
    size = static_cast<float>(snap_to_magstep(size));
    int whole_size = whole_dpi(size);

    Font* font = nullptr;
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get()) {
        if (f->name == name && whole_dpi(f->size) == whole_size) {
            mark_font_used(*f);
            font = f;
            break;
        }
    }
    if (font == nullptr) {
        if (option_values.listFonts)
            std::printf("%s: %s at %d dpi\n", viewer_program_name(), name.c_str(), whole_size);
        auto created = std::make_unique<Font>();
        created->name = std::move(name);
        created->size = static_cast<float>(size);
        created->checksum = checksum;
        created->scale = static_cast<std::int32_t>(scale);
        created->flags = FONT_IN_USE;
        created->conversion = scale * parent_conversion / 1048576.0;
        created->setter = load_then_set;
        if (parent == nullptr && attach_font_file(*created)) dvi_file.fonts_missing = true;
        created->next = std::move(font_registry);
        font_registry = std::move(created);
        font = font_registry.get();
    }

    if (number < static_cast<std::uint32_t>(slot_count))
        slots[number] = font;
    else
        overflow.push_front(FontPair{number, font});
    return font;
}

// Returns true on failure, that is, when no file could be opened. On success the font has its
// stream, its size as found, and a table cut to the last code in use.
bool attach_font_file(Font& font) {
    double wanted = font.size;
    int whole_size = whole_dpi(wanted);
    bool hush = option_values.hushChecksums;
    font.flags |= FONT_LOAD_ATTEMPTED;

    FoundFontFile found = find_font_file(font.name.c_str(), wanted);
    if (found.stream == nullptr) {
        std::fprintf(stderr, "%s: Can't find font %s.%dpk\n", viewer_program_name(),
                     font.name.c_str(), whole_size);
        return true;
    }
    --font_file_budget;
    font.file = found.stream;
    font.file_path = found.path;

    if (!found.alternate.empty()) {
        std::fprintf(stderr, "%s: can't find font %s; using %s instead at %d dpi.\n",
                     viewer_program_name(), font.name.c_str(), found.alternate.c_str(), whole_size);
        font.name = found.alternate;
        // The checksum in the definition belongs to the font asked for, so comparing it with the
        // substitute's would only produce a warning without meaning.
        hush = true;
    } else if (!kpse_bitmap_tolerance(found.size_found, wanted)) {
        std::fprintf(stderr, "%s: Can't find font %s at %d dpi; using %d dpi instead.\n",
                     viewer_program_name(), font.name.c_str(), whole_size, found.size_found);
    }
    // From here on the size is that of the file found, not the one asked for.
    font.size = static_cast<float>(found.size_found);
    font.last_use = ++font_clock;
    font.max_char = 255;
    font.setter = set_glyph;

    // The first two bytes tell the formats apart: 247 followed by 89 is PK, 247 followed by 202 is
    // VF. Outline fonts are recognised by their open face, and nothing is read from their stream.
    std::uint32_t magic = found.outline ? 0 : read_unsigned(font.file, 2);
    if (found.outline) {
        font.outline = std::move(found.outline);
        scan_outline_font(font, hush);
    } else if (magic == 0xF759)
        scan_pk_font(font, hush);
    else if (magic == 0xF7CA)
        scan_vf_font(font, hush);
    else
        oops("Cannot recognize format for font file %s", font.file_path.c_str());

    // With the last character at code 127 the table shrinks to 128 entries. Entry 0 stays even
    // when it is empty.
    int max_char = 255;
    while (max_char > 0 && table_entry_empty(font, max_char))
        --max_char;
    if (font.flags & FONT_VIRTUAL) {
        if (max_char < 255 || font.macros.size() != 256) resize_macro_table(font, max_char);
    } else if (max_char < 255 || font.glyphs.size() != 256) {
        resize_glyph_table(font, max_char);
    }
    return false;
}

namespace {

// kpathsea answers with the first file of the name along the path, whatever it is: a FIFO or
// a directory of that name (beside the document) would hide the real font further on. Such a
// hit is passed over for the first regular file of any of `names` in the format; nullptr when
// there is none.
char* first_regular_file(char* path, kpse_file_format_type format,
                         const std::vector<std::string>& names) {
    if (path == nullptr || runtime::is_regular_file(path)) return path;
    std::free(path);
    char* found = nullptr;
    for (const std::string& name : names) {
        char** all = kpse_find_file_generic(name.c_str(), format, false, true);
        for (char** p = all; p != nullptr && *p != nullptr; ++p) {
            if (found == nullptr && runtime::is_regular_file(*p))
                found = *p;
            else
                std::free(*p);
        }
        std::free(all);
        if (found != nullptr) break;
    }
    return found;
}

// The same for a glyph search's answer: both ways a bitmap font's file is named.
char* first_regular_glyph_file(char* path, const kpse_glyph_file_type& glyph) {
    if (path == nullptr || runtime::is_regular_file(path) || glyph.name == nullptr) return path;
    std::string kind = glyph.format == kpse_gf_format ? "gf" : "pk";
    std::string dpi = std::to_string(glyph.dpi);
    return first_regular_file(
        path, glyph.format,
        {std::string(glyph.name) + "." + dpi + kind, "dpi" + dpi + "/" + glyph.name + "." + kind});
}

// Lookups that found nothing, remembered for the run: a font is asked for by the postamble's
// look ahead and again when it is loaded, and every failed kpathsea search walks the whole
// path. PK files made here are found through made_fonts, which is asked first. The paths
// begin with the current directory, so the misses hold for that directory only.
struct MissingFiles {
    std::string directory;
    std::set<std::pair<int, std::string>> files;      // (format, name)
    std::set<std::pair<std::string, unsigned>> sizes; // no PK file at this size on disk
};
MissingFiles missing_here;

MissingFiles& missing() {
    std::string here = runtime::current_directory();
    if (here != missing_here.directory) {
        missing_here = MissingFiles{};
        missing_here.directory = std::move(here);
    }
    return missing_here;
}

// kpathsea's search for one file of a format, with the misses remembered.
char* find_file_once(const char* name, kpse_file_format_type format) {
    std::pair<int, std::string> key{format, name};
    if (missing().files.count(key)) return nullptr;
    char* path = kpse_find_file(name, format, false);
    if (path == nullptr) missing().files.insert(std::move(key));
    return path;
}

bool has_metafont_source(const char* name) {
    char* path = find_file_once(name, kpse_mf_format);
    std::free(path);
    return path != nullptr;
}

// A PK file made here before (this run, or an earlier one into the font directory).
char* made_font(const char* name, unsigned dpi) {
    auto made = made_fonts.find({name, static_cast<int>(dpi)});
    if (made != made_fonts.end() && runtime::is_regular_file(made->second))
        return strdup(made->second.c_str());
    if (!plain_font_name(name)) return nullptr;
    std::string generated = generated_font_path(name, static_cast<int>(dpi));
    return runtime::is_regular_file(generated) ? strdup(generated.c_str()) : nullptr;
}

// Sets kpathsea's glyph search up for one search and puts everything back afterwards: no
// font generation (mktexpk runs through font_generation.h), and the fallback resolutions and
// the alternate font each allowed or not.
class GlyphSearch {
  public:
    GlyphSearch(bool fallback_sizes, bool alternate)
        : any_glyph_(kpse_format_info[kpse_any_glyph_format].program_enabled_p),
          pk_(kpse_format_info[kpse_pk_format].program_enabled_p), any_glyph_was_(any_glyph_),
          pk_was_(pk_), fallback_font_(kpse_fallback_font),
          fallback_sizes_(kpse_fallback_resolutions) {
        any_glyph_ = pk_ = false;
        if (!alternate) kpse_fallback_font = nullptr;
        if (!fallback_sizes) kpse_fallback_resolutions = none_;
    }
    ~GlyphSearch() {
        any_glyph_ = any_glyph_was_;
        pk_ = pk_was_;
        kpse_fallback_font = fallback_font_;
        kpse_fallback_resolutions = fallback_sizes_;
    }
    GlyphSearch(const GlyphSearch&) = delete;
    GlyphSearch& operator=(const GlyphSearch&) = delete;

    // Whether fonts may be made at all (makePk), as the options set it.
    bool generation_enabled() const { return any_glyph_was_ || pk_was_; }

    char* find(const char* name, unsigned dpi, FoundFontFile& found) {
        kpse_glyph_file_type glyph{};
        // PK files only: a GF file is not a format the viewer reads, and looking for one
        // doubles the cost of every search that finds nothing.
        char* path = kpse_find_glyph(name, dpi, kpse_pk_format, &glyph);
        path = first_regular_glyph_file(path, glyph);
        if (path != nullptr) {
            found.size_found = static_cast<int>(glyph.dpi);
            if (glyph.source == kpse_glyph_source_fallback && glyph.name != nullptr)
                found.alternate = glyph.name;
        }
        return path;
    }

  private:
    boolean& any_glyph_;
    boolean& pk_;
    boolean any_glyph_was_, pk_was_;
    const_string fallback_font_;
    unsigned* fallback_sizes_;
    unsigned none_[1] = {0};
};

// A PK file at the size itself (within the bitmap tolerance) already on disk.
char* find_glyph_on_disk(const char* name, unsigned dpi, FoundFontFile& found) {
    if (char* made = made_font(name, dpi)) {
        found.size_found = static_cast<int>(dpi);
        return made;
    }
    std::pair<std::string, unsigned> key{name, dpi};
    if (missing().sizes.count(key)) return nullptr;
    GlyphSearch search(false, false);
    char* path = search.find(name, dpi, found);
    if (path == nullptr) missing().sizes.insert(std::move(key));
    return path;
}

// Makes the PK file with mktexpk when fonts are made at all and METAFONT has a source for it
// (a plain name only, into the font directory, never beside the document). As kpathsea's own
// run: the caller waits, the window is not pumped meanwhile.
char* make_glyph(const char* name, unsigned dpi, FoundFontFile& found) {
    {
        GlyphSearch settings(false, false);
        if (!settings.generation_enabled() || !plain_font_name(name)) return nullptr;
    }
    if (!has_metafont_source(name)) return nullptr;
    auto progress = document_hooks.font_generation_progress;
    document_hooks.font_generation_progress = nullptr;
    generate_missing_fonts({FontToMake{name, static_cast<int>(dpi)}});
    document_hooks.font_generation_progress = progress;
    if (char* made = made_font(name, dpi)) {
        found.size_found = static_cast<int>(dpi);
        return made;
    }
    return nullptr;
}

// kpathsea's last resorts: another size from the fallback resolutions, then (when allowed)
// the alternate font.
char* find_glyph_fallback(const char* name, unsigned dpi, bool alternate, FoundFontFile& found) {
    GlyphSearch search(true, alternate);
    return search.find(name, dpi, found);
}

bool prefer_pk_fonts() {
    std::optional<std::string> value = get_entry("Fonts", "preferPK");
    return value && (*value == "true" || *value == "1" || *value == "yes");
}

// The outline the font map names for the font; false when there is none.
bool open_outline(const char* name, double wanted, FoundFontFile& found) {
    const FontMapEntry* entry = find_font_map_entry(name);
    if (entry == nullptr) return false;
    // A missing outline file is worth a message only when METAFONT cannot stand in.
    if (!has_outline_font(name) && has_metafont_source(name)) return false;
    found.outline = open_outline_face(name, *entry, &found.stream, &found.path);
    if (!found.outline) return false;
    found.size_found = whole_dpi(wanted);
    return true;
}

} // namespace

FoundFontFile find_font_file(const char* name, double wanted) {
    char status[600];
    std::snprintf(status, sizeof status, "Finding font %s", name);
    show_status(status);

    FoundFontFile found;
    char* path = first_regular_file(find_file_once(name, kpse_vf_format), kpse_vf_format,
                                    {std::string(name) + ".vf"});
    if (path != nullptr) {
        found.size_found = wanted > 0 && wanted < 1e9 ? static_cast<int>(wanted) : 0;
    } else if (whole_dpi(wanted) > 0 && whole_dpi(wanted) <= MAX_GLYPH_DPI) {
        // kpathsea's font generation asserts on a resolution of 0, and its size-tolerance
        // search steps through every resolution near an absurd one that a damaged definition
        // can give: such fonts count as not found.
        auto dpi = static_cast<unsigned>(whole_dpi(wanted));
        path = find_glyph_on_disk(name, dpi, found);
        if (path == nullptr && prefer_pk_fonts()) {
            // METAFONT's own bitmaps first, at another size too, and the outline after them.
            path = make_glyph(name, dpi, found);
            if (path == nullptr) path = find_glyph_fallback(name, dpi, false, found);
            if (path == nullptr && open_outline(name, wanted, found)) return found;
        } else if (path == nullptr) {
            // An outline draws at every size at once; METAFONT only for fonts that have none.
            if (open_outline(name, wanted, found)) return found;
            path = make_glyph(name, dpi, found);
        }
        if (path == nullptr) path = find_glyph_fallback(name, dpi, true, found);
    }
    if (path != nullptr) {
        found.path = path;
        std::free(path);
        found.stream = open_budgeted(found.path.c_str(), "rb");
    }
    return found;
}

void forget_missing_font_files() {
    missing_here = MissingFiles{};
}

// Must match the size calculation `declare_font` uses for a DVI file's fonts, or fonts would be
// made at a resolution that is not asked for later. Scale 786432 with design 655360 at 600 pixels
// per inch and magnification 1000 gives 720.
int postamble_font_dpi(std::uint32_t scale, std::uint32_t design) {
    double size = 0.001 * scale / design * dvi_file.magnification * option_values.pixelsPerInch;
    return whole_dpi(static_cast<float>(snap_to_magstep(size)));
}

bool font_needs_generation(const std::string& name, int dpi) {
    if (dpi <= 0 || dpi > MAX_GLYPH_DPI) return false;
    if (!kpse_format_info[kpse_any_glyph_format].program_enabled_p &&
        !kpse_format_info[kpse_pk_format].program_enabled_p)
        return false; // fonts are not made at all
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        if (f->name == name && whole_dpi(f->size) == dpi) return false;
    if (!has_metafont_source(name.c_str())) return false;
    char* vf = find_file_once(name.c_str(), kpse_vf_format);
    std::free(vf);
    if (vf != nullptr) return false;
    // Only a file at this size (or within the bitmap tolerance) counts: the fallback
    // resolutions are what the search takes when making the font fails.
    FoundFontFile found;
    char* pk = find_glyph_on_disk(name.c_str(), static_cast<unsigned>(dpi), found);
    std::free(pk);
    if (pk != nullptr) return false;
    // An outline the font map names is drawn instead, unless METAFONT's bitmaps come first;
    // its face opens meanwhile.
    if (prefer_pk_fonts() || !has_outline_font(name)) return true;
    open_outline_ahead(name);
    return false;
}

void note_made_fonts(const std::vector<std::pair<std::string, int>>& fonts) {
    std::map<std::string, std::pair<std::string, int>> wanted;
    for (const auto& [name, dpi] : fonts) {
        // Where mktexpk was told to put it; else wherever a maker of its own put it.
        std::string generated = generated_font_path(name, dpi);
        if (runtime::is_regular_file(generated))
            made_fonts[{name, dpi}] = generated;
        else
            wanted[name + "." + std::to_string(dpi) + "pk"] = {name, dpi};
    }
    std::string roots[2];
    for (int i = 0; i < 2 && !wanted.empty(); ++i) {
        char* value = kpse_var_value(i == 0 ? "TEXMFVAR" : "VARTEXFONTS");
        if (value != nullptr) roots[i] = std::string(value) + (i == 0 ? "/fonts/pk" : "/pk");
        std::free(value);
    }
    for (const std::string& root : roots) {
        std::error_code error;
        if (root.empty() || !std::filesystem::is_directory(root, error)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            auto w = wanted.find(it->path().filename().string());
            if (w != wanted.end() && !made_fonts.count(w->second))
                made_fonts[w->second] = it->path().string();
        }
    }
}

void pause_font_generation(bool paused) {
    // A format's first search sets its flag from the configuration: set them up now, so that
    // what is set here holds.
    kpse_init_format(kpse_pk_format);
    kpse_init_format(kpse_any_glyph_format);
    // One saved pair for the whole process: calls must alternate between true and false, since a
    // second pause would save the flags already cleared.
    static boolean any_glyph = false, pk = false;
    boolean& any_glyph_now = kpse_format_info[kpse_any_glyph_format].program_enabled_p;
    boolean& pk_now = kpse_format_info[kpse_pk_format].program_enabled_p;
    if (paused) {
        any_glyph = any_glyph_now;
        pk = pk_now;
        any_glyph_now = pk_now = false;
    } else {
        any_glyph_now = any_glyph;
        pk_now = pk;
    }
}

void mark_font_used(Font& font) {
    // The early return also ends the recursion below when fonts refer to each other.
    if (font.flags & FONT_IN_USE) return;
    font.flags |= FONT_IN_USE;
    if (option_values.listFonts)
        std::printf("%s: (reusing) %s at %d dpi\n", viewer_program_name(), font.name.c_str(),
                    whole_dpi(font.size));
    // The fonts inside a virtual font are separate registry entries. Left unmarked, they would be
    // freed by `discard_unused_fonts` while the virtual font still points to them.
    if (font.flags & FONT_VIRTUAL) {
        for (Font* sub : font.vf_slots)
            if (sub != nullptr) mark_font_used(*sub);
        for (const FontPair& pair : font.vf_overflow)
            mark_font_used(*pair.font);
    }
}

void discard_unused_fonts() {
    // Outline workers write into glyph tables, so they have to finish before a table is freed.
    finish_outline_glyphs();
    // Points at the owner of the current font, either the registry head or the previous font's
    // `next`. After a removal it stays put, because the same owner then holds the following font.
    std::unique_ptr<Font>* link = &font_registry;
    while (*link) {
        Font& font = **link;
        if (font.flags & FONT_IN_USE) {
            link = &font.next;
            continue;
        }
        if (debug_flags & DBG_PK)
            std::printf("%s: Discarding font \"%s\" at %d dpi\n", viewer_program_name(),
                        font.name.c_str(), whole_dpi(font.size));
        if ((font.flags & FONT_LOAD_ATTEMPTED) && font.file != nullptr) {
            std::fclose(font.file);
            // Cleared so that the destructor does not close the stream a second time.
            font.file = nullptr;
            ++font_file_budget;
        }
        std::unique_ptr<Font> rest = std::move(font.next);
        *link = std::move(rest); // frees the font with its glyphs or macros
    }
}

// Frees nothing: the fonts stay loaded until `discard_unused_fonts` runs.
void clear_fonts_in_use() {
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        f->flags &= ~FONT_IN_USE;
}

// Brings back the stream of a loaded font that was closed in the meantime, using the path kept
// from its first loading. It does nothing when the stream is open; a new one stands at the start
// of the file.
void reopen_font_file(Font& font) {
    if (font.file != nullptr) return;
    font.file = open_budgeted(font.file_path.c_str(), "rb");
    if (font.file == nullptr) oops("Font file disappeared:  %s", font.file_path.c_str());
    --font_file_budget;
}

void resize_glyph_table(Font& font, int new_max) {
    if (font.outline) finish_outline_glyphs(); // the workers write into the table
    font.glyphs.resize(static_cast<std::size_t>(new_max) + 1);
    font.max_char = static_cast<std::uint8_t>(new_max);
}

void resize_macro_table(Font& font, int new_max) {
    font.macros.resize(static_cast<std::size_t>(new_max) + 1);
    font.max_char = static_cast<std::uint8_t>(new_max);
}

void load_then_set(DrawContext& context, int command, int code) {
    Font* font = context.state.font;
    bool missing = false;
    try {
        missing = attach_font_file(*font);
    } catch (const PageError&) {
        // A damaged font file ended the drawing: it is read again, and meets the same fault,
        // whenever a page needs the font, as it is not half kept.
        if (font->file != nullptr) {
            if (font->outline) finish_outline_glyphs();
            std::fclose(font->file);
            font->file = nullptr;
            ++font_file_budget;
        }
        font->setter = load_then_set;
        font->glyphs.clear();
        font->macros.clear();
        throw;
    }
    if (missing) {
        std::fputs("Character(s) will be left blank.\n", stderr);
        font->setter = set_nothing;
        context.state.setter = set_nothing;
        font->glyphs.clear();
        font->macros.clear();
        return;
    }
    context.state.setter = font->setter;
    font->setter(context, command, code);
}

void set_nothing(DrawContext&, int, int) {}

void release_all_fonts() {
    // Workers must stop before the glyph tables they write into are destroyed below.
    stop_outline_workers();
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        if (f->file != nullptr) {
            // Closed here rather than in the destructor, which does not return the place to the
            // budget.
            std::fclose(f->file);
            f->file = nullptr;
            ++font_file_budget;
        }
    // Font pointers still held in slot tables are invalid from here on.
    font_registry.reset();
}
