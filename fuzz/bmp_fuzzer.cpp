// SPDX-License-Identifier: MIT
// A BMP file drawn through em:graph at its own size, stretched and shrunk.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    static const std::string dvi = fuzz::specials_dvi(
        "em:graph pic.bmp\nem:graph pic.bmp,1cm,0.5cm\nem:graph pic.bmp 2mm 9mm");
    fuzz::Document document;
    document.dvi = dvi;
    document.bmp = fuzz::bytes_of(data, size);
    if (document.bmp.empty()) return 0;
    fuzz::render(document);
    return 0;
}
