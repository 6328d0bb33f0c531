// SPDX-License-Identifier: MIT
// Small fixtures for the GDI tests: DIB sections of any depth selected into a memory context.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gdi_test {

// A negative height passes through and means top down. With no colours biClrUsed is 0, which Win32
// reads as a full table for indexed depths and as no table for the others.
inline BITMAPINFO dib_info(int bits, int width, int height, const std::vector<COLORREF>& colours) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biClrUsed = static_cast<DWORD>(colours.size());
    // COLORREF keeps red in its lowest byte, while RGBQUAD starts with blue, so the channels are
    // moved by name and not copied whole.
    for (std::size_t i = 0; i < colours.size(); ++i)
        info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(GetBValue(colours[i])),
                                    static_cast<BYTE>(GetGValue(colours[i])),
                                    static_cast<BYTE>(GetRValue(colours[i])), 0};
    return info;
}

// DIB rows are padded to 4 bytes: 19 pixels take 4 bytes at 1 bit and 60 at 24 bits, where the
// pixels alone need 57.
inline int stride_of(int bits, int width) {
    return ((width * bits + 31) / 32) * 4;
}

// A DIB section selected into its own memory context; height < 0 is top down.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the context was created with, kept so that the destructor can put it back.
    HGDIOBJ previous = nullptr;
    // Memory of the DIB section, owned by the bitmap and gone once that is deleted.
    std::uint8_t* bits = nullptr;
    // The height here is positive for both row orders; top_down holds the sign.
    int bpp = 0, width = 0, height = 0, stride = 0;
    bool top_down = false;

    Canvas(int bits_per_pixel, int w, int h, const std::vector<COLORREF>& colours = {})
        : bpp(bits_per_pixel), width(w), height(h < 0 ? -h : h),
          stride(stride_of(bits_per_pixel, w)), top_down(h < 0) {
        BITMAPINFO info = dib_info(bits_per_pixel, w, h, colours);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // The order matters: a bitmap cannot be deleted while it is selected into a context.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would release the same handles a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Maps a row counted from the top to its place in memory: with height 7 stored bottom up, row
    // 0 is the seventh stored row.
    std::uint8_t* row(int y) const { return bits + (top_down ? y : height - 1 - y) * stride; }

    // The raw pixel value at (x, y) from the top.
    std::uint32_t raw(int x, int y) const {
        // Indexed depths return the table index, not a colour.
        const std::uint8_t* r = row(y);
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted down by 5.
            return (r[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (x % 2) ? r[x / 2] & 0xF : r[x / 2] >> 4;
        case 8:
            return r[x];
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, r + 2 * x, 2);
            return v;
        }
        case 24:
            // Stored blue, green, red, so the result reads 0xRRGGBB, as xrgb() builds it.
            return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
        default: {
            std::uint32_t v;
            std::memcpy(&v, r + 4 * x, 4);
            return v;
        }
        }
    }
    // Writes straight to memory, past the context's clip and without colour matching. Depths below
    // 8 bits keep the neighbours that share the byte.
    void set_raw(int x, int y, std::uint32_t v) {
        std::uint8_t* r = row(y);
        switch (bpp) {
        case 1:
            if (v)
                r[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            else
                r[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
            break;
        case 4:
            // v must be below 16, since at an odd x higher bits would reach the neighbour's half.
            r[x / 2] = (x % 2) ? static_cast<std::uint8_t>((r[x / 2] & 0xF0) | v)
                               : static_cast<std::uint8_t>((r[x / 2] & 0x0F) | (v << 4));
            break;
        case 8:
            r[x] = static_cast<std::uint8_t>(v);
            break;
        case 16: {
            std::uint16_t w16 = static_cast<std::uint16_t>(v);
            std::memcpy(r + 2 * x, &w16, 2);
            break;
        }
        case 24:
            r[3 * x] = static_cast<std::uint8_t>(v);
            r[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            r[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            break;
        default:
            std::memcpy(r + 4 * x, &v, 4);
            break;
        }
    }
    // The colour as GDI reports it, looked up or widened to 8 bits a channel, unlike raw().
    COLORREF pixel(int x, int y) const { return gdi::bitmap_pixel(bitmap, x, y); }

    // Pixels of the given colour inside (left, top, right, bottom).
    int count(COLORREF c, int left, int top, int right, int bottom) const {
        // The right and bottom edges are excluded, as in a RECT.
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += pixel(x, y) == c;
        return n;
    }
    int count(COLORREF c) const { return count(c, 0, 0, width, height); }
    // Paints through the context, so the current clip limits it and the depth may store a near
    // colour instead.
    void fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, width, height};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
};

constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

// Drops the low three bits of each channel: blue 200 becomes 25.
inline std::uint32_t rgb555(COLORREF c) {
    return ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
}
// Red moves from the lowest byte of a COLORREF to the third, so red 0x0000FF becomes 0xFF0000.
inline std::uint32_t xrgb(COLORREF c) {
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

} // namespace gdi_test
