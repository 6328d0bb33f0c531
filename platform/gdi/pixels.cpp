// SPDX-License-Identifier: MIT
// Pixel formats: colour conversion, row access, and the bitmap constructors.
#include "platform/gdi/objects.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi::detail {

// Storage bits per pixel, not bits of colour: rgb555 counts 16 although only 15 carry colour.
// Stride sums and the byte offsets in fill_rect_colour build on this number.
int bits_of(PixelFormat format) {
    switch (format) {
    case PixelFormat::index1:
        return 1;
    case PixelFormat::index4:
        return 4;
    case PixelFormat::index8:
        return 8;
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
        return 16;
    case PixelFormat::rgb24:
        return 24;
    case PixelFormat::xrgb32:
        return 32;
    }
    // Reached only when the value is none of the enumerators; answering the widest size keeps a
    // stride computed from it from being too small.
    return 32;
}

bool is_indexed(PixelFormat format) {
    return format == PixelFormat::index1 || format == PixelFormat::index4 ||
           format == PixelFormat::index8;
}

// The bits of a stored value that carry meaning in this format. The unused top bit of rgb555 and
// the top byte of xrgb32 are left out.
std::uint32_t value_mask(PixelFormat format) {
    switch (format) {
    case PixelFormat::index1:
        return 0x1;
    case PixelFormat::index4:
        return 0xF;
    case PixelFormat::index8:
        return 0xFF;
    case PixelFormat::rgb555:
        return 0x7FFF;
    case PixelFormat::rgb565:
        return 0xFFFF;
    case PixelFormat::rgb24:
    case PixelFormat::xrgb32:
        return 0xFFFFFF;
    }
    return 0xFFFFFFFF;
}

// Linear search by squared distance in RGB. The comparison is strict, so among equally near
// entries the lowest index wins, and duplicates in a table resolve to the first. An empty table
// gives 0. The largest distance, 3 * 255 * 255 = 195075, fits a long easily.
std::uint32_t nearest_index(const std::vector<COLORREF>& table, COLORREF c) {
    std::uint32_t best = 0;
    // Negative means no entry has been measured yet, so the first one is always taken.
    long best_distance = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        COLORREF t = table[i];
        // An exact hit ends the scan early; no later entry could be nearer. The top byte of c is
        // masked off, as it is not part of the colour.
        if (t == (c & 0xFFFFFF)) return static_cast<std::uint32_t>(i);
        long dr = GetRValue(t) - GetRValue(c);
        long dg = GetGValue(t) - GetGValue(c);
        long db = GetBValue(t) - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

// COLORREF has red in its low byte while the native values have blue there, so the channels swap
// ends. Narrow channels are cut, not rounded: RGB(255, 128, 0) in rgb565 is 31 << 11 | 32 << 5 | 0
// = 0xFC00. An indexed format without a table gives index 0.
std::uint32_t to_native(PixelFormat format, const std::vector<COLORREF>* table, COLORREF c) {
    std::uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (format) {
    case PixelFormat::index1:
    case PixelFormat::index4:
    case PixelFormat::index8:
        return table ? nearest_index(*table, c) : 0;
    case PixelFormat::rgb555:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFormat::rgb565:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFormat::rgb24:
    case PixelFormat::xrgb32:
        return (r << 16) | (g << 8) | b;
    }
    return 0;
}

// Five and six-bit channels are widened by repeating their top bits, so that white stays
// white (0x7FFF reads back as 255, 255, 255) and black black.
COLORREF to_colour(PixelFormat format, const std::vector<COLORREF>* table, std::uint32_t v) {
    switch (format) {
    case PixelFormat::index1:
    case PixelFormat::index4:
    case PixelFormat::index8:
        // A table may hold fewer entries than the pixel bits can address (see biClrUsed in
        // describe_dib), so an index past its end reads as black instead of running off the
        // vector.
        return table && v < table->size() ? (*table)[v] & 0xFFFFFF : 0;
    case PixelFormat::rgb555: {
        // Worked through for a channel of 16: 16 << 3 is 128, 16 >> 2 is 4, together 132. Bit 15
        // of v is ignored.
        std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return RGB(static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 3) | (g >> 2)),
                   static_cast<int>((b << 3) | (b >> 2)));
    }
    case PixelFormat::rgb565: {
        // Green has six bits here, so it shifts by 2 and repeats its top two bits: 32 becomes 128
        // | 2 = 130.
        std::uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return RGB(static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 2) | (g >> 4)),
                   static_cast<int>((b << 3) | (b >> 2)));
    }
    case PixelFormat::rgb24:
    case PixelFormat::xrgb32:
        return RGB(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                   static_cast<int>(v & 0xFF));
    }
    return 0;
}

