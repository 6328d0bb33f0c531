// SPDX-License-Identifier: MIT
// One character of a bitmap (PK) font, as the font's glyph table holds it.
//
// The scan of a PK file fills only file_offset and the packet's flag byte (packet_flag, and
// shrunk_ref_x until decoding); decode_pk_glyph fills the rest on first use, and again after the
// glyph budget released the rasters (glyph_budget.h). The shrunk raster and the grey image are
// caches made by the shrinker for the shrink factor in force and thrown away by
// discard_shrunk_copies. The glyph owns all its rasters and its grey image.
#pragma once

#include <cstdint>
#include <memory>

#include "viewer/raster/bitmap.h"
#include "viewer/raster/image.h"

struct Glyph {
    // 0: no such character; -1: its absence has been reported; else the file position just after
    // the character packet's flag byte, length and code.
    int32_t file_offset = 0;
    int32_t advance = 0;          // scaled pixels
    int16_t ref_x = 0, ref_y = 0; // reference point from the raster's top-left pixel (hoff, voff)
    Bitmap raster;                // unshrunk; no bits until decoded
    // Reference point of the shrunk copies; before decoding shrunk_ref_x holds the PK flag byte.
    int16_t shrunk_ref_x = 0, shrunk_ref_y = 0;
    std::unique_ptr<Image> grey_image;    // grey copy (depth 4), or none
    unsigned char* grey_pixels = nullptr; // grey_image's data (owned by grey_image)
    Bitmap shrunk_raster;                 // 1-bit shrunk copy; no bits when none
    // Queued for the outline glyph workers: until they are done the rest of the record is
    // theirs. Only the drawing thread reads or writes this flag.
    bool queued = false;
    // Set (release) by the thread that made a queued glyph once the record is complete; read
    // (acquire) through std::atomic_ref while the glyph is queued (outline_workers.h).
    uint8_t made = 0;
    uint8_t packet_flag = 0; // PK fonts: the character packet's flag byte
    // The glyph budget's record: the bytes charged (0: not charged; an estimate while ahead),
    // when last used, and whether it was queued ahead of drawing and not drawn since.
    bool ahead = false;
    uint32_t charged_bytes = 0;
    uint64_t last_charge = 0;
};

// Debugging dump to standard output: "char %d", " (%c)" when printable, the reference point and
// advance, then print_bitmap of the raster.
void print_glyph(int code, const Glyph& glyph);
