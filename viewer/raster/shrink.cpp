// SPDX-License-Identifier: MIT
// Shrunk 1-bit copies and 16-level grey copies of glyphs, and the grey palette.
#include "viewer/raster/shrink.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/font.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/glyph_view.h"
#include "viewer/raster/outline/outline_workers.h"

std::array<uint32_t, 16> grey_palette{};

namespace {

// What grey_palette was last built for. The view's palette is one for the process (its page
// bitmaps and the window's colours); drawings compute their own levels (grey_levels).
struct PaletteBuild {
    uint32_t background = 0;
    uint32_t foreground = 0;
    float gamma = 0;
    bool built = false;
} palette_build;

// Where the cells of a glyph fall, for shrink factor s (divisions truncate toward zero).
struct CellGeometry {
    int s;
    int first_cols, first_rows;
    int ref_x, ref_y;  // shrunk reference point before the final vertical placement
    int width, height; // of the shrunk copy
};

CellGeometry cell_geometry(const Glyph& glyph, int s) {
    CellGeometry c{};
    c.s = s;
    const int ref_x = glyph.ref_x, ref_y = glyph.ref_y;
    const int width = glyph.raster.width, height = glyph.raster.height;
    c.ref_x = ref_x / s;
    c.first_cols = ref_x - c.ref_x * s;
    if (c.first_cols > 0) {
        c.ref_x += 1;
    } else {
        c.first_cols += s;
    }
    c.width = std::max(0, c.ref_x + (width + s - ref_x - 1) / s);
    const int t = ref_y + 1; // row 0 counts with the rows above the baseline
    c.ref_y = t / s;
    c.first_rows = t - c.ref_y * s;
    if (c.first_rows <= 0) {
        c.ref_y -= 1;
        c.first_rows += s;
    }
    c.height = std::max(0, c.ref_y + (height + s - t - 1) / s + 1);
    // A shrunk copy never needs more than the 16-bit sizes of a Bitmap.
    c.width = std::min(c.width, 32767);
    c.height = std::min(c.height, 32767);
    return c;
}

// Calls cell(column, row, count) for every cell of the source raster (dib_order 0).
template <typename CellFn>
void walk_cells(const Bitmap& source, const CellGeometry& c, CellFn cell) {
    const int src_w = source.width, src_h = source.height;
    int y0 = 0;
    for (int row = 0; row < c.height && y0 < src_h; ++row) {
        int rows = std::min(row == 0 ? c.first_rows : c.s, src_h - y0);
        const uint32_t* band = source.row(y0);
        int x0 = 0;
        for (int col = 0; col < c.width && x0 < src_w; ++col) {
            int cols = std::min(col == 0 ? c.first_cols : c.s, src_w - x0);
            cell(col, row, count_black(band, source.row_bytes, x0, cols, rows));
            x0 += cols;
        }
        y0 += rows;
    }
}

// Set bits of a word (std::popcount is a library call on processors without the instruction;
// a cell row is a few bits, so a table lookup covers most).
constexpr auto byte_ones = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<uint8_t>((i & 1) + table[i >> 1]);
    return table;
}();

