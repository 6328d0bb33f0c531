// SPDX-License-Identifier: MIT
// PNG export: count the colours, pick the encoding, pack the rows (each behind its filter
// byte, as they go into the compressed stream), then compress them with the page encoder and
// write the chunks, or let libpng compress them at a zlib level.
//
// The rows are packed before libpng is called so that its error exit (longjmp) never skips
// a C++ destructor: the function that sets the jump point holds only plain values.
#include "platform/gdi/png_export.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/page_deflate.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gdi {
namespace {

using detail::Bitmap;
using detail::PixelFormat;
using detail::PixelView;

// Distinct colours of a bitmap, up to 257 (more than fits a palette), in first-seen order.
struct ColourSurvey {
    std::vector<COLORREF> colours;
    bool overflow = false;
    bool grey = true;
    std::vector<std::uint8_t> used; // by raw value, for formats looked up through a table
};

// The colour of each raw pixel value, found through a table when the format has few values.
struct ValueColours {
    const Bitmap& b;
    std::vector<COLORREF> own;
    const std::vector<COLORREF>& table; // indexed and 16-bit formats; empty for the others

    explicit ValueColours(const Bitmap& bitmap) : b(bitmap), table(pick(bitmap, own)) {}
    COLORREF operator()(std::uint32_t v) const {
        return table.empty() ? detail::to_colour(b.format, &b.colours, v) : table[v];
    }

  private:
    static void fill(const Bitmap& b, std::vector<COLORREF>& t) {
        std::size_t n = std::size_t{1} << detail::bits_of(b.format);
        t.resize(n);
        for (std::size_t v = 0; v < n; ++v)
            t[v] = detail::to_colour(b.format, &b.colours, static_cast<std::uint32_t>(v));
    }
    // The 16-bit formats have no colour table of their own: their tables are made once.
    static const std::vector<COLORREF>& pick(const Bitmap& b, std::vector<COLORREF>& own) {
        thread_local std::vector<COLORREF> rgb555, rgb565;
        if (b.format == PixelFormat::rgb555 || b.format == PixelFormat::rgb565) {
            std::vector<COLORREF>& t = b.format == PixelFormat::rgb555 ? rgb555 : rgb565;
            if (t.empty()) fill(b, t);
            return t;
        }
        if (detail::bits_of(b.format) <= 8) fill(b, own);
        return own;
    }
};

// Which raw values occur, straight from the rows of the page formats.
void mark_used(const Bitmap& b, std::vector<std::uint8_t>& used, std::vector<std::uint32_t>& row) {
    PixelView view = const_cast<Bitmap&>(b).view();
    if (b.format == PixelFormat::index1) {
        int whole = b.width / 8, last_bits = b.width % 8;
        std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << (8 - last_bits));
        for (int y = 0; y < b.height && !(used[0] && used[1]); ++y) {
            const std::uint8_t* r = view.scanline(y);
            for (int i = 0; i < whole; ++i) {
                used[0] |= r[i] != 0xFF;
                used[1] |= r[i] != 0x00;
            }
            if (last_bits) {
                used[0] |= (r[whole] & last_mask) != last_mask;
                used[1] |= (r[whole] & last_mask) != 0;
            }
        }
        return;
    }
    if (b.format == PixelFormat::rgb555 || b.format == PixelFormat::rgb565) {
        // Pages are mostly runs of one colour: four pixels equal to the four before cost one
        // comparison.
        std::uint64_t last = 0;
        bool have_last = false;
        for (int y = 0; y < b.height; ++y) {
            const std::uint8_t* r = view.scanline(y);
            int x = 0;
            for (; x + 4 <= b.width; x += 4) {
                std::uint64_t four;
                std::memcpy(&four, r + 2 * x, 8);
                if (have_last && four == last) continue;
                last = four;
                have_last = true;
                used[four & 0xFFFF] = used[(four >> 16) & 0xFFFF] = used[(four >> 32) & 0xFFFF] =
                    used[four >> 48] = 1;
            }
            for (; x < b.width; ++x) {
                std::uint16_t v;
                std::memcpy(&v, r + 2 * x, 2);
                used[v] = 1;
            }
        }
        return;
    }
    for (int y = 0; y < b.height; ++y) {
        detail::read_row(view, y, 0, b.width, row.data());
        for (int x = 0; x < b.width; ++x)
            used[row[x]] = 1;
    }
}

