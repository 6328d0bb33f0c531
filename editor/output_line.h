// SPDX-License-Identifier: MIT
// Which file and line a line of TeX's output names.
//
// TeX names a source line in several forms: an error with -file-line-error as
// "./chap1.tex:7: Undefined control sequence.", an error's context as "l.7 \foo", a box it
// could not set well as "detected at line 17" or "in paragraph at lines 5--6" (the first
// number counts), a LaTeX warning as "on input line 12". Only the first form names a file.
// No state.
#pragma once

#include <string>

namespace editor {

// The longest part of an output line that is looked at.
inline constexpr size_t output_line_limit = 512;

// A place in a source file.
struct SourcePlace {
    std::string file; // as TeX names it; empty: the document itself
    int line = -1;    // from 1; -1 when the line names no place
};

// The place one output line (its first 512 characters) names; line -1 when it names none.
SourcePlace place_in_output_line(const std::string& line);

// "FILE:LINE:" at the start of a line: the place, or line -1 when the line does not start so.
SourcePlace file_line_prefix(const std::string& line, size_t* message_start = nullptr);

} // namespace editor
