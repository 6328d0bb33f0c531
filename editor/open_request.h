// SPDX-License-Identifier: MIT
// What a start of Quillet asks for: a file, and the line to put the caret on ("quillet +12
// doc.tex", as the viewer's inverse search starts it). A second start hands the request to the
// running Quillet (editor/ui/single_instance.h) in the record made here.
//
// Pure functions on texts and bytes; no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace editor {

struct OpenRequest {
    std::string file; // as given; empty: no file
    int line = 0;     // 1-based; 0: none
};

// The request of an argument vector (program name first): "[+LINE] [FILE]". A "+" word that is
// not a line number from 1 is taken as the file name.
OpenRequest parse_open_request(const std::vector<std::string>& args);

// The hand-over record: "QLT1", the line as a little-endian 32-bit number, the file's bytes.
std::string encode_open_request(const OpenRequest& request);
std::optional<OpenRequest> decode_open_request(const std::string& bytes);

} // namespace editor
