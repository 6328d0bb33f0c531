// SPDX-License-Identifier: MIT
// A PostScript encoding file: the array of 256 glyph names, or one message.
#include <string_view>

#include "fuzz/harness.h"
#include "viewer/raster/outline/font_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    std::string message;
    auto encoding = parse_encoding(std::string_view(reinterpret_cast<const char*>(data), size),
                                   "fuzz.enc", message);
    if (!encoding && message.empty()) __builtin_trap();
    return 0;
}
