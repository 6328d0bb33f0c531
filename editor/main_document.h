// The main document of a document of many files: the file TeX is run on when one of its parts
// is being edited.
//
// It is, in this order: the file a "% !TEX root = FILE" line in the first lines of the part
// names (the line other TeX editors read too; FILE relative to the part's folder), else the main
// document the user set for the part's folder (kept in the profile), else the part itself.
#pragma once

#include <string>

namespace editor {

// How many of a text's first lines are searched for the root line.
inline constexpr int root_line_search_lines = 20;

// The FILE of the first "% !TEX root = FILE" line among the text's first lines (spaces around
// the words optional, "TeX"/"tex" as well), or empty.
std::string root_line_target(const std::string& text);

// The main document of the part at `part_path` (an absolute path) whose text is `text`, as an
// absolute, cleaned path. A root line's FILE without an extension gets ".tex" when the name
// as given is no file.
std::string main_document_for(const std::string& part_path, const std::string& text);

// The main document set for a folder ("" when none), and setting or clearing it (`main` empty).
// At most 32 folders are remembered, the latest first.
inline constexpr const char* main_documents_section = "Main Documents";
std::string main_document_of_folder(const std::string& folder);
void set_main_document_of_folder(const std::string& folder, const std::string& main);

} // namespace editor
