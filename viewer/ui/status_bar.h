// SPDX-License-Identifier: MIT
// The status bar's seven fields and the window title.
//
// Field 0 is the message line, 2 the page number, 4 the shrink factor and 6 the pointer
// position; 1, 3 and 5 are labels drawn without borders. Every module of the viewer reports
// through set_status_text; this module owns the layout and the title text.
#pragma once

#include "platform/win/win.h"

enum : int {
    STATUS_MESSAGE = 0,
    STATUS_PAGE = 2,
    STATUS_SHRINK = 4,
    STATUS_POSITION = 6,
};

// The status bar window (created by start-up, identifier 102).
extern HWND status_window;

// SB_SETTEXT with the field combined with flags (0 or SBT_NOBORDERS). Nothing before the status
// bar exists.
void set_status_text(const char* text, int field, UINT flags = 0);

// What field 0 shows when there is nothing else to say: the program, its version and system.
const char* idle_status_text();

// Measures the sample texts, sets the seven parts and writes the initial texts of fields 0-5.
void layout_status_bar(HWND main);

// "Ovelo:  " and the file's title; made the main window's title when set is true. Returns the
// text.
const char* set_file_title(const char* name, bool set);

// Rebuilds the recent-file items of the File menu from recent_files ("&%d %s", 2100 + i).
void rebuild_recent_files_menu();