// Unpacks n pixels from column x0 into one 32-bit native value each, the form that to_colour and
// write_row take. The range must already be clipped to the view; only an assert guards it. out
// needs room for n values.
void read_row(const PixelView& view, int y, int x0, int n, std::uint32_t* out) {
    const std::uint8_t* row = view.scanline(y);
    assert(x0 >= 0 && x0 + n <= view.width);
    switch (view.format) {
    case PixelFormat::index1: {
        // The leftmost pixel is the top bit of its byte. Single bits are read up to a byte
        // boundary, then whole bytes, then the rest: x0 = 5 and n = 12 reads pixels 5 to 7, the
        // byte holding 8 to 15, then pixel 16.
        int x = x0, end = x0 + n, i = 0;
        for (; x < end && (x & 7); ++x, ++i)
            out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        for (; x + 8 <= end; x += 8, i += 8) {
            std::uint32_t b = row[x >> 3];
            for (int k = 0; k < 8; ++k)
                out[i + k] = (b >> (7 - k)) & 1;
        }
        for (; x < end; ++x, ++i)
            out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    case PixelFormat::index4:
        for (int i = 0; i < n; ++i) {
            int x = x0 + i;
            // Even columns are in the high half of the byte, odd ones in the low half.
            out[i] = (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
        }
        break;
    case PixelFormat::index8:
        for (int i = 0; i < n; ++i)
            out[i] = row[x0 + i];
        break;
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
        for (int i = 0; i < n; ++i) {
            std::uint16_t v;
            // memcpy lets the two bytes be read as one value without breaking the aliasing rules;
            // the value is in the machine's byte order.
            std::memcpy(&v, row + 2 * (x0 + i), 2);
            out[i] = v;
        }
        break;
    case PixelFormat::rgb24:
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* p = row + 3 * (x0 + i);
            // The bytes are blue, green, red in memory, so the value comes out as 0xRRGGBB, the
            // same layout as an xrgb32 value.
            out[i] = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        }
        break;
    case PixelFormat::xrgb32:
        for (int i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, row + 4 * (x0 + i), 4);
            // The fourth byte carries no colour and may hold anything a writer left there; without
            // the mask, equal colours could compare as different.
            out[i] = v & 0xFFFFFF;
        }
        break;
    }
}

