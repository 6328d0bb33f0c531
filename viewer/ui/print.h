// SPDX-License-Identifier: MIT
// File > Print: the pages the user asks for in the system's printer dialog, drawn at full
// resolution (shrink factor 1, the document's pixels per inch, outline fonts and figures as
// the window draws them, figures waited for) and handed to the printer, which places them at
// its own resolution. Without a printer, it says so.
#pragma once

#include "platform/win/win.h"

void print_command(HWND owner);

// Rows of a page drawn and handed over at a time: a whole page at full resolution would
// take over a hundred megabytes.
inline constexpr int print_band_rows = 512;
