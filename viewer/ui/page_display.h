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

struct DrawWindow;

extern int scroll_x;
extern int scroll_y;
extern int home_left;
extern int home_top;

// The client drawing window's procedure (class "ClientDrawClass").
LRESULT client_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void apply_shrink_factor(int n);

// Draws page index `page` as record describes it (its own shrink factor, base and region) into
// dc, straight (not through the page bitmap), both passes; the view's drawing state is given
// back afterwards. For the magnifier and the printer. False when the drawing met an error.
bool draw_page_into(HDC dc, DrawWindow& record, int page);
// The region of record: the rectangle r (window coordinates of its drawing).
void set_region(DrawWindow& record, const RECT& r);
// The same, keeping the page point under client position (x, y) where it is (the pointer for
// Ctrl+wheel); zoom_keeping_centre keeps the middle of the window (the zoom keys).
void apply_shrink_factor_at(int n, int x, int y);
void zoom_keeping_centre(int n);

// What the window shows: the current page, or in book mode its spread: the first page alone,
// then pairs with the odd page on the right, as a book opens (indexes 1-2, 3-4, ...), the two
// pages book_gap pixels apart. A view smaller than the client window is centred in it; the
// scroll position moves a larger one.
inline constexpr int book_gap = 8;
// The first page of the spread that holds page index i (i itself without book mode).
int spread_first(int index);
// How many pages the current spread shows (1 or 2).
int spread_pages();
// The size of the view in shrunk pixels.
int view_width();
int view_height();
// The client position of the top-left corner (the frame) of shown page index `page`.
POINT page_origin(int page);
// The shown page under client position (x, y), with the point in that page's shrunk pixels
// (from its frame corner); the current page when the point lies beside every page.
int page_under(int x, int y, POINT* in_page);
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
