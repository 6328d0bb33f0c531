// Which source line a line of TeX's output names.
//
// TeX reports a box it could not set well as "Overfull \hbox (badness 10000) detected at line
// 17"; such a line gives its number directly. Any other line (an error's "l.17 \foo", a
// paragraph's "at lines 12--15") gives -1, and the editor then asks for a line. No state.
#pragma once

#include <string>

namespace editor {

// The longest part of an output line that is looked at.
inline constexpr size_t output_line_limit = 512;

// When the line (its first 512 characters) contains " at " and " line " followed by a digit,
// the number that starts there; else -1.
int line_number_in_output(const std::string& line);

} // namespace editor