// The inverse of read_row, with the same clipping precondition. Bits above the format's width are
// dropped from each value. Pixels outside the range keep their contents, including those that
// share a first or last byte with it.
void write_row(const PixelView& view, int y, int x0, int n, const std::uint32_t* in) {
    std::uint8_t* row = view.scanline(y);
    assert(x0 >= 0 && x0 + n <= view.width);
    switch (view.format) {
    case PixelFormat::index1: {
        // Changes one bit and leaves the other seven, which is needed at the ends of a range where
        // the byte also holds neighbouring pixels.
        auto put = [row](int x, std::uint32_t v) {
            std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            if (v & 1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= static_cast<std::uint8_t>(~bit);
        };
        int x = x0, end = x0 + n, i = 0;
        for (; x < end && (x & 7); ++x, ++i)
            put(x, in[i]);
        for (; x + 8 <= end; x += 8, i += 8) {
            // All eight pixels of this byte are in the range, so it is built from nothing and
            // stored without reading the old one.
            std::uint32_t b = 0;
            for (int k = 0; k < 8; ++k)
                b |= (in[i + k] & 1) << (7 - k);
            row[x >> 3] = static_cast<std::uint8_t>(b);
        }
        for (; x < end; ++x, ++i)
            put(x, in[i]);
        break;
    }
    case PixelFormat::index4:
        for (int i = 0; i < n; ++i) {
            int x = x0 + i;
            std::uint8_t& b = row[x >> 1];
            std::uint8_t v = static_cast<std::uint8_t>(in[i] & 0xF);
            // Only one half of the byte is replaced; the other half belongs to the neighbouring
            // pixel.
            b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | v)
                        : static_cast<std::uint8_t>((b & 0x0F) | (v << 4));
        }
        break;
    case PixelFormat::index8:
        for (int i = 0; i < n; ++i)
            row[x0 + i] = static_cast<std::uint8_t>(in[i]);
        break;
    case PixelFormat::rgb555:
    case PixelFormat::rgb565:
        for (int i = 0; i < n; ++i) {
            std::uint16_t v = static_cast<std::uint16_t>(in[i]);
            std::memcpy(row + 2 * (x0 + i), &v, 2);
        }
        break;
    case PixelFormat::rgb24:
        for (int i = 0; i < n; ++i) {
            std::uint8_t* p = row + 3 * (x0 + i);
            p[0] = static_cast<std::uint8_t>(in[i]);
            p[1] = static_cast<std::uint8_t>(in[i] >> 8);
            p[2] = static_cast<std::uint8_t>(in[i] >> 16);
        }
        break;
    case PixelFormat::xrgb32:
        for (int i = 0; i < n; ++i) {
            // The unused top byte is always stored as zero.
            std::uint32_t v = in[i] & 0xFFFFFF;
            std::memcpy(row + 4 * (x0 + i), &v, 4);
        }
        break;
    }
}

namespace {

// The first pixel (unit bytes) at p is copied over the whole span of bytes (a multiple of
// unit): the filled part doubles up to a block, then whole blocks follow, instead of one
// pixel at a time. Every copy starts on a pixel boundary.
void repeat_pixel(std::uint8_t* p, std::size_t unit, std::size_t bytes) {
    // Doubling copies what is already filled, and n never exceeds filled, so source and target do
    // not overlap, as memcpy requires. With unit 3 the filled part grows 3, 6, 12 and so on to
    // 768, the first step past the block size; with unit 4 it stops at 512.
    std::size_t filled = unit;
    constexpr std::size_t block = 512;
    while (filled < bytes && filled < block) {
        std::size_t n = std::min(filled, bytes - filled);
        std::memcpy(p + filled, p, n);
        filled += n;
    }
    // The chunk is whatever the doubling reached, not the block size itself: 512 is no multiple of
    // 3, and copying 512 bytes at a time would shift the channels of rgb24 pixels.
    const std::size_t chunk = filled;
    while (filled < bytes) {
        std::size_t n = std::min(chunk, bytes - filled);
        std::memcpy(p + filled, p, n);
        filled += n;
    }
}

} // namespace

