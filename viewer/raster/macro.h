// SPDX-License-Identifier: MIT
// One character of a virtual font: a short piece of DVI code and the character's advance.
//
// The bytes of small macros live in 256-byte chunks that several macros share; a macro longer
// than 20 bytes that does not fit gets a buffer of its own. The macro whose start is the
// beginning of an allocation holds that allocation in storage (owns_storage set), so dropping
// the font's macro table frees each chunk and buffer exactly once.
#pragma once

#include <cstdint>
#include <memory>

struct Macro {
    const unsigned char* start = nullptr; // none: the character is undefined
    const unsigned char* end = nullptr;   // one past the last byte
    int32_t advance = 0;                  // scaled pixels
    bool owns_storage = false;
    std::unique_ptr<unsigned char[]> storage; // the allocation start points into, when owned
};
