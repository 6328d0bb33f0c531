// SPDX-License-Identifier: MIT
// A DVI file that replaces the open document between two drawings (TeX rewrote it): the
// reload under the redraw's non-fatal error context, and the way back to a good file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    fuzz::render_reload(fuzz::bytes_of(data, size));
    return 0;
}