ColourSurvey survey(const Bitmap& b, const ValueColours& colour_of,
                    std::vector<std::uint32_t>& row) {
    ColourSurvey s;
    PixelView view = const_cast<Bitmap&>(b).view();
    std::unordered_map<COLORREF, int> seen;
    auto note = [&](COLORREF c) {
        if (seen.emplace(c, 0).second) {
            s.colours.push_back(c);
            if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) s.grey = false;
            if (s.colours.size() > 256) s.overflow = true;
        }
    };
    if (!colour_of.table.empty()) {
        // Mark the values used, then look at their colours: cheap for 1 to 16 bits.
        std::vector<std::uint8_t>& used = s.used;
        used.assign(colour_of.table.size(), 0);
        mark_used(b, used, row);
        for (std::size_t v = 0; v < used.size(); ++v)
            if (used[v]) note(colour_of.table[v]);
        if (!s.overflow) return s;
        // Too many for a palette: the grey test still needs every colour.
        s.grey = true;
        for (std::size_t v = 0; v < used.size() && s.grey; ++v) {
            COLORREF c = colour_of.table[v];
            if (used[v] && (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)))
                s.grey = false;
        }
        return s;
    }
    for (int y = 0; y < b.height; ++y) {
        detail::read_row(view, y, 0, b.width, row.data());
        std::uint32_t last = 0;
        for (int x = 0; x < b.width; ++x) {
            // Runs of one value (most of a page) are looked at once.
            if (x > 0 && row[x] == last) continue;
            last = row[x];
            COLORREF c = colour_of(row[x]);
            if (s.overflow) {
                if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) {
                    s.grey = false;
                    return s;
                }
            } else {
                note(c);
            }
        }
    }
    return s;
}

