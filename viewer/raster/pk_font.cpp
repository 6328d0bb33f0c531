// SPDX-License-Identifier: MIT
// PK font files: the scan that records every character packet, and the decoder of one
// character's raster (uncompressed or run-length packed).
#include "viewer/raster/pk_font.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "viewer/config/options.h"
#include "viewer/core/font.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"

namespace {

// 2^k - 1 for k = 0..32.
constexpr uint32_t make_mask(int k) {
    return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
}
constexpr uint32_t power_masks[33] = {
    make_mask(0),  make_mask(1),  make_mask(2),  make_mask(3),  make_mask(4),  make_mask(5),
    make_mask(6),  make_mask(7),  make_mask(8),  make_mask(9),  make_mask(10), make_mask(11),
    make_mask(12), make_mask(13), make_mask(14), make_mask(15), make_mask(16), make_mask(17),
    make_mask(18), make_mask(19), make_mask(20), make_mask(21), make_mask(22), make_mask(23),
    make_mask(24), make_mask(25), make_mask(26), make_mask(27), make_mask(28), make_mask(29),
    make_mask(30), make_mask(31), make_mask(32)};

// The state of one character's decoding: the file, the nybble or bit not yet used and the
// repeat count met last. Each decoding has its own, so fonts may be decoded on several threads.
struct PkReader {
    FILE* file;
    int dyn_f;
    int pending_byte = 0;
    int bit_position = -1; // -1: no byte pending
    int repeat_count = 0;
    bool hit_end = false; // the file ended inside a raster

    int read_byte() {
        int c = std::getc(file);
        if (c == EOF) {
            hit_end = true;
            return 0;
        }
        return c;
    }

    int nybble() {
        if (bit_position < 0) {
            pending_byte = read_byte();
            bit_position = 4;
            return pending_byte >> 4;
        }
        bit_position = -1;
        return pending_byte & 0xF;
    }

    int bit() {
        if (bit_position < 0) {
            pending_byte = read_byte();
            bit_position = 7;
        }
        return (pending_byte >> bit_position--) & 1;
    }

    // A packed number whose first nybble i is neither 14 nor 15. Returns -1 when the number
    // does not fit into 32 bits (a damaged file).
    long packed_number(int i) {
        if (i == 0) {
            int j = 0;
            do {
                i = nybble();
                ++j;
            } while (i == 0 && !hit_end);
            if (j > 7) return -1;
            long m = i;
            while (j-- > 0)
                m = m * 16 + nybble();
            return m - 15 + (13 - dyn_f) * 16 + dyn_f;
        }
        if (i <= dyn_f) return i;
        return (i - dyn_f - 1) * 16 + nybble() + dyn_f + 1;
    }

    // The next run length; a repeat command before it sets repeat_count. A repeat count that
    // is itself a repeat command is not a PK number: -1.
    long run_length() {
        for (;;) {
            int i = nybble();
            if (hit_end) return -1;
            if (i == 14) {
                int k = nybble();
                if (k >= 14) return -1;
                long r = packed_number(k);
                if (r < 0) return -1;
                // Up to 2^32: cast as it is, a count past INT_MAX would turn negative and slip
                // past the check against the rows left. Any count that large is past the
                // raster.
                repeat_count = static_cast<int>(std::min<long>(r, INT_MAX));
            } else if (i == 15) {
                repeat_count = 1;
            } else {
                long n = packed_number(i);
                return hit_end ? -1 : n;
            }
        }
    }

    uint32_t read_n(int n) { return read_unsigned(file, n); }
    int32_t read_signed_n(int n) { return read_signed(file, n); }
};

void skip(FILE* file, long n) {
    if (n > 0) std::fseek(file, n, SEEK_CUR);
}

enum class Unpacked { ok, too_few, too_many };

// Run-length packed raster. too_few: the file ended (or a run length was no number) before
// the raster was complete; too_many: a run or a repeat count goes past the raster.
Unpacked unpack_runs(PkReader& in, Bitmap& raster, bool paint) {
    const int width = raster.width;
    const int words_per_row = raster.row_bytes / 4;
    uint32_t* out = raster.bits.data();
    uint32_t* const end = out + static_cast<size_t>(words_per_row) * raster.height;
    int rows_left = raster.height;
    int h_bit = width;
    int word_weight = 32;
    uint32_t word = 0;
    in.repeat_count = 0;
    while (rows_left > 0) {
        long count = in.run_length();
        if (count < 0) return Unpacked::too_few;
        while (count > 0) {
            if (count < word_weight && count < h_bit) {
                h_bit -= count;
                word_weight -= count;
                if (paint) word |= power_masks[count] << word_weight;
                count = 0;
            } else if (count >= h_bit && h_bit <= word_weight) {
                if (rows_left <= 0 || out >= end) return Unpacked::too_many;
                if (paint) word |= power_masks[h_bit] << (word_weight - h_bit);
                *out++ = word;
                // A repeat count reaching below the raster would write past it.
                if (in.repeat_count > rows_left - 1) return Unpacked::too_many;
                for (int r = 0; r < in.repeat_count; ++r) {
                    std::memcpy(out, out - words_per_row, words_per_row * sizeof(uint32_t));
                    out += words_per_row;
                }
                rows_left -= in.repeat_count + 1;
                in.repeat_count = 0;
                word = 0;
                word_weight = 32;
                count -= h_bit;
                h_bit = width;
            } else {
                if (out >= end) return Unpacked::too_many;
                if (paint) word |= power_masks[word_weight];
                *out++ = word;
                count -= word_weight;
                h_bit -= word_weight;
                word = 0;
                word_weight = 32;
            }
        }
        paint = !paint;
    }
    return out == end ? Unpacked::ok : Unpacked::too_few;
}

} // namespace

