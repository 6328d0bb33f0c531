// SPDX-License-Identifier: MIT
// Between programs on one desktop (Qt backend): named locks as lock files and the window
// hand-over as a local socket per program, both in one private per-user directory. A program
// that has top-level windows listens on "<dir>/win-<pid>.sock"; another one asks each socket
// there for a window by class and title and sends WM_COPYDATA to it, waiting for the answer.
#pragma once

#include "platform/win/win.h"

#include <string>

namespace win::qt {

HANDLE create_lock(const char* name, bool* existed);
bool release_lock(HANDLE lock);
// Starts listening (once).
void start_server();
// Programs are asked in the order of their sockets' names, those up to `after`'s skipped.
bool find_remote_window(const char* class_name, const char* title, std::string* address, RECT* rect,
                        const std::string& after = {});
LRESULT send_remote(const std::string& address, UINT message, WPARAM wParam, LPARAM lParam);
// While a WM_COPYDATA from another program is being handled: answers it now with result (as
// Win32's ReplyMessage does), so that the sender does not wait while this program shows a
// modal box or dialog to its user. Nothing happens outside such a handler or once answered.
void reply_early(LRESULT result);

} // namespace win::qt
