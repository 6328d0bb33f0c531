// SPDX-License-Identifier: MIT
// A dvips font map: every line parsed, malformed ones dropped with their messages.
#include <string_view>

#include "fuzz/harness.h"
#include "viewer/raster/outline/font_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    std::vector<std::string> messages;
    auto entries = parse_font_map(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "fuzz.map", messages);
    // Every kept entry has a name; a slant or an extension is always a usable number.
    for (const FontMapEntry& entry : entries)
        if (entry.tex_name.empty() || !(entry.extend > 0) || entry.slant != entry.slant)
            __builtin_trap();
    return 0;
}
