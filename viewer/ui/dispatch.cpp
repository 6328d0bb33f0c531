// SPDX-License-Identifier: MIT
#include "viewer/ui/dispatch.h"

#include "platform/win/controls.h"

// Both functions search a constant table from the front, so with duplicate keys the first entry
// wins, and its handler's result is returned unchanged. Only unmatched input reaches a default,
// which the message table chooses for itself.
LRESULT dispatch_message(const DispatchTable& table, HWND hwnd, UINT message, WPARAM wParam,
                         LPARAM lParam) {
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].message == message)
            return table.entries[i].handler(hwnd, message, wParam, lParam);
    switch (table.default_kind) {
    case DEFAULT_WINDOW:
        return DefWindowProc(hwnd, message, wParam, lParam);
    case DEFAULT_DIALOG:
        return DefDlgProc(hwnd, message, wParam, lParam);
    case DEFAULT_RETURN_ZERO:
        break;
    }
    return 0;
}

LRESULT dispatch_command(const CommandTable& table, HWND hwnd, WPARAM wParam, LPARAM lParam) {
    WORD id = LOWORD(wParam);
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].id == id)
            return table.entries[i].handler(hwnd, id, HIWORD(wParam), lParam);
    // Commands have no choice of default; wParam goes on whole, with its notification code.
    return DefWindowProc(hwnd, WM_COMMAND, wParam, lParam);
}
