// Small services the whole viewer uses: the fatal error box, the report of a failed system
// call, the open-file budget for font files, big-endian reading, and the current-point line
// operations the drawing surface needs.
//
// oops and report_system_error never return: they leave through runtime::exit_program, which
// runs the viewer's clean-up first.
#pragma once

#include <cstdint>
#include <cstdio>

// How many more font files may be opened before one must be closed (24 at start-up).
extern int font_file_budget;

[[noreturn]] void oops(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void report_system_error(const char* prefix);
