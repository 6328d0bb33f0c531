// SPDX-License-Identifier: MIT
// Path texts of the editor's commands: slash form, the directory and the file name of a
// document, the DVI file beside it, and where a tool of the tree lives.
//
// Pure functions on texts; they never touch the file system. Both "\" and "/" count as
// separators so a path typed in either form works.
#pragma once

#include <string>

namespace editor {

// Every backslash replaced by a slash.
std::string to_forward_slashes(const std::string& path);

// The path cut at its last backslash, else at its last slash; "/" (the root) when there is
// no separator or nothing would remain.
std::string directory_of(const std::string& path);

// The text after the last backslash, else after the last slash, else the whole path.
std::string file_name_of(const std::string& path);

// Everything from the last "." replaced by ".dvi"; a path without "." stays as it is. The dot
// may lie in a directory name (a document without extension in a dotted directory).
std::string dvi_path_of(const std::string& slash_path);

// <root>/bin/<program>. The program keeps the name the profile gives ("latex.exe"); the
// runtime maps such a name to the installed one when it starts the program. A program given by
// its absolute path ("/usr/bin/latex") is that file, as it is.
std::string tool_path(const std::string& root, const std::string& program);

// "<dir>/<name>", without a doubled slash when dir is the root.
std::string join_path(const std::string& dir, const std::string& name);

// The name B of a program's output files "B-stdout.txt"/"B-stderr.txt": the file name of the
// program path cut at its last ".".
std::string output_base_of(const std::string& program_path);

} // namespace editor