int depth_for_count(std::size_t n) {
    return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

// The smallest grey depth that holds every level exactly.
int grey_depth(const std::vector<COLORREF>& colours) {
    int depth = 1;
    for (COLORREF c : colours) {
        int level = GetRValue(c);
        if (level % 255 == 0) continue;
        if (level % 85 == 0) {
            depth = std::max(depth, 2);
        } else if (level % 17 == 0) {
            depth = std::max(depth, 4);
        } else {
            return 8;
        }
    }
    return depth;
}

// Packs n values of depth bits (1, 2, 4 or 8) into bytes, first value in the high bits.
template <int depth> void pack_values(std::uint8_t* out, const std::uint32_t* values, int n) {
    constexpr int per_byte = 8 / depth;
    int x = 0;
    for (; x + per_byte <= n; x += per_byte) {
        std::uint32_t b = 0;
        for (int k = 0; k < per_byte; ++k)
            b = (b << depth) | values[x + k];
        *out++ = static_cast<std::uint8_t>(b);
    }
    if (x < n) {
        std::uint32_t b = 0;
        int k = 0;
        for (; x < n; ++x, ++k)
            b = (b << depth) | values[x];
        *out = static_cast<std::uint8_t>(b << (depth * (per_byte - k)));
    }
}

void pack_row(std::uint8_t* out, const std::uint32_t* values, int n, int depth) {
    switch (depth) {
    case 1:
        return pack_values<1>(out, values, n);
    case 2:
        return pack_values<2>(out, values, n);
    case 4:
        return pack_values<4>(out, values, n);
    default:
        return pack_values<8>(out, values, n);
    }
}

struct Encoding {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::vector<png_color> palette;
    std::size_t row_bytes = 0; // without the filter byte
    // Top row first, each row a filter byte (0, none) and row_bytes of pixels. Kept from one
    // page to the next so that a run of pages does not map fresh memory for every one.
    std::vector<std::uint8_t>& rows;
    // The row at the front of rows: a page compressed while it is packed keeps only the rows
    // the stream may still read (see Compressor::hold).
    int first_row = 0;

    std::size_t stride() const { return row_bytes + 1; }
    std::uint8_t* row(int y) {
        return rows.data() + stride() * static_cast<std::size_t>(y - first_row) + 1;
    }
    const std::uint8_t* row(int y) const {
        return rows.data() + stride() * static_cast<std::size_t>(y - first_row) + 1;
    }
};

// The page encoder's stream, fed while rows are packed (every band of rows is compressed
// while it is still in the cache). Off for the libpng path.
struct Compressor {
    bool on = false;
    // Packing only: whether the rows would have been fed band by band is remembered, so that
    // compressing them later (replay) writes the same stream.
    bool deferred = false;
    bool fed = false;
    detail::DeflateStream z;
    std::vector<std::uint8_t>* idat = nullptr;
    // Rows already compressed are dropped from the front of the store (hold).
    bool window = false;

    // Makes room in e.rows for the rows of a page of this height (row_bytes set) and starts
    // the stream. Compressed band by band, a page needs only a window of a few bands held at
    // a time, which stays in the cache; otherwise every row is kept.
    void hold(Encoding& e, int height, bool band_by_band = true) {
        window = band_by_band && on && !deferred;
        e.first_row = 0;
        int held = window ? std::min(height, window_rows) : height;
        e.rows.resize(e.stride() * static_cast<std::size_t>(held));
        start(e);
    }
    void start(const Encoding& e) {
        fed = false;
        if (!on || deferred) return;
        idat->clear();
        detail::deflate_begin(z, *idat, e.stride());
    }
    // Rows [0, rows) are packed.
    void packed(Encoding& e, int rows) {
        fed = true;
        if (!on || deferred || (rows & 15) != 0) return;
        detail::deflate_feed(z, e.rows.data(), e.stride() * static_cast<std::size_t>(rows));
        if (window) drop_compressed(e, rows);
    }
    // The stream of packed rows that were not compressed while packed, fed as they would have been.
    void replay(const Encoding& e, int height, bool was_fed) {
        idat->clear();
        detail::deflate_begin(z, *idat, e.stride());
        if (was_fed)
            for (int rows = 16; rows <= height; rows += 16)
                detail::deflate_feed(z, e.rows.data(), e.stride() * static_cast<std::size_t>(rows));
        end(e, height);
    }
    void end(const Encoding& e, int height) {
        detail::deflate_end(z, e.rows.data(), e.stride() * static_cast<std::size_t>(height));
    }

  private:
    static constexpr int window_rows = 64;

    // After rows [0, rows) are fed: the rows before the one holding the first byte the stream
    // may still read, and before the last row (a repeated row is copied from the row above),
    // are moved out; the store keeps room for the next band.
    void drop_compressed(Encoding& e, int rows) {
        const std::size_t stride = e.stride();
        int keep = std::min(static_cast<int>(detail::deflate_keep_from(z) / stride), rows - 1);
        if (keep > e.first_row) {
            std::memmove(e.rows.data(), e.row(keep) - 1,
                         stride * static_cast<std::size_t>(rows - keep));
            e.first_row = keep;
            detail::deflate_drop(z, stride * static_cast<std::size_t>(keep));
        }
        std::size_t needed = stride * static_cast<std::size_t>(rows - e.first_row + 16);
        if (e.rows.size() < needed) e.rows.resize(needed);
    }
};

std::vector<std::uint8_t>& row_store() {
    thread_local std::vector<std::uint8_t> store;
    return store;
}

// Sixteen-bit pixels through a table of output values, straight into packed bytes.
void pack_sixteen(std::uint8_t* out, const std::uint8_t* in, int n, int depth,
                  const std::vector<std::uint32_t>& value_out, std::uint32_t* scratch) {
    auto at = [&](int x) {
        std::uint16_t v;
        std::memcpy(&v, in + 2 * x, 2);
        return value_out[v];
    };
    // Pages are mostly runs of one colour: eight pixels equal to the last eight packed give
    // the same depth bytes again.
    int x = 0;
    std::uint64_t last[2] = {0, 0};
    std::uint8_t last_out[8] = {};
    bool have_last = false;
    for (; x + 8 <= n; x += 8, out += depth) {
        std::uint64_t eight[2];
        std::memcpy(eight, in + 2 * x, 16);
        if (!have_last || eight[0] != last[0] || eight[1] != last[1]) {
            std::uint32_t values[8];
            for (int k = 0; k < 8; ++k)
                values[k] = at(x + k);
            pack_row(last_out, values, 8, depth);
            last[0] = eight[0];
            last[1] = eight[1];
            have_last = true;
        }
        switch (depth) { // constant sizes: copied inline
        case 1:
            *out = last_out[0];
            break;
        case 2:
            std::memcpy(out, last_out, 2);
            break;
        case 4:
            std::memcpy(out, last_out, 4);
            break;
        default:
            std::memcpy(out, last_out, 8);
            break;
        }
    }
    in += 2 * x;
    n -= x;
    for (int k = 0; k < n; ++k)
        scratch[k] = at(k);
    pack_row(out, scratch, n, depth);
}

// Raw pixel value -> palette index for the one-pass packer: a table over every value for 16
// bits, a small open hash for 32 (a page holds few distinct values). -1: not seen yet.
struct SixteenBitSlots {
    thread_local static inline std::vector<std::int8_t> slot = std::vector<std::int8_t>(65536, -1);
    thread_local static inline std::vector<std::uint16_t> touched;
    SixteenBitSlots() {
        for (std::uint16_t v : touched)
            slot[v] = -1;
        touched.clear();
    }
    int find(std::uint32_t v) const { return slot[v]; }
    bool set(std::uint32_t v, int index) {
        slot[v] = static_cast<std::int8_t>(index);
        touched.push_back(static_cast<std::uint16_t>(v));
        return true;
    }
};
struct ThirtyTwoBitSlots {
    static constexpr int size = 256;
    std::uint32_t key[size] = {};
    std::int8_t value[size];
    int used = 0;
    ThirtyTwoBitSlots() { std::fill(value, value + size, std::int8_t{-1}); }
    static int home(std::uint32_t v) { return static_cast<int>((v * 2654435761u) >> 24); }
    int find(std::uint32_t v) const {
        for (int h = home(v);; h = (h + 1) & (size - 1)) {
            if (value[h] < 0) return -1;
            if (key[h] == v) return value[h];
        }
    }
    bool set(std::uint32_t v, int index) {
        if (used == size / 2) return false; // too many distinct values: not a page of levels
        int h = home(v);
        while (value[h] >= 0)
            h = (h + 1) & (size - 1);
        key[h] = v;
        value[h] = static_cast<std::int8_t>(index);
        ++used;
        return true;
    }
};

// The 4-bit palette encoding of a page of levels, its colours in this order.
void four_bit_palette(Encoding& e, const std::vector<COLORREF>& colours) {
    e.colour_type = PNG_COLOR_TYPE_PALETTE;
    for (COLORREF c : colours)
        e.palette.push_back(png_color{static_cast<png_byte>(GetRValue(c)),
                                      static_cast<png_byte>(GetGValue(c)),
                                      static_cast<png_byte>(GetBValue(c))});
    e.depth = 4;
}

// A grey page holds its 16 levels (or fewer, more than 4): on a 16- or 32-bit bitmap it is
// packed as 4-bit palette indices in the same pass that finds its colours, instead of a
// survey pass and a packing pass over the (large) bitmap, and compressed band by band as it
// goes. The palette stays even where 4-bit grey would hold the levels (the general path's
// choice): 48 bytes more, but no second pass. False, with e left for the general path, when
// the page turns out to need another encoding.
template <typename Pixel, typename Slots>
bool pack_levels(const Bitmap& b, const ValueColours& colour_of, Encoding& e,
                 Compressor& compressor) {
    Slots slots;
    std::vector<COLORREF> colours;
    auto add = [&](std::uint32_t v) -> int {
        COLORREF c = colour_of(v);
        std::size_t i = std::find(colours.begin(), colours.end(), c) - colours.begin();
        if (i == colours.size()) {
            if (colours.size() == 16) return -1;
            colours.push_back(c);
        }
        if (!slots.set(v, static_cast<int>(i))) return -1;
        return static_cast<int>(i);
    };
    auto index_of = [&](std::uint32_t v) -> int {
        int i = slots.find(v);
        return i >= 0 ? i : add(v);
    };
    auto pixel = [](const std::uint8_t* p) {
        Pixel v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<std::uint32_t>(v);
    };
    constexpr std::size_t unit = sizeof(Pixel);
    e.row_bytes = (static_cast<std::size_t>(b.width) * 4 + 7) / 8;
    compressor.hold(e, b.height);
    PixelView view = const_cast<Bitmap&>(b).view();
    const std::size_t pixel_bytes = unit * static_cast<std::size_t>(b.width);
    for (int y = 0; y < b.height; compressor.packed(e, ++y)) {
        const std::uint8_t* in = view.scanline(y);
        std::uint8_t* out = e.row(y);
        out[-1] = 0; // filter: none
        // Blank stretches of a page repeat their row: one wide comparison, one copy.
        if (y > 0 && std::memcmp(in, view.scanline(y - 1), pixel_bytes) == 0) {
            std::memcpy(out, e.row(y - 1), e.row_bytes);
            continue;
        }
        // Eight pixels equal to the eight before give the same four bytes.
        std::uint8_t last[8 * unit] = {};
        std::uint8_t last_out[4] = {};
        bool have_last = false;
        int x = 0;
        for (; x + 8 <= b.width; x += 8, out += 4) {
            const std::uint8_t* eight = in + unit * static_cast<std::size_t>(x);
            if (!have_last || std::memcmp(eight, last, sizeof last) != 0) {
                for (int k = 0; k < 8; k += 2) {
                    int i0 = index_of(pixel(eight + unit * k));
                    int i1 = index_of(pixel(eight + unit * (k + 1)));
                    if (i0 < 0 || i1 < 0) return false;
                    last_out[k / 2] = static_cast<std::uint8_t>(i0 << 4 | i1);
                }
                std::memcpy(last, eight, sizeof last);
                have_last = true;
            }
            std::memcpy(out, last_out, 4);
        }
        for (int k = 0; x < b.width; ++x, ++k) {
            int i = index_of(pixel(in + unit * static_cast<std::size_t>(x)));
            if (i < 0) return false;
            if (k % 2 == 0)
                *out = static_cast<std::uint8_t>(i << 4);
            else
                *out++ |= static_cast<std::uint8_t>(i);
        }
    }
    if (depth_for_count(colours.size()) != 4) return false; // 4 or fewer: smaller encodings
    four_bit_palette(e, colours);
    return true;
}

// The renumbering of 4-bit indices seen so far, as tables for sixteen bytes at a time: per
// index, 0xFF when it has a number, the number in the high nibble, the number.
struct Renumbering {
    alignas(16) std::uint8_t known[16] = {};
    alignas(16) std::uint8_t high[16] = {};
    alignas(16) std::uint8_t low[16] = {};
};

#if defined(__x86_64__)
// Renumbers whole stretches of sixteen bytes while every index in them has its number (most of
// a page, once its levels have appeared); returns the count done.
__attribute__((target("ssse3"))) std::size_t
renumber_known(const std::uint8_t* in, std::uint8_t* out, std::size_t n, const Renumbering& r) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i known = _mm_load_si128(reinterpret_cast<const __m128i*>(r.known));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(r.high));
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(r.low));
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        __m128i h = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        __m128i l = _mm_and_si128(x, nibble);
        __m128i ok = _mm_and_si128(_mm_shuffle_epi8(known, h), _mm_shuffle_epi8(known, l));
        if (_mm_movemask_epi8(ok) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_or_si128(_mm_shuffle_epi8(high, h), _mm_shuffle_epi8(low, l)));
    }
    return k;
}
const bool have_ssse3 = __builtin_cpu_supports("ssse3");
#else
std::size_t renumber_known(const std::uint8_t*, std::uint8_t*, std::size_t, const Renumbering&) {
    return 0;
}
const bool have_ssse3 = false;
#endif

