// SPDX-License-Identifier: MIT
// The latex log parser on arbitrary text: it must end, and its counts must match its entries.
// Every line is also read as an output line the user could ask Goto Line about.
#include "editor/latex_log.h"
#include "fuzz/cpu_limit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    if (size > 65536) return 0;
    std::string log(reinterpret_cast<const char*>(data), size);
    editor::LogSummary s = editor::parse_latex_log(log);
    int errors = 0;
    for (const editor::LogEntry& e : s.entries) {
        if (e.line < -1) std::abort();
        errors += e.kind == editor::LogKind::error;
    }
    if (errors != s.errors || s.warnings != static_cast<int>(s.entries.size()) - errors)
        std::abort();
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        if (editor::place_in_output_line(log.substr(start, end - start)).line < -1) std::abort();
        start = end + 1;
    }
    return 0;
}
