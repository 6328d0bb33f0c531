// SPDX-License-Identifier: MIT
// A DVI file whose pages are read for their text, over the sample fonts.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    fuzz::Document document;
    document.dvi = fuzz::bytes_of(data, size);
    if (document.dvi.empty()) return 0;
    fuzz::collect_text(document);
    return 0;
}
