// SPDX-License-Identifier: MIT
#include "viewer/ui/print.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win/print.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/util/util.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

namespace {

// A band of page index `page` at shrink factor 1: paper rows [top, top + rows) (the paper's
// top-left corner is page pixel (1, 1), inside the view's frame), into a 32-bit memory
// drawing of the paper's width.
bool draw_band(int page, int top, int rows, HDC dc, int width) {
    // The settings below go to a copy, so mane keeps the shrink factor and scroll base of the view
    // on screen.
    DrawWindow record = mane;
    record.window = client_window;
    record.shrink = 1;
    record.base_x = 1;
    // The base moves down by the rows already printed: for the band at top 512 it is 513, which
    // puts paper row 512 on row 0 of the drawing.
    record.base_y = 1 + top;
    set_region(record, RECT{0, 0, width, rows});
    return draw_page_into(dc, record, page);
}

// The status bar is painted at once because print_command runs through its pages without going
// back to the message loop; a paint left pending could show only after the job.
void say(const char* text) {
    set_status_text(text, STATUS_MESSAGE);
    if (status_window != nullptr) UpdateWindow(status_window);
}

} // namespace

// Takes the page range from the printer dialog, draws each page band by band into one reused
// bitmap and hands every band to the print job. Each way out leaves a message in the status bar.
void print_command(HWND owner) {
    if (dvi_file.name.empty() || dvi_file.total_pages == 0) {
        say("No document to print.");
        return;
    }
    win::PrintRequest request;
    request.min_page = 1;
    request.max_page = static_cast<int>(dvi_file.total_pages);
    request.from_page = 1;
    request.to_page = request.max_page;
    request.document_name = dvi_file.name;
    switch (win::choose_printer(owner, &request)) {
    case win::PrintAnswer::no_printer:
        say("No printer is installed.");
        MessageBox(owner, "No printer is installed.", "Print", MB_ICONEXCLAMATION);
        return;
    case win::PrintAnswer::cancelled:
        say("Printing cancelled.");
        return;
    case win::PrintAnswer::print:
        break;
    }
    // The range is held inside the document and can't run backwards: from 7 to 3 in a ten-page
    // document prints page 7 alone.
    int first = std::clamp(request.from_page, 1, request.max_page);
    int last = std::clamp(request.to_page, first, request.max_page);
    int dpi = option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600;
    // The paper the pages are shown on (the document's own, what the view's frame outlines),
    // not the document's extent beyond it.
    int width = dvi_file.paper_width > 0 ? dvi_file.paper_width : std::max(1, dvi_file.page_width);
    int height =
        dvi_file.paper_height > 0 ? dvi_file.paper_height : std::max(1, dvi_file.page_height);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so bits starts with the band's first paper row.
    // At 32 bits a pixel the rows have no padding between them.
    info.bmiHeader.biHeight = -print_band_rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP band =
        dc != nullptr ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    // The job is given up here too, since no page will follow.
    if (band == nullptr) {
        if (dc != nullptr) DeleteDC(dc);
        win::abort_print_job();
        say("Not enough memory to print.");
        return;
    }
    // The old bitmap is kept to be selected back at the end, as a bitmap can't be deleted properly
    // while a DC holds it.
    HGDIOBJ old = SelectObject(dc, band);
    // The printer gets the pages as they are meant: figures and PostScript drawn, not their
    // outlines while gs works.
    set_figure_waiting(true);
    set_postscript_waiting(true);
    // Failures are carried in ok instead of returning from the loop, so the waiting switches are
    // always set back and the bitmap and DC freed.
    bool ok = true;
    for (int page = first; page <= last && ok; ++page) {
        char text[96];
        std::snprintf(text, sizeof text, "Printing page %d of %d-%d", page, first, last);
        say(text);
        ok = win::begin_print_page();
        // A page of 1100 rows goes out as bands at 0, 512 and 1024, the last with 76 rows.
        for (int top = 0; ok && top < height; top += print_band_rows) {
            int rows = std::min(print_band_rows, height - top);
            // The whole bitmap is whitened, since it still holds the band before.
            RECT all{0, 0, width, print_band_rows};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // Page numbers in the dialog start at 1, page indexes at 0.
            ok =
                draw_band(page - 1, top, rows, dc, width) &&
                win::print_image(static_cast<const std::uint32_t*>(bits), width, rows, 0, top, dpi);
        }
        ok = ok && win::end_print_page();
    }
    set_figure_waiting(false);
    set_postscript_waiting(false);
    SelectObject(dc, old);
    DeleteObject(band);
    DeleteDC(dc);
    if (!ok) {
        win::abort_print_job();
        std::string why = win::print_error();
        say(why.empty() ? "Printing failed." : why.c_str());
        return;
    }
    // Ending the job can fail as well, so success is reported only after this.
    if (!win::end_print_job()) {
        std::string why = win::print_error();
        say(why.empty() ? "Printing failed." : why.c_str());
        return;
    }
    char text[600];
    int count = last - first + 1;
    std::snprintf(text, sizeof text, "Printed %d page%s to %s", count, count == 1 ? "" : "s",
                  request.printer_name.c_str());
    say(text);
}
