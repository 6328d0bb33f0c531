// SPDX-License-Identifier: MIT
// The configuration sheet "Ovelo Configuration": the DVI file page and the view page, which
// show and change a part of option_values while the viewer runs. Applying a page
// re-initialises the colours and redraws the current page; the changes reach ovelo.cnf when
// the viewer ends.
#pragma once

#include "platform/win/win.h"

// Runs the sheet modally, starting on the DVI page.
void show_configuration(HWND owner);

// The sheet's window while it runs (nullptr otherwise), for the main loop's dialog keys.
extern HWND configuration_sheet;

struct MfMode {
    const char* name;
    int resolution;
    const char* description;
};
extern const MfMode mf_modes[3];
