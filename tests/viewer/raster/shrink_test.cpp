// SPDX-License-Identifier: MIT
// Shrinking glyphs to 1-bit and grey copies; the grey palette and count table.
#include <cmath>

#include "platform/gdi/gdi.h"
#include "raster_support.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"

using namespace raster_test;

namespace {

// Checks how glyphs drawn as text are shrunk to 1-bit and grey copies, and when the grey palette
// is rebuilt. make_raster packs each picture into 32-bit words, leftmost pixel in the top bit, and
// make_glyph adds a reference point. The tests then set the shrink factor and options, call
// shrink_raster or shrink_to_grey, and read the result back as rows or levels. These settings are
// globals, so ShrinkTest saves them before each test and puts them back afterwards.
Bitmap make_raster(const std::vector<std::string>& rows) {
    Bitmap b;
    b.height = static_cast<uint16_t>(rows.size());
    b.width = static_cast<uint16_t>(rows.empty() ? 0 : rows[0].size());
    allocate_raster(b);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (rows[y][x] == '#') b.row(y)[x / 32] |= 0x80000000u >> (x % 32);
        }
    }
    return b;
}

// The reference point is counted in full-size pixels from the top left pixel and may lie outside
// the raster; the tests pass -1 and 20 for glyphs five rows high.
Glyph make_glyph(const std::vector<std::string>& rows, int ref_x, int ref_y) {
    Glyph g;
    g.raster = make_raster(rows);
    g.ref_x = static_cast<int16_t>(ref_x);
    g.ref_y = static_cast<int16_t>(ref_y);
    return g;
}

// The level (palette index) of each pixel of a grey image.
std::vector<std::vector<int>> grey_levels(const Image& image) {
    std::vector<std::vector<int>> out(image.height, std::vector<int>(image.width));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Two pixels share a byte, the even column in the high half: column 5 is the low half
            // of byte 2. Lines are bytes_per_line apart, which can be more than the pixels need.
            unsigned char byte = image.data[y * image.bytes_per_line + x / 2];
            out[y][x] = (x & 1) ? byte & 0xF : byte >> 4;
        }
    }
    return out;
}

class ShrinkTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_options = option_values;
        saved_mane = mane;
        saved_target = target_window;
        saved_caps = gdi::display_caps();
    }
    void TearDown() override {
        option_values = saved_options;
        mane = saved_mane;
        target_window = saved_target;
        gdi::set_display_caps(saved_caps);
        // The palette is kept while its inputs stay the same, so a marker that one test wrote into
        // it could otherwise survive into the next.
        invalidate_grey_palette();
        release_all_fonts();
    }
    // Sets both windows to the same factor, so it does not matter which of them the code under
    // test reads.
    void use_shrink(int s) {
        mane.shrink = s;
        target_window.shrink = s;
    }
    OptionValues saved_options;
    DrawWindow saved_mane{}, saved_target{};
    gdi::DisplayCaps saved_caps;
};

// Compares count_black with a plain pixel count. The 70 columns take three words, and the pattern
// repeats every 5 columns, so it falls differently on each word. The block at column 30 with 40
// columns takes the last 2 bits of word 0, all of word 1 and 6 bits of word 2.
TEST_F(ShrinkTest, CountBlackCountsAnyBlockAcrossWordBoundaries) {
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y) {
        std::string row;
        for (int x = 0; x < 70; ++x)
            row += ((x * 7 + y * 3) % 5 < 2) ? '#' : '.';
        rows.push_back(row);
    }
    Bitmap b = make_raster(rows);
    for (int first = 0; first < 70; first += 3) {
        for (int columns : {1, 2, 3, 4, 5, 9, 33, 40}) {
            // Blocks that would run past the right edge are left out, as rows has no pixels there
            // to count.
            if (first + columns > 70) continue;
            for (int n = 1; n <= 5; ++n) {
                int expected = 0;
                for (int y = 0; y < n; ++y) {
                    for (int x = first; x < first + columns; ++x)
                        expected += rows[y][x] == '#';
                }
                EXPECT_EQ(count_black(b.row(0), b.row_bytes, first, columns, n), expected)
                    << first << " " << columns << " " << n;
            }
        }
    }
}

