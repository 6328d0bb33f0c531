// SPDX-License-Identifier: MIT
// The transfers that draw glyphs, done without the general path's row buffers: a 1- or 4-bit
// source, unstretched, onto a 1-, 16- or 32-bit page with SRCCOPY, SRCAND or the mask
// operation PSDPXAX and a solid brush. The case is chosen once per call; the loops work in
// place and allocate nothing. Results are bit for bit those of the general path.
#include "platform/gdi/objects.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace gdi::detail {

bool fast_enabled = true; // see gdi::set_fast_transfers

namespace {

struct OpCopy {
    static std::uint32_t apply(std::uint32_t s, std::uint32_t, std::uint32_t) { return s; }
};
struct OpAnd {
    static std::uint32_t apply(std::uint32_t s, std::uint32_t d, std::uint32_t) { return s & d; }
};
// P xor (S and (D xor P)).
struct OpMask {
    static std::uint32_t apply(std::uint32_t s, std::uint32_t d, std::uint32_t p) {
        return p ^ (s & (d ^ p));
    }
};

struct OpOr {
    static std::uint32_t apply(std::uint32_t s, std::uint32_t d, std::uint32_t) { return s | d; }
};

// The index of source pixel x in a row of 1 or 4 bits.
template <int src_bits> std::uint32_t source_index(const std::uint8_t* row, int x) {
    if constexpr (src_bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    else
        return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
}

// Onto 16- or 32-bit pixels, one pixel at a time through the 2- or 16-entry table.
template <class Op, typename Pixel, int src_bits>
void direct(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    const std::uint32_t mask = value_mask(dst.format);
    const int n = b.x1 - b.x0;
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* drow = dst.scanline(y) + sizeof(Pixel) * static_cast<std::size_t>(b.x0);
        const std::uint8_t* srow = src.scanline(b.sy0 + (y - b.y0));
        auto pixel = [&](int i, std::uint32_t s) {
            Pixel d;
            std::memcpy(&d, drow + sizeof(Pixel) * i, sizeof d);
            Pixel out = static_cast<Pixel>(Op::apply(s, d, b.pattern) & mask);
            std::memcpy(drow + sizeof(Pixel) * i, &out, sizeof out);
        };
        int i = 0;
        if constexpr (src_bits == 4) {
            // Two pixels per source byte once the source column is even.
            if (n > 0 && (b.sx0 & 1)) {
                pixel(0, b.lut[source_index<4>(srow, b.sx0)]);
                i = 1;
            }
            const std::uint8_t* q = srow + ((b.sx0 + i) >> 1);
            for (; i + 2 <= n; i += 2, ++q) {
                pixel(i, b.lut[*q >> 4]);
                pixel(i + 1, b.lut[*q & 0xF]);
            }
        }
        for (; i < n; ++i)
            pixel(i, b.lut[source_index<src_bits>(srow, b.sx0 + i)]);
    }
}

// Onto one bit, eight pixels (a byte) at a time: the operations are bitwise.
template <class Op, int src_bits>
void packed(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    const int b0 = b.x0 >> 3, b1 = (b.x1 - 1) >> 3;
    const std::uint8_t first_mask = static_cast<std::uint8_t>(0xFF >> (b.x0 & 7));
    const std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((b.x1 - 1) & 7)));
    const std::uint32_t p = (b.pattern & 1) ? 0xFFu : 0u;
    const int shift = b.sx0 - b.x0; // source column = destination column + shift
    // A one-bit source's table is a copy, an inversion or a constant on whole bytes.
    std::uint32_t s_and = 0xFF, s_or = 0, s_xor = 0;
    if ((b.lut[0] & 1) == (b.lut[1] & 1)) {
        s_and = 0;
        s_or = (b.lut[0] & 1) ? 0xFF : 0;
    } else if (b.lut[0] & 1) {
        s_xor = 0xFF;
    }
    const int stride = src.stride;
    // Destination byte j starts at source byte j + q_off, r bits in (both the same for the
    // whole call); inside [j_lo, j_hi] both source bytes it takes bits from exist.
    const int q_off = shift >> 3, r = shift & 7;
    const int j_lo = std::max(b0, -q_off), j_hi = std::min(b1, stride - 2 - q_off);
    auto one_bit_source = [&](const std::uint8_t* srow, int j, bool checked) {
        int q = j + q_off;
        std::uint32_t hi, lo;
        if (checked) {
            hi = (q >= 0 && q < stride) ? srow[q] : 0;
            lo = (q + 1 >= 0 && q + 1 < stride) ? srow[q + 1] : 0;
        } else {
            hi = srow[q];
            lo = srow[q + 1];
        }
        return (((((hi << 8) | lo) >> (8 - r)) & s_and & 0xFF) | s_or) ^ s_xor;
    };
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* drow = dst.scanline(y);
        const std::uint8_t* srow = src.scanline(b.sy0 + (y - b.y0));
        auto put = [&](int j, std::uint32_t s) {
            std::uint8_t m = 0xFF;
            if (j == b0) m &= first_mask;
            if (j == b1) m &= last_mask;
            std::uint32_t d = drow[j];
            std::uint32_t out = Op::apply(s, d, p);
            drow[j] = static_cast<std::uint8_t>((d & ~m) | (out & m));
        };
        if constexpr (src_bits == 1) {
            int j = b0;
            for (; j <= b1 && j < j_lo; ++j)
                put(j, one_bit_source(srow, j, true));
            // The inner bytes: no bounds to test, no edge masks but at b0 and b1.
            for (; j <= j_hi; ++j) {
                std::uint32_t s = one_bit_source(srow, j, false);
                if (j == b0 || j == b1) {
                    put(j, s);
                } else {
                    drow[j] = static_cast<std::uint8_t>(Op::apply(s, drow[j], p));
                }
            }
            for (; j <= b1; ++j)
                put(j, one_bit_source(srow, j, true));
        } else {
            for (int j = b0; j <= b1; ++j) {
                std::uint32_t s = 0;
                for (int k = 0; k < 8; ++k) {
                    int x = j * 8 + k;
                    std::uint32_t bit = 0;
                    if (x >= b.x0 && x < b.x1) bit = b.lut[source_index<4>(srow, x + shift)] & 1;
                    s |= bit << (7 - k);
                }
                put(j, s);
            }
        }
    }
}