int ones(uint32_t word) {
    if (word < 256) return byte_ones[word];
    word = word - ((word >> 1) & 0x55555555u);
    word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
    return static_cast<int>((((word + (word >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

int target_shrink() {
    return std::max(1, target_window.shrink);
}

} // namespace

int count_black(const uint32_t* bits, int row_bytes, int first_column, int columns, int rows) {
    const int words_per_row = row_bytes / 4;
    int total = 0;
    for (int r = 0; r < rows; ++r, bits += words_per_row) {
        int column = first_column;
        int left = columns;
        while (left > 0) {
            const int bit = column & 31; // 0 is the leftmost pixel (bit 31)
            const int k = std::min(left, 32 - bit);
            // The k pixels from column on, at the low end of the word.
            total += ones((bits[column >> 5] << bit) >> (32 - k));
            column += k;
            left -= k;
        }
    }
    return total;
}

void shrink_raster(Glyph& glyph) {
    shrink_raster(glyph, target_shrink());
}

void shrink_raster(Glyph& glyph, int s) {
    const int threshold = s * s * option_values.densityPercent / 100;
    set_byte_order(glyph.raster, 0);
    CellGeometry c = cell_geometry(glyph, s);
    Bitmap& shrunk = glyph.shrunk_raster;
    shrunk.width = static_cast<uint16_t>(c.width);
    shrunk.height = static_cast<uint16_t>(c.height);
    allocate_raster(shrunk);
    if (glyph.raster.has_bits()) {
        walk_cells(glyph.raster, c, [&](int col, int row, int count) {
            if (count >= threshold) shrunk.row(row)[col >> 5] |= 0x80000000u >> (col & 31);
        });
    }
    glyph.shrunk_ref_x = static_cast<int16_t>(c.ref_x);
    glyph.shrunk_ref_y = static_cast<int16_t>(glyph.ref_y / s);
    if (debug_flags & 1) print_bitmap(shrunk);
    shrunk.dib_order = 0;
}

void shrink_to_grey(Glyph& glyph) {
    shrink_to_grey(glyph, target_shrink());
}

void shrink_to_grey(Glyph& glyph, int s) {
    set_byte_order(glyph.raster, 0);
    CellGeometry c = cell_geometry(glyph, s);
    glyph.grey_image = create_image(4, c.width, c.height, 0);
    allocate_image_data(*glyph.grey_image);
    Image& image = *glyph.grey_image;
    // The level nearest to 15 * count / s^2. Storing levels rather than looking colours up
    // keeps every level distinct even when palette colours coincide.
    const int cell_pixels = s * s;
    if (glyph.raster.has_bits()) {
        walk_cells(glyph.raster, c, [&](int col, int row, int count) {
            int level = (cell_pixels + 30 * count) / (2 * cell_pixels);
            unsigned char& byte = image.data[row * image.bytes_per_line + col / 2];
            byte = (col & 1) ? static_cast<unsigned char>((byte & 0xF0) | level)
                             : static_cast<unsigned char>((byte & 0x0F) | level << 4);
        });
    }
    // Rows below the last band keep level 0 (the background), as the buffer starts zeroed.
    glyph.shrunk_ref_x = static_cast<int16_t>(c.ref_x);
    glyph.shrunk_ref_y = static_cast<int16_t>(glyph.ref_y / s);
    glyph.grey_pixels = image.data;
}

void invalidate_grey_palette() {
    palette_build.built = false;
}

std::array<uint32_t, 16> grey_levels(uint32_t background, uint32_t foreground) {
    const float gamma = option_values.gamma != 0.0f ? option_values.gamma : 1.0f;
    std::array<uint32_t, 16> levels{};
    for (int i = 0; i < 16; ++i) {
        double f = gamma > 0 ? std::pow(i / 15.0, 1.0 / gamma)
                             : 1.0 - std::pow((15 - i) / 15.0, -static_cast<double>(gamma));
        uint32_t colour = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            int fg = (foreground >> shift) & 0xFF;
            int bg = (background >> shift) & 0xFF;
            int level = static_cast<int>(f * (fg - bg) + bg);
            colour |= static_cast<uint32_t>(level & 0xFF) << shift;
        }
        levels[i] = colour;
    }
    return levels;
}

void build_grey_palette(uint32_t background, uint32_t foreground) {
    const float gamma = option_values.gamma != 0.0f ? option_values.gamma : 1.0f;
    PaletteBuild& last = palette_build;
    if (background == 0xFFFFFFFFu || (gdi::display_caps().bits_per_pixel <= 8 && foreground != 0)) {
        last.background = background;
        last.foreground = foreground;
        return;
    }
    if (last.built && background == last.background && foreground == last.foreground &&
        gamma == last.gamma) {
        return;
    }
    last = PaletteBuild{background, foreground, gamma, true};
    grey_palette = grey_levels(background, foreground);
}

void discard_shrunk_copies() {
    auto alone = hold_glyph_tables();
    finish_outline_glyphs();
    for (Font* font = font_registry.get(); font != nullptr; font = font->next.get()) {
        if (!(font->flags & FONT_LOAD_ATTEMPTED) || (font->flags & FONT_VIRTUAL)) continue;
        for (Glyph& glyph : font->glyphs) {
            glyph.shrunk_raster.bits.clear();
            glyph.shrunk_raster.bits.shrink_to_fit();
            if (glyph.grey_image) {
                destroy_image(glyph.grey_image);
                glyph.grey_pixels = nullptr;
            }
        }
    }
}
