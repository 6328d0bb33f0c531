/*
 * Scans TeX source as text, without expanding macros, to find environments and outline entries.
 * The public functions first cut the comment off a line, except closes_environment, which only
 * trims it, and then look for backslash commands and read the braces that follow. Group matching
 * is shared through group_end, which counts nesting and passes over escaped characters. Everything
 * works on one line at a time, so an argument that closes on a later line is not found. The
 * helpers return views or indexes into the caller's text, while results handed out are copies.
 */
#include "editor/tex_editing.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace editor {

namespace {

// The line without its comment: from the first "%" not escaped by a backslash.
std::string_view without_comment(std::string_view line) {
    // In "50\% a % b" the first "%" is jumped over with its backslash and the second one ends the
    // code. A backslash at the very end just moves i past the size and stops the loop.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i; // "\%" and "\\" are no comment's start
            continue;
        }
        if (line[i] == '%') return line.substr(0, i);
    }
    return line;
}

// A '\r' is taken off only at the back, where a line cut from text with "\r\n" ends still carries
// it. The result points into the caller's text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The end of the group that opens at `at` ("{" or "["), nested groups of the same kind
// included; npos when it does not close.
size_t group_end(std::string_view s, size_t at) {
    // s[at] must be the opening character itself; whatever is not "{" is matched against "]".
    char open = s[at], close = open == '{' ? '}' : ']';
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == open) ++depth;
        // For "{a{b}c}" the depth goes 1, 2, 1, 0 and the result is 6, the index of the last
        // brace.
        if (s[i] == close && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The text of the braced argument right after `at` (blanks and one optional "[...]" skipped
// first), and where it ends; false when there is none.
bool braced_argument(std::string_view s, size_t at, std::string& text, size_t& end) {
    // For "\section[Short]{Long}" with `at` after the name, the bracket group is skipped and text
    // becomes "Long". On false, text is untouched and end has no usable value.
    while (at < s.size() && s[at] == ' ')
        ++at;
    if (at < s.size() && s[at] == '[') {
        size_t close = group_end(s, at);
        if (close == std::string_view::npos) return false;
        at = close + 1;
    }
    while (at < s.size() && s[at] == ' ')
        ++at;
    if (at >= s.size() || s[at] != '{') return false;
    end = group_end(s, at);
    if (end == std::string_view::npos) return false;
    text = std::string(s.substr(at + 1, end - at - 1));
    return true;
}

} // namespace

std::string environment_opened_at_end(const std::string& line) {
    std::string_view code = without_comment(line);
    // The last "\begin" counts, as only that one can be open at the end of the text.
    size_t at = code.rfind("\\begin");
    if (at == std::string_view::npos) return {};
    size_t brace = at + 6;
    while (brace < code.size() && code[brace] == ' ')
        ++brace;
    // Also turns away longer command names: in "\beginner" the character after the six matched
    // ones is "n".
    if (brace >= code.size() || code[brace] != '{') return {};
    size_t end = group_end(code, brace);
    if (end == std::string_view::npos) return {};
    std::string name(code.substr(brace + 1, end - brace - 1));
    // A name holding braces, a backslash or a blank is not taken for an environment.
    if (name.empty() || name.find_first_of("{}\\ ") != std::string::npos) return {};
    // After the name only arguments and blanks: "\begin{tabular}{ll}", "\begin{figure}[h]".
    for (size_t i = end + 1; i < code.size(); ++i) {
        if (code[i] == ' ' || code[i] == '\t' || code[i] == '\r') continue;
        if (code[i] != '{' && code[i] != '[') return {};
        // Lands on the closing character, and the loop's ++i then steps past it. Any text outside
        // a group makes the result empty.
        i = group_end(code, i);
        if (i == std::string_view::npos) return {};
    }
    return name;
}

std::vector<EnvironmentToken> environment_tokens(const std::string& line) {
    std::vector<EnvironmentToken> tokens;
    std::string_view code = without_comment(line);
    for (size_t at = code.find('\\'); at != std::string_view::npos; at = code.find('\\', at + 1)) {
        bool begin = code.substr(at, 6) == "\\begin";
        // "\endgroup" passes this test too, but is dropped below because no brace follows.
        if (!begin && code.substr(at, 4) != "\\end") continue;
        size_t brace = at + (begin ? 6 : 4);
        while (brace < code.size() && code[brace] == ' ')
            ++brace;
        if (brace >= code.size() || code[brace] != '{') continue;
        size_t close = code.find('}', brace);
        if (close == std::string_view::npos) continue;
        // close + 1 makes the range half-open: "\end{a}" at the start of a line gives start 0 and
        // end 7.
        tokens.push_back(
            {begin, std::string(code.substr(brace + 1, close - brace - 1)), at, close + 1});
        at = close;
    }
    return tokens;
}

bool closes_environment(const std::string& line, const std::string& name) {
    std::string_view t = trimmed(line);
    // The closing brace is part of the comparison, so "\end{figure*}" does not close "figure".
    // Text after the brace does no harm.
    std::string end = "\\end{" + name + "}";
    return t.substr(0, end.size()) == end;
}

std::vector<OutlineEntry> document_outline(const std::string& text) {
    // The order of the table does not matter: the check for a following letter rejects a mere
    // prefix, so "\includegraphics" matches neither "\include" nor anything else here.
    static const std::array<std::pair<std::string_view, OutlineKind>, 10> commands{{
        {"\\part", OutlineKind::part},
        {"\\chapter", OutlineKind::chapter},
        {"\\section", OutlineKind::section},
        {"\\subsection", OutlineKind::subsection},
        {"\\subsubsection", OutlineKind::subsubsection},
        {"\\paragraph", OutlineKind::paragraph},
        {"\\label", OutlineKind::label},
        {"\\input", OutlineKind::input},
        {"\\include", OutlineKind::input},
        {"\\subfile", OutlineKind::input},
    }};
    std::vector<OutlineEntry> outline;
    size_t start = 0;
    // With <= a last line without a line feed is still read, and an empty text counts as one empty
    // line. After the last line start is size + 1, which ends the loop.
    for (int number = 1; start <= text.size(); ++number) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string_view line = without_comment(std::string_view(text).substr(start, stop - start));
        for (size_t at = line.find('\\'); at != std::string_view::npos;
             at = line.find('\\', at + 1)) {
            for (const auto& [command, kind] : commands) {
                if (line.substr(at, command.size()) != command) continue;
                size_t after = at + command.size();
                // The whole name: "\sectionmark" is not "\section".
                if (after < line.size() && std::isalpha(static_cast<unsigned char>(line[after])))
                    continue;
                if (after < line.size() && line[after] == '*') ++after;
                std::string argument;
                size_t end;
                if (braced_argument(line, after, argument, end)) {
                    outline.push_back({kind, argument, number});
                    // The search goes on behind the argument, so a "\label" inside a title stays
                    // part of the title's text and gets no entry of its own.
                    at = end;
                }
                break;
            }
        }
        start = stop + 1;
    }
    return outline;
}

} // namespace editor
