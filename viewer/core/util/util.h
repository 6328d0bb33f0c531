// SPDX-License-Identifier: MIT
// Small services the whole viewer uses: the fatal error box, the report of a failed system
// call, the open-file budget for font files, big-endian reading, string resources, and the
// current-point line operations the drawing surface needs.
//
// oops and report_system_error never return: they leave through runtime::exit_program, which
// runs the viewer's clean-up first, except that inside a PageErrorContext oops ends only the
// drawing of the page (PageError), not the viewer. The budget is only counted here; the font code
// takes and gives back the slots (open_budgeted itself never changes it on success).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"

// How many more font files may be opened before one must be closed (24 at start-up).
extern int font_file_budget;

// The name messages start with: kpathsea's program name ("ovelo") once it is set.
const char* viewer_program_name();

[[noreturn]] void oops(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What is wrong with the page being drawn (a damaged command, glyph, font file or special):
// the drawing ends, the viewer and the document stay as they were.
struct PageError {
    std::string message;
    bool located = false; // the message already says where in the file the fault lies
};

// While one lives on this thread, oops throws PageError instead of showing its box and ending
// the viewer: the redraw of a page opens one, so a damaged page cannot close the window.
// Threads of their own (the glyph workers) never are inside one.
class PageErrorContext {
  public:
    PageErrorContext();
    ~PageErrorContext();
    PageErrorContext(const PageErrorContext&) = delete;
    PageErrorContext& operator=(const PageErrorContext&) = delete;
};
bool in_page_error_context();
[[noreturn]] void report_system_error(const char* prefix);

// Opens a file for the DVI file or a font for reading (`mode` "rb"), closing the least recently
// used font file first when the budget is low, and once more when the system says too many
// files are open. Only a regular file is opened, never blocking (runtime::open_regular_file):
// a FIFO, device or directory in its place gives nullptr, as a missing file does.
FILE* open_budgeted(const char* path, const char* mode);

// Closes the open font file with the oldest timestamp (fatal when none is open).
void close_a_file();

// n bytes (1 to 4), most significant first. A missing byte reads as 255.
std::uint32_t read_unsigned(FILE* stream, int n);
std::int32_t read_signed(FILE* stream, int n);

// The string resources live with the window layer; it installs a loader that behaves like
// LoadStringW (returns the number of wide characters copied, 0 when missing).
using StringResourceProc = int (*)(void* instance, unsigned id, wchar_t* buffer, int capacity);
void set_string_resource_proc(StringResourceProc proc);

// Loads a string resource as 8-bit text (UTF-8). Returns the count from the load; the buffer
// is left alone when the resource is missing.
int load_string(void* instance, unsigned id, char* buffer, int capacity);

// Appends code point c as UTF-8 (the viewer's 8-bit code page and its text's encoding).
void append_utf8(std::string& text, char32_t c);

// The pen position shared by all drawing contexts.
struct CurrentPoint {
    int x;
    int y;
};
extern CurrentPoint current_point;

// Stores (x, y) as the current point; the old one goes to previous when given.
bool move_to(HDC dc, int x, int y, POINT* previous);
// A polyline from the current point to (x, y) with the context's pen; on success (x, y)
// becomes the current point.
bool line_to(HDC dc, int x, int y);

// Running out of memory ends the viewer with kpathsea's message, as its allocation calls do,
// instead of an uncaught exception: installs the handler that operator new calls.
void end_on_memory_exhausted();