// The reference column starts a cell, and the columns to its left are grouped backwards from it.
// With s 3, ref_x 1 and width 7, the cells hold 1, 3 and 3 columns, so the shrunk width is 3 and
// the reference is cell 1. With ref_x -2 and width 4, they hold 1 and 3 columns.
TEST_F(ShrinkTest, CellsAlignOnTheReferencePoint) {
    struct Case {
        int s, ref_x, width;
        int shrunk_ref_x, shrunk_width;
    };
    // ref_x a multiple of s: the leftmost cell is s columns wide; width 1 at s = 4 gives a
    // shrunk width of 1 or 2 depending on ref_x.
    for (const Case& c :
         {Case{3, 0, 7, 0, 3}, Case{3, 1, 7, 1, 3}, Case{3, 2, 7, 1, 3}, Case{3, 3, 7, 1, 3},
          Case{3, 6, 6, 2, 2}, Case{4, 0, 1, 0, 1}, Case{4, 1, 1, 1, 1}, Case{4, 5, 1, 2, 2},
          Case{4, 4, 1, 1, 1}, Case{3, -2, 4, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << "s " << c.s << " ref_x " << c.ref_x << " w " << c.width);
        use_shrink(c.s);
        option_values.densityPercent = 12; // one pixel makes a cell black (at s = 3 and 4)
        Glyph g = make_glyph({std::string(c.width, '#')}, c.ref_x, 0);
        shrink_raster(g);
        EXPECT_EQ(g.shrunk_ref_x, c.shrunk_ref_x);
        EXPECT_EQ(g.shrunk_raster.width, c.shrunk_width);
    }
    // The first cell has first_cols = ref_x - shrunk_ref_x * s columns (s when that is 0):
    // ink in column 2 with ref_x 0 at s = 3 stays in the first cell.
    use_shrink(3);
    option_values.densityPercent = 12;
    Glyph g = make_glyph(
        {
            "..#.",
        },
        0, 0);
    shrink_raster(g);
    EXPECT_EQ(raster_rows(g.shrunk_raster), (std::vector<std::string>{"#."}));
    // The same ink as above with only the reference moved: column 2 now starts the second cell, so
    // the ink changes cells.
    Glyph h = make_glyph(
        {
            "..#.",
        },
        2, 0); // first cell: columns 0 and 1
    shrink_raster(h);
    EXPECT_EQ(raster_rows(h.shrunk_raster), (std::vector<std::string>{".#"}));
}

// The row of the reference point is the last of its band, so a short band comes at the top. With
// ref_y 10, rows 0 to 10 make 11 rows, split 2, 3, 3, 3; a glyph of 12 rows has one row below the
// baseline and needs a fifth band. shrunk_ref_y is ref_y / 3 cut towards zero, so -1 gives 0.
TEST_F(ShrinkTest, RowBandsEndOnTheBaseline) {
    struct Case {
        int ref_y, height;
        int shrunk_height, shrunk_ref_y;
        std::vector<std::string> rows; // the shrunk copy of a one-column glyph inked in row 0
    };
    use_shrink(3);
    option_values.densityPercent = 12;
    for (const Case& c : {Case{10, 11, 4, 3, {"#", ".", ".", "."}}, // bands 2, 3, 3, 3
                          Case{10, 12, 5, 3, {"#", ".", ".", ".", "."}}, Case{2, 3, 1, 0, {"#"}},
                          Case{0, 3, 2, 0, {"#", "."}},
                          Case{20, 5, 3, 6, {"#", ".", "."}}, // no source left for the last row
                          Case{-1, 5, 2, 0, {"#", "."}}}) {
        SCOPED_TRACE(testing::Message() << "ref_y " << c.ref_y << " h " << c.height);
        std::vector<std::string> rows(c.height, ".");
        // Ink in the top row alone must blacken the first band and no other, which would show a
        // band that reads the wrong rows.
        rows[0][0] = '#';
        Glyph g = make_glyph(rows, 0, c.ref_y);
        shrink_raster(g);
        EXPECT_EQ(g.shrunk_raster.height, c.shrunk_height);
        EXPECT_EQ(g.shrunk_ref_y, c.shrunk_ref_y);
        EXPECT_EQ(raster_rows(g.shrunk_raster), c.rows);
    }
}

// A cell turns black when its ink reaches the given percentage of the full cell area, with the
// fraction dropped. Of 9 pixels, 34 percent is 3.06 and asks for 3, while 33 percent is 2.97 and
// asks for only 2, so the cell with 2 ink pixels changes between these cases. At 0 percent even an
// empty cell is black.
TEST_F(ShrinkTest, DensityThresholdCountsInkPixelsPerCell) {
    use_shrink(3);
    // Cells of 9 pixels with 2, 3 and 0 ink pixels.
    std::vector<std::string> rows = {"##.#.....", "...#.....", "...#....."};
    struct Case {
        int density;
        std::string row;
    };
    for (const Case& c : {Case{40, ".#."}, Case{20, "##."}, Case{0, "###"}, Case{34, ".#."},
                          Case{33, "##."}, Case{100, "..."}}) {
        option_values.densityPercent = c.density;
        // With ref_y 2 the three rows form exactly one band, so each case gives a single row.
        Glyph g = make_glyph(rows, 0, 2);
        shrink_raster(g);
        EXPECT_EQ(raster_rows(g.shrunk_raster), (std::vector<std::string>{c.row})) << c.density;
    }
}

TEST_F(ShrinkTest, ShrinkingSwitchesTheRasterBackToNativeOrder) {
    use_shrink(2);
    option_values.densityPercent = 50;
    Glyph g = make_glyph({"##..", "##..", "..##", "..##"}, 0, 1);
    // Puts the raster in the swapped order, so the shrinking code has to switch it back before it
    // can count pixels by column.
    switch_byte_order(g.raster);
    shrink_raster(g);
    EXPECT_EQ(g.raster.dib_order, 0u);
    EXPECT_EQ(g.shrunk_raster.dib_order, 0u);
    EXPECT_EQ(raster_rows(g.shrunk_raster), (std::vector<std::string>{"#.", ".#"}));
    // shrink_raster has left the raster in native order, so it is swapped again to make the grey
    // path start from the same state.
    switch_byte_order(g.raster);
    shrink_to_grey(g);
    EXPECT_EQ(g.raster.dib_order, 0u);
}

// The level is ink * 15 / 9 rounded to the nearest whole number: 1 pixel gives 1.67 and so 2, 2
// pixels give 3.33 and so 3, and 9 pixels give 15.
TEST_F(ShrinkTest, GreyLevelsAreTheNearestOfFifteenSteps) {
    use_shrink(3);
    build_grey_palette(0xFFFFFF, 0);
    // Cells with 0..9 ink pixels, one cell each, in one band of three rows.
    std::vector<std::string> rows(3, std::string(30, '.'));
    for (int cell = 0; cell < 10; ++cell) {
        // Fills a cell column by column: pixel k goes to row k % 3 and column k / 3 of its cell,
        // so cell 4 has a full first column and one pixel in the second.
        for (int k = 0; k < cell; ++k)
            rows[k % 3][cell * 3 + k / 3] = '#';
    }
    Glyph g = make_glyph(rows, 0, 2);
    shrink_to_grey(g);
    ASSERT_TRUE(g.grey_image);
    EXPECT_EQ(g.grey_pixels, g.grey_image->data);
    EXPECT_EQ(g.grey_image->depth, 4);
    EXPECT_EQ(g.grey_image->width, 10);
    EXPECT_EQ(g.grey_image->height, 1);
    // Ten pixels of 4 bits take 5 bytes, and DIB lines are padded to a multiple of 4.
    EXPECT_EQ(g.grey_image->bytes_per_line, 8);
    EXPECT_EQ(g.grey_image->order_flag, nullptr);
    EXPECT_EQ(grey_levels(*g.grey_image),
              (std::vector<std::vector<int>>{{0, 2, 3, 5, 7, 8, 10, 12, 13, 15}}));
    // Rows below the last band stay at level 0.
    Glyph tall = make_glyph({"###", "###", "###", "###", "###"}, 0, 20);
    // The five rows fall into bands of 3, 2 and 0 rows. The second has 6 ink pixels but is still
    // measured against a full cell of 9, which gives level 10 and not 15.
    shrink_to_grey(tall);
    EXPECT_EQ(grey_levels(*tall.grey_image), (std::vector<std::vector<int>>{{15}, {10}, {0}}));
    EXPECT_EQ(tall.shrunk_ref_y, 20 / 3);
}

TEST_F(ShrinkTest, PaletteRunsFromBackgroundToForegroundWithGamma) {
    use_shrink(3);
    option_values.gamma = 1.0f;
    build_grey_palette(0xFFFFFF, 0);
    for (int i = 0; i < 16; ++i) {
        // Without gamma the 15 steps are equal, 255 / 15 = 17 apiece, so level 5 is 170 in each
        // channel.
        uint32_t c = 255 - 17 * i;
        EXPECT_EQ(grey_palette[i], c | c << 8 | c << 16) << i;
    }
    // The levels a drawing draws grey glyphs with are the view's for the same colours.
    EXPECT_EQ(::grey_levels(0xFFFFFF, 0), grey_palette);
    // Channels run separately: red from 0 to 255, blue from 255 to 0.
    build_grey_palette(0xFF0000, 0x0000FF);
    EXPECT_EQ(grey_palette[0], 0xFF0000u);
    EXPECT_EQ(grey_palette[15], 0x0000FFu);
    EXPECT_EQ(grey_palette[5], 85u | (255u - 85u) << 16);
    struct Case {
        float gamma;
        int i;
    };
    // A positive gamma bends the curve as (i / 15) ^ (1 / gamma), a negative one as its mirror
    // image from the other end; -1 is linear again. For gamma 2 and level 5 the fraction is 0.577,
    // and 255 - 147.2 is cut to 107.
    for (const Case& c : {Case{2.0f, 5}, Case{0.5f, 7}, Case{-2.0f, 3}, Case{-1.0f, 14}}) {
        option_values.gamma = c.gamma;
        build_grey_palette(0xFFFFFF, 0);
        double f = c.gamma > 0 ? std::pow(c.i / 15.0, 1.0 / c.gamma)
                               : 1.0 - std::pow((15 - c.i) / 15.0, -c.gamma);
        uint32_t level = static_cast<uint32_t>(f * (0 - 255) + 255);
        EXPECT_EQ(grey_palette[c.i], level | level << 8 | level << 16) << c.gamma;
        // Both ends stay the exact background and foreground colours, whatever the gamma.
        EXPECT_EQ(grey_palette[0], 0xFFFFFFu);
        EXPECT_EQ(grey_palette[15], 0u);
    }
}

TEST_F(ShrinkTest, PaletteIsRebuiltOnlyWhenSomethingChanged) {
    use_shrink(3);
    option_values.gamma = 1.0f;
    build_grey_palette(0xFFFFFF, 0);
    grey_palette[3] = 0x123456; // a marker a rebuild would overwrite
    build_grey_palette(0xFFFFFF, 0);
    EXPECT_EQ(grey_palette[3], 0x123456u);
    build_grey_palette(0xFFFFFFFF, 0); // background -1: only remembered
    EXPECT_EQ(grey_palette[3], 0x123456u);
    option_values.gamma = 2.0f;
    build_grey_palette(0xFFFFFF, 0);
    EXPECT_NE(grey_palette[3], 0x123456u);
    // On a display of 8 bits or fewer only a black foreground builds the palette.
    gdi::DisplayCaps caps = gdi::display_caps();
    caps.bits_per_pixel = 8;
    gdi::set_display_caps(caps);
    // The marker is set again because the gamma change has just overwritten it.
    grey_palette[3] = 0x123456;
    // The foreground differs from the last call, which would normally cause a rebuild, yet the
    // marker must stay because the colour is not black.
    build_grey_palette(0xFFFFFF, 0x0000FF);
    EXPECT_EQ(grey_palette[3], 0x123456u);
    build_grey_palette(0x00FF00, 0);
    EXPECT_NE(grey_palette[3], 0x123456u);
}

// Fonts with FONT_LOAD_ATTEMPTED set lose their shrunk copies and keep the full-size raster, from
// which the copies can be made again. Fonts without that flag are left as they are.
TEST_F(ShrinkTest, DiscardDropsShrunkCopiesOfLoadedBitmapFontsOnly) {
    use_shrink(2);
    build_grey_palette(0xFFFFFF, 0);
    auto add_font = [](unsigned flags) {
        auto font = std::make_unique<Font>();
        font->flags = flags;
        font->glyphs.resize(3);
        for (Glyph& g : font->glyphs) {
            g = make_glyph({"##", "##"}, 0, 1);
            shrink_raster(g);
            shrink_to_grey(g);
        }
        // The old list must move into next first; assigning the new font to font_registry before
        // that would destroy the list. The registry owns the font from then on, and the returned
        // pointer only refers to it.
        font->next = std::move(font_registry);
        font_registry = std::move(font);
        return font_registry.get();
    };
    Font* loaded = add_font(FONT_IN_USE | FONT_LOAD_ATTEMPTED);
    Font* not_loaded = add_font(FONT_IN_USE);
    discard_shrunk_copies();
    for (const Glyph& g : loaded->glyphs) {
        EXPECT_FALSE(g.shrunk_raster.has_bits());
        EXPECT_FALSE(g.grey_image);
        // grey_pixels points into the data of grey_image, so it must be cleared together with the
        // image or it would dangle.
        EXPECT_EQ(g.grey_pixels, nullptr);
        EXPECT_TRUE(g.raster.has_bits());
    }
    EXPECT_TRUE(not_loaded->glyphs[0].shrunk_raster.has_bits());
    // The next drawing makes them again.
    shrink_raster(loaded->glyphs[1]);
    EXPECT_EQ(raster_rows(loaded->glyphs[1].shrunk_raster), (std::vector<std::string>{"#"}));
}

} // namespace
