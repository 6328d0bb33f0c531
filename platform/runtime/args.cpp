// SPDX-License-Identifier: MIT
#include "platform/runtime/args.h"

namespace runtime {

namespace {
// Converts between one command line and its separate words. build_argv splits and
// make_command_line joins; expand_command splits its template before filling in values, so a value
// is never parsed for blanks or quotes. The separators tested here appear again in
// make_command_line's quoting test, and the two must stay in step or joined words would split
// differently.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

std::vector<std::string> build_argv(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        // Without this, trailing blanks would add an empty word.
        if (i == line.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else
                word += line[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string make_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        std::string clean;
        for (char c : word)
            if (c != '"') clean += c;
        // Tested after quotes are dropped: a word made only of quotes is now empty and would
        // vanish unless written as "".
        bool quote = clean.empty() || clean.find_first_of(" \t") != std::string::npos;
        if (quote) line += '"';
        line += clean;
        if (quote) line += '"';
    }
    return line;
}

std::string file_argument(std::string_view name) {
    if (!name.empty() && name.front() == '-') return "./" + std::string(name);
    return std::string(name);
}

std::vector<std::string> expand_command(std::string_view command_template,
                                        const std::vector<Substitution>& substitutions) {
    std::vector<std::string> words = build_argv(command_template);
    for (std::string& word : words) {
        bool whole = false;
        // Only a word that is wholly a pattern gets the "./" guard. With %f standing for -a, the
        // word %f becomes ./-a, but x%f becomes x-a.
        for (const Substitution& s : substitutions)
            if (!s.pattern.empty() && word == s.pattern) {
                word = file_argument(s.value);
                whole = true;
                break;
            }
        if (whole) continue;
        std::string out;
        // Values go to out and i moves on in the template word, so patterns inside a value are not
        // expanded. An empty pattern is skipped because it would match without advancing i. The
        // first match wins, so a pattern must come before any shorter one that begins it.
        for (std::size_t i = 0; i < word.size();) {
            const Substitution* hit = nullptr;
            for (const Substitution& s : substitutions)
                if (!s.pattern.empty() && word.compare(i, s.pattern.size(), s.pattern) == 0) {
                    hit = &s;
                    break;
                }
            if (hit) {
                out += hit->value;
                i += hit->pattern.size();
            } else {
                out += word[i++];
            }
        }
        word = std::move(out);
    }
    return words;
}

std::string command_line_from_argv(int argc, const char* const* argv) {
    std::vector<std::string> words;
    // Starts at 1 to leave out the program's name; a null entry becomes an empty word.
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    return make_command_line(words);
}

} // namespace runtime
