// SPDX-License-Identifier: MIT
// A 1-bit raster: the decoded shape of a glyph, or its shrunk copy.
//
// Rows run top to bottom, each a whole number of 32-bit words. The words are kept in one of two
// byte orders (dib_order): 0, native integers whose bit 31 is the leftmost pixel, which is what
// the decoder and the shrinker work with; 1, the bytes of every word reversed, which is the
// layout of a 1-bit DIB row, so the drawing surface can hand the bits to the GDI without a copy.
// Whoever needs the other order switches the whole raster in place (switch_byte_order); nobody
// copies. The Bitmap owns its bits.
#pragma once

#include <cstdint>
#include <vector>

struct Bitmap {
    uint16_t width = 0;         // pixels per row
    uint16_t height = 0;        // rows
    int16_t row_bytes = 0;      // ceil(width / 32) * 4
    uint32_t dib_order = 0;     // 0: native words, 1: bytes of each word reversed
    std::vector<uint32_t> bits; // height * row_bytes bytes; empty: not made yet

    bool has_bits() const { return !bits.empty(); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(bits.data()); }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(bits.data());
    }
    // Row y as words (only meaningful in dib_order 0).
    uint32_t* row(int y) { return bits.data() + y * (row_bytes / 4); }
    const uint32_t* row(int y) const { return bits.data() + y * (row_bytes / 4); }
};

// Sets row_bytes from width and allocates row_bytes * height zeroed bytes (at least one word).
void allocate_raster(Bitmap& bitmap);

// Reverses the four bytes of each of the height * row_bytes / 4 words in place and flips
// dib_order. Does nothing to a bitmap without bits.
void switch_byte_order(Bitmap& bitmap);

// Brings a raster to the wanted byte order (0 or 1), switching only when it differs.
inline void set_byte_order(Bitmap& bitmap, uint32_t order) {
    if (bitmap.dib_order != order) switch_byte_order(bitmap);
}

// The integer part of an advance in scaled pixels, held to the 32-bit range (a damaged
// width must not overflow).
inline int32_t scaled_advance(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Debugging dump to standard output: "w = .., h = .., bytes wide = ..", then "@" per set bit.
// Fatal (oops) when the bitmap has no bits. Expects dib_order 0.
void print_bitmap(const Bitmap& bitmap);
