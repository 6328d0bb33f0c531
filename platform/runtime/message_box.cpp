// SPDX-License-Identifier: MIT
#include "platform/runtime/message_box.h"

#include <cstdio>

namespace {
runtime::MessageBoxProc box_proc = nullptr;
std::vector<runtime::RecordedBox> recorded;
thread_local DWORD last_error = 0;

int default_message_box(HWND, const char* text, const char* caption, unsigned type) {
    std::string line = text ? text : "";
    // One line each, so a log stays line-oriented.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    // A box without a caption is titled "Error", as the system titles it.
    const char* title = caption != nullptr ? caption : "Error";
    std::fprintf(stderr, "%s: %s\n", title, line.c_str());
    std::fflush(stderr);
    // The record keeps the original text, line breaks included; only the printed line was
    // flattened.
    recorded.push_back({text ? text : "", title, type});
    // The low four bits select the buttons: MB_YESNO | MB_ICONERROR is 0x14, which leaves 4 and
    // answers IDYES.
    unsigned buttons = type & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}
} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    return (box_proc ? box_proc : default_message_box)(owner, text, caption, type);
}

DWORD GetLastError() {
    return last_error;
}
void SetLastError(DWORD code) {
    last_error = code;
}

namespace runtime {
void set_message_box_proc(MessageBoxProc proc) {
    box_proc = proc;
}
const std::vector<RecordedBox>& recorded_message_boxes() {
    return recorded;
}
void clear_recorded_message_boxes() {
    recorded.clear();
}
} // namespace runtime
