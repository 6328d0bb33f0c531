// SPDX-License-Identifier: MIT
// Special texts through dispatch_special on a drawn page: each input line is one special, so
// colour stacks, TPIC paths and page backgrounds build up across them.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    if (size > 4096) return 0;
    fuzz::Document document;
    document.dvi = fuzz::specials_dvi(fuzz::bytes_of(data, size));
    fuzz::render(document);
    return 0;
}
