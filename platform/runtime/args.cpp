#include "platform/runtime/args.h"

namespace runtime {

namespace {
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
        bool quote = clean.empty() || clean.find_first_of(" \t") != std::string::npos;
        if (quote) line += '"';
        line += clean;
        if (quote) line += '"';
    }
    return line;
}

std::string command_line_from_argv(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    return make_command_line(words);
}

} // namespace runtime
