// SPDX-License-Identifier: MIT
#include "editor/paths.h"

#include <algorithm>

namespace editor {

std::string to_forward_slashes(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// A "/" is looked for only when the path holds no backslash at all.
static size_t last_separator(const std::string& path) {
    auto back = path.rfind('\\');
    return back != std::string::npos ? back : path.rfind('/');
}

std::string directory_of(const std::string& path) {
    auto cut = last_separator(path);
    // For "/doc.tex" the cut is 0 and substr would give an empty text, so the root is returned
    // instead.
    if (cut == std::string::npos || cut == 0) return "/";
    return path.substr(0, cut);
}

std::string file_name_of(const std::string& path) {
    auto cut = last_separator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string dvi_path_of(const std::string& slash_path) {
    auto dot = slash_path.rfind('.');
    if (dot == std::string::npos) return slash_path;
    return slash_path.substr(0, dot) + ".dvi";
}

std::string join_path(const std::string& dir, const std::string& name) {
    // Avoids a doubled slash when the directory already ends in one, as the root "/" does.
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string tool_path(const std::string& root, const std::string& program) {
    // An absolute program path bypasses the root; "latex" under "/opt/tex" becomes
    // "/opt/tex/bin/latex".
    if (!program.empty() && program.front() == '/') return program;
    return join_path(join_path(root, "bin"), program);
}

std::string output_base_of(const std::string& program_path) {
    // The directory goes first, so a dot in a folder name cannot be mistaken for the extension.
    std::string base = file_name_of(program_path);
    auto dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

} // namespace editor
