// SPDX-License-Identifier: MIT
// FreeType faces over the font's own stream, TFM advances and the glyph rasteriser.
#include "viewer/raster/outline/outline_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_IDS_H

#include <kpathsea/kpathsea.h>
#undef fopen
#undef fclose

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "viewer/config/options.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/outline/face_cache.h"
#include "viewer/raster/outline/font_map.h"
#include "viewer/raster/outline/outline_face.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/outline/tfm.h"

void OutlineFaceDeleter::operator()(OutlineFace* outline) const {
    if (outline->size != nullptr) {
        FaceUse use(*outline->shared, nullptr);
        FT_Done_Size(outline->size);
    }
    release_face(outline->shared);
    delete outline;
}

namespace {

// The library the faces are opened in, for the whole run; never freed, since fonts are
// released as late as the exit.
FT_Library library() {
    static FT_Library instance = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return instance;
}

// Frees a thread's own rasterising library when the thread ends.
struct LibraryOfThisThread {
    FT_Library library = nullptr;
    ~LibraryOfThisThread() { FT_Done_FreeType(library); }
};

// The format may hold up to three %s conversions and no other kind. Strings beyond those it names
// are ignored by fprintf, so callers pass only what they need.
void report(const char* format, const std::string& a, const std::string& b = {},
            const std::string& c = {}) {
    std::fprintf(stderr, "%s: ", viewer_program_name());
    std::fprintf(stderr, format, a.c_str(), b.c_str(), c.c_str());
    std::fputc('\n', stderr);
}

// FT_Error_String returns null when FreeType was built without its error texts, hence the fallback
// to the number.
std::string freetype_error(FT_Error error) {
    const char* text = FT_Error_String(error);
    return text != nullptr ? text : "FreeType error " + std::to_string(error);
}

// The glyph index of every code the TFM file defines; with the face held.
void choose_glyphs(OutlineFace& outline, FT_Face face) {
    if (outline.encoding != nullptr) {
        for (int code = 0; code < 256; ++code) {
            const std::string& name = outline.encoding->glyph[code];
            if (outline.tfm.width[code] && name != ".notdef")
                outline.index[code] = FT_Get_Name_Index(face, name.c_str());
        }
        return;
    }
    // The font's own encoding: a Type 1 or CFF font's built-in one, else a symbol or the
    // Unicode map of a TrueType font.
    FT_CharMap chosen = nullptr;
    for (int i = 0; i < face->num_charmaps && chosen == nullptr; ++i)
        if (face->charmaps[i]->platform_id == TT_PLATFORM_ADOBE) chosen = face->charmaps[i];
    for (int i = 0; i < face->num_charmaps && chosen == nullptr; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) chosen = face->charmaps[i];
    if (chosen != nullptr) FT_Set_Charmap(face, chosen);
    bool symbol = face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    for (int code = 0; code < 256; ++code) {
        if (!outline.tfm.width[code]) continue;
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0 && symbol) index = FT_Get_Char_Index(face, 0xF000u + code);
        outline.index[code] = index;
    }
}

} // namespace