// Bytes in memory order as a number whose first byte is the highest (and back).
inline std::uint64_t big_endian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

// Level indices ORed onto a page of them where every row of the glyph lies within sixteen
// pixels of one destination byte (most glyphs of a shrunk page): a row is one 64-bit OR of
// the destination's eight bytes with the source's, moved by a nibble where the parities of
// the two rows' first pixels differ and masked to the row's pixels. The eight bytes read from
// a row may run into the rows after it; a row with fewer than eight bytes left in its bitmap
// goes the narrow way. False (nothing drawn) where the rows are wider.
bool short_rows(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    const int first = b.x0 & 1, shift = first - (b.sx0 & 1); // nibbles the source moves right
    const int span = b.x1 - (b.x0 & ~1); // nibbles from the first byte's high one
    if (span > 16 || (shift < 0 && span > 15)) return false;
    // Nibble 0 is the high nibble of the row's first byte, the top four bits of the number.
    const std::uint64_t mask =
        (~std::uint64_t{0} >> (4 * first)) & (~std::uint64_t{0} << (64 - 4 * span));
    const std::uint8_t* const dst_end =
        dst.bits + static_cast<std::size_t>(dst.stride) * dst.height;
    const std::uint8_t* const src_end =
        src.bits + static_cast<std::size_t>(src.stride) * src.height;
    const int d0 = b.x0 >> 1, s0 = b.sx0 >> 1;
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* const dline = dst.scanline(y);
        const std::uint8_t* const sline = src.scanline(b.sy0 + (y - b.y0));
        std::uint8_t* drow = dline + d0;
        const std::uint8_t* srow = sline + s0;
        if (dst_end - drow >= 8 && src_end - srow >= 8) {
            std::uint64_t d, v;
            std::memcpy(&d, drow, 8);
            std::memcpy(&v, srow, 8);
            v = big_endian(v);
            v = shift > 0 ? v >> 4 : shift < 0 ? v << 4 : v;
            d |= big_endian(v & mask);
            std::memcpy(drow, &d, 8);
            continue;
        }
        for (int x = b.x0, sx = b.sx0; x < b.x1; ++x, ++sx) {
            std::uint32_t s = (sx & 1) ? sline[sx >> 1] & 0xF : sline[sx >> 1] >> 4;
            dline[x >> 1] |= static_cast<std::uint8_t>((x & 1) ? s : s << 4);
        }
    }
    return true;
}

