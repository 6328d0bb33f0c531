// SPDX-License-Identifier: MIT
// hyperref's and hypertex's link marks: each input line is a special met at a point that moves
// down the page, with a glyph's ink after it, so that links open, break over lines and close
// across the lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/cpu_limit.h"
#include "viewer/links/links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    if (size > 65536) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    links::LinkCollector collector;
    links::begin_collecting(collector, 600);
    double y = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        links::collect_special(collector, line, static_cast<double>(line.size() % 97), y);
        links::collect_ink(collector, links::Box{0, y - 8, 20, y + 2});
        y += static_cast<double>(line.size() % 13);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    for (const links::Link& link : collector.page.links)
        if (link.boxes.empty() || link.target.empty()) __builtin_trap();
    return 0;
}
