// SPDX-License-Identifier: MIT
// The page encoder's zlib streams, read back with zlib: every kind of data it meets must come
// back byte for byte, and page-like data must shrink.
#include "platform/gdi/page_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& stream, std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    int rc = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(length);
    return out;
}

struct Input {
    const char* what;
    std::size_t row_length;
    std::vector<std::uint8_t> data;
    double at_most; // compressed size / size
};

std::vector<Input> inputs() {
    std::mt19937 random(99);
    std::vector<Input> v;
    v.push_back({"nothing", 10, {}, 100});
    v.push_back({"one byte", 1, {7}, 100});
    v.push_back({"random bytes (only literals, several blocks)", 500, {}, 1.01});
    for (int i = 0; i < 100000; ++i)
        v.back().data.push_back(static_cast<std::uint8_t>(random()));
    v.push_back({"a blank page (runs far longer than a match)", 829,
                 std::vector<std::uint8_t>(829 * 900, 0), 0.01});
    // Rows of glyph-like noise that repeat with changes, as text lines do.
    Input text{"text rows repeating the row above", 621, {}, 0.5};
    std::vector<std::uint8_t> line(621, 0);
    for (int y = 0; y < 2000; ++y) {
        if (y % 7 == 0)
            for (int k = 0; k < 40; ++k)
                line[1 + random() % 620] = static_cast<std::uint8_t>(random() % 4 ? 0 : random());
        line[0] = 0; // the filter byte
        text.data.insert(text.data.end(), line.begin(), line.end());
    }
    v.push_back(text);
    // Rows longer than the window: only runs can match.
    Input wide{"rows wider than the 32 KiB window", 40000, std::vector<std::uint8_t>(120000, 0),
               0.03};
    for (std::size_t i = 0; i < wide.data.size(); i += 97)
        wide.data[i] = static_cast<std::uint8_t>(i);
    v.push_back(wide);
    // Runs of 258 + 1 and 258 + 2 bytes, whose rest is not a codable match on its own.
    Input runs{"runs just over the longest match", 0, {}, 1};
    for (int r : {259, 260, 516, 517, 3, 4, 2})
        for (int k = 0; k < r; ++k)
            runs.data.push_back(static_cast<std::uint8_t>(r));
    v.push_back(runs);
    return v;
}

TEST(PageDeflate, StreamsInflateToTheInput) {
    for (const Input& in : inputs()) {
        std::vector<std::uint8_t> stream;
        gdi::detail::deflate_rows(in.data.data(), in.data.size(), in.row_length, stream);
        ASSERT_EQ(inflate_all(stream, in.data.size()), in.data) << in.what;
        if (!in.data.empty()) {
            EXPECT_LE(static_cast<double>(stream.size()), in.at_most * in.data.size() + 64)
                << in.what;
        }
    }
}

// Fed a little at a time, as the PNG writer feeds it while packing rows, the stream still
// inflates to the input, whatever the steps.
TEST(PageDeflate, FedInStepsInflatesToTheInput) {
    std::mt19937 random(7);
    for (const Input& in : inputs()) {
        for (std::size_t step :
             {std::size_t{1}, std::size_t{300}, std::size_t{4099}, std::size_t{0}}) {
            std::vector<std::uint8_t> stream;
            gdi::detail::DeflateStream z;
            gdi::detail::deflate_begin(z, stream, in.row_length);
            for (std::size_t ready = 0; ready < in.data.size();) {
                ready = std::min(in.data.size(), ready + (step ? step : 1 + random() % 20000));
                gdi::detail::deflate_feed(z, in.data.data(), ready);
            }
            gdi::detail::deflate_end(z, in.data.data(), in.data.size());
            ASSERT_EQ(inflate_all(stream, in.data.size()), in.data)
                << in.what << ", steps of " << step;
        }
    }
}

// A long page is compressed from a small buffer: the bytes before deflate_keep_from are
// dropped after every feed. The stream must be the one fed from the whole input in the same
// steps, byte for byte (it never reads what was dropped; each window is a fresh allocation,
// so a read before it is caught by the sanitizers).
TEST(PageDeflate, FedFromAWindowWritesTheSameStream) {
    for (const Input& in : inputs()) {
        for (std::size_t step : {std::size_t{1}, std::size_t{300}, std::size_t{16 * 622}}) {
            std::vector<std::uint8_t> whole, windowed;
            gdi::detail::DeflateStream z;
            gdi::detail::deflate_begin(z, whole, in.row_length);
            for (std::size_t ready = 0; ready < in.data.size();) {
                ready = std::min(in.data.size(), ready + step);
                gdi::detail::deflate_feed(z, in.data.data(), ready);
            }
            gdi::detail::deflate_end(z, in.data.data(), in.data.size());

            gdi::detail::deflate_begin(z, windowed, in.row_length);
            std::vector<std::uint8_t> window;
            std::size_t origin = 0, largest = 0;
            for (std::size_t ready = 0; ready < in.data.size();) {
                ready = std::min(in.data.size(), ready + step);
                window.insert(window.end(), in.data.begin() + origin + window.size(),
                              in.data.begin() + ready);
                gdi::detail::deflate_feed(z, window.data(), ready);
                std::size_t keep = gdi::detail::deflate_keep_from(z);
                ASSERT_GE(keep, origin) << in.what;
                window = std::vector<std::uint8_t>(window.begin() + (keep - origin), window.end());
                origin = keep;
                gdi::detail::deflate_drop(z, origin);
                largest = std::max(largest, window.size());
            }
            gdi::detail::deflate_end(z, window.data(), in.data.size());
            EXPECT_EQ(windowed, whole) << in.what << ", steps of " << step;
            // Held between feeds: at most a longest match and a row.
            EXPECT_LE(largest, 261 + std::max<std::size_t>(in.row_length, 1)) << in.what;
        }
    }
}

} // namespace