// A page of 4-bit level indices packs exactly as pack_levels packs the same page drawn in 16 or
// 32 bits: its colours in the order they first appear, as 4-bit indices into them, so both
// write the same file. The indices are only renumbered, a byte (two pixels) at a time.
bool pack_index4(const Bitmap& b, Encoding& e, Compressor& compressor,
                 std::vector<COLORREF>& colours) {
    int index_of[16];
    std::fill(index_of, index_of + 16, -1);
    Renumbering numbers;
    auto add = [&](unsigned v) {
        COLORREF c = detail::to_colour(b.format, &b.colours, v);
        std::size_t i = std::find(colours.begin(), colours.end(), c) - colours.begin();
        if (i == colours.size()) colours.push_back(c);
        index_of[v] = static_cast<int>(i);
        numbers.known[v] = 0xFF;
        numbers.high[v] = static_cast<std::uint8_t>(i << 4);
        numbers.low[v] = static_cast<std::uint8_t>(i);
    };
    // Source byte -> packed byte, for bytes whose two indices have been seen.
    std::int16_t renumbered[256];
    std::fill(renumbered, renumbered + 256, std::int16_t{-1});
    e.row_bytes = (static_cast<std::size_t>(b.width) * 4 + 7) / 8;
    compressor.hold(e, b.height);
    PixelView view = const_cast<Bitmap&>(b).view();
    const std::size_t whole = static_cast<std::size_t>(b.width) / 2;
    for (int y = 0; y < b.height; compressor.packed(e, ++y)) {
        const std::uint8_t* in = view.scanline(y);
        std::uint8_t* out = e.row(y);
        out[-1] = 0; // filter: none
        if (y > 0 && std::memcmp(in, view.scanline(y - 1), whole) == 0 &&
            (b.width % 2 == 0 || (in[whole] >> 4) == (view.scanline(y - 1)[whole] >> 4))) {
            std::memcpy(out, e.row(y - 1), e.row_bytes);
            continue;
        }
        for (std::size_t k = 0; k < whole;) {
            if (have_ssse3) k += renumber_known(in + k, out + k, whole - k, numbers);
            // Up to sixteen bytes one at a time, numbering indices in the order they appear.
            for (std::size_t stop = std::min(whole, k + 16); k < stop; ++k) {
                std::int16_t r = renumbered[in[k]];
                if (r < 0) {
                    unsigned hi = in[k] >> 4, lo = in[k] & 0xF;
                    if (index_of[hi] < 0) add(hi);
                    if (index_of[lo] < 0) add(lo);
                    r = static_cast<std::int16_t>(index_of[hi] << 4 | index_of[lo]);
                    renumbered[in[k]] = r;
                }
                out[k] = static_cast<std::uint8_t>(r);
            }
        }
        if (b.width % 2 != 0) {
            unsigned hi = in[whole] >> 4;
            if (index_of[hi] < 0) add(hi);
            out[whole] = static_cast<std::uint8_t>(index_of[hi] << 4);
        }
    }
    // 4 or fewer: smaller encodings, with the colours in this order.
    if (depth_for_count(colours.size()) != 4) return false;
    four_bit_palette(e, colours);
    return true;
}

