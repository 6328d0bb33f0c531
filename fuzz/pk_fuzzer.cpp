// SPDX-License-Identifier: MIT
// A PK file: every code of the font set on a page, so each glyph is decoded, shrunk and greyed.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    static const std::string dvi = fuzz::every_char_dvi("tstf");
    fuzz::Document document;
    document.dvi = dvi;
    document.pk = fuzz::bytes_of(data, size);
    if (document.pk.empty()) return 0;
    fuzz::render(document);
    return 0;
}
