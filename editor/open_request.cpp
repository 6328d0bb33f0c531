// SPDX-License-Identifier: MIT
#include "editor/open_request.h"

#include <climits>
#include <cstdint>

namespace editor {

namespace {

// The array also holds a terminator, so its users pass the length 4 explicitly.
constexpr char magic[] = "QLT1";

// "+12" -> 12; 0 when the word is no line number.
int line_of(const std::string& word) {
    if (word.size() < 2 || word[0] != '+') return 0;
    long line = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        line = line * 10 + (word[i] - '0');
        if (line > INT_MAX) return 0;
    }
    return static_cast<int>(line);
}

} // namespace

OpenRequest parse_open_request(const std::vector<std::string>& args) {
    OpenRequest request;
    std::size_t i = 1;
    if (i < args.size() && line_of(args[i]) > 0) request.line = line_of(args[i++]);
    if (i < args.size()) request.file = args[i];
    return request;
}

std::string encode_open_request(const OpenRequest& request) {
    std::string bytes(magic, 4);
    auto u = static_cast<std::uint32_t>(request.line);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
    return bytes + request.file;
}

std::optional<OpenRequest> decode_open_request(const std::string& bytes) {
    // Eight bytes are the tag and the line; a record of just that length decodes to an empty file
    // name.
    if (bytes.size() < 8 || bytes.compare(0, 4, magic, 4) != 0) return std::nullopt;
    std::uint32_t u = 0;
    // Without the unsigned char step, a byte from 128 up could sign-extend and set the higher bits
    // too.
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 + i])) << (8 * i);
    // A larger value would not fit the int line.
    if (u > INT_MAX) return std::nullopt;
    OpenRequest request;
    request.line = static_cast<int>(u);
    request.file = bytes.substr(8);
    if (request.file.find('\0') != std::string::npos) return std::nullopt;
    return request;
}

} // namespace editor