Encoding encode_rows(const Bitmap& b, const PngOptions& options, Compressor& compressor,
                     std::vector<std::uint8_t>& store) {
    Encoding e{PNG_COLOR_TYPE_RGB, 8, {}, 0, store};
    std::vector<std::uint32_t> row(static_cast<std::size_t>(b.width));
    ValueColours colour_of(b);
    std::vector<COLORREF> first_seen;
    if (options.colour == PngColour::automatic) {
        if ((b.format == PixelFormat::rgb555 || b.format == PixelFormat::rgb565) &&
            pack_levels<std::uint16_t, SixteenBitSlots>(b, colour_of, e, compressor))
            return e;
        if (b.format == PixelFormat::xrgb32 &&
            pack_levels<std::uint32_t, ThirtyTwoBitSlots>(b, colour_of, e, compressor))
            return e;
        if (b.format == PixelFormat::index4 && pack_index4(b, e, compressor, first_seen)) return e;
    }
    ColourSurvey s = survey(b, colour_of, row);
    // A page of level indices lists its colours as they first appear, as the same page drawn
    // in 32 bits does (the set is the same).
    if (!first_seen.empty() && !s.overflow) s.colours = first_seen;
    // Every colour keeps 8 bits per channel: a palette (of 8-bit RGB entries, indexed by as few
    // bits as the count needs) unless the page is grey with so many levels that 8-bit grey is
    // as small, which saves carrying the colour table.
    bool grey_fits =
        s.grey &&
        (s.overflow || (grey_depth(s.colours) == 8 && depth_for_count(s.colours.size()) == 8));
    bool want_grey = s.grey && (options.colour == PngColour::grey ||
                                (options.colour == PngColour::automatic && grey_fits));
    bool want_palette = !s.overflow && !want_grey && options.colour != PngColour::rgb;
    if (options.colour == PngColour::palette && !s.overflow) {
        want_palette = true;
        want_grey = false;
    }
    if (options.colour == PngColour::rgb) want_grey = want_palette = false;

    std::unordered_map<COLORREF, std::uint32_t> index_of;
    if (want_grey) {
        e.colour_type = PNG_COLOR_TYPE_GRAY;
        e.depth = s.overflow ? 8 : grey_depth(s.colours);
    } else if (want_palette) {
        e.colour_type = PNG_COLOR_TYPE_PALETTE;
        e.depth = depth_for_count(s.colours.size());
        for (std::size_t i = 0; i < s.colours.size(); ++i) {
            COLORREF c = s.colours[i];
            e.palette.push_back(png_color{static_cast<png_byte>(GetRValue(c)),
                                          static_cast<png_byte>(GetGValue(c)),
                                          static_cast<png_byte>(GetBValue(c))});
            index_of.emplace(c, static_cast<std::uint32_t>(i));
        }
    }
    int channels = e.colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    e.row_bytes = (static_cast<std::size_t>(b.width) * e.depth * channels + 7) / 8;
    // Afresh, after a packing that gave up. Only 1-bit rows are compressed as they are packed.
    const bool one_bit =
        b.format == PixelFormat::index1 && e.depth == 1 && !colour_of.table.empty();
    compressor.hold(e, b.height, one_bit);

    // Per raw value: what goes into the PNG (a palette index or a grey level), by table when
    // the format allows.
    std::vector<std::uint32_t> value_out;
    int grey_shift = 8 - e.depth;
    auto out_of_colour = [&](COLORREF c) -> std::uint32_t {
        if (e.colour_type == PNG_COLOR_TYPE_PALETTE) return index_of.at(c);
        return static_cast<std::uint32_t>(GetRValue(c)) >> grey_shift;
    };
    if (e.colour_type != PNG_COLOR_TYPE_RGB && !colour_of.table.empty()) {
        value_out.resize(colour_of.table.size());
        for (std::size_t v = 0; v < value_out.size(); ++v) {
            if (!s.used[v]) continue; // never looked up
            COLORREF c = colour_of.table[v];
            auto it = index_of.find(c);
            value_out[v] = e.colour_type == PNG_COLOR_TYPE_PALETTE
                               ? (it == index_of.end() ? 0 : it->second)
                               : static_cast<std::uint32_t>(GetRValue(c)) >> grey_shift;
        }
    }

    PixelView view = const_cast<Bitmap&>(b).view();
    if (one_bit) {
        // One bit in, one bit out: each row is a copy, an inversion or a constant.
        std::uint8_t keep = value_out[0] == value_out[1] ? 0x00 : 0xFF;
        std::uint8_t flip = (value_out[0] & 1) ? 0xFF : 0x00;
        int last_bits = b.width % 8;
        for (int y = 0; y < b.height; compressor.packed(e, ++y)) {
            const std::uint8_t* in = view.scanline(y);
            std::uint8_t* out = e.row(y);
            out[-1] = 0; // filter: none
            std::size_t i = 0;
            const std::uint64_t keep8 = keep * 0x0101010101010101ull,
                                flip8 = flip * 0x0101010101010101ull;
            for (; i + 8 <= e.row_bytes; i += 8) {
                std::uint64_t v;
                std::memcpy(&v, in + i, 8);
                v = (v & keep8) ^ flip8;
                std::memcpy(out + i, &v, 8);
            }
            for (; i < e.row_bytes; ++i)
                out[i] = static_cast<std::uint8_t>((in[i] & keep) ^ flip);
            if (last_bits)
                out[e.row_bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - last_bits));
        }
        return e;
    }
    // Every byte of a row is written below; only the filter bytes need setting.
    for (int y = 0; y < b.height; ++y)
        e.row(y)[-1] = 0;
    if ((b.format == PixelFormat::rgb555 || b.format == PixelFormat::rgb565) &&
        !value_out.empty()) {
        for (int y = 0; y < b.height; ++y)
            pack_sixteen(e.row(y), view.scanline(y), b.width, e.depth, value_out, row.data());
        return e;
    }
    for (int y = 0; y < b.height; ++y) {
        detail::read_row(view, y, 0, b.width, row.data());
        std::uint8_t* out = e.row(y);
        if (e.colour_type == PNG_COLOR_TYPE_RGB) {
            for (int x = 0; x < b.width; ++x) {
                COLORREF c = colour_of(row[x]);
                out[3 * x] = static_cast<std::uint8_t>(GetRValue(c));
                out[3 * x + 1] = static_cast<std::uint8_t>(GetGValue(c));
                out[3 * x + 2] = static_cast<std::uint8_t>(GetBValue(c));
            }
            continue;
        }
        if (!value_out.empty()) {
            for (int x = 0; x < b.width; ++x)
                row[x] = value_out[row[x]];
        } else {
            std::uint32_t last_in = 0, last_out = 0;
            for (int x = 0; x < b.width; ++x) {
                if (x == 0 || row[x] != last_in) {
                    last_in = row[x];
                    last_out = out_of_colour(colour_of(row[x]));
                }
                row[x] = last_out;
            }
        }
        pack_row(out, row.data(), b.width, e.depth);
    }
    return e;
}

