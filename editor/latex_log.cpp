// SPDX-License-Identifier: MIT
#include "editor/latex_log.h"

#include "editor/paths.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace editor {

namespace {

// The log's lines with TeX's breaks at log_line_length undone.
std::vector<std::string> logical_lines(const std::string& log) {
    std::vector<std::string> lines;
    std::string current;
    bool continues = false;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (continues)
            current += line;
        else
            current = line;
        continues = line.size() == log_line_length;
        if (!continues) lines.push_back(std::move(current));
    }
    if (continues) lines.push_back(std::move(current));
    return lines;
}

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool is_blank_line(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool looks_like_path(const std::string& token) {
    return starts_with(token, "./") || starts_with(token, "../") || starts_with(token, "/") ||
           starts_with(token, "~/");
}

bool has_extension(const std::string& token) {
    auto dot = token.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == token.size()) return false;
    if (token.size() - dot - 1 > 8) return false;
    for (size_t i = dot + 1; i < token.size(); ++i)
        if (!std::isalpha(static_cast<unsigned char>(token[i]))) return false;
    return std::any_of(token.begin(), token.begin() + static_cast<long>(dot),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Whether the text after a "(" names a file TeX opened rather than a remark in parentheses:
// a path ("./x", "/x", "../x", "~/x") or a name with a letters-only extension.
bool looks_like_file(const std::string& token) {
    return looks_like_path(token) || has_extension(token);
}

// The files TeX has open, innermost last; remarks in parentheses are kept as unnamed entries
// so that their ")" does not close a file.
struct FileStack {
    std::vector<std::string> entries;

    void scan(const std::string& line) {
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ')') {
                if (!entries.empty()) entries.pop_back();
                continue;
            }
            if (line[i] != '(') continue;
            size_t begin = i + 1;
            std::string token;
            size_t end;
            if (begin < line.size() && line[begin] == '"') {
                // A name with blanks: ("./my doc.tex"
                end = line.find('"', begin + 1);
                if (end == std::string::npos) end = line.size();
                token = line.substr(begin + 1, end - begin - 1);
                if (end < line.size()) ++end;
            } else {
                end = begin;
                while (end < line.size() && line[end] != ' ' && line[end] != '(' &&
                       line[end] != ')')
                    ++end;
                token = line.substr(begin, end - begin);
                // TeX writes a path with blanks as it is: "(./sub dir/part two.tex". Take the
                // longest run of words that still ends in an extension.
                if (looks_like_path(token)) {
                    size_t more = end;
                    while (more < line.size() && line[more] == ' ') {
                        size_t next = more + 1;
                        while (next < line.size() && line[next] != ' ' && line[next] != '(' &&
                               line[next] != ')')
                            ++next;
                        if (next == more + 1) break;
                        std::string longer = line.substr(begin, next - begin);
                        if (has_extension(longer)) {
                            token = longer;
                            end = next;
                        }
                        more = next;
                    }
                }
            }
            if (looks_like_file(token)) {
                entries.push_back(token);
                i = end - 1;
            } else {
                entries.emplace_back();
            }
        }
    }

    std::string current() const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (!it->empty()) return *it;
        return {};
    }
};

// The line number of an "l.N" line, or -1.
int context_line_number(const std::string& line) {
    if (!starts_with(line, "l.")) return -1;
    SourcePlace p = place_in_output_line(line);
    return p.line;
}

bool is_error_start(const std::string& line) {
    return (starts_with(line, "! ") && !starts_with(line, "!  ==>")) ||
           file_line_prefix(line).line >= 0;
}

// "LaTeX Warning:", "LaTeX Font Warning:", "Package NAME Warning:", "Class NAME Warning:",
// "pdfTeX warning": the name continuation lines carry in parentheses ("(NAME)"), or empty.
bool is_warning_start(const std::string& line, std::string& name) {
    auto colon = line.find(" Warning: ");
    if (colon == std::string::npos) {
        if (!starts_with(line, "pdfTeX warning")) return false;
        name.clear();
        return true;
    }
    std::string head = line.substr(0, colon);
    if (head == "LaTeX") {
        name.clear();
        return true;
    }
    for (const char* kind : {"LaTeX ", "Package ", "Class "}) {
        if (!starts_with(head, kind)) continue;
        name = head.substr(std::char_traits<char>::length(kind));
        return name.find(' ') == std::string::npos;
    }
    return false;
}

bool is_bad_box(const std::string& line) {
    for (const char* kind : {"Overfull \\", "Underfull \\", "Tight \\", "Loose \\"})
        if (starts_with(line, kind)) return true;
    return false;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The decimal number at `at`, or -1 when no digit is there.
int number_at(const std::string& s, size_t at) {
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return -1;
    long n = 0;
    for (; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && n < 100000000; ++at)
        n = n * 10 + (s[at] - '0');
    return static_cast<int>(n);
}

// The number after the last "input line " of a message, or -1.
int last_input_line(const std::string& text) {
    auto at = text.rfind("input line ");
    return at == std::string::npos ? -1 : number_at(text, at + 11);
}

// How many lines of an error's context to search for its "l.N" line.
constexpr size_t context_window = 30;

} // namespace

