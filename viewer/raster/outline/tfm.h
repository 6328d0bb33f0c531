// SPDX-License-Identifier: MIT
// The character widths of a TFM file: what an outline font's advances come from, so that
// characters stand exactly where TeX put them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TfmWidths {
    std::uint32_t checksum = 0;
    std::int32_t design_size = 0; // fix_word, 2^20 = 1 pt
    // fix_words relative to the design size, for every code the file defines
    std::array<std::optional<std::int32_t>, 256> width;
};

// Parses the bytes of a TFM file. nullopt and a short reason in problem when the lengths do
// not add up, the file is cut short or a character points outside the width table.
std::optional<TfmWidths> parse_tfm(std::string_view bytes, std::string& problem);