// A 4-bit source onto 4-bit indices, a pixel (a nibble) at a time; with an identity table
// and OR, a byte (two pixels) at a time, the source shifted by a nibble where the two rows'
// pixel parities differ.
template <class Op>
void nibbles(const FastBlit& b, const PixelView& dst, const PixelView& src, bool identity) {
    auto get = [](const std::uint8_t* row, int x) -> std::uint32_t {
        return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    };
    auto set = [](std::uint8_t* row, int x, std::uint32_t v) {
        std::uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | v)
                       : static_cast<std::uint8_t>((byte & 0x0F) | v << 4);
    };
    const bool bytewise = identity && std::is_same_v<Op, OpOr>;
    if (bytewise && short_rows(b, dst, src)) return;
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* drow = dst.scanline(y);
        const std::uint8_t* srow = src.scanline(b.sy0 + (y - b.y0));
        int x = b.x0, sx = b.sx0;
        auto one = [&] {
            set(drow, x, Op::apply(b.lut[get(srow, sx)], get(drow, x), b.pattern) & 0xF);
            ++x;
            ++sx;
        };
        if (bytewise) {
            if (x & 1) one();
            // Sixteen pixels (eight bytes) a step while they last, then a byte at a time.
            if ((sx & 1) == 0) {
                for (; x + 16 <= b.x1; x += 16, sx += 16) {
                    std::uint64_t d, v;
                    std::memcpy(&d, drow + (x >> 1), 8);
                    std::memcpy(&v, srow + (sx >> 1), 8);
                    d |= v;
                    std::memcpy(drow + (x >> 1), &d, 8);
                }
                for (; x + 2 <= b.x1; x += 2, sx += 2)
                    drow[x >> 1] |= srow[sx >> 1];
            } else {
                // Destination byte = the low nibble of one source byte and the high of the next:
                // eight of them are nine source bytes, read as one number, shifted by a nibble.
                for (; x + 16 <= b.x1; x += 16, sx += 16) {
                    std::uint64_t d, v;
                    std::memcpy(&d, drow + (x >> 1), 8);
                    std::memcpy(&v, srow + (sx >> 1), 8);
                    v = big_endian(big_endian(v) << 4 | srow[(sx >> 1) + 8] >> 4);
                    d |= v;
                    std::memcpy(drow + (x >> 1), &d, 8);
                }
                for (; x + 2 <= b.x1; x += 2, sx += 2)
                    drow[x >> 1] |=
                        static_cast<std::uint8_t>(srow[sx >> 1] << 4 | srow[(sx >> 1) + 1] >> 4);
            }
        }
        while (x < b.x1)
            one();
    }
}

template <class Op, int src_bits>
void run_for_target(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    switch (dst.format) {
    case PixelFormat::index1:
        return packed<Op, src_bits>(b, dst, src);
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
        return direct<Op, std::uint16_t, src_bits>(b, dst, src);
    default:
        return direct<Op, std::uint32_t, src_bits>(b, dst, src);
    }
}

template <class Op>
void run_for_source(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    if (src.format == PixelFormat::index1)
        run_for_target<Op, 1>(b, dst, src);
    else
        run_for_target<Op, 4>(b, dst, src);
}

} // namespace

bool fast_transfer_applies(PixelFormat target, PixelFormat source, std::uint32_t rop_index) {
    if (!fast_enabled) return false;
    bool sixteen = source == PixelFormat::rgb555 || source == PixelFormat::rgb565;
    if (rop_index == 0xCC && (sixteen || source == PixelFormat::xrgb32))
        return target == source || (sixteen && target == PixelFormat::xrgb32);
    bool target_ok = target == PixelFormat::index1 || target == PixelFormat::rgb555 ||
                     target == PixelFormat::rgb565 || target == PixelFormat::xrgb32;
    bool source_ok = source == PixelFormat::index1 || source == PixelFormat::index4;
    bool rop_ok = rop_index == 0xCC || rop_index == 0x88 || rop_index == 0xB8;
    return target_ok && source_ok && rop_ok;
}

