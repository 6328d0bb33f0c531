#include "editor/output_line.h"

#include <climits>

namespace editor {

int line_number_in_output(const std::string& whole_line) {
    std::string line = whole_line.substr(0, output_line_limit);
    if (line.find(" at ") == std::string::npos) return -1;
    auto at = line.find(" line ");
    if (at == std::string::npos) return -1;
    size_t i = at + 6;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return -1;
    long long number = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + (line[i] - '0');
        if (number > INT_MAX) return -1; // no such line anyway; -1 lets the user choose
    }
    return static_cast<int>(number);
}

} // namespace editor