// Sets the pixels from x0 up to but not including x1 to one native value (from to_native, not a
// COLORREF). The span must lie inside the view. Each format writes whole bytes where it can and
// touches single pixels only where a byte is shared with pixels outside the span.
void fill_span(const PixelView& view, int y, int x0, int x1, std::uint32_t value) {
    // Empty and reversed spans must leave here: the wider formats below write their first pixel
    // without looking at the length, and a negative length would turn into a huge size.
    if (x1 <= x0) return;
    std::uint8_t* row = view.scanline(y);
    assert(x0 >= 0 && x1 <= view.width);
    switch (view.format) {
    case PixelFormat::index1: {
        std::uint8_t full = (value & 1) ? 0xFF : 0x00;
        // For x0 = 6 and x1 = 20, bits 6 and 7 are set singly, (20 - 8) >> 3 = 1 whole byte covers
        // 8 to 15, and 16 to 19 are set singly again. A span that ends inside its first byte
        // finishes in the first loop and leaves whole at 0.
        int x = x0;
        for (; x < x1 && (x & 7); ++x) {
            std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = full ? row[x >> 3] | bit : row[x >> 3] & static_cast<std::uint8_t>(~bit);
        }
        int whole = (x1 - x) >> 3;
        if (whole > 0) {
            std::memset(row + (x >> 3), full, static_cast<std::size_t>(whole));
            x += whole * 8;
        }
        for (; x < x1; ++x) {
            std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = full ? row[x >> 3] | bit : row[x >> 3] & static_cast<std::uint8_t>(~bit);
        }
        break;
    }
    case PixelFormat::index8:
        std::memset(row + x0, static_cast<int>(value & 0xFF), static_cast<std::size_t>(x1 - x0));
        break;
    case PixelFormat::rgb555:
    case PixelFormat::rgb565: {
        std::uint16_t v = static_cast<std::uint16_t>(value);
        // repeat_pixel only spreads a pixel that is already there, so the first one has to be
        // stored before the call.
        std::memcpy(row + 2 * x0, &v, 2);
        repeat_pixel(row + 2 * x0, 2, static_cast<std::size_t>(x1 - x0) * 2);
        break;
    }
    case PixelFormat::xrgb32: {
        std::uint32_t v = value & 0xFFFFFF;
        std::memcpy(row + 4 * x0, &v, 4);
        repeat_pixel(row + 4 * x0, 4, static_cast<std::size_t>(x1 - x0) * 4);
        break;
    }
    case PixelFormat::rgb24: {
        std::uint8_t* p = row + 3 * x0;
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
        p[2] = static_cast<std::uint8_t>(value >> 16);
        repeat_pixel(p, 3, static_cast<std::size_t>(x1 - x0) * 3);
        break;
    }
    case PixelFormat::index4: {
        std::uint32_t v = value & 0xF;
        int x = x0;
        // An odd start is the low half of a byte whose high half lies outside the span. After it x
        // is even, so the memset can begin on a full byte.
        if (x & 1) {
            put_value(view, x, y, v);
            ++x;
        }
        int pairs = (x1 - x) / 2;
        // Multiplying by 0x11 puts the value in both halves: 0xA becomes 0xAA. For x0 = 3 and x1 =
        // 8, pixel 3 is put singly, two bytes cover 4 to 7, and nothing is left over.
        std::memset(row + x / 2, static_cast<int>(v * 0x11), static_cast<std::size_t>(pairs));
        x += 2 * pairs;
        if (x < x1) put_value(view, x, y, v);
        break;
    }
    }
}

// A one-pixel read_row, so the packing of each format is known in one place only. The coordinates
// must be inside the view.
std::uint32_t get_value(const PixelView& view, int x, int y) {
    std::uint32_t v;
    read_row(view, y, x, 1, &v);
    return v;
}

void put_value(const PixelView& view, int x, int y, std::uint32_t value) {
    write_row(view, y, x, 1, &value);
}

