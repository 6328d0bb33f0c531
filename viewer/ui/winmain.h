// SPDX-License-Identifier: MIT
// The viewer's entry and its window frame: the single-instance hand-over, the three window
// classes, the main window with tool bar, status bar, client drawing window and the hidden
// magnifier, the display checks, the first page, the message loop and the clean-up.
//
// This module owns the window handles and the start-up state; the page display, the commands
// and the status bar reach the windows through them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/win.h"

extern HINSTANCE app_instance;
extern HWND main_window;
extern HWND toolbar_window;
extern HWND client_window;
extern HWND magnifier_window;
extern bool startup_complete;
extern HWND previous_instance;

// The program: the window layer's instance, the argument vector and the show state. Returns
// the exit code (WM_QUIT's, or 0 when start-up fails).
int WinMain(HINSTANCE instance, HINSTANCE previous, int argc, char** argv, int show);

// WinMain's two halves after parse_options (which a process can run only once), for tests
// that start the viewer more than once. start_up: the hand-over, the windows and the first
// page; false when this start ends here (after CleanUp). message_loop: until WM_QUIT, then
// CleanUp; returns the quit code.
bool start_up(HINSTANCE instance, int show);
int message_loop();

// Releases what start-up made; every way out of the program runs it (registered as the
// runtime's clean-up, so fatal exits run it too).
void CleanUp();

// The "q" key: ends the process at once with code 0, without saving the configuration.
[[noreturn]] void quit_at_once();
// Set by Escape while the fonts of a document are made: stop and use what exists.
extern bool generation_escape;

// Runs fn with the non-fatal document error context: a document error shows its text in the
// status bar and closes the DVI stream. True when fn finished.
bool with_document_error_context(const std::function<void()>& fn);

// The record one viewer sends another (WM_COPYDATA, data word 0, 520 bytes, little-endian).
struct HandOver {
    char directory[256];
    char file_name[256];
    std::int32_t page_index;
    std::int32_t shrink;
};
constexpr std::size_t hand_over_size = 520;
std::array<std::uint8_t, hand_over_size> encode_hand_over(const HandOver& record);
bool decode_hand_over(const void* data, std::size_t size, HandOver& record);

// The temporary directory (a fresh private one, removed at exit); "" when none.
const std::string& temporary_directory();
void make_temporary_dir();
void remove_temporary_dir();

// Main window handlers (for the dispatch table and tests).
LRESULT main_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
