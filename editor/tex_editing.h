// What typing TeX asks of the editor beyond plain text: closing an environment that was just
// opened, and the outline of a document (its sectioning commands, labels and input files).
// Pure functions on UTF-8 texts; lines count from 1.
#pragma once

#include <string>
#include <vector>

namespace editor {

// The environment the text before the caret opens at its end: NAME for a line ending in
// "\begin{NAME}" (with optional arguments after it, "[...]" or "{...}", and blanks), else
// empty. A "\begin" in a comment opens nothing.
std::string environment_opened_at_end(const std::string& line);

// Whether `line` (the next line that is not blank) already closes NAME: "\end{NAME}" first.
bool closes_environment(const std::string& line, const std::string& name);

// A "\begin{NAME}" or "\end{NAME}" in a line (not in a comment): where it stands, from its
// backslash to its closing brace inclusive, in bytes of the line.
struct EnvironmentToken {
    bool begin;
    std::string name;
    size_t start, end; // [start, end)
};
std::vector<EnvironmentToken> environment_tokens(const std::string& line);

enum class OutlineKind {
    part,
    chapter,
    section,
    subsection,
    subsubsection,
    paragraph,
    label,
    input
};

struct OutlineEntry {
    OutlineKind kind;
    std::string text; // the title, the label's key or the file's name
    int line;         // from 1
};

// The sectioning commands (starred ones too), \label, \input and \include of a text, in order;
// comments skipped.
std::vector<OutlineEntry> document_outline(const std::string& text);

} // namespace editor
