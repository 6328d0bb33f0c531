// SPDX-License-Identifier: MIT
// One Quillet per user: a start that finds a running Quillet hands it the file and line it was
// asked for and ends; the running one opens the file if needed (asking to save a modified
// document first), comes to the front and puts the caret at the start of the line.
//
// The two meet on a local socket in a private per-user directory (created 0700; one owned by
// another user, or open to others, is not used, and every start then runs on its own). A
// request is one frame: a 32-bit big-endian length, then editor::encode_open_request's bytes;
// the answer is one byte, 1 when the request was taken. The running Quillet answers at once and
// carries the request out from its event loop, after a running tool has ended.
#pragma once

#include <QString>

#include "editor/open_request.h"

class CMainFrame;

// The socket's path; empty when the private directory cannot be had (or its path is too long
// for a socket).
QString instance_socket_path();

// True when a running Quillet took the request (file made absolute from the current
// directory). Waits at most a few seconds for an answer.
bool hand_over_to_running(const editor::OpenRequest& request);

// Listens for the requests of later starts on behalf of frame (once per process; a stale
// socket of an instance that ended without removing it is replaced).
void serve_open_requests(CMainFrame* frame);
// Closes the socket (tests; at exit the process's end does it).
void stop_serving_open_requests();

// What a request does to the frame: open, raise, caret.
void carry_out_request(CMainFrame* frame, const editor::OpenRequest& request);
