// The transfers that draw glyphs, done without the general path's row buffers: a 1- or 4-bit
// source, unstretched, onto a 1-, 16- or 32-bit page with SRCCOPY, SRCAND or the mask
// operation PSDPXAX and a solid brush. The case is chosen once per call; the loops work in
// place and allocate nothing. Results are bit for bit those of the general path.
#include "platform/gdi/objects.h"

#include <cstring>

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
        for (int i = 0; i < n; ++i) {
            Pixel d;
            std::memcpy(&d, drow + sizeof(Pixel) * i, sizeof d);
            std::uint32_t s = b.lut[source_index<src_bits>(srow, b.sx0 + i)];
            Pixel out = static_cast<Pixel>(Op::apply(s, d, b.pattern) & mask);
            std::memcpy(drow + sizeof(Pixel) * i, &out, sizeof out);
        }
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
    for (int y = b.y0; y < b.y1; ++y) {
        std::uint8_t* drow = dst.scanline(y);
        const std::uint8_t* srow = src.scanline(b.sy0 + (y - b.y0));
        for (int j = b0; j <= b1; ++j) {
            std::uint32_t s;
            if constexpr (src_bits == 1) {
                int first = j * 8 + shift;
                int q = first >> 3, r = first & 7;
                std::uint32_t hi = (q >= 0 && q < stride) ? srow[q] : 0;
                std::uint32_t lo = (q + 1 >= 0 && q + 1 < stride) ? srow[q + 1] : 0;
                s = ((((hi << 8) | lo) >> (8 - r)) & s_and & 0xFF) | s_or;
                s ^= s_xor;
            } else {
                s = 0;
                for (int k = 0; k < 8; ++k) {
                    int x = j * 8 + k;
                    std::uint32_t bit = 0;
                    if (x >= b.x0 && x < b.x1) bit = b.lut[source_index<4>(srow, x + shift)] & 1;
                    s |= bit << (7 - k);
                }
            }
            std::uint8_t m = 0xFF;
            if (j == b0) m &= first_mask;
            if (j == b1) m &= last_mask;
            std::uint32_t d = drow[j];
            std::uint32_t out = Op::apply(s, d, p);
            drow[j] = static_cast<std::uint8_t>((d & ~m) | (out & m));
        }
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

template <class Op> void run_for_source(const FastBlit& b, const PixelView& dst, const PixelView& src) {
    if (src.format == PixelFormat::index1)
        run_for_target<Op, 1>(b, dst, src);
    else
        run_for_target<Op, 4>(b, dst, src);
}

} // namespace

bool fast_transfer_applies(PixelFormat target, PixelFormat source, std::uint32_t rop_index) {
    if (!fast_enabled) return false;
    bool target_ok = target == PixelFormat::index1 || target == PixelFormat::rgb555 ||
                     target == PixelFormat::rgb565 || target == PixelFormat::xrgb32;
    bool source_ok = source == PixelFormat::index1 || source == PixelFormat::index4;
    bool rop_ok = rop_index == 0xCC || rop_index == 0x88 || rop_index == 0xB8;
    return target_ok && source_ok && rop_ok;
}

void fast_transfer(FastBlit& b, const PixelView& dst, const PixelView& src) {
    int entries = src.format == PixelFormat::index1 ? 2 : 16;
    for (int i = 0; i < entries; ++i)
        b.lut[i] = to_native(dst.format, dst.colours,
                             to_colour(src.format, src.colours, static_cast<std::uint32_t>(i)));
    switch (b.rop_index) {
    case 0xCC:
        return run_for_source<OpCopy>(b, dst, src);
    case 0x88:
        return run_for_source<OpAnd>(b, dst, src);
    default:
        return run_for_source<OpMask>(b, dst, src);
    }
}

} // namespace gdi::detail

void gdi::set_fast_transfers(bool on) {
    gdi::detail::fast_enabled = on;
}
