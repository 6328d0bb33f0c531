// SPDX-License-Identifier: MIT
// Children that end with the program, however it ends.
//
// A program killed outright (a file manager giving up on a thumbnail sends SIGKILL) runs no
// clean-up, and PR_SET_PDEATHSIG reaches only the child itself: what that child started (mf
// under mktexpk, a shell's commands) would run on. So every child that leads a process group of
// its own (Child, and start_program with a control) is told to a watchdog: a small process of
// its own session (adopted by init, so no wait for our own children finds it), forked at the
// first such child, that holds one end of a socket whose other
// end only this program and the processes it forks hold. When the last of them ends, the
// socket reads end-of-file and the watchdog kills every group still on its list, then ends. A
// group is taken off the list when its leader is reaped. The watchdog holds no other
// descriptor (its standard streams are /dev/null), so nobody reading this program's output
// waits for it.
#pragma once

#include <sys/types.h>

namespace runtime {

// Starts the watchdog unless it runs: called before a child is forked, so that telling it the
// child's group right after is a single write, done before the child can have started
// anything of its own.
void prepare_process_group_watch();
// The group (its leader's process number) is killed when this program ends; false when no
// watchdog could be started (the group is then only stopped by its owner).
bool watch_process_group(pid_t group);
// The group's leader was reaped: its number may be reused, so it is forgotten.
void forget_process_group(pid_t group);

} // namespace runtime
