// SPDX-License-Identifier: MIT
// What a user does, as the window layer delivers it: keys, pointer, clicks on controls, menu
// choices, moving, sizing, activating and closing windows. The Qt backend turns window-system
// events into these calls; tests call them directly with the headless backend to play a user.
//
// Keys and pointer moves are posted to the queue (run win::pump_messages to have them
// handled); clicks, choices, size and activation changes are handled before the call returns,
// as Win32 sends them. Each call acts only on live windows and returns false otherwise.
#pragma once

#include "platform/win/win.h"

namespace win::input {

// Modifier keys held while a key or pointer event happens; GetKeyState reports them while
// the message is being handled.
enum Modifiers : unsigned { none = 0, ctrl = 1, shift = 2, alt = 4 };

// WM_KEYDOWN (WM_SYSKEYDOWN with alt) to hwnd: wParam the virtual key, lParam the repeat count
// in bits 0-15 and bit 30 set for a repeat. character is what TranslateMessage turns it into
// (-1: derived from the key and the modifiers as a US keyboard does: letters, digits, space,
// Enter 13, Backspace 8, Escape 27, Tab 9, the numeric-pad + and -, Ctrl+letter the control
// code; 0: none). With coalesce, a repeat joins a not yet retrieved WM_KEYDOWN of the same key
// by adding to its count, as a busy Win32 program sees held keys.
bool key_down(HWND hwnd, int vk, unsigned modifiers = none, int repeat = 1, int character = -1,
              bool coalesce = false);
bool key_up(HWND hwnd, int vk, unsigned modifiers = none);
// key_down and key_up.
bool key(HWND hwnd, int vk, unsigned modifiers = none, int repeat = 1);
// One key press per character, with the virtual key a US keyboard gives it (and Shift where it
// needs one), so that WM_KEYDOWN and WM_CHAR both arrive.
bool type_text(HWND hwnd, const char* text);

// WM_MOUSEMOVE (replacing one still queued for hwnd), client coordinates; buttons MK_*.
bool mouse_move(HWND hwnd, int x, int y, unsigned buttons = 0);
// WM_LBUTTONDOWN / WM_LBUTTONUP / WM_RBUTTONDOWN / WM_RBUTTONUP.
bool mouse_button(HWND hwnd, UINT message, int x, int y, unsigned buttons = 0);
// WM_MOUSEWHEEL with delta (WHEEL_DELTA per notch, positive away from the user); buttons are
// MK_* flags (MK_CONTROL for Ctrl held).
bool mouse_wheel(HWND hwnd, int delta, int x, int y, unsigned buttons = 0);

// A click on a button (BM_CLICK), a tool-bar button by command, a menu item by command (only
// enabled items of hwnd's menu bar; sends WM_COMMAND (id, 0, 0)).
bool click(HWND button);
bool press_tool_button(HWND toolbar, int command);
// The pointer over a tool-bar button (command 0: off the buttons): TBN_HOTITEMCHANGE.
bool hover_tool_button(HWND toolbar, int command);
bool choose_menu_item(HWND hwnd, UINT command);
// Typing into an edit field or an editable combo box: replaces its text (an ES_NUMBER field
// drops what is not a digit, as the field refuses it), then EN_CHANGE / CBN_EDITCHANGE.
bool edit_text(HWND edit, const char* text);
// Picking a combo-box item: selection, text, then CBN_SELCHANGE.
bool choose_combo_item(HWND combo, int index);
// Clicks on an up-down control's arrows: +1 per step up, -1 down (wrapping with UDS_WRAP).
bool updown_step(HWND updown, int steps);
// A click on a scroll bar of hwnd (SB_HORZ or SB_VERT): posts WM_HSCROLL / WM_VSCROLL with the
// request (and the thumb position for SB_THUMBPOSITION / SB_THUMBTRACK).
bool scroll_bar(HWND hwnd, int bar, WORD request, int thumb = 0);

// The user moves or resizes a top-level window (outer size), as SetWindowPos does.
bool move(HWND hwnd, int x, int y);
bool resize(HWND hwnd, int width, int height);
// Minimising sends WM_SIZE SIZE_MINIMIZED; restoring WM_SIZE SIZE_RESTORED with the size.
bool minimize(HWND hwnd);
bool restore(HWND hwnd);
// The program's window gains (WA_ACTIVE or WA_CLICKACTIVE) or loses (WA_INACTIVE) activation:
// WM_ACTIVATE to the top-level window; an activated window with no focus inside takes it.
bool activate(HWND hwnd, WORD state);
// The close box: WM_SYSCOMMAND SC_CLOSE (DefWindowProc makes it WM_CLOSE).
bool close(HWND hwnd);

} // namespace win::input
