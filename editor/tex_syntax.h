// SPDX-License-Identifier: MIT
// The parts of a line of TeX source the editing view colours: control sequences, comments,
// mathematics, braces and the names of environments.
//
// A line is looked at alone, with the state it starts in (whether mathematics is open from an
// earlier line: "$$" or "\[" for display, "$" or "\(" for text); the state it ends in is what
// the next line starts in; a blank line ends the paragraph and with it any mathematics left
// open, as TeX does. Positions count UTF-16 units, as the editing widget does. Pure
// functions; no state of their own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace editor {

enum class SyntaxKind : std::uint8_t {
    control_sequence, // \section, \\, \%
    comment,          // from an unescaped % to the end of the line
    math,             // inside $...$, $$...$$, \(...\), \[...\] (the delimiters included)
    brace,            // { and }
    environment,      // the name in \begin{name} and \end{name}
};

struct SyntaxSpan {
    int start;
    int length;
    SyntaxKind kind;
    bool operator==(const SyntaxSpan&) const = default;
};

// Line states: none, or mathematics open.
enum SyntaxState : int { outside = 0, in_text_math = 1, in_display_math = 2 };

// The spans of one line in order, not overlapping; `state` goes in as the line's starting state
// and comes out as its ending state. Text outside any span is plain.
std::vector<SyntaxSpan> tex_spans(std::u16string_view line, int& state);

// The positions of the braces of a line that count as braces (not escaped, not in a comment),
// for matching a brace with its partner.
std::vector<int> brace_positions(std::u16string_view line);

} // namespace editor
