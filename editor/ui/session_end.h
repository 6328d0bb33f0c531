// The end of the desktop session: a logout, a shutdown or a closed terminal sends SIGTERM or
// SIGHUP, and no window gets to ask about unsaved changes. Quillet then writes the recovery
// file of its document (as the minute's timer does), so that the next start offers the text
// back, and ends by the same signal.
//
// The handler itself only writes the signal's number into a pipe; the event loop reads it and
// does the work, so nothing but write(2) runs inside the handler.
#pragma once

#include <functional>

class CMainFrame;

// Catches SIGTERM and SIGHUP from now on for frame (once per process; a later call changes the
// frame and the ending). `end` is what happens after the recovery file is written; by default
// the program ends by the signal it got.
void end_with_session(CMainFrame* frame, std::function<void(int signal)> end = {});
