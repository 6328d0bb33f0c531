// SPDX-License-Identifier: MIT
// Table-driven window and dialog procedures.
//
// Every window procedure of the viewer is a DispatchTable: (message, handler) pairs searched in
// order, and a default for what no entry handles. WM_COMMAND goes on to a second table keyed
// by the command identifier. The tables are constant data owned by the module whose window
// they serve.
#pragma once

#include "platform/win/win.h"

using MessageHandlerProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using CommandHandlerProc = LRESULT (*)(HWND, WORD id, WORD code, LPARAM);

struct MessageEntry {
    UINT message;
    MessageHandlerProc handler;
};

struct CommandEntry {
    WORD id;
    CommandHandlerProc handler;
};

enum DefaultKind : int {
    DEFAULT_RETURN_ZERO = 0, // unmatched messages return 0
    DEFAULT_WINDOW = 1,      // ... go to DefWindowProc
    DEFAULT_DIALOG = 2,      // ... go to DefDlgProc
};

struct DispatchTable {
    int count;
    const MessageEntry* entries;
    DefaultKind default_kind;
};

struct CommandTable {
    int count;
    const CommandEntry* entries;
};

// Runs the first handler for message, else the table's default.
LRESULT dispatch_message(const DispatchTable& table, HWND hwnd, UINT message, WPARAM wParam,
                         LPARAM lParam);

// The WM_COMMAND side: the handler for LOWORD(wParam); commands without an entry go to the
// default window procedure (and so do nothing).
LRESULT dispatch_command(const CommandTable& table, HWND hwnd, WPARAM wParam, LPARAM lParam);

template <int N>
constexpr DispatchTable make_table(const MessageEntry (&entries)[N], DefaultKind kind) {
    return DispatchTable{N, entries, kind};
}
template <int N> constexpr CommandTable make_commands(const CommandEntry (&entries)[N]) {
    return CommandTable{N, entries};
}