namespace {

// Every 16-bit value of a format as a 32-bit pixel, made once per format.
const std::vector<std::uint32_t>& widened(PixelFormat format) {
    thread_local std::vector<std::uint32_t> rgb555, rgb565;
    std::vector<std::uint32_t>& t = format == PixelFormat::rgb555 ? rgb555 : rgb565;
    if (t.empty()) {
        t.resize(65536);
        for (std::uint32_t v = 0; v < 65536; ++v)
            t[v] = to_native(PixelFormat::xrgb32, nullptr, to_colour(format, nullptr, v));
    }
    return t;
}

// SRCCOPY between direct-colour bitmaps: the page bitmap copied to a window's surface.
void copy_direct(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    const int n = b.x1 - b.x0;
    const std::uint32_t mask = value_mask(dst.format);
    const int src_bytes = bits_of(src.format) / 8, dst_bytes = bits_of(dst.format) / 8;
    const std::vector<std::uint32_t>* wide =
        src.format != dst.format ? &widened(src.format) : nullptr;
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* d = dst.scanline(y) + static_cast<std::size_t>(b.x0) * dst_bytes;
        const std::uint8_t* s =
            src.scanline(b.sy0 + (y - b.y0)) + static_cast<std::size_t>(b.sx0) * src_bytes;
        if (wide) {
            for (int i = 0; i < n; ++i) {
                std::uint16_t v;
                std::memcpy(&v, s + 2 * i, 2);
                std::uint32_t out = (*wide)[v];
                std::memcpy(d + 4 * i, &out, 4);
            }
        } else if (mask == 0xFFFF) {
            std::memcpy(d, s, static_cast<std::size_t>(n) * 2);
        } else if (dst_bytes == 2) {
            for (int i = 0; i < n; ++i) {
                std::uint16_t v;
                std::memcpy(&v, s + 2 * i, 2);
                v = static_cast<std::uint16_t>(v & mask);
                std::memcpy(d + 2 * i, &v, 2);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                std::uint32_t v;
                std::memcpy(&v, s + 4 * i, 4);
                v &= mask;
                std::memcpy(d + 4 * i, &v, 4);
            }
        }
    }
}

} // namespace

namespace {

// The table of the last call: glyph after glyph brings the same colour tables.
struct LastTable {
    PixelFormat src = PixelFormat::xrgb32, dst = PixelFormat::xrgb32;
    std::vector<COLORREF> src_colours, dst_colours;
    std::uint32_t lut[16] = {};
};

} // namespace

void fast_transfer(FastBlit& b, const PixelView& dst, const PixelView& src) {
    if (!is_indexed(src.format)) return copy_direct(b, dst, src);
    thread_local LastTable last;
    static const std::vector<COLORREF> none;
    const std::vector<COLORREF>& src_colours = src.colours ? *src.colours : none;
    const std::vector<COLORREF>& dst_colours = dst.colours ? *dst.colours : none;
    int entries = src.format == PixelFormat::index1 ? 2 : 16;
    if (last.src != src.format || last.dst != dst.format || last.src_colours != src_colours ||
        last.dst_colours != dst_colours) {
        for (int i = 0; i < entries; ++i)
            last.lut[i] =
                to_native(dst.format, dst.colours,
                          to_colour(src.format, src.colours, static_cast<std::uint32_t>(i)));
        last.src = src.format;
        last.dst = dst.format;
        last.src_colours = src_colours;
        last.dst_colours = dst_colours;
    }
    std::copy(last.lut, last.lut + entries, b.lut);
    switch (b.rop_index) {
    case 0xCC:
        return run_for_source<OpCopy>(b, dst, src);
    case 0x88:
        return run_for_source<OpAnd>(b, dst, src);
    default:
        return run_for_source<OpMask>(b, dst, src);
    }
}

