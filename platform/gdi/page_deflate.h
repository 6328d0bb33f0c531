// A zlib stream writer made for page images, used by the PNG export.
//
// A page is mostly blank rows and runs of one byte, and rows that repeat the row above, so
// the only matches looked for are "the byte before, repeated" (distance 1) and "the bytes of
// the row above" (distance = the row's length). Each block gets Huffman codes made for its
// own symbols. This is many times faster than a general deflate at a similar size on such
// images, and any inflater reads it. Only platform/gdi and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi::detail {

// Appends the zlib stream (header, deflate blocks, Adler-32) of size bytes to out. The data
// are rows of row_length bytes (the last may be shorter); row_length 0 looks for runs only.
void deflate_rows(const std::uint8_t* data, std::size_t size, std::size_t row_length,
                  std::vector<std::uint8_t>& out);

} // namespace gdi::detail
