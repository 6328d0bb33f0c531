// SPDX-License-Identifier: MIT
// A VF file over the sample PK font: every code of the virtual font set on a page, so each
// macro runs.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    static const std::string dvi = fuzz::every_char_dvi("vtst");
    fuzz::Document document;
    document.dvi = dvi;
    document.vf = fuzz::bytes_of(data, size);
    if (document.vf.empty()) return 0;
    fuzz::render(document);
    return 0;
}