namespace {

// One prepared image transfer: the operation, the source depth and the page format are fixed
// when it is prepared, so a call only clips and runs the loop.
template <class Op, int src_bits, PixelFormat format>
void run_prepared(const ImageTransfer& t, const std::uint8_t* bits, int stride, int width,
                  int height, int x, int y) {
    const RECT& clip = t.target.clip;
    int x0 = std::max<int>(x, clip.left), y0 = std::max<int>(y, clip.top);
    int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + width, clip.right));
    int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + height, clip.bottom));
    if (x0 >= x1 || y0 >= y1 || bits == nullptr) return;
    FastBlit b{x0, x1, y0, y1, x0 - x, y0 - y};
    b.pattern = t.pattern;
    std::copy(t.lut, t.lut + (src_bits == 1 ? 2 : 16), b.lut);
    PixelView dst{format,          t.target.width,    t.target.height,
                  t.target.stride, t.target.top_down, t.target.bits,
                  nullptr};
    PixelView src{src_bits == 1 ? PixelFormat::index1 : PixelFormat::index4,
                  width,
                  height,
                  stride,
                  true,
                  const_cast<std::uint8_t*>(bits),
                  nullptr};
    if constexpr (format == PixelFormat::index4)
        nibbles<Op>(b, dst, src, t.identity);
    else if constexpr (format == PixelFormat::index1)
        packed<Op, src_bits>(b, dst, src);
    else if constexpr (format == PixelFormat::xrgb32)
        direct<Op, std::uint32_t, src_bits>(b, dst, src);
    else
        direct<Op, std::uint16_t, src_bits>(b, dst, src);
}

template <class Op, int src_bits>
auto prepared_for(PixelFormat format) -> decltype(ImageTransfer::run) {
    switch (format) {
    case PixelFormat::index1:
        return run_prepared<Op, src_bits, PixelFormat::index1>;
    case PixelFormat::rgb555:
        return run_prepared<Op, src_bits, PixelFormat::rgb555>;
    case PixelFormat::rgb565:
        return run_prepared<Op, src_bits, PixelFormat::rgb565>;
    default:
        return run_prepared<Op, src_bits, PixelFormat::xrgb32>;
    }
}

template <class Op> auto prepared_for(int source_bits, PixelFormat format) {
    return source_bits == 1 ? prepared_for<Op, 1>(format) : prepared_for<Op, 4>(format);
}

} // namespace

} // namespace gdi::detail

bool gdi::prepare_image_transfer(HDC hdc, int source_bits, const COLORREF* colours, HBRUSH brush,
                                 DWORD rop, ImageTransfer& out) {
    using namespace gdi::detail;
    out.run = nullptr;
    Dc* dc = find_dc(hdc);
    Bitmap* target = dc != nullptr ? target_of(*dc) : nullptr;
    if (target == nullptr || (source_bits != 1 && source_bits != 4) || colours == nullptr)
        return false;
    std::uint32_t index = (rop >> 16) & 0xFF;
    PixelFormat source = source_bits == 1 ? PixelFormat::index1 : PixelFormat::index4;
    // Grey levels onto a page of level indices, combined by OR of the indices.
    bool onto_indices = target->format == PixelFormat::index4 && source_bits == 4 &&
                        rop == SRCPAINT && fast_enabled;
    if (!onto_indices && ((rop != SRCCOPY && rop != SRCAND && rop != PSDPXAX) ||
                          !fast_transfer_applies(target->format, source, index)))
        return false;
    out.pattern = 0;
    if (rop == PSDPXAX) {
        Object* o = find_object(brush);
        if (o == nullptr || o->kind() != Kind::brush) return false;
        const Brush& b = std::get<Brush>(o->data);
        // A null brush paints nothing through StretchDIBits either, but that is not a glyph.
        if (b.style != BS_SOLID) return false;
        out.pattern = to_native(target->format, &target->colours, b.colour);
    }
    int entries = source_bits == 1 ? 2 : 16;
    for (int i = 0; i < entries; ++i)
        out.lut[i] = to_native(target->format, &target->colours, colours[i] & 0xFFFFFF);
    out.target = ImageTransfer::Target{target->bits.data(), target->width,
                                       target->height,      target->stride,
                                       target->top_down,    static_cast<int>(target->format),
                                       clip_box(*dc)};
    out.source_bits = source_bits;
    out.identity = true;
    for (int i = 0; i < entries; ++i)
        out.identity = out.identity && out.lut[i] == static_cast<std::uint32_t>(i);
    if (onto_indices) {
        out.run = run_prepared<OpOr, 4, PixelFormat::index4>;
        return true;
    }
    switch (index) {
    case 0xCC:
        out.run = prepared_for<OpCopy>(source_bits, target->format);
        break;
    case 0x88:
        out.run = prepared_for<OpAnd>(source_bits, target->format);
        break;
    default:
        out.run = prepared_for<OpMask>(source_bits, target->format);
        break;
    }
    return true;
}

void gdi::set_fast_transfers(bool on) {
    gdi::detail::fast_enabled = on;
}