// Fills r with the nearest colour the bitmap can hold. The colour is converted once, then one of
// three ways is taken: row by row, streaming stores, or copies of the first row. r must already be
// clipped to the bitmap, as the row copies check nothing themselves.
void fill_rect_colour(Bitmap& target, const RECT& r, COLORREF colour) {
    PixelView view = target.view();
    std::uint32_t v = to_native(target.format, &target.colours, colour);
    int bits = bits_of(target.format);
    // Below 8 bits a row's end bytes may hold pixels outside r, which a copy of whole bytes would
    // overwrite, so each row goes through fill_span. With fewer than two rows there is nothing to
    // copy; an empty height falls out here too, before the first row is written below.
    if (bits < 8 || r.bottom - r.top < 2) {
        for (int y = r.top; y < r.bottom; ++y)
            fill_span(view, y, r.left, r.right, v);
        return;
    }
#if defined(__SSE2__)
    // A page-sized fill of 16 or 32-bit pixels: written around the cache, as nothing will read
    // most of it soon, and streaming stores need not fetch the lines they overwrite.
    std::size_t area = static_cast<std::size_t>(r.right - r.left) *
                       static_cast<std::size_t>(r.bottom - r.top) *
                       static_cast<std::size_t>(bits / 8);
    // The limit is 262144 bytes, for instance 256 x 256 pixels of 32 bits. 24-bit pixels are left
    // out because 16 bytes do not hold a whole number of them, so one repeated pattern would not
    // fit.
    if ((bits == 16 || bits == 32) && area >= (std::size_t{1} << 18)) {
        __m128i pattern = bits == 16 ? _mm_set1_epi16(static_cast<short>(v))
                                     : _mm_set1_epi32(static_cast<int>(v & 0xFFFFFF));
        std::size_t unit = static_cast<std::size_t>(bits / 8);
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint8_t* p = view.scanline(y) + static_cast<std::size_t>(r.left) * unit;
            std::uint8_t* end = p + static_cast<std::size_t>(r.right - r.left) * unit;
            // Pixels up to a 16-byte boundary (pixel offsets keep it a whole number of them).
            std::uint8_t* aligned = p + ((16 - reinterpret_cast<std::uintptr_t>(p) % 16) % 16);
            // A narrow row can end before the boundary; then fill_span writes all of it as the
            // head and the loop does not run.
            if (aligned > end) aligned = end;
            int head = static_cast<int>((aligned - p) / static_cast<std::ptrdiff_t>(unit));
            fill_span(view, y, r.left, r.left + head, v);
            // The streaming store needs a 16-byte aligned address, hence the head. Only full
            // 16-byte groups are written, so nothing beyond end is touched.
            for (; aligned + 16 <= end; aligned += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(aligned), pattern);
            // Pixels finished so far, head included, counted from r.left; the last fill_span
            // writes what is left, or returns at once when that is nothing.
            int done = static_cast<int>(
                (aligned - (view.scanline(y) + static_cast<std::size_t>(r.left) * unit)) /
                static_cast<std::ptrdiff_t>(unit));
            fill_span(view, y, r.left + done, r.right, v);
        }
        // Streaming stores are weakly ordered. The fence puts them before any later store, so that
        // another thread told of the finished bitmap does not see old pixels.
        _mm_sfence();
        return;
    }
#endif
    // Whole-byte pixels: the first row is filled, the others copied from it in one stretch
    // each, which is what a large background fill spends its time on.
    fill_span(view, r.top, r.left, r.right, v);
    std::size_t offset = static_cast<std::size_t>(r.left) * static_cast<std::size_t>(bits / 8);
    std::size_t bytes =
        static_cast<std::size_t>(r.right - r.left) * static_cast<std::size_t>(bits / 8);
    const std::uint8_t* first = view.scanline(r.top) + offset;
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(view.scanline(y) + offset, first, bytes);
}

