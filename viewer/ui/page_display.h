// SPDX-License-Identifier: MIT
// The window side of the page display: the client drawing window, its scroll state, the
// shrink factor changes, painting, the home position and the grid toggle.
//
// The shrink factor in force is mane.shrink (viewer/core/draw_window.h); this module changes it
// only through apply_shrink_factor. Scroll positions are in shrunk pixels and double as
// mane.base_x / mane.base_y at every paint. Home position is kept in unshrunk pixels so it
// survives shrink changes.
#pragma once

#include "platform/win/win.h"

extern int scroll_x;
extern int scroll_y;
extern int home_left;
extern int home_top;

// The client drawing window's procedure (class "ClientDrawClass").
LRESULT client_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void apply_shrink_factor(int n);
int fit_shrink_factor();
void update_scroll_ranges();
void layout_client();
void refresh_page();
void scroll_home();
// The bottom or the top of the page shown, without turning the page.
void scroll_to_bottom();
void scroll_to_top();
void set_home_from_mouse();
void toggle_grid();
// Recomputes and pushes the scroll ranges after the page size changed (reconfig's hook).
void page_size_changed();

// A page error met a DVI file that TeX is writing (the document hook): drawings end with "DVI
// file is being rewritten" while the file is looked at every rewrite_poll_ms; once its size
// and time stayed the same for one look the page is drawn again, which reads the file again.
// waiting_for_rewrite is true until a version of the file has been read. False (nothing to
// wait for) when the version that failed is the settled one the look let through, or there is
// no window to look from.
inline constexpr UINT rewrite_poll_ms = 300;
bool watch_rewritten_file();
bool waiting_for_rewrite();

// The handlers, for the client window's dispatch table and for tests.
LRESULT on_client_hscroll(HWND hwnd, UINT, WPARAM wParam, LPARAM);
LRESULT on_client_vscroll(HWND hwnd, UINT, WPARAM wParam, LPARAM);
LRESULT on_client_paint(HWND hwnd, UINT, WPARAM, LPARAM);
