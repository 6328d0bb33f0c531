// SPDX-License-Identifier: MIT
// Links in the window: the hand pointer and the target in the status bar over a link, a click
// that goes to a destination (and URL Back, which returns from it) or opens a URL with the
// desktop's opener, and the borders the document asks for drawn over the shown pages.
//
// The links of a page come from viewer/links (read once per page of a document); this module
// keeps only what the pointer is over, the press that may become a click, and the places to go
// back to.
#pragma once

#include <string>

#include "platform/win/win.h"
#include "viewer/links/links.h"

// Borders of the links of the pages shown, over what was painted in `update`.
void paint_link_borders(HDC dc, const RECT& update);

// The pointer at client position (x, y): the hand and the target over a link, the arrow and the
// message line as it was once it leaves. True when over a link.
bool link_pointer_move(int x, int y);
// WM_MOUSELEAVE of the client window: the pointer left it, maybe straight from a link.
LRESULT on_link_pointer_left(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The left button down at (x, y): true (and nothing else should happen) over a link.
bool link_button_down(int x, int y);
// The left button up: follows the link pressed when the pointer is still on it. True when a
// link was pressed.
bool link_button_up(int x, int y);

// Follows a link: a destination in the document, or a URL or file handed to the opener.
void follow_link(const links::Link& link);
// URL Back (40049): the page and position a followed link left; false when there is none.
bool url_back();
// The same, saying so when there is nowhere to go back to (the command and its key).
void url_back_command();
// WM_SYSKEYDOWN of the main window: Alt+Left is URL Back, as in a browser.
LRESULT on_link_syskey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What the opener is given for a link that leaves the document: an http, https, ftp or mailto
// URL as it is, and for a file (or a file: URL) its absolute path when it names an existing
// regular file that is neither executable nor a desktop entry. Empty, with the reason in
// `refusal`, for anything else.
std::string opener_argument(const links::Link& link, std::string& refusal);
