// SPDX-License-Identifier: MIT
#include "editor/output_line.h"

#include <climits>

namespace editor {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at `i` (digits up to the first non-digit); -1 when there is no digit or
// the number is too large to be a line (no such line anyway: -1 lets the user choose).
int number_at(const std::string& s, size_t i, size_t* end = nullptr) {
    if (i >= s.size() || !is_digit(s[i])) return -1;
    long long number = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        number = number * 10 + (s[i] - '0');
        if (number > INT_MAX) return -1;
    }
    if (end) *end = i;
    return static_cast<int>(number);
}

// The number right after the first `marker` in `line`, or -1.
int number_after(const std::string& line, const char* marker) {
    auto at = line.find(marker);
    if (at == std::string::npos) return -1;
    return number_at(line, at + std::char_traits<char>::length(marker));
}

} // namespace

SourcePlace file_line_prefix(const std::string& line, size_t* message_start) {
    // The first ":N:" after a non-empty name that does not start with a blank (TeX writes the
    // name at the start of the line).
    if (line.empty() || line[0] == ' ' || line[0] == '!') return {};
    for (size_t colon = line.find(':', 1); colon != std::string::npos;
         colon = line.find(':', colon + 1)) {
        size_t end = 0;
        int n = number_at(line, colon + 1, &end);
        if (n < 0 || end >= line.size() || line[end] != ':') continue;
        if (line.rfind(": ", colon) != std::string::npos) return {}; // "Date: 12:30:45"
        if (message_start) {
            *message_start = end + 1;
            if (*message_start < line.size() && line[*message_start] == ' ') ++*message_start;
        }
        return {line.substr(0, colon), n};
    }
    return {};
}

SourcePlace place_in_output_line(const std::string& whole_line) {
    std::string line = whole_line.substr(0, output_line_limit);
    if (SourcePlace p = file_line_prefix(line); p.line >= 0) return p;
    SourcePlace p;
    if (line.size() > 2 && line[0] == 'l' && line[1] == '.') {
        size_t end = 0;
        int n = number_at(line, 2, &end);
        if (n >= 0 && (end == line.size() || line[end] == ' ')) p.line = n;
        return p;
    }
    for (const char* marker : {" at lines ", " at line ", "on input line "}) {
        p.line = number_after(line, marker);
        if (p.line >= 0) return p;
    }
    // The old rule: " line " followed by a digit, anywhere in a line that says " at ".
    if (line.find(" at ") != std::string::npos) p.line = number_after(line, " line ");
    return p;
}

} // namespace editor
