// SPDX-License-Identifier: MIT
// What a TeX run left in its log file: the errors and warnings with the file and line they
// name, and the number of pages written.
//
// TeX writes its log in lines of at most 79 characters and breaks longer ones there; a line of
// exactly that length is read together with the next. The file a message belongs to is the
// innermost file TeX had open: "(name" opens one, the matching ")" closes it. With
// -file-line-error an error names its file and line itself ("./doc.tex:7: ..."); without it
// the error starts with "! " and its line comes from the "l.N" line of its context. Warnings
// name their line as "on input line N", boxes as "at line N" or "at lines N--M" (the first
// number). Pure functions on texts; no state.
#pragma once

#include "editor/output_line.h"

#include <string>
#include <vector>

namespace editor {

// How long TeX's log lines are at most (max_print_line of texmf.cnf).
inline constexpr size_t log_line_length = 79;

enum class LogKind { error, warning, bad_box };

struct LogEntry {
    LogKind kind = LogKind::error;
    std::string file; // as TeX names it ("./chap1.tex"), empty when not known
    int line = -1;    // from 1; -1 when the message names none
    std::string text; // the message, its lines joined by blanks
};

struct LogSummary {
    std::vector<LogEntry> entries; // in the order of the log
    int errors = 0;
    int warnings = 0; // warnings and bad boxes
    int pages = -1;   // from "Output written on ... (N pages"; 0 for "No pages of output."; -1
                      // when the log says neither (the run did not end)
};

LogSummary parse_latex_log(const std::string& log);

// The innermost file TeX had open at the end of `output` (a log, or what TeX printed, up to a
// line of interest): the file an "l.N" or "at line N" there belongs to. Empty when none.
std::string file_open_at_end(const std::string& output);

// "2 errors, 5 warnings" (with "1 error", "1 warning").
std::string count_text(const LogSummary& summary);

// The log TeX writes for a document: its directory, its file name up to the last ".", ".log".
std::string log_path_for(const std::string& document_path);

// What the status line says after a run of `program` (its name, "latex"): the first error as
// "latex: FILE:LINE: message", else "latex: 3 pages, 0 errors, 2 warnings".
std::string run_result_text(const std::string& program, const LogSummary& summary);

} // namespace editor
