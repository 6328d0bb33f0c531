// SPDX-License-Identifier: MIT
#include "editor/tex_syntax.h"

namespace editor {

namespace {

// ASCII letters only, so any other character, a digit or "é" for instance, ends a control word.
bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// These are the characters that tex_spans handles one by one; the rest is passed over in runs. A
// character given a case of its own there must be added here, or it would be swallowed by a run.
bool is_special(char16_t c) {
    return c == u'%' || c == u'\\' || c == u'$' || c == u'{' || c == u'}';
}

struct Spans {
    std::vector<SyntaxSpan> list;
    // Joins a piece to the previous span when it has the same kind and touches it, so "$a$"
    // arrives as three pieces and leaves as one span of length 3. Pieces must be added from left
    // to right. An empty piece, such as the name in "\begin{}", is dropped.
    void add(int start, int length, SyntaxKind kind) {
        if (length <= 0) return;
        if (!list.empty()) {
            SyntaxSpan& last = list.back();
            if (last.kind == kind && last.start + last.length == start) {
                last.length += length;
                return;
            }
        }
        list.push_back({start, length, kind});
    }
};

} // namespace

std::vector<SyntaxSpan> tex_spans(std::u16string_view line, int& state) {
    Spans spans;
    const int n = static_cast<int>(line.size());
    // A blank line ends the paragraph, and TeX ends mathematics left open there: so does the
    // colouring, which keeps a stray "$" from recolouring the rest of the file.
    if (line.find_first_not_of(u" \t") == std::u16string_view::npos) {
        state = outside;
        return {};
    }
    int i = 0;
    while (i < n) {
        char16_t c = line[i];
        if (!is_special(c)) {
            int j = i + 1;
            while (j < n && !is_special(line[j]))
                ++j;
            // Plain text gets a span only while mathematics is open.
            if (state != outside) spans.add(i, j - i, SyntaxKind::math);
            i = j;
            continue;
        }
        if (c == u'%') {
            // state stays as it is, so mathematics open before a comment goes on in the next line.
            spans.add(i, n - i, SyntaxKind::comment);
            break;
        }
        if (c == u'{' || c == u'}') {
            spans.add(i, 1, SyntaxKind::brace);
            ++i;
            continue;
        }
        if (c == u'$') {
            // Inside text mathematics "$$" is two single dollars: in "$a$$b$" the third character
            // closes the first formula and the fourth opens the second.
            if (state != in_text_math && i + 1 < n && line[i + 1] == u'$') {
                spans.add(i, 2, SyntaxKind::math);
                state = state == in_display_math ? outside : in_display_math;
                i += 2;
                continue;
            }
            // A single "$" within display mathematics is coloured but leaves the state alone.
            spans.add(i, 1, SyntaxKind::math);
            if (state == outside)
                state = in_text_math;
            else if (state == in_text_math)
                state = outside;
            ++i;
            continue;
        }
        // A backslash: a control word, a control symbol, or a math delimiter.
        if (i + 1 >= n) {
            spans.add(i, 1, SyntaxKind::control_sequence);
            break;
        }
        char16_t d = line[i + 1];
        // Taking both characters at once keeps "\%", "\$" and "\{" from starting a comment,
        // mathematics or a group. In "\\[2pt]" the pair "\\" is used up first, so the bracket
        // opens no display.
        if (!is_letter(d)) {
            if (d == u'[' || d == u'(') {
                spans.add(i, 2, SyntaxKind::math);
                state = d == u'[' ? in_display_math : in_text_math;
            } else if (d == u']' || d == u')') {
                spans.add(i, 2, SyntaxKind::math);
                state = outside;
            } else {
                spans.add(i, 2, SyntaxKind::control_sequence);
            }
            i += 2;
            continue;
        }
        int j = i + 1;
        while (j < n && is_letter(line[j]))
            ++j;
        spans.add(i, j - i, SyntaxKind::control_sequence);
        std::u16string_view name =
            line.substr(static_cast<size_t>(i + 1), static_cast<size_t>(j - i - 1));
        // Set before the checks below, so that each `continue` resumes right after the control
        // word and the text there is coloured in the usual way.
        i = j;
        if (name != u"begin" && name != u"end") continue;
        int k = j;
        while (k < n && line[k] == u' ')
            ++k;
        if (k >= n || line[k] != u'{') continue;
        int close = k + 1;
        // Stops at any special character; only when that is "}" does the text count as an
        // environment name.
        while (close < n && line[close] != u'}' && !is_special(line[close]))
            ++close;
        if (close >= n || line[close] != u'}') continue;
        spans.add(k, 1, SyntaxKind::brace);
        spans.add(k + 1, close - k - 1, SyntaxKind::environment);
        spans.add(close, 1, SyntaxKind::brace);
        i = close + 1;
    }
    return spans.list;
}

// Follows the same rules for escapes and comments as tex_spans, so the braces matched are those
// coloured as braces.
std::vector<int> brace_positions(std::u16string_view line) {
    std::vector<int> positions;
    const int n = static_cast<int>(line.size());
    for (int i = 0; i < n; ++i) {
        char16_t c = line[i];
        if (c == u'\\') {
            ++i; // \{ and \} are characters, not groups
        } else if (c == u'%') {
            break;
        } else if (c == u'{' || c == u'}') {
            positions.push_back(i);
        }
    }
    return positions;
}

} // namespace editor
