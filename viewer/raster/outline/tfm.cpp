// SPDX-License-Identifier: MIT
// TFM widths: the twelve lengths, the header's checksum and design size, the char_info words
// and the width table; nothing else of the file is looked at.
#include "viewer/raster/outline/tfm.h"

namespace {

// Reads four bytes, most significant first; word counts 4-byte words from the start of the file,
// and the caller must know that the word lies inside bytes.
std::uint32_t word_at(std::string_view bytes, std::size_t word) {
    std::size_t i = word * 4;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3]));
}

} // namespace

std::optional<TfmWidths> parse_tfm(std::string_view bytes, std::string& problem) {
    if (bytes.size() < 24) {
        problem = "shorter than its lengths";
        return std::nullopt;
    }
    int length[12];
    for (int i = 0; i < 12; ++i)
        length[i] = static_cast<unsigned char>(bytes[2 * i]) << 8 |
                    static_cast<unsigned char>(bytes[2 * i + 1]);
    auto [lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np] =
        std::to_array<int>({length[0], length[1], length[2], length[3], length[4], length[5],
                            length[6], length[7], length[8], length[9], length[10], length[11]});
    // An empty font has bc = ec + 1.
    if (lh < 2 || ec > 255 || bc > ec + 1 || nw < 1 ||
        lf != 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np) {
        problem = "lengths that do not add up";
        return std::nullopt;
    }
    // lf counts words. As it equals the sum of the parts, this one check keeps every table read
    // below inside bytes; extra bytes at the end are accepted.
    if (bytes.size() < static_cast<std::size_t>(lf) * 4) {
        problem = "cut short";
        return std::nullopt;
    }
    TfmWidths tfm;
    // The header starts at word 6, after the twelve 2-byte lengths; lh >= 2 guarantees both words
    // read here.
    tfm.checksum = word_at(bytes, 6);
    tfm.design_size = static_cast<std::int32_t>(word_at(bytes, 7));
    // With lh = 18, bc = 0 and ec = 127, char_info is word 24 and widths word 24 + 128 = 152.
    std::size_t char_info = 6 + static_cast<std::size_t>(lh);
    std::size_t widths = char_info + static_cast<std::size_t>(ec - bc + 1);
    // Runs zero times for an empty font; ec <= 255 keeps code inside tfm.width.
    for (int code = bc; code <= ec; ++code) {
        int index = static_cast<unsigned char>(bytes[(char_info + code - bc) * 4]);
        // The entry stays nullopt, distinct from a character whose width is 0.
        if (index == 0) continue; // no such character
        if (index >= nw) {
            problem = "character " + std::to_string(code) + " outside the width table";
            return std::nullopt;
        }
        tfm.width[code] = static_cast<std::int32_t>(word_at(bytes, widths + index));
    }
    return tfm;
}