OutlineFacePtr open_outline_face(const std::string& tex_name, const FontMapEntry& entry,
                                 FILE** file, std::string* path) {
    *file = nullptr;
    std::string found = find_outline_file(entry);
    if (found.empty()) {
        report("can't find the outline file %s of font %s", entry.font_file, tex_name);
        return nullptr;
    }
    std::string metrics;
    char* tfm_path = kpse_find_file(tex_name.c_str(), kpse_tfm_format, false);
    if (tfm_path == nullptr) {
        report("can't find the metric file %s.tfm of font %s", tex_name, tex_name);
        return nullptr;
    }
    bool read = read_small_file(tfm_path, metrics);
    std::string tfm_name = tfm_path;
    std::free(tfm_path);
    std::string problem = "unreadable";
    std::optional<TfmWidths> tfm;
    if (read) tfm = parse_tfm(metrics, problem);
    if (!tfm) {
        report("the metric file %s is damaged (%s)", tfm_name, problem);
        return nullptr;
    }
    const Encoding* encoding = nullptr;
    if (!entry.encoding_file.empty()) {
        encoding = find_encoding(entry.encoding_file);
        if (encoding == nullptr) {
            report("font %s is not drawn from %s without its encoding %s", tex_name,
                   entry.font_file, entry.encoding_file);
            return nullptr;
        }
    }
    if (library() == nullptr) {
        report("FreeType cannot start; font %s is not drawn from %s", tex_name, entry.font_file);
        return nullptr;
    }

    OutlineFacePtr outline(new OutlineFace);
    outline->tfm = *tfm;
    outline->encoding = encoding;
    outline->font_file = entry.font_file;
    outline->slant = entry.slant;
    outline->extend = entry.extend;
    outline->probe_file = open_budgeted(found.c_str(), "rb");
    if (outline->probe_file == nullptr) {
        report("can't open the outline file %s of font %s", found, tex_name);
        return nullptr;
    }
    FT_Error error = 0;
    outline->shared = acquire_face(library(), outline->probe_file, &error);
    if (outline->shared == nullptr) {
        std::fclose(outline->probe_file);
        if (error == FT_Err_Cannot_Open_Resource)
            report("can't open the outline file %s of font %s", found, tex_name);
        else
            report("the outline file %s of font %s is damaged (%s)", found, tex_name,
                   freetype_error(error));
        return nullptr;
    }
    {
        FaceUse use(*outline->shared, outline->probe_file);
        choose_glyphs(*outline, use.face());
    }
    *file = outline->probe_file;
    *path = found;
    return outline;
}

void scan_outline_font(Font& font, bool hush) {
    OutlineFace& outline = *font.outline;
    outline.font = &font;
    outline.probe_file = nullptr;
    font.glyph_reader = read_outline_glyph;
    if (debug_flags & DBG_PK) std::printf("Reading outline font file %s\n", font.file_path.c_str());
    if (outline.tfm.checksum != font.checksum && outline.tfm.checksum != 0 && font.checksum != 0 &&
        !hush)
        std::fprintf(stderr, "Checksum mismatch (dvi = %lu, tfm = %lu) in font file %s\n",
                     static_cast<unsigned long>(font.checksum),
                     static_cast<unsigned long>(outline.tfm.checksum), font.file_path.c_str());

    font.glyphs.clear();
    font.glyphs.resize(256);
    for (int code = 0; code < 256; ++code) {
        if (!outline.tfm.width[code]) continue;
        Glyph& g = font.glyphs[code];
        g.file_offset = 1; // defined; the reader needs no position
        g.advance = scaled_advance(font.conversion * *outline.tfm.width[code]);
    }

    // One em is the font's scaled size: conversion scaled pixels per 2^-20 of it.
    double pixels_per_em = font.conversion * 16.0;
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::llround(pixels_per_em * 64));
    if (pixels_per_em > 0 && pixels_per_em < 30000) {
        // The font's own size on the shared face, made active for each glyph it loads.
        FaceUse use(*outline.shared, font.file);
        if (FT_New_Size(use.face(), &outline.size) != 0) outline.size = nullptr;
        outline.sized = outline.size != nullptr && FT_Activate_Size(outline.size) == 0 &&
                        FT_Set_Char_Size(use.face(), 0, std::max<FT_F26Dot6>(size, 1), 72, 72) == 0;
    }
    if (!outline.sized)
        report("font %s cannot be drawn at %s pixels an em; its characters are left blank",
               font.name, std::to_string(static_cast<long>(pixels_per_em)));
    outline.matrix =
        FT_Matrix{static_cast<FT_Fixed>(std::lround(outline.extend * 65536)),
                  static_cast<FT_Fixed>(std::lround(outline.slant * 65536)), 0, 0x10000};
}

void leave_blank(Glyph& g) {
    g.raster.width = g.raster.height = 0;
    g.ref_x = g.ref_y = 0;
    allocate_raster(g.raster);
    g.raster.dib_order = 0;
}

