// SPDX-License-Identifier: MIT
// A zlib stream writer made for page images, used by the PNG export.
//
// A page is mostly blank rows and runs of one byte, and rows that repeat the row above, so
// the only matches looked for are "the byte before, repeated" (distance 1) and "the bytes of
// the row above" (distance = the row's length). Each block gets Huffman codes made for its
// own symbols. This is many times faster than a general deflate at a similar size on such
// images, and any inflater reads it. Only platform/gdi and its tests include this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi::detail {

// Appends the zlib stream (header, deflate blocks, Adler-32) of size bytes to out. The data
// are rows of row_length bytes (the last may be shorter); row_length 0 looks for runs only.
void deflate_rows(const std::uint8_t* data, std::size_t size, std::size_t row_length,
                  std::vector<std::uint8_t>& out);

// The same for a buffer that is filled from the front, compressed while what was just
// written is still in the cache: deflate_begin, deflate_feed with the count of bytes ready
// (as often as wanted), deflate_end with the whole size. Counts are of the whole stream;
// data is where its byte `origin` is. Bytes from deflate_keep_from on must stay unchanged
// (matches reach back into them); the bytes before it may be dropped: move the rest to the
// front of the buffer and tell the stream with deflate_drop, so that a long stream needs
// only a small buffer. out must outlive the stream. The token buffer is kept per thread: one
// stream at a time on a thread.
struct DeflateStream {
    std::vector<std::uint8_t>* out = nullptr;
    std::size_t used = 0; // bytes of *out written
    std::uint64_t bits = 0;
    int bit_count = 0;
    std::size_t up = 0;       // distance of the row above, 0: none
    std::size_t position = 0; // next byte to compress
    std::size_t checked = 0;  // bytes in the Adler-32 so far
    std::size_t origin = 0;   // the stream's byte at data[0]
    std::uint32_t adler_a = 1, adler_b = 0;
    std::size_t count = 0; // tokens of the open block
    std::array<std::uint32_t, 286> literal_counts{};
    std::array<std::uint32_t, 30> distance_counts{};
};
void deflate_begin(DeflateStream& z, std::vector<std::uint8_t>& out, std::size_t row_length);
void deflate_feed(DeflateStream& z, const std::uint8_t* data, std::size_t ready);
void deflate_end(DeflateStream& z, const std::uint8_t* data, std::size_t size);
// The first byte the stream may still read.
std::size_t deflate_keep_from(const DeflateStream& z);
// The buffer now starts at the stream's byte origin (at most deflate_keep_from).
void deflate_drop(DeflateStream& z, std::size_t origin);

} // namespace gdi::detail
