// SPDX-License-Identifier: MIT
// A DVI file, opened and every page drawn, over the sample fonts and picture.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    fuzz::Document document;
    document.dvi = fuzz::bytes_of(data, size);
    if (document.dvi.empty()) return 0;
    fuzz::render(document);
    return 0;
}
