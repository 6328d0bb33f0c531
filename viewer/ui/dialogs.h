// SPDX-License-Identifier: MIT
// The viewer's small dialogs and help: Goto Page, About, the key help text, the log window
// and the help page.
#pragma once

#include "platform/win/win.h"

#include <string>

void goto_page_dialog(HWND owner);
// What the Goto Page box does with a page number (1 the first page; clamped to the document).
void goto_page_number(int number);
void about_box(HWND owner);
// The 109 lines of the key help, each followed by a newline, on standard output.
void print_key_help();
// The same lines in a window, for a viewer started without a terminal.
void key_help_window(HWND owner);
// The key help lines (for tests and the help page).
int key_help_line_count();
const char* key_help_line(int i);
// Places a dialog over its owner, kept on the screen.
void center_on_owner(HWND dialog, HWND owner);
// The log window: what the viewer wrote to its standard streams (see log_capture.h).
void view_log_dialog(HWND owner);
// Opens the help page we ship in the desktop's browser.
void show_help_topics(HWND owner);
// Where the help page is: <tree>/share/ovelo/Ovelo.html beside the program's bin directory.
std::string help_page_path();
