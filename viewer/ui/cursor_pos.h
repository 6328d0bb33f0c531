// SPDX-License-Identifier: MIT
// The pointer readout: where the pointer is on the page, in one of nine TeX units, shown in
// the status bar's last field. The "t" key steps through the units.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The last pointer position over the client window, client coordinates.
extern std::uint16_t mouse_x;
extern std::uint16_t mouse_y;

// The unit shown ("pt" at start) and what one unshrunk pixel measures in it.
extern const char* ruler_unit;
extern double units_per_pixel;
extern const char* position_format;

void set_ruler_unit();
void next_ruler_unit();
// The readout text for a client position (what WM_MOUSEMOVE shows).
void format_position(char* buffer, int capacity, int x, int y);

LRESULT on_mouse_move(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