std::string file_open_at_end(const std::string& output) {
    FileStack files;
    for (const std::string& line : logical_lines(output))
        files.scan(line);
    return files.current();
}

LogSummary parse_latex_log(const std::string& log) {
    LogSummary summary;
    std::vector<std::string> lines = logical_lines(log);
    FileStack files;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];

        if (is_error_start(line)) {
            LogEntry e;
            size_t message_start = 0;
            SourcePlace named = file_line_prefix(line, &message_start);
            if (named.line >= 0) {
                e.file = named.file;
                e.line = named.line;
                e.text = line.substr(message_start);
            } else {
                e.file = files.current();
                e.text = line.substr(2);
            }
            // The context down to its "l.N" line and the line after (the rest of the source
            // line) is TeX quoting the document: its parentheses open no files.
            size_t last = i;
            for (size_t k = i + 1; k < lines.size() && k <= i + context_window; ++k) {
                if (is_error_start(lines[k])) break;
                if (int n = context_line_number(lines[k]); n >= 0) {
                    if (e.line < 0) e.line = n;
                    last = std::min(k + 1, lines.size() - 1);
                    break;
                }
            }
            bool stop = e.text == "Emergency stop.";
            if (stop && summary.errors > 0) {
                // It only repeats that the error before ended the run; that error may lack the
                // line (a missing file asks for a name first).
                for (auto it = summary.entries.rbegin(); it != summary.entries.rend(); ++it) {
                    if (it->kind != LogKind::error) continue;
                    if (it->line < 0) it->line = e.line;
                    break;
                }
            } else {
                summary.entries.push_back(std::move(e));
                ++summary.errors;
            }
            i = last;
            continue;
        }

        std::string name;
        if (is_warning_start(line, name)) {
            LogEntry e;
            e.kind = LogKind::warning;
            e.file = files.current();
            e.text = trimmed(line);
            std::string mark = "(" + name + ")";
            // Continuation lines: "(NAME)" in front for packages and classes, blanks for LaTeX.
            while (i + 1 < lines.size()) {
                const std::string& next = lines[i + 1];
                if (next.empty() || is_blank_line(next)) break;
                if (!name.empty() && starts_with(next, mark))
                    e.text += " " + trimmed(next.substr(mark.size()));
                else if (starts_with(next, "    "))
                    e.text += " " + trimmed(next);
                else
                    break;
                ++i;
            }
            e.line = last_input_line(e.text);
            summary.entries.push_back(std::move(e));
            ++summary.warnings;
            continue;
        }

        if (is_bad_box(line)) {
            LogEntry e;
            e.kind = LogKind::bad_box;
            e.file = files.current();
            e.line = place_in_output_line(line).line;
            e.text = line;
            summary.entries.push_back(std::move(e));
            ++summary.warnings;
            // The box's contents follow, quoting the document, up to " []" or an empty line.
            while (i + 1 < lines.size()) {
                const std::string& next = lines[++i];
                if (next.empty() || trimmed(next) == "[]") break;
            }
            continue;
        }

        if (starts_with(line, "Output written on ")) {
            auto open = line.rfind(" (");
            if (open != std::string::npos) summary.pages = number_at(line, open + 2);
            continue;
        }
        if (starts_with(line, "No pages of output.")) {
            summary.pages = 0;
            continue;
        }
        files.scan(line);
    }
    return summary;
}

std::string count_text(const LogSummary& summary) {
    auto counted = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    return counted(summary.errors, "error") + ", " + counted(summary.warnings, "warning");
}

std::string log_path_for(const std::string& document_path) {
    std::string slash = to_forward_slashes(document_path);
    std::string name = file_name_of(slash);
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    if (slash.find('/') == std::string::npos) return name + ".log";
    return join_path(directory_of(slash), name + ".log");
}

std::string run_result_text(const std::string& program, const LogSummary& summary) {
    for (const LogEntry& e : summary.entries) {
        if (e.kind != LogKind::error) continue;
        std::string place = e.file.empty() ? "" : e.file + ":";
        if (e.line >= 0) place += std::to_string(e.line) + ":";
        return program + ": " + (place.empty() ? "" : place + " ") + e.text;
    }
    std::string pages;
    if (summary.pages >= 0)
        pages = (summary.pages == 0   ? std::string("no pages")
                 : summary.pages == 1 ? std::string("1 page")
                                      : std::to_string(summary.pages) + " pages") +
                ", ";
    return program + ": " + pages + count_text(summary);
}

} // namespace editor
