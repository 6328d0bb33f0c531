// SPDX-License-Identifier: MIT
// 1-bit rasters and glyphs: allocation, byte order, debugging dumps.
#include "viewer/raster/bitmap.h"

#include <cctype>
#include <cstdio>

#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"

void allocate_raster(Bitmap& bitmap) {
    // Rounds up to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes. The widest
    // possible row, 65535 pixels, takes 8192 bytes, which still fits the int16_t.
    bitmap.row_bytes = static_cast<int16_t>((bitmap.width + 31) / 32 * 4);
    size_t words = static_cast<size_t>(bitmap.row_bytes / 4) * bitmap.height;
    // One word even for an empty glyph, since has_bits() reads an empty vector as a raster not
    // made yet and print_bitmap would then be fatal.
    bitmap.bits.assign(words > 0 ? words : 1, 0);
    bitmap.dib_order = 0;
}

void switch_byte_order(Bitmap& bitmap) {
    if (bitmap.bits.empty()) return;
    for (uint32_t& word : bitmap.bits)
        word = __builtin_bswap32(word);
    bitmap.dib_order = bitmap.dib_order ? 0 : 1;
}

void print_bitmap(const Bitmap& bitmap) {
    if (!bitmap.has_bits()) oops("print_bitmap called with null pointer.");
    std::printf("w = %d, h = %d, bytes wide = %d\n", bitmap.width, bitmap.height, bitmap.row_bytes);
    int words = bitmap.row_bytes / 4;
    for (int y = 0; y < bitmap.height; ++y) {
        const uint32_t* row = bitmap.row(y);
        // Prints whole words, so the padding shows as blanks: a width of 33 gives lines of 64
        // characters.
        for (int i = 0; i < words; ++i) {
            // A raster already switched for drawing is read in its native order.
            uint32_t word = bitmap.dib_order ? __builtin_bswap32(row[i]) : row[i];
            for (int bit = 31; bit >= 0; --bit)
                std::putchar((word >> bit) & 1 ? '@' : ' ');
        }
        std::putchar('\n');
    }
}

void print_glyph(int code, const Glyph& glyph) {
    std::printf("char %d", code);
    // The range test comes first because isprint is undefined for values outside unsigned char.
    if (code >= 0 && code < 128 && std::isprint(code)) std::printf(" (%c)", code);
    std::putchar('\n');
    std::printf("x = %d, y = %d, dvi = %ld\n", glyph.ref_x, glyph.ref_y,
                static_cast<long>(glyph.advance));
    print_bitmap(glyph.raster);
}
