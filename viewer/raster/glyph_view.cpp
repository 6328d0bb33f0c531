// SPDX-License-Identifier: MIT
// The glyph route: the characters of bitmap and outline fonts made ready for a view, cached in
// the fonts' glyph tables under one reader-writer lock.
#include "viewer/raster/glyph_view.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "viewer/config/options.h"
#include "viewer/core/font.h"
#include "viewer/raster/bitmap.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/glyph_budget.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/shrink.h"

namespace {

// The glyph tables of every font, shared by all drawings on purpose (see the header): placing
// reads them together, making and freeing holds them alone.
std::shared_mutex glyph_tables;

bool made_by_workers(const Glyph& g) {
    return std::atomic_ref<const std::uint8_t>(g.made).load(std::memory_order_acquire) != 0;
}

bool in_table(const Font& font, int code) {
    return static_cast<std::size_t>(code) < font.glyphs.size();
}

// Whether the view's pixels of g are made and in the drawing surface's byte order.
bool pixels_ready(const Glyph& g, const GlyphView& view) {
    if (view.shrink <= 1) return g.raster.has_bits() && g.raster.dib_order == 1;
    if (view.grey) return g.grey_image != nullptr;
    return g.shrunk_raster.has_bits() && g.shrunk_raster.dib_order == 1;
}

// Whether a call needs nothing but reading: everything the view wants is there and the budget
// only has to note the use.
bool ready_to_read(const Font& font, int code, const GlyphView& view) {
    if (!in_table(font, code)) return false;
    const Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    if (g.file_offset == -1) return true; // no such character, said already
    if (g.file_offset == 0) return false; // no such character, to be said
    if (g.queued) {
        // The workers' record until made: only the advance, set when the font was read, may
        // be looked at.
        if (!view.drawn) return true;
        return made_by_workers(g) && (!view.pixels || pixels_ready(g, view)) &&
               glyph_charge_current(g);
    }
    if (!g.raster.has_bits()) return false;
    return (!view.pixels || pixels_ready(g, view)) && glyph_charge_current(g);
}

// Reads the character from the font's file (or its outline).
void read_glyph(Font& font, int code) {
    Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    reopen_font_file(font);
    std::fseek(font.file, g.file_offset, SEEK_SET);
    font.glyph_reader(font, code);
    if (debug_flags & DBG_BITMAP) print_glyph(code, g);
}

// Makes what ready_to_read found missing; false when the font has no such character.
bool make_glyph(Font& font, int code, const GlyphView& view) {
    // A code past the table is a character the font lacks; the table grows to say so once.
    if (!in_table(font, code))
        resize_glyph_table(font, std::max(code, static_cast<int>(font.glyphs.size()) - 1));
    Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    if (g.queued && view.drawn) await_outline_glyph(font, code);
    if (!g.queued && !g.raster.has_bits()) {
        if (g.file_offset == 0) {
            if (!option_values.hushLostChars)
                std::fprintf(stderr, "Character %d not defined in font %s\n", code,
                             font.name.c_str());
            g.file_offset = -1;
            return false;
        }
        if (g.file_offset == -1) return false;
        if (view.drawn || !queue_outline_glyph(font, code, view.shrink, view.grey))
            read_glyph(font, code);
        font.last_use = ++font_clock;
    }
    if (view.pixels) {
        if (view.shrink <= 1) {
            set_byte_order(g.raster, 1);
        } else if (view.grey) {
            if (!g.grey_image) shrink_to_grey(g, view.shrink);
        } else {
            if (!g.shrunk_raster.has_bits()) shrink_raster(g, view.shrink);
            set_byte_order(g.shrunk_raster, 1);
        }
    }
    if (view.drawn || !g.queued) charge_glyph(font, g);
    return true;
}

// Fills in what the view places of font's character code (the tables held).
void hand_over(ReadyGlyph& ready, Font& font, int code, const GlyphView& view) {
    Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    if (g.file_offset == 0 || g.file_offset == -1) return;
    ready.glyph = &g;
    ready.advance = g.advance;
    if (!view.pixels) return;
    Image& image = ready.image;
    if (view.shrink > 1 && view.grey) {
        const Image& grey = *g.grey_image;
        image.depth = 4;
        image.width = grey.width;
        image.height = grey.height;
        image.bytes_per_line = grey.bytes_per_line;
        image.data = grey.data;
    } else {
        Bitmap& raster = view.shrink > 1 ? g.shrunk_raster : g.raster;
        image.depth = 1;
        image.width = raster.width;
        image.height = raster.height;
        image.bytes_per_line = raster.row_bytes;
        image.data = raster.has_bits() ? raster.bytes() : nullptr;
    }
    ready.ref_x = view.shrink > 1 ? g.shrunk_ref_x : g.ref_x;
    ready.ref_y = view.shrink > 1 ? g.shrunk_ref_y : g.ref_y;
}

} // namespace

ReadyGlyph glyph_for_view(Font& font, int code, const GlyphView& asked) {
    GlyphView view = asked;
    view.pixels = view.pixels && view.drawn;
    ReadyGlyph ready;
    ready.reading = std::shared_lock<std::shared_mutex>(glyph_tables);
    if (ready_to_read(font, code, view)) {
        Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
        if (!g.queued || view.drawn) touch_glyph(g);
        hand_over(ready, font, code, view);
        return ready;
    }
    ready.reading.unlock();
    ready.reading.release();
    ready.made_now = std::unique_lock<std::shared_mutex>(glyph_tables);
    if (make_glyph(font, code, view)) hand_over(ready, font, code, view);
    return ready;
}

void finish_queued_glyphs() {
    auto alone = hold_glyph_tables();
    finish_outline_glyphs();
}

std::unique_lock<std::shared_mutex> hold_glyph_tables() {
    return std::unique_lock<std::shared_mutex>(glyph_tables);
}
