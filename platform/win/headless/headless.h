// SPDX-License-Identifier: MIT
// Test hooks of the headless backend: everything stays in memory and nothing happens unless a
// test makes it happen (win::input, win::pump_messages). Only tests include this, and only
// programs linked with ovelo_win_headless may call it.
//
// Modal dialogs and property sheets run the next queued dialog script instead of waiting for a
// user: the script gets the dialog (or sheet) after WM_INITDIALOG and acts on it with the
// ordinary calls (SetDlgItemText, win::input::click, PropSheet_PressButton, ...). When no
// script is queued, or the script leaves the dialog open, the dialog is ended as if Cancel
// was pressed (WM_COMMAND IDCANCEL; a sheet's Cancel) and, failing that, with -1; either way
// it is recorded, so a test never hangs. The file-open dialog answers from a queue likewise.
// Message boxes are the runtime's default (recorded, platform/runtime/message_box.h).
#pragma once

#include "platform/win/controls.h"
#include "platform/win/print.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace headless {

// Destroys every window, menu, timer and named lock, empties the queue, forgets the
// registered classes, scripts, answers and records; restores the screen size, the cursor and
// the key state. Registered dialog templates are kept (they are the program's resources).
void reset();

using DialogScript = std::function<void(HWND dialog)>;
void push_dialog_script(DialogScript script);
std::size_t pending_dialog_scripts();

struct ShownDialog {
    std::string caption;
    bool scripted;  // a script ran for it
    bool left_open; // ended by the backend, not by the program
};
// Modal dialogs and sheets in the order they were run.
const std::vector<ShownDialog>& shown_dialogs();

// Answers for GetOpenFileName, oldest first: a path (checked against OFN_FILEMUSTEXIST) or
// std::nullopt for Cancel. With none queued, the dialog is cancelled.
void push_open_file_answer(std::optional<std::string> path);
struct OpenFileRequest {
    std::vector<std::pair<std::string, std::string>> filters; // (description, patterns)
    unsigned filter_index;
    std::string initial_dir;
    DWORD flags;
};
const std::vector<OpenFileRequest>& open_file_requests();

// MessageBeep calls; ShellExecute'd files.
int beep_count();
const std::vector<std::string>& opened_documents();
// Whether ShellExecute finds a program for a file (default true; reset restores it).
void set_shell_open_works(bool works);
// What the program last put on the clipboard.
const std::string& clipboard_text();

// The printer: none unless a test sets one (then the print dialog runs the next queued answer,
// which may change the request; false cancels; none queued takes the request as it is).
void set_printer(bool exists, int dpi = 600);
using PrintScript = std::function<bool(win::PrintRequest& request)>;
void push_print_answer(PrintScript answer);
struct PrintedPage {
    int width = 0, height = 0; // in the images' pixels, the extent of all bands
    int image_dpi = 0;
    std::vector<std::uint32_t> pixels; // width x height, 0x00RRGGBB, white where no band was
};
// The pages of the jobs that were ended, in order; and how many jobs were sent.
const std::vector<PrintedPage>& printed_pages();
int print_jobs();

// The cursor SetCursor last set, as its IDC_* number (32512 arrow, 32514 wait), 0 for none.
unsigned cursor_id();

// What GetSystemMetrics(SM_CXSCREEN / SM_CYSCREEN) and GetDeviceCaps(HORZRES / VERTRES)
// report (default 1024 by 768).
void set_screen_size(int width, int height);

} // namespace headless