void scan_pk_font(Font& font, bool hush) {
    FILE* file = font.file;
    font.glyph_reader = decode_pk_glyph;
    if (debug_flags & 4) std::printf("Reading PK pixel file %s\n", font.file_path.c_str());
    skip(file, read_unsigned(file, 1));
    skip(file, 4); // design size
    uint32_t checksum = read_unsigned(file, 4);
    if (checksum != font.checksum && checksum != 0 && font.checksum != 0 && !hush) {
        std::fprintf(stderr, "Checksum mismatch (dvi = %lu, pk = %lu) in font file %s\n",
                     static_cast<unsigned long>(font.checksum),
                     static_cast<unsigned long>(checksum), font.file_path.c_str());
    }
    int32_t hppp = read_signed(file, 4);
    int32_t vppp = read_signed(file, 4);
    if (hppp != vppp && (debug_flags & 4)) {
        std::printf("Font has non-square aspect ratio %d:%d\n", vppp, hppp);
    }
    font.glyphs.clear();
    font.glyphs.resize(256);
    for (;;) {
        int flag = static_cast<int>(read_unsigned(file, 1));
        if (flag >= 240) {
            switch (flag) {
            case 240:
            case 241:
            case 242:
            case 243:
                skip(file, read_unsigned(file, flag - 239));
                continue;
            case 244:
                skip(file, 4);
                continue;
            case 246:
                continue;
            case 245:
                return;
            default:
                // Also the end of a truncated file, which reads as 255.
                oops("Unexpected %d in PK file %s", flag, font.file_path.c_str());
            }
        }
        uint32_t length;
        uint32_t code;
        if ((flag & 7) == 7) {
            length = read_unsigned(file, 4);
            code = read_unsigned(file, 4);
        } else if ((flag & 7) >= 4) {
            length = ((flag & 7) - 4) * 65536 + read_unsigned(file, 2);
            code = read_unsigned(file, 1);
        } else {
            length = (flag & 7) * 256 + read_unsigned(file, 1);
            code = read_unsigned(file, 1);
        }
        long position = std::ftell(file);
        if (code > 255) {
            // The glyph table holds codes 0..255 only, as DVI files set them.
            std::fprintf(stderr, "Character %lu in PK file %s ignored.\n",
                         static_cast<unsigned long>(code), font.file_path.c_str());
        } else {
            font.glyphs[code].file_offset = static_cast<int32_t>(position);
            font.glyphs[code].shrunk_ref_x = static_cast<int16_t>(flag);
            font.glyphs[code].packet_flag = static_cast<uint8_t>(flag);
            if (debug_flags & 4) std::printf("Scanning pk char %u, at %ld.\n", code, position);
        }
        // A length running past the end of the file leaves the stream at its end; the next flag
        // byte then reads as 255 and ends the scan with a message.
        if (std::fseek(file, static_cast<long>(length), SEEK_CUR) != 0)
            std::fseek(file, 0, SEEK_END);
    }
}

void decode_pk_glyph(Font& font, int code) {
    Glyph& g = font.glyphs[code];
    const int flag = g.packet_flag;
    PkReader in{font.file, flag >> 4};
    bool paint = (flag & 8) != 0;
    int n = (flag & 7) == 7 ? 4 : (flag & 7) >= 4 ? 2 : 1;
    if (debug_flags & 4) std::printf("loading pk char %d, char type %d ", code, n);
    int32_t tfm_width;
    if (n == 4) {
        tfm_width = in.read_signed_n(4);
        skip(in.file, 4); // dx
    } else {
        tfm_width = static_cast<int32_t>(in.read_n(3));
    }
    skip(in.file, n); // dm, or dy in the long form
    uint32_t width = in.read_n(n);
    uint32_t height = in.read_n(n);
    // Besides the format's own limit, no character may need more than 16 M pixels (4096 by
    // 4096, about 7 inches square at 600 dpi): a damaged file could otherwise ask for gigabytes
    // from packets of a few bytes.
    if (width > 32767 || height > 32767 || static_cast<uint64_t>(width) * height > (1u << 24)) {
        oops("Character %d too large in file %s", code, font.name.c_str());
    }
    g.ref_x = static_cast<int16_t>(in.read_signed_n(n));
    g.ref_y = static_cast<int16_t>(in.read_signed_n(n));
    g.advance = scaled_advance(font.conversion * tfm_width);
    if (debug_flags & 4) {
        if (width != 0) {
            std::printf(", size=%dx%d, dvi_adv=%ld", width, height, static_cast<long>(g.advance));
        }
        std::putchar('\n');
    }
    Bitmap& raster = g.raster;
    raster.width = static_cast<uint16_t>(width);
    raster.height = static_cast<uint16_t>(height);
    allocate_raster(raster);
    if (width > 0 && height > 0) {
        Unpacked result = Unpacked::ok;
        if (in.dyn_f == 14) {
            for (uint32_t y = 0; y < height && !in.hit_end; ++y) {
                uint32_t* row = raster.row(static_cast<int>(y));
                for (uint32_t x = 0; x < width; ++x) {
                    if (in.bit()) row[x / 32] |= 0x80000000u >> (x % 32);
                }
            }
            if (in.hit_end) result = Unpacked::too_few;
        } else {
            result = unpack_runs(in, raster, paint);
        }
        if (result != Unpacked::ok) {
            // No half-decoded raster may stay behind as if it were the glyph.
            raster.bits.clear();
            if (result == Unpacked::too_many)
                oops("Bad pk file (%s), too many bits", font.name.c_str());
            oops("Wrong number of bits stored:  char. %d, font %s", code, font.name.c_str());
        }
    }
    raster.dib_order = 0;
}
