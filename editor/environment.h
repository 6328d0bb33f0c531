// SPDX-License-Identifier: MIT
// Where the TeX tree is, and the environment values the editor hands to every program it starts.
//
// The editor sits in <root>/bin; `tex_root` is <root>, set once at start-up and kept for the
// life of the process (this module owns it). The environment store is the editor's own process
// environment: every program started later inherits it, and run_program turns `PWD` into the
// child's working directory. File names keep their case (the file system is case-sensitive)
// and PATH uses ":" between its elements.
#pragma once

#include <string>

namespace editor {

// The tree root, without a trailing slash. Empty until environment_setup or set_tex_root.
const std::string& tex_root();
void set_tex_root(const std::string& root);

// <root> from the program's own path <root>/bin/prog: the path cut at its last slash twice.
// A path with fewer slashes gives "/" (the tree is the file-system root).
std::string tex_root_from_program_path(const std::string& program_path);

// The program's own full path (/proc/self/exe); empty when it cannot be read.
std::string own_program_path();

// Reads a value of the environment store. Returns its length, or -1 with `value` emptied when
// the value is absent.
int read_env_value(const std::string& name, std::string& value);

// Sets a value of the store. Returns 0, or -1 when it cannot be set.
int write_env_value(const std::string& name, const std::string& text);

// PATH with <root>/bin added at the end, unless one of its elements already is <root>/bin.
// An absent PATH (`had_path` false) starts from the system's default search path, so the
// programs of /usr/bin stay reachable.
std::string path_with_tree_bin(const std::string& path, bool had_path, const std::string& root);

// Start-up: tex_root from the program path, then TEXMFCNF = the tree's configuration
// directories (<root>/cfg in a build tree, platform/runtime/tree.h) followed by an empty
// element (kpathsea then also reads the system's texmf.cnf), OVELO_FONT_DIR exported for an
// installed tree's texmf.cnf, and PATH extended as above.
// Failures to write are not reported.
void environment_setup(const std::string& program_path);

// Looks up `name` in the tree's texmf.cnf (<tex_root>/cfg/texmf.cnf in a build tree). The first line beginning with `name` decides:
// without "=" there is no result; otherwise the text after "=" and blanks, up to the first ";"
// or ":", is the result when not empty. Variable references are not expanded, trailing blanks
// stay. Leaves `result` unchanged and returns false when there is no result; a missing file is
// reported with "Cannot open %s".
bool read_texmf_cnf_value(const std::string& name, std::string& result);

} // namespace editor
