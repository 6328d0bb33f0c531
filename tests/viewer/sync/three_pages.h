// SPDX-License-Identifier: MIT
// The latex document both search tests use: three pages, one known word on each numbered line.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sync_fixture {

// Writes head and then `blank` newlines, gzip-packed, to path: a few hundred kilobytes that
// unpack to as much as asked. head is the SyncTeX file as TeX wrote it, unpacked.
inline bool write_padded_synctex(const std::string& path, const std::string& head,
                                 std::int64_t blank) {
    gzFile out = gzopen(path.c_str(), "wb9");
    if (out == nullptr) return false;
    bool ok = gzwrite(out, head.data(), static_cast<unsigned>(head.size())) ==
              static_cast<int>(head.size());
    std::vector<char> lines(1 << 20, '\n');
    for (std::int64_t left = blank; ok && left > 0;) {
        unsigned n = static_cast<unsigned>(std::min<std::int64_t>(left, lines.size()));
        ok = gzwrite(out, lines.data(), n) == static_cast<int>(n);
        left -= n;
    }
    return gzclose(out) == Z_OK && ok;
}

// The unpacked bytes of a gzip file ("" when it cannot be read).
inline std::string unpacked(const std::string& path) {
    std::string bytes;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    char chunk[65536];
    for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    gzclose(in);
    return bytes;
}

const char* const three_pages = R"(\documentclass{article}
\pagestyle{empty}
\begin{document}
Alpha

Bravo
\newpage
Charlie
\newpage
Delta

Echo

Foxtrot
\end{document}
)";

// The ink rectangle of one text line (page or client pixels, as the test measures it).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

} // namespace sync_fixture
