// SPDX-License-Identifier: MIT
// Printing through the system's printer dialog (in Qt: its print dialog and CUPS). A program
// asks with choose_printer which printer, which pages and how many copies; then, for each
// page in order, it starts the page, hands its pixels over in bands (each placed at its
// position on the paper, in the image's own resolution, which the printer scales to its own),
// and ends the page; end_print_job sends the job. Only one job runs at a time.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

namespace win {

struct PrintRequest {
    // In: the pages the document has (1-based) and the range to offer; out: the range chosen.
    int min_page = 1, max_page = 1;
    int from_page = 1, to_page = 1;
    std::string document_name; // the job's title
    // Out.
    int copies = 1;
    int dpi = 0; // the printer's resolution
    std::string printer_name;
    bool to_file = false; // printed into a file (no printer was there, or the user chose so)
};

enum class PrintAnswer { print, cancelled, no_printer };

// Runs the printer dialog modally over owner. no_printer: the system has no printer and no
// way to print into a file; nothing was shown.
PrintAnswer choose_printer(HWND owner, PrintRequest* request);
bool begin_print_page();
// pixels: width x height, rows top down, 0x00RRGGBB; (x, y) its corner on the paper in the
// image's pixels, image_dpi pixels to the inch.
bool print_image(const std::uint32_t* pixels, int width, int height, int x, int y, int image_dpi);
bool end_print_page();
// Sends the job; false when it failed (print_error says why).
bool end_print_job();
void abort_print_job();
std::string print_error();

} // namespace win