namespace {

// Bytes per row, rounded up to a multiple of four as DIB rows are. Three 24-bit pixels are 72
// bits: (72 + 31) / 32 = 3 words, 12 bytes.
int stride_for(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// Lets a check set the error and return false in one statement.
bool fail(DWORD code) {
    SetLastError(code);
    return false;
}

} // namespace

// Reads a DIB header of either kind into a format, a size, a stride and a colour table. On failure
// the last error is set and out may be partly filled, so callers must not use it. The header and
// its table have to be readable in full, since no length is passed in.
bool describe_dib(const BITMAPINFO* info, UINT usage, DibDescription& out) {
    if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(info);
    DWORD header_size;
    // The first four bytes give the header's size in both layouts, and that size decides which
    // layout the rest is read as.
    std::memcpy(&header_size, bytes, 4);
    int bits = 0;
    bool core = header_size == sizeof(BITMAPCOREHEADER);
    const std::uint8_t* table = nullptr;
    std::size_t table_entries = 0;
    if (core) {
        BITMAPCOREHEADER h;
        std::memcpy(&h, bytes, sizeof h);
        if (h.bcPlanes != 1) return fail(ERROR_INVALID_PARAMETER);
        out.width = h.bcWidth;
        out.height = h.bcHeight;
        out.top_down = false;
        bits = h.bcBitCount;
        table = bytes + sizeof h;
        // The old header has no field for the number of colours, so the table is always full: 2,
        // 16 or 256 entries.
        if (bits <= 8) table_entries = std::size_t{1} << bits;
        switch (bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            break;
        default:
            return fail(ERROR_INVALID_PARAMETER);
        }
        out.format = bits == 1   ? PixelFormat::index1
                     : bits == 4 ? PixelFormat::index4
                     : bits == 8 ? PixelFormat::index8
                                 : PixelFormat::rgb24;
    } else if (header_size >= sizeof(BITMAPINFOHEADER)) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // INT32_MIN is refused because the height is negated below and its positive counterpart
        // does not fit an int.
        if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
            return fail(ERROR_INVALID_PARAMETER);
        out.width = h.biWidth;
        out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        // A negative height marks rows stored from the top down; out.height is kept positive and
        // the direction goes into this flag.
        out.top_down = h.biHeight < 0;
        bits = h.biBitCount;
        std::size_t table_offset = header_size;
        if (h.biCompression == BI_BITFIELDS) {
            if (bits != 16 && bits != 32) return fail(ERROR_INVALID_PARAMETER);
            DWORD masks[3];
            std::memcpy(masks, bytes + sizeof(BITMAPINFOHEADER), sizeof masks);
            // The masks sit 40 bytes in either way. After a plain BITMAPINFOHEADER they are extra
            // data that push the table back by 12 bytes; in a longer header they are fields
            // already counted in header_size.
            if (header_size == sizeof(BITMAPINFOHEADER)) table_offset += sizeof masks;
            // Only mask sets that match an existing PixelFormat are taken, because the row
            // functions have fixed channel positions.
            if (bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F)
                out.format = PixelFormat::rgb555;
            else if (bits == 16 && masks[0] == 0xF800 && masks[1] == 0x7E0 && masks[2] == 0x1F)
                out.format = PixelFormat::rgb565;
            else if (bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
                out.format = PixelFormat::xrgb32;
            else
                return fail(ERROR_INVALID_PARAMETER);
        } else if (h.biCompression == BI_RGB) {
            switch (bits) {
            case 1:
                out.format = PixelFormat::index1;
                break;
            case 4:
                out.format = PixelFormat::index4;
                break;
            case 8:
                out.format = PixelFormat::index8;
                break;
            case 16:
                out.format = PixelFormat::rgb555;
                break;
            case 24:
                out.format = PixelFormat::rgb24;
                break;
            case 32:
                out.format = PixelFormat::xrgb32;
                break;
            default:
                return fail(ERROR_INVALID_PARAMETER);
            }
        } else {
            return fail(ERROR_INVALID_PARAMETER); // run-length compressed bits are not drawn
        }
        if (bits <= 8) {
            table_entries = std::size_t{1} << bits;
            // Zero means a full table. A smaller count shortens it, and a larger one is ignored,
            // so no more entries are read than the pixels can address.
            if (h.biClrUsed != 0 && h.biClrUsed < table_entries) table_entries = h.biClrUsed;
        }
        table = bytes + table_offset;
    } else {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The limit of 2^20 a side also keeps the stride sum inside an int: 2^20 * 32 is 2^25.
    if (out.width <= 0 || out.height <= 0 || out.width > (1 << 20) || out.height > (1 << 20))
        return fail(ERROR_INVALID_PARAMETER);
    // With another usage the table would not hold RGB colours. Formats without a table accept any
    // usage, as there is nothing to interpret.
    if (table_entries > 0 && usage != DIB_RGB_COLORS) return fail(ERROR_INVALID_PARAMETER);
    out.stride = stride_for(out.width, bits);
    out.colours.clear();
    std::size_t entry = core ? 3 : 4;
    for (std::size_t i = 0; i < table_entries; ++i) {
        const std::uint8_t* q = table + i * entry;
        // Entries are stored blue, green, red, with a fourth unused byte in the newer layout,
        // which the entry size steps over.
        out.colours.push_back(RGB(q[2], q[1], q[0]));
    }
    return true;
}

namespace {

// Allocates zeroed pixels for a bitmap whose stride and height are set, and hands it to the object
// table. The size limit must be checked by the caller. When memory runs out the result is null,
// with the last error set and *bits cleared.
HBITMAP add_bitmap(Bitmap bitmap, void** bits) {
    try {
        bitmap.bits.assign(
            static_cast<std::size_t>(bitmap.stride) * static_cast<std::size_t>(bitmap.height), 0);
    } catch (const std::bad_alloc&) {
        if (bits) *bits = nullptr;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Object o;
    o.data = std::move(bitmap);
    HGDIOBJ handle = add_object(std::move(o));
    // The address is taken from the stored object, after the moves, so it points into the pixels
    // the handle owns. It stays good only while that vector is neither resized nor destroyed.
    if (bits) *bits = std::get<Bitmap>(object_by_id(id_of(handle))->data).bits.data();
    return static_cast<HBITMAP>(handle);
}

// Beyond this a page bitmap is surely a mistake (and would exhaust memory).
constexpr std::size_t max_bitmap_bytes = std::size_t{1} << 31;

} // namespace

} // namespace gdi::detail

using namespace gdi::detail;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first, so that every early return below leaves the caller with a null pointer and
    // not an old one.
    if (bits) *bits = nullptr;
    // The device context is only checked for validity; format and colours come from info alone.
    if (hdc != nullptr && find_dc(hdc) == nullptr) return nullptr;
    DibDescription d;
    if (!describe_dib(info, usage, d)) return nullptr;
    // Checked in size_t before anything is allocated: both sides may be 2^20, and at 32 bits that
    // would be 2^42 bytes, far beyond an int.
    if (static_cast<std::size_t>(d.stride) * static_cast<std::size_t>(d.height) >
        max_bitmap_bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Bitmap b;
    b.format = d.format;
    b.width = d.width;
    b.height = d.height;
    b.stride = d.stride;
    b.top_down = d.top_down;
    b.colours = std::move(d.colours);
    return add_bitmap(std::move(b), bits);
}

namespace {

// Shared by CreateCompatibleBitmap and CreateBitmap. The pixels start as zero, and rows run from
// the top, so row y begins at y * stride.
HBITMAP make_top_down(PixelFormat format, std::vector<COLORREF> colours, int width, int height) {
    if (width < 0 || height < 0 || width > (1 << 20) || height > (1 << 20)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        // Win32 answers a 1 x 1 one-bit bitmap (shared: it is the stock one).
        HDC probe = CreateCompatibleDC(nullptr);
        // A new memory DC has the stock bitmap selected, so its handle can be read from there. It
        // has to be read before the DC is deleted; the stock bitmap itself outlives the DC.
        HBITMAP stock = gdi::selected_bitmap(probe);
        DeleteDC(probe);
        return stock;
    }
    Bitmap b;
    b.format = format;
    b.width = width;
    b.height = height;
    b.stride = ((width * bits_of(format) + 31) / 32) * 4;
    if (static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(height) > max_bitmap_bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b.top_down = true;
    b.colours = std::move(colours);
    return add_bitmap(std::move(b), nullptr);
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    PixelFormat format = PixelFormat::xrgb32;
    std::vector<COLORREF> colours;
    if (hdc != nullptr) {
        Dc* dc = find_dc(hdc);
        if (dc == nullptr) return nullptr;
        // Only a memory DC passes on the format and colour table of its selected bitmap, so a
        // bitmap made from one holding a 1-bit image is 1-bit too. Any other DC, and a null one,
        // gives xrgb32.
        if (Bitmap* selected = target_of(*dc); selected && dc->kind == DcKind::memory) {
            format = selected->format;
            colours = selected->colours;
        }
    }
    return make_top_down(format, std::move(colours), width, height);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    if (planes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PixelFormat format;
    std::vector<COLORREF> colours;
    switch (bits_per_pixel) {
    case 1:
        format = PixelFormat::index1;
        colours = {RGB(0, 0, 0), RGB(255, 255, 255)};
        break;
    case 4:
    case 8: {
        format = bits_per_pixel == 4 ? PixelFormat::index4 : PixelFormat::index8;
        int n = 1 << bits_per_pixel;
        for (int i = 0; i < n; ++i) {
            // An even grey ramp from black to white. With 4 bits the step is 17, so index 8 is 8 *
            // 255 / 15 = 136; with 8 bits the level equals the index.
            int level = i * 255 / (n - 1);
            colours.push_back(RGB(level, level, level));
        }
        break;
    }
    case 16:
        format = PixelFormat::rgb555;
        break;
    case 24:
        format = PixelFormat::rgb24;
        break;
    case 32:
        format = PixelFormat::xrgb32;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP h = make_top_down(format, std::move(colours), width, height);
    // The size test matters: for an empty size h is the shared stock bitmap, and the caller's bits
    // must not be copied into it.
    if (h && bits && width > 0 && height > 0) {
        Bitmap& b = *find_bitmap(id_of(h));
        // Source rows are padded to 16 bits, the bitmap's own to 32, so rows are copied one by
        // one. Ten 1-bit pixels take (10 + 15) / 16 * 2 = 2 bytes in the source and 4 here; the
        // padding left over stays zero.
        std::size_t row_bytes = (static_cast<std::size_t>(width) * bits_per_pixel + 15) / 16 * 2;
        std::size_t copy = std::min(row_bytes, static_cast<std::size_t>(b.stride));
        const auto* src = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < height; ++y)
            std::memcpy(b.bits.data() + static_cast<std::size_t>(y) * b.stride,
                        src + static_cast<std::size_t>(y) * row_bytes, copy);
    }
    return h;
}

COLORREF gdi::bitmap_pixel(HBITMAP handle, int x, int y) {
    Object* o = find_object(handle);
    Bitmap* b = o ? std::get_if<Bitmap>(&o->data) : nullptr;
    // A handle that is not a bitmap and a point outside it give the same answer, and the test must
    // come before get_value, which only asserts its range.
    if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
    PixelView view = b->view();
    return to_colour(b->format, &b->colours, get_value(view, x, y));
}

// The offset from the header to the pixels in a packed DIB: header, masks if any, then the table.
// A 40-byte header with 8-bit pixels and biClrUsed 0 gives 40 + 256 * 4 = 1064. An unsupported
// header gives 0, with the last error set by describe_dib.
std::size_t gdi::dib_header_bytes(const BITMAPINFO* info) {
    DibDescription d;
    if (!describe_dib(info, DIB_RGB_COLORS, d)) return 0;
    DWORD size;
    std::memcpy(&size, info, 4);
    std::size_t bytes = size;
    // Only the plain header has its three masks outside; longer ones already count them in their
    // size.
    if (size == sizeof(BITMAPINFOHEADER) && info->bmiHeader.biCompression == BI_BITFIELDS)
        bytes += 12;
    return bytes + d.colours.size() * (size == sizeof(BITMAPCOREHEADER) ? 3 : 4);
}

// The size of the pixel data with padded rows, or 0 for a header that describe_dib refuses. The
// product is taken in size_t, as it can pass the range of an int.
std::size_t gdi::dib_bits_bytes(const BITMAPINFO* info) {
    DibDescription d;
    if (!describe_dib(info, DIB_RGB_COLORS, d)) return 0;
    return static_cast<std::size_t>(d.stride) * static_cast<std::size_t>(d.height);
}