namespace {

std::int16_t clamp16(long value) {
    return static_cast<std::int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

// FreeType's coverage spans into a 1-bit raster: a pixel is ink when the outline covers at
// least half of it, as a printer's rasteriser decides.
struct SpanTarget {
    Bitmap* raster;
    long x0;  // pixel column of the raster's left edge
    long top; // FreeType row just above the raster's top row
};

// FreeType calls this with the spans of one row. Its rows count upwards and the raster's
// downwards: with top at 10, y = 9 is row 0 and y = 0 is row 9.
void ink_spans(int y, int count, const FT_Span* spans, void* user) {
    auto* target = static_cast<SpanTarget*>(user);
    Bitmap& raster = *target->raster;
    long row_index = target->top - 1 - y;
    if (row_index < 0 || row_index >= raster.height) return;
    std::uint32_t* row = raster.row(static_cast<int>(row_index));
    for (int i = 0; i < count; ++i) {
        if (spans[i].coverage < 128) continue;
        // Both ends are cut to the raster; a span wholly outside leaves from >= to and inks
        // nothing.
        long from = std::max<long>(spans[i].x - target->x0, 0);
        long to = std::min<long>(spans[i].x - target->x0 + spans[i].len, raster.width);
        while (from < to) {
            long word = from / 32, bit = from % 32;
            long n = std::min<long>(32 - bit, to - from);
            // The leftmost pixel is the highest bit of a word. Pixels 30 to 34 take two rounds:
            // mask 0x3 in word 0, then 0xE0000000 in word 1. A full word is a case of its own
            // because shifting a 32-bit value by 32 is undefined.
            std::uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << (32 - bit - n);
            row[word] |= mask;
            from += n;
        }
    }
}

} // namespace

void OutlineCopy::take(const FT_Outline& from) {
    points.assign(from.points, from.points + from.n_points);
    tags.assign(from.tags, from.tags + from.n_points);
    contours.assign(from.contours, from.contours + from.n_contours);
    outline = from;
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags &= ~FT_OUTLINE_OWNER;
}

bool load_outline(OutlineFace& outline, int code, OutlineCopy& copy, FT_Error* error) {
    // The budget may have closed the file since the last glyph. A glyph worker finds it open:
    // it is opened for the glyph before the glyph is queued, and no file of a queued glyph's
    // font is closed until the workers are done.
    Font& font = *outline.font;
    if (!making_queued_outline_glyph()) reopen_font_file(font);
    FaceUse use(*outline.shared, font.file);
    FT_Face face = use.face();
    *error = FT_Activate_Size(outline.size);
    if (*error == 0) {
        FT_Set_Transform(face, &outline.matrix, nullptr);
        *error = FT_Load_Glyph(face, outline.index[code], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    }
    FT_GlyphSlot slot = face->glyph;
    if (*error == 0 && slot->format != FT_GLYPH_FORMAT_OUTLINE)
        *error = FT_Err_Invalid_Glyph_Format;
    if (*error != 0) return false;
    copy.take(slot->outline);
    return true;
}

// The library is a parameter because each worker thread renders with its own, while the drawing
// thread passes the shared one.
FT_Error draw_outline(FT_Library library, const FT_Outline& source, Glyph& g) {
    // The pixels the outline touches (FreeType's y runs upwards).
    FT_BBox box{};
    FT_Outline_Get_CBox(&source, &box);
    // Coordinates are in 1/64 pixel; the low edges round down and the high edges up. With xMin =
    // -10 and xMax = 130, x0 is -1 and x1 is 3, a raster 4 pixels wide.
    long x0 = box.xMin >> 6, y0 = box.yMin >> 6;
    long x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
    // The side limit keeps the sizes within their 16-bit fields, and the area limit allows up to
    // 16777216 pixels, such as 4096 by 4096. The product is formed in double so that it cannot
    // overflow a 32-bit long.
    if (x1 - x0 > 32767 || y1 - y0 > 32767 ||
        static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0) > (1 << 24)) {
        leave_blank(g);
        return FT_Err_Raster_Overflow;
    }
    FT_Error error = 0;
    g.raster.width = static_cast<std::uint16_t>(x1 - x0);
    g.raster.height = static_cast<std::uint16_t>(y1 - y0);
    allocate_raster(g.raster);
    // An outline without area, such as a space, skips rendering but still gets its reference point
    // below.
    if (g.raster.width > 0 && g.raster.height > 0) {
        SpanTarget target{&g.raster, x0, y1};
        FT_Raster_Params params{};
        params.source = &source;
        // Direct mode sends the spans to ink_spans instead of filling a FreeType bitmap, and needs
        // the clip box, given in whole pixels, to bound them.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = ink_spans;
        params.user = &target;
        params.clip_box = {x0, y0, x1, y1};
        error = FT_Outline_Render(library, const_cast<FT_Outline*>(&source), &params);
    }
    g.raster.dib_order = 0;
    // The reference point is the lower-left corner of the pixel at (ref_x, ref_y), as in a
    // PK file: row ref_y is the last one above the baseline.
    g.ref_x = clamp16(-x0);
    // With y1 = 10 this is row 9, which covers heights 0 to 1. A glyph wholly below the baseline
    // gets a negative value.
    g.ref_y = clamp16(y1 - 1);
    return error;
}

FT_Library outline_library() {
    // The first thread to ask rasterises with the faces' library, which is never freed; the
    // pointer outlives the thread's destructors, which run before the exit's own clean-up.
    thread_local FT_Library mine = nullptr;
    if (mine == nullptr) {
        static std::atomic<bool> first{true};
        if (first.exchange(false)) {
            mine = library();
        } else if (FT_Init_FreeType(&mine) == 0) {
            thread_local LibraryOfThisThread owner;
            owner.library = mine;
        } else {
            mine = nullptr;
        }
    }
    return mine;
}

std::string undrawable_message(const Font& font, int code, FT_Error error) {
    if (error == FT_Err_Raster_Overflow)
        return std::string(viewer_program_name()) + ": font " + font.name + " at " +
               std::to_string(std::lround(font.size)) +
               " dpi is too large to draw; its characters of more than 16 million pixels are "
               "left blank\n";
    return std::string(viewer_program_name()) + ": character " + std::to_string(code) +
           " of font " + font.name + " cannot be drawn (" + freetype_error(error) +
           "); left blank\n";
}

void tell_undrawable(Font& font, FT_Error error, const std::string& message) {
    if (error == FT_Err_Raster_Overflow) {
        if (font.outline->told_too_large) return;
        font.outline->told_too_large = true;
    }
    std::fputs(message.c_str(), stderr);
}

bool outline_glyph_drawable(const Font& font, int code) {
    const OutlineFace& outline = *font.outline;
    return outline.sized && outline.index[code] != 0;
}

void read_outline_glyph(Font& font, int code) {
    OutlineFace& outline = *font.outline;
    Glyph& g = font.glyphs[code];
    if (debug_flags & DBG_PK) std::printf("loading outline char %d\n", code);
    bool quiet = option_values.hushLostChars;
    FT_UInt index = outline.index[code];
    if (!outline.sized) {
        leave_blank(g);
        return;
    }
    if (index == 0) {
        if (!quiet) {
            std::string what = std::to_string(code);
            if (outline.encoding == nullptr)
                report("%s has no glyph for character %s of font %s; left blank", outline.font_file,
                       what, font.name);
            else if (outline.encoding->glyph[code] == ".notdef")
                report("the encoding names no glyph for character %s of font %s; left blank", what,
                       font.name);
            else
                report("%s has no glyph /%s for character %s; left blank", outline.font_file,
                       outline.encoding->glyph[code], what);
        }
        leave_blank(g);
        return;
    }
    // The face is the workers' until they are done with it.
    finish_outline_glyphs();
    FT_Error error = 0;
    thread_local OutlineCopy copy;
    if (!load_outline(outline, code, copy, &error))
        leave_blank(g);
    else
        error = draw_outline(outline_library(), copy.outline, g);
    if (error != 0 && !quiet) tell_undrawable(font, error, undrawable_message(font, code, error));
    if (debug_flags & DBG_PK)
        std::printf("outline char %d, size=%dx%d, dvi_adv=%ld\n", code, g.raster.width,
                    g.raster.height, static_cast<long>(g.advance));
}
