// SPDX-License-Identifier: MIT
// Inside the window layer: what each backend (qt/, headless/) defines. The shared code keeps
// every window's state (platform/win/model.h) and calls these to have it shown, to wait for
// the window system, and for the services only a real desktop has. Exactly one backend is
// linked into a program. Only platform/win includes this.
#pragma once

#include "platform/win/controls.h"

#include <string>

namespace win::backend {

// Sizes the shared layout code needs, in device pixels: every window coordinate of the layer
// is one (on a high-resolution screen the backend converts to and from the window system's
// scaled units at its edge, so that surfaces are drawn at the device's own pixels).
struct Metrics {
    // Device pixels per pixel of the window system's scaled interface (1 on a plain screen).
    double scale = 1;
    int scroll_bar = 16; // width of a vertical bar, height of a horizontal one
    int menu_bar = 20;
    int status_bar = 22;
    // A status-bar part's text starts this far in from each side; parts are this far apart.
    int status_text_margin = 3;
    int status_part_gap = 2;
    int tab_bar = 24;
    int dialog_base_x = 6; // dialog units: x * base_x / 4, y * base_y / 8
    int dialog_base_y = 13;
    int char_width = 6; // text extents
    int char_height = 13;
    int border = 1;      // WS_BORDER around a child
    int client_edge = 2; // WS_EX_CLIENTEDGE

    // A size the program gives in the interface's pixels (tool bar buttons, fixed margins).
    int scaled(int pixels) const { return static_cast<int>(pixels * scale + 0.5); }
};

// Once, before anything else runs.
void initialize(int argc, char** argv);
const Metrics& metrics();
void screen_size(int* width, int* height);
SIZE text_extent(const char* text, int count);

// Waits up to timeout_ms (-1: no limit) for window-system events; their handlers queue work
// with win::detail::post_native. false when nothing can ever arrive (headless).
bool wait_for_events(int timeout_ms);
// Handles window-system events already waiting, without blocking.
void process_events();

// Mirrors of the shared state.
enum Change : unsigned {
    geometry = 1,
    visibility = 2,
    text = 4,
    enabled = 8,
    state = 16, // control contents (items, parts, checks, buttons, scroll bars)
    menu = 32,
    focus = 64,
    scroll = 128,
};
void window_created(HWND hwnd);
void window_destroyed(HWND hwnd);
void window_changed(HWND hwnd, unsigned changes);
// Pixels of the surface changed within rect (client coordinates): show them.
void surface_changed(HWND hwnd, const RECT& rect);
// UpdateWindow: put what was drawn on the screen now (not at the next idle moment).
void show_now(HWND hwnd);
// Before GetMessage waits: whatever was drawn since the last call goes to the screen.
void flush();

// true when the window system will report the activation itself (with input::activate).
bool request_activation(HWND hwnd);
void beep();
void set_cursor(unsigned idc);

// Modal dialogs: called after WM_INITDIALOG and showing, before the loop (headless runs its
// scripts here). left_open: the loop ended while the dialog was still running.
void modal_started(HWND dialog);
void modal_left_open(HWND dialog, const std::string& caption, bool scripted);
bool modal_scripted(HWND dialog);

// GetOpenFileName without its Win32 bookkeeping: fills path, true when chosen.
bool choose_open_file(const OPENFILENAME& ofn, std::string* path);
bool shell_open(const char* file);
// Puts UTF-8 text on the desktop's clipboard.
void set_clipboard_text(const std::string& text);

// Named locks (CreateMutex). existed: another holder has it.
HANDLE create_lock(const char* name, bool* existed);
bool release_lock(HANDLE lock);
// A top-level window of another program; fills the remote id and its rectangle. With `after`
// (an address it gave before) only programs after that one, in its fixed order, are asked.
bool find_remote_window(const char* class_name, const char* title, std::string* address, RECT* rect,
                        const std::string& after = {});
// SendMessage to such a window (WM_COPYDATA only); 0 when it cannot be reached.
LRESULT send_remote(const std::string& address, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win::backend
