// SPDX-License-Identifier: MIT
#include "viewer/text/tfm_facts.h"

namespace {

// Reads the 32-bit word at word position index, high byte first. The bits gather in an unsigned
// value and are cast at the end, so FF F0 00 00 becomes -2^20, minus one design size. It checks no
// bounds: the caller must have compared the lengths first.
std::int32_t word(std::string_view bytes, std::size_t index) {
    std::size_t i = index * 4;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value = value << 8 | static_cast<unsigned char>(bytes[i + k]);
    return static_cast<std::int32_t>(value);
}

int half(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[2 * index]) << 8 |
           static_cast<unsigned char>(bytes[2 * index + 1]);
}

} // namespace

std::optional<TfmFacts> parse_tfm_facts(std::string_view bytes) {
    // The twelve 16-bit lengths read next take up these 24 bytes.
    if (bytes.size() < 24) return std::nullopt;
    int lf = half(bytes, 0), lh = half(bytes, 1), bc = half(bytes, 2), ec = half(bytes, 3);
    int nw = half(bytes, 4), nh = half(bytes, 5), nd = half(bytes, 6), ni = half(bytes, 7);
    int nl = half(bytes, 8), nk = half(bytes, 9), ne = half(bytes, 10), np = half(bytes, 11);
    // bc = ec + 1 is let through: it describes a font without characters, and the loop over codes
    // then does nothing. Once the sum and the size agree, the table positions below lie inside
    // bytes.
    if (lh < 2 || ec > 255 || bc > ec + 1 ||
        lf != 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np ||
        bytes.size() < static_cast<std::size_t>(lf) * 4)
        return std::nullopt;
    TfmFacts facts;
    // The coding scheme: a string of at most 39 bytes after its length, in header words 2..11.
    if (lh >= 12) {
        // Byte 32: six words of lengths, then two header words before the string.
        std::size_t at = 6 * 4 + 2 * 4;
        std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), 39);
        facts.coding_scheme = std::string(bytes.substr(at + 1, length));
    }
    std::size_t char_info = 6 + static_cast<std::size_t>(lh);
    std::size_t widths = char_info + static_cast<std::size_t>(ec - bc + 1);
    std::size_t heights = widths + static_cast<std::size_t>(nw);
    std::size_t depths = heights + static_cast<std::size_t>(nh);
    std::size_t params = depths + static_cast<std::size_t>(nd + ni + nl + nk + ne);
    auto entry = [&bytes](std::size_t table, int count, int index) {
        return index > 0 && index < count ? word(bytes, table + static_cast<std::size_t>(index))
                                          : 0;
    };
    for (int code = bc; code <= ec; ++code) {
        std::size_t at = (char_info + static_cast<std::size_t>(code - bc)) * 4;
        int w = static_cast<unsigned char>(bytes[at]);
        int hd = static_cast<unsigned char>(bytes[at + 1]);
        // Width index 0 marks a code the font lacks, so its three entries stay 0.
        if (w == 0) continue;
        auto c = static_cast<std::size_t>(code);
        facts.width[c] = entry(widths, nw, w);
        // One byte packs two indexes: 0x35 means height entry 3 and depth entry 5.
        facts.height[c] = entry(heights, nh, hd >> 4);
        facts.depth[c] = entry(depths, nd, hd & 15);
    }
    // Parameters 2 (space) and 6 (quad), counted from 1.
    if (np >= 2) facts.space = word(bytes, params + 1);
    if (np >= 6) facts.quad = word(bytes, params + 5);
    return facts;
}
