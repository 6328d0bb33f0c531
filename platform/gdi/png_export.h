// SPDX-License-Identifier: MIT
// PNG export of bitmaps, for ovelo-render and for tests.
//
// The writer looks at the colours a bitmap actually holds and picks the smallest exact
// encoding: grey when every pixel has red = green = blue, a palette when there are at most
// 256 distinct colours, RGB otherwise (8 bits per channel; palette and grey images use 1, 2,
// 4 or 8 bits per pixel as the count of colours allows; grey only where it is no larger than
// a palette). A 16- or 32-bit page of 5 to 16 colours (a grey page) is packed as a 4-bit
// palette in a single pass, without a survey first. It favours speed, because ovelo-render
// writes every page with it: by default the rows go unfiltered through a deflate made for
// page images (platform/gdi/page_deflate.h), band by band while they are packed, several
// times faster than zlib's fastest level at a similar size. The work buffers are kept per
// thread from call to call.
//
// The bitmap is only read; the caller keeps it.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gdi {

enum class PngColour { automatic, palette, grey, rgb };

struct PngOptions {
    PngColour colour = PngColour::automatic; // palette or grey fall back when they cannot hold
                                             // the colours exactly
    int compression_level = -1;              // -1: the page encoder; 0-9: zlib (libpng)
};

// Writes the whole bitmap to path. On failure returns false and, when error is given, a
// one-line reason ("cannot open FILE: REASON", "not a bitmap", ...). Never ends the program.
bool write_png(HBITMAP bitmap, const std::string& path, std::string* error = nullptr,
               const PngOptions& options = {});

// The same into memory.
bool encode_png(HBITMAP bitmap, std::vector<std::uint8_t>& out, std::string* error = nullptr,
                const PngOptions& options = {});

// A bitmap's pixels for encoding on another thread, which must not use handles (the handle
// table belongs to the drawing thread). Taken on the drawing thread; valid while the bitmap is
// neither deleted nor drawn into. An empty source (not a bitmap) fails to encode.
struct PngSource {
    const void* bitmap = nullptr;
};
PngSource png_source(HBITMAP bitmap);

// A page packed into PNG rows where it is drawn and compressed and written on another thread,
// so that the bitmap may be drawn into again as soon as pack_png returns. The file is the one
// write_png(HBITMAP) writes with the default options. One PngRows holds one page at a time;
// its memory is kept from page to page.
struct PngRows {
    struct Page;
    std::unique_ptr<Page> page;
    PngRows();
    ~PngRows();
};
bool pack_png(HBITMAP bitmap, PngRows& rows, std::string* error = nullptr);
bool write_png(PngRows& rows, const std::string& path, std::string* error = nullptr);
bool write_png(const PngSource& source, const std::string& path, std::string* error = nullptr,
               const PngOptions& options = {});

} // namespace gdi
