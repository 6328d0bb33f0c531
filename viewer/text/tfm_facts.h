// SPDX-License-Identifier: MIT
// What the text of a font needs from its TFM file: the coding scheme the header names, the
// characters' widths, heights and depths, and the font's space and quad.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TfmFacts {
    std::string coding_scheme; // as the header holds it; empty when it holds none
    // fix_words relative to the design size (2^20 is the design size); 0 for a code the font
    // lacks.
    std::array<std::int32_t, 256> width{}, height{}, depth{};
    std::int32_t space = 0, quad = 0;
};

// Parses the bytes of a TFM file; nullopt when its lengths do not add up or it is cut short.
// An index that points outside its table counts as 0.
std::optional<TfmFacts> parse_tfm_facts(std::string_view bytes);
