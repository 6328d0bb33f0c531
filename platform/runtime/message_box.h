// SPDX-License-Identifier: MIT
// Message boxes and the last system error, the two platform services that every fatal path
// needs. They sit in the runtime layer so that code without windows (the viewer's core, its
// configuration, ovelo-render) can report without knowing the window layer.
//
// MessageBox goes through a replaceable procedure: a windowed program installs its own (the Qt
// backend does) at start-up. The default, for windowless programs and tests, writes one line
// "caption: text" to standard error, records the box, and answers as if the first button was
// pressed (IDOK, or IDYES for yes/no boxes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Flags and answers with their Win32 values.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_APPLMODAL = 0x0,
    MB_TOPMOST = 0x40000,
    MB_SETFOREGROUND = 0x10000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using HWND = struct HWND__*;
using DWORD = std::uint32_t;

// Shows a box; returns the button pressed, 0 when the box could not be shown.
int MessageBox(HWND owner, const char* text, const char* caption, unsigned type);

// The calling thread's last error code, as failed platform calls leave it.
DWORD GetLastError();
void SetLastError(DWORD code);

namespace runtime {

using MessageBoxProc = int (*)(HWND owner, const char* text, const char* caption, unsigned type);

// nullptr restores the default (standard error and the record below).
void set_message_box_proc(MessageBoxProc proc);

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned type;
};

// Boxes shown through the default procedure, oldest first.
const std::vector<RecordedBox>& recorded_message_boxes();
void clear_recorded_message_boxes();

} // namespace runtime