struct Sink {
    std::vector<std::uint8_t>* out;
    char message[200];
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

void flush_data(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Only plain values live here (see the top of the file).
bool compress(const Encoding& e, int width, int height, int level, Sink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, write_data, flush_data);
    png_set_compression_level(png, level);
    // Unfiltered rows compress well and fast for the few-colour pages this mostly sees.
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   e.colour_type == PNG_COLOR_TYPE_RGB ? PNG_FILTER_SUB : PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 e.depth, e.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (e.colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, e.row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends a chunk whose data are already at out[start + 8 ..]: fills in its length and type
// in the 8 bytes reserved at start and appends its CRC.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t start, const char* type) {
    std::uint32_t length = static_cast<std::uint32_t>(out.size() - start - 8);
    for (int k = 0; k < 4; ++k) {
        out[start + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
        out[start + 4 + k] = static_cast<std::uint8_t>(type[k]);
    }
    uLong crc = crc32(0L, out.data() + start + 4, static_cast<uInt>(length + 4));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

std::size_t open_chunk(std::vector<std::uint8_t>& out) {
    std::size_t start = out.size();
    out.resize(start + 8);
    return start;
}

// The whole file: signature, IHDR, PLTE for a palette, one IDAT from the page encoder, IEND.
void write_chunks(const Encoding& e, int width, int height, const std::vector<std::uint8_t>& idat,
                  std::vector<std::uint8_t>& out) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    std::size_t c = open_chunk(out);
    put_u32(out, static_cast<std::uint32_t>(width));
    put_u32(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<std::uint8_t>(e.depth));
    out.push_back(static_cast<std::uint8_t>(e.colour_type));
    out.push_back(0); // deflate
    out.push_back(0); // adaptive filters (every row says "none")
    out.push_back(0); // not interlaced
    close_chunk(out, c, "IHDR");
    if (e.colour_type == PNG_COLOR_TYPE_PALETTE) {
        c = open_chunk(out);
        for (const png_color& p : e.palette) {
            out.push_back(p.red);
            out.push_back(p.green);
            out.push_back(p.blue);
        }
        close_chunk(out, c, "PLTE");
    }
    c = open_chunk(out);
    out.insert(out.end(), idat.begin(), idat.end());
    close_chunk(out, c, "IDAT");
    c = open_chunk(out);
    close_chunk(out, c, "IEND");
}

} // namespace

PngSource png_source(HBITMAP bitmap) {
    detail::Object* o = detail::find_object(bitmap);
    return PngSource{o ? std::get_if<Bitmap>(&o->data) : nullptr};
}

namespace {

bool encode_source(const PngSource& source, std::vector<std::uint8_t>& out, std::string* error,
                   const PngOptions& options) {
    const Bitmap* b = static_cast<const Bitmap*>(source.bitmap);
    if (b == nullptr) {
        if (error) *error = "not a bitmap";
        return false;
    }
    thread_local std::vector<std::uint8_t> idat; // kept from page to page
    Compressor compressor;
    compressor.on = options.compression_level < 0;
    compressor.idat = &idat;
    Encoding e = encode_rows(*b, options, compressor, row_store());
    out.clear();
    if (compressor.on) {
        compressor.end(e, b->height);
        write_chunks(e, b->width, b->height, idat, out);
        return true;
    }
    out.reserve(e.rows.size() / 4 + 1024);
    Sink sink{&out, {}};
    int level = std::min(options.compression_level, 9);
    if (!compress(e, b->width, b->height, level, sink)) {
        if (error) *error = std::string("PNG encoding failed: ") + sink.message;
        return false;
    }
    return true;
}

} // namespace

bool encode_png(HBITMAP bitmap, std::vector<std::uint8_t>& out, std::string* error,
                const PngOptions& options) {
    return encode_source(png_source(bitmap), out, error, options);
}

bool write_png(HBITMAP bitmap, const std::string& path, std::string* error,
               const PngOptions& options) {
    return write_png(png_source(bitmap), path, error, options);
}

struct PngRows::Page {
    std::vector<std::uint8_t> store;
    Encoding e{PNG_COLOR_TYPE_RGB, 8, {}, 0, store};
    int width = 0, height = 0;
    bool fed = false;
    bool ready = false;
};

PngRows::PngRows() : page(std::make_unique<Page>()) {}
PngRows::~PngRows() = default;

bool pack_png(HBITMAP bitmap, PngRows& rows, std::string* error) {
    const Bitmap* b = static_cast<const Bitmap*>(png_source(bitmap).bitmap);
    PngRows::Page& p = *rows.page;
    p.ready = false;
    if (b == nullptr) {
        if (error) *error = "not a bitmap";
        return false;
    }
    Compressor compressor;
    compressor.on = compressor.deferred = true;
    Encoding e = encode_rows(*b, PngOptions{}, compressor, p.store);
    p.e.colour_type = e.colour_type;
    p.e.depth = e.depth;
    p.e.palette = std::move(e.palette);
    p.e.row_bytes = e.row_bytes;
    p.width = b->width;
    p.height = b->height;
    p.fed = compressor.fed;
    p.ready = true;
    return true;
}

namespace {

bool write_file(const std::vector<std::uint8_t>& bytes, const std::string& path,
                std::string* error);

} // namespace

bool write_png(PngRows& rows, const std::string& path, std::string* error) {
    PngRows::Page& p = *rows.page;
    if (!p.ready) {
        if (error) *error = "not a bitmap";
        return false;
    }
    thread_local std::vector<std::uint8_t> idat, bytes; // kept from page to page
    Compressor compressor;
    compressor.on = true;
    compressor.idat = &idat;
    compressor.replay(p.e, p.height, p.fed);
    bytes.clear();
    write_chunks(p.e, p.width, p.height, idat, bytes);
    return write_file(bytes, path, error);
}

bool write_png(const PngSource& source, const std::string& path, std::string* error,
               const PngOptions& options) {
    thread_local std::vector<std::uint8_t> bytes; // kept from page to page
    if (!encode_source(source, bytes, error, options)) return false;
    return write_file(bytes, path, error);
}

namespace {

bool write_file(const std::vector<std::uint8_t>& bytes, const std::string& path,
                std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int saved = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(saved);
    return ok;
}

} // namespace

} // namespace gdi
