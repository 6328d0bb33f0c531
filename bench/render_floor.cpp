// SPDX-License-Identifier: MIT
// The floor under ovelo-render on this machine: the least work a page of the benchmark
// document needs whatever the drawing code does. Per page: clear a packed page, OR 2000
// glyphs into it at the positions text would give them, compress its rows with the project's
// own page encoder and write a PNG file. ovelo-render's time per page divided by this one is
// how far it is from the machine's limit.
//
//   render_floor grey|mono DIRECTORY [PAGES]
//
// grey: an A4 page at 600 dpi shrunk by 3 (1656 x 2341), 4-bit level indices, glyphs of
// 16 x 23 levels combined by OR (how black-on-white levels combine). mono: the same page
// unshrunk (4963 x 7018), 1 bit per pixel, glyphs of 48 x 68 pixels. Prints the median
// milliseconds per page over PAGES pages (default 50).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/page_deflate.h"

namespace {

struct Page {
    int width, height, bits;
    std::size_t row_bytes() const { return (static_cast<std::size_t>(width) * bits + 7) / 8; }
};

// A glyph's packed rows: an oval ring, so that its rows differ as letters' rows do.
std::vector<std::uint8_t> make_glyph(int w, int h, int bits, std::size_t& row_bytes) {
    row_bytes = (static_cast<std::size_t>(w) * bits + 7) / 8 + 1; // one spare byte for shifts
    std::vector<std::uint8_t> g(row_bytes * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            double r = dx * dx + dy * dy;
            if (r > 1.0 || r < 0.45) continue;
            int level = bits == 1 ? 1 : (r > 0.9 || r < 0.5 ? 6 : 15);
            std::size_t bit = static_cast<std::size_t>(x) * bits;
            g[y * row_bytes + bit / 8] |=
                static_cast<std::uint8_t>(level << (8 - bits - static_cast<int>(bit % 8)));
        }
    return g;
}

// The glyph shifted right by 0..(8/bits - 1) pixels, so that every placement is a plain OR.
std::vector<std::vector<std::uint8_t>> shifted(const std::vector<std::uint8_t>& g,
                                               std::size_t row_bytes, int h, int bits) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int s = 0; s < 8 / bits; ++s) {
        std::vector<std::uint8_t> c(g.size(), 0);
        int shift = s * bits;
        for (int y = 0; y < h; ++y)
            for (std::size_t i = 0; i < row_bytes; ++i) {
                unsigned v = g[y * row_bytes + i];
                c[y * row_bytes + i] |= static_cast<std::uint8_t>(v >> shift);
                if (shift && i + 1 < row_bytes)
                    c[y * row_bytes + i + 1] |= static_cast<std::uint8_t>(v << (8 - shift));
            }
        out.push_back(std::move(c));
    }
    return out;
}

void chunk(std::FILE* f, const char* type, const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, static_cast<uInt>(n));
    std::uint8_t tail[4] = {static_cast<std::uint8_t>(crc >> 24),
                            static_cast<std::uint8_t>(crc >> 16),
                            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    std::fwrite(head, 1, 8, f);
    if (n) std::fwrite(data, 1, n, f);
    std::fwrite(tail, 1, 4, f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "grey") != 0 && std::strcmp(argv[1], "mono") != 0)) {
        std::fputs("Usage: render_floor grey|mono DIRECTORY [PAGES]\n", stderr);
        return 1;
    }
    bool grey = argv[1][0] == 'g';
    std::string dir = argv[2];
    int pages = argc > 3 ? std::atoi(argv[3]) : 50;
    Page page = grey ? Page{1656, 2341, 4} : Page{4963, 7018, 1};
    int gw = grey ? 16 : 48, gh = grey ? 23 : 68;
    std::size_t glyph_row = 0;
    auto glyph = make_glyph(gw, gh, page.bits, glyph_row);
    auto copies = shifted(glyph, glyph_row, gh, page.bits);

    // PNG rows: a filter byte, then the packed pixels.
    const std::size_t row = page.row_bytes() + 1;
    std::vector<std::uint8_t> rows(row * page.height);
    std::vector<std::uint8_t> compressed;
    std::vector<double> times;
    std::uint32_t seed = 1;
    for (int p = 0; p < pages; ++p) {
        auto start = std::chrono::steady_clock::now();
        std::memset(rows.data(), 0, rows.size());
        // 40 lines of 50 glyphs inside 1-inch margins, with a little jitter.
        int margin = grey ? 200 : 600, pitch_x = (page.width - 2 * margin) / 50,
            pitch_y = (page.height - 2 * margin) / 40;
        for (int i = 0; i < 2000; ++i) {
            seed = seed * 1103515245u + 12345u;
            int x = margin + (i % 50) * pitch_x + static_cast<int>((seed >> 16) % 3);
            int y = margin + (i / 50) * pitch_y;
            std::size_t bit = static_cast<std::size_t>(x) * page.bits;
            const auto& c = copies[(bit % 8) / page.bits];
            for (int r = 0; r < gh; ++r) {
                std::uint8_t* d = rows.data() + (y + r) * row + 1 + bit / 8;
                const std::uint8_t* s = c.data() + r * glyph_row;
                for (std::size_t k = 0; k < glyph_row; ++k)
                    d[k] |= s[k];
            }
        }
        compressed.clear();
        gdi::detail::deflate_rows(rows.data(), rows.size(), row, compressed);
        std::string name = dir + "/floor-" + std::to_string(p + 1) + ".png";
        std::FILE* f = std::fopen(name.c_str(), "wb");
        if (f == nullptr) {
            std::perror(name.c_str());
            return 1;
        }
        static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        std::fwrite(signature, 1, 8, f);
        std::uint8_t ihdr[13] = {static_cast<std::uint8_t>(page.width >> 24),
                                 static_cast<std::uint8_t>(page.width >> 16),
                                 static_cast<std::uint8_t>(page.width >> 8),
                                 static_cast<std::uint8_t>(page.width),
                                 static_cast<std::uint8_t>(page.height >> 24),
                                 static_cast<std::uint8_t>(page.height >> 16),
                                 static_cast<std::uint8_t>(page.height >> 8),
                                 static_cast<std::uint8_t>(page.height),
                                 static_cast<std::uint8_t>(page.bits),
                                 3,
                                 0,
                                 0,
                                 0};
        chunk(f, "IHDR", ihdr, sizeof ihdr);
        std::uint8_t plte[48];
        int entries = 1 << page.bits;
        for (int i = 0; i < entries; ++i) {
            int v = 255 - i * 255 / (entries - 1);
            plte[3 * i] = plte[3 * i + 1] = plte[3 * i + 2] = static_cast<std::uint8_t>(v);
        }
        chunk(f, "PLTE", plte, 3 * static_cast<std::size_t>(entries));
        chunk(f, "IDAT", compressed.data(), compressed.size());
        chunk(f, "IEND", nullptr, 0);
        std::fclose(f);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s floor: %.2f ms per page (median of %d)\n", argv[1], times[times.size() / 2],
                pages);
    return 0;
}
