// SPDX-License-Identifier: MIT
// A TFM file: its widths, or the reason it is refused; and the metrics page text reads.
#include <string_view>

#include "fuzz/harness.h"
#include "viewer/raster/outline/tfm.h"
#include "viewer/text/tfm_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    std::string problem;
    auto tfm = parse_tfm(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    if (!tfm && problem.empty()) __builtin_trap();
    parse_tfm_facts(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
