// SPDX-License-Identifier: MIT
// Starting the tree's tools, and the record of the program started last.
//
// run_program starts a program through the runtime (never a shell): its standard streams go to
// "<name>-stdout.txt" / "<name>-stderr.txt" in the per-user output directory, emptied at each
// start, and the environment value PWD becomes its working directory. This module owns
// `last_program` and two replaceable procedures: the starter (tests record the requests instead
// of running anything) and the busy runner, through which the window keeps repainting and
// refuses input while the editor waits for a tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runtime {
class ProcessControl;
}

namespace editor {

struct StartRequest {
    std::string program;                // the path as the editor names it (<root>/bin/latex.exe)
    std::vector<std::string> arguments; // argv[1..], each passed as one element
    std::string working_directory;
    bool wait = true;
    // A waited-for tool runs under this control, so that Stop can end it.
    runtime::ProcessControl* control = nullptr;
};

// Returns -1 when the process cannot be created, else the exit code (wait) or 0 (no wait).
using StartProc = int (*)(const StartRequest& request);
void set_start_proc(StartProc proc); // nullptr: the real starter

// Runs `job` (the blocking start and wait) on behalf of `program` and returns its result.
using BusyRunner = int (*)(const std::string& program, const std::function<int()>& job);
void set_busy_runner(BusyRunner runner); // nullptr: run the job directly

// The real starter: resolves "<root>/bin/x.exe" to the installed program (tree first, then
// PATH) and starts it with its streams in the output directory.
int start_with_runtime(const StartRequest& request);

// Records `program` as last_program, then starts it with the working directory from PWD
// (the caller's when PWD is unset). With `wait` it returns the exit code, else 0 once started;
// -1 when it could not be started, with the reason in GetLastError().
// The arguments go to the program as they are: a file name among them is never re-split.
int run_program(const std::string& program, const std::vector<std::string>& arguments, bool wait);

// Stop: while a tool is waited for, asks it (and what it started) to end with SIGTERM and
// returns the number of its run, else 0. kill_running_program(run) then ends it with SIGKILL if
// that same run still goes on (the caller gives it 2 s). After a stopped run its standard output
// file ends with the line "... stopped".
inline constexpr const char* stopped_line = "... stopped";
int stop_running_program();
void kill_running_program(int run);
bool tool_is_running();
// Whether the last waited-for run was stopped.
bool last_run_stopped();

// The full path of the program started last; empty before the first start.
const std::string& last_program();
void reset_last_program(); // for tests

} // namespace editor
