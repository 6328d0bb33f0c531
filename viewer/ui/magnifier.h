// SPDX-License-Identifier: MIT
// The magnifying glass: while a mouse button is held over the page, the magnifier window
// (class "MagnifyGlass") shows the page around the pointer at its full resolution (shrink
// factor 1), in a window of the size the -mgs options give that button (button 1, the left one
// without Ctrl, -mgs1; the middle one -mgs2; the right one -mgs3). It follows the pointer and
// goes when the button is let go. A size switched off (a height below 1) shows nothing.
//
// This module owns the glass's state; it draws through the page drawing with a record of its
// own, so the view's shrink factor and its shrunk glyphs stay as they are.
#pragma once

#include "platform/win/win.h"

// The client window's button and move messages that concern the glass.
LRESULT on_client_button_down(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT on_client_button_up(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A pointer move: the readout, and the glass follows while it shows.
LRESULT on_client_pointer_move(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The magnifier window's WM_PAINT.
LRESULT on_magnifier_paint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the glass shows, and the page point (unshrunk pixels of page index magnified_page())
// at its centre.
bool magnifier_shown();
int magnified_page();
POINT magnified_point();
