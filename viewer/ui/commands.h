// SPDX-License-Identifier: MIT
// Commands and keys: what a tool-bar button, a menu item, a character key (with its numeric
// prefix) or a navigation key does to the page, the shrink factor, the scroll position, the
// grid, the home position and the grey and density settings.
//
// The numeric prefix belongs here and lives across WM_CHAR messages until a command character
// consumes it; WM_KEYDOWN neither uses nor resets it.
#pragma once

#include "platform/win/win.h"

#include <string>

struct KeyPrefix {
    int value = 0;
    int sign = +1;
    bool given = false;
};
extern KeyPrefix key_prefix;

// Moves the current page by d (0: redraw only) and refreshes the page field.
void step_page(int d);
// Page status field: "%5d of %5d", or "%5d-%5d of %5d" for a pair of book mode; empty
// without pages.
void show_page_field();
std::string page_field_text();
// Two pages mode (the button, -book): the spread shown, the button and the menu item checked,
// the factor raised when the pair does not fit the window.
void set_book_mode(bool on);

// WM_COMMAND of the main window (the command table).
LRESULT on_main_command(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CHAR: the character keys.
LRESULT HandleKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_KEYDOWN: the navigation keys.
LRESULT on_main_keydown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// File-Open (2004), a recent file (2100 + i) and Close (2003).
void open_command();
void recent_file_command(int index);
void close_command();
