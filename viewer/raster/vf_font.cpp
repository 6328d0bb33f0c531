// SPDX-License-Identifier: MIT
// VF font files: read whole, macros kept in memory, file closed at once.
#include "viewer/raster/vf_font.h"

#include <cstdio>
#include <cstring>

#include "viewer/config/options.h"
#include "viewer/core/dvi_opcodes.h"
#include "viewer/core/font.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/bitmap.h"
#include "viewer/raster/macro.h"

namespace {

constexpr int chunk_size = 256;
// Longer macros that do not fit the current chunk get a buffer of their own.
constexpr uint32_t own_buffer_above = 20;

// The length of the file (its position is kept).
long file_length(FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end;
}

} // namespace

void scan_vf_font(Font& font, bool hush) {
    FILE* file = font.file;
    const long file_end = file_length(file);
    font.glyph_reader = nullptr;
    font.flags |= FONT_VIRTUAL;
    font.setter = set_macro;
    if (debug_flags & 4) std::printf("Reading VF pixel file %s\n", font.file_path.c_str());
    std::fseek(file, static_cast<long>(read_unsigned(file, 1)), SEEK_CUR);
    uint32_t checksum = read_unsigned(file, 4);
    if (checksum != font.checksum && checksum != 0 && font.checksum != 0 && !hush) {
        std::fprintf(stderr, "Checksum mismatch (dvi = %lu, vf = %lu) in font file %s\n",
                     static_cast<unsigned long>(font.checksum),
                     static_cast<unsigned long>(checksum), font.file_path.c_str());
    }
    std::fseek(file, 4, SEEK_CUR); // design size
    font.vf_slots.fill(nullptr);
    font.vf_overflow.clear();
    font.first_font = nullptr;

    int byte = static_cast<int>(read_unsigned(file, 1));
    while (byte >= dvi::FNT_DEF1 && byte <= dvi::FNT_DEF1 + 3) {
        Font* defined =
            declare_font(file, byte, &font, font.vf_slots.data(), VF_SLOT_COUNT, font.vf_overflow);
        if (font.first_font == nullptr) font.first_font = defined;
        byte = static_cast<int>(read_unsigned(file, 1));
    }

    font.macros.clear();
    font.macros.resize(256);
    unsigned char* chunk = nullptr; // the current chunk's next free byte
    uint32_t chunk_left = 0;
    while (byte <= dvi::VF_LONG_CHAR) {
        uint32_t length;
        uint32_t code;
        uint32_t tfm_width;
        if (byte == dvi::VF_LONG_CHAR) {
            length = read_unsigned(file, 4);
            code = read_unsigned(file, 4);
            tfm_width = read_unsigned(file, 4);
            if (code > 255) {
                std::fprintf(stderr, "Virtual character %lu in font %s ignored.\n",
                             static_cast<unsigned long>(code), font.name.c_str());
                std::fseek(file, static_cast<long>(length), SEEK_CUR);
                byte = static_cast<int>(read_unsigned(file, 1));
                continue;
            }
        } else {
            length = static_cast<uint32_t>(byte);
            code = read_unsigned(file, 1);
            tfm_width = read_unsigned(file, 3);
        }
        // A packet running past the end of the file: what a byte-by-byte read would meet next is
        // the end of the file, which reads as 255. Checked first so a damaged length never
        // allocates more than the file holds.
        if (static_cast<long>(length) > file_end - std::ftell(file)) {
            oops("Wrong command byte found in VF macro list:  %d", 255);
        }
        Macro& m = font.macros[code];
        if (m.start != nullptr) {
            // A second packet for a code keeps the first: replacing it could free a chunk that
            // other macros still point into.
            std::fseek(file, static_cast<long>(length), SEEK_CUR);
            byte = static_cast<int>(read_unsigned(file, 1));
            continue;
        }
        m.advance = scaled_advance(font.conversion * static_cast<int32_t>(tfm_width));
        m.start = m.end = nullptr;
        if (length > 0) {
            unsigned char* start;
            bool in_chunk = true;
            if (length <= chunk_left) {
                start = chunk;
            } else if (length > own_buffer_above) {
                auto buffer = std::make_unique<unsigned char[]>(length);
                start = buffer.get();
                m.storage = std::move(buffer);
                m.owns_storage = true;
                in_chunk = false;
            } else {
                auto buffer = std::make_unique<unsigned char[]>(chunk_size);
                start = buffer.get();
                m.storage = std::move(buffer);
                m.owns_storage = true;
                chunk = start;
                chunk_left = chunk_size;
            }
            if (in_chunk) {
                chunk += length;
                chunk_left -= length;
            }
            size_t got = std::fread(start, 1, length, file);
            if (got < length) std::memset(start + got, 255, length - got);
            m.start = start;
            m.end = start + length;
        }
        if (debug_flags & 4) {
            std::printf("Read VF macro for character %lu; dy = %ld, length = %d\n",
                        static_cast<unsigned long>(code), static_cast<long>(m.advance),
                        static_cast<int>(length));
        }
        byte = static_cast<int>(read_unsigned(file, 1));
    }
    if (byte != dvi::POST) oops("Wrong command byte found in VF macro list:  %d", byte);

    std::fclose(file);
    font.file = nullptr;
    ++font_file_budget;
}
