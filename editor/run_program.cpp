// SPDX-License-Identifier: MIT
#include "editor/run_program.h"

#include "editor/environment.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/process.h"

#include <cerrno>
#include <csignal>

namespace editor {

namespace {
std::string the_last_program;
StartProc start_proc = nullptr;
BusyRunner busy_runner = nullptr;
// The tool being waited for: its control, the number of its run, whether it was stopped.
runtime::ProcessControl control;
// Goes up with each waited-for run, so that a late kill can be matched to the run it was meant
// for.
int current_run = 0;
bool running = false;
// Keeps its value after the run, for last_run_stopped, until the next waited-for run clears it.
bool stopped = false;
} // namespace

void set_start_proc(StartProc proc) {
    start_proc = proc;
}
void set_busy_runner(BusyRunner runner) {
    busy_runner = runner;
}

int start_with_runtime(const StartRequest& request) {
    std::string path = runtime::resolve_program(request.program, tex_root());
    runtime::StartOptions options;
    options.wait = request.wait;
    options.working_directory = request.working_directory;
    options.control = request.control;
    return runtime::start_program(path, request.arguments, options);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
    the_last_program = program;
    StartRequest request;
    request.program = program;
    request.arguments = arguments;
    read_env_value("PWD", request.working_directory);
    request.wait = wait;
    if (wait) request.control = &control;
    StartProc proc = start_proc ? start_proc : start_with_runtime;
    // The job may run on another thread: carry its error code back to this one.
    DWORD error = 0;
    // Captures locals by reference, so a busy runner must finish the job before it returns. The
    // error code is read right after the start, on the thread that made it.
    auto job = [&]() {
        int result = proc(request);
        error = GetLastError();
        return result;
    };
    // Set before the job blocks, so that stop_running_program can act during it.
    if (wait) {
        ++current_run;
        running = true;
        stopped = false;
    }
    // A start without waiting bypasses the busy runner.
    int result = (wait && busy_runner) ? busy_runner(program, job) : job();
    if (wait) {
        running = false;
        if (stopped) {
            // What the tool wrote so far stays; the line says why it ends there.
            std::string out = runtime::stdout_file_for(program);
            std::string text = runtime::read_whole_file(out).value_or("");
            // Puts the closing line on a line of its own: "abc" becomes "abc", then "... stopped".
            if (!text.empty() && text.back() != '\n') text += '\n';
            runtime::write_whole_file(out, text + stopped_line + "\n");
        }
    }
    // Comes last, because the file work above may change the error code.
    SetLastError(error);
    return result;
}

// Runs are numbered from 1, so 0 can mean that nothing was stopped, also when the signal could not
// be sent.
int stop_running_program() {
    if (!running || !control.send(SIGTERM)) return 0;
    stopped = true;
    return current_run;
}

void kill_running_program(int run) {
    // If run 3 was stopped and run 4 has begun since, a kill for 3 does nothing.
    if (running && run == current_run) control.send(SIGKILL);
}

bool tool_is_running() {
    return running;
}

bool last_run_stopped() {
    return stopped;
}

// Refers to the stored text itself, which changes with the next run_program; copy it to keep it.
const std::string& last_program() {
    return the_last_program;
}
void reset_last_program() {
    the_last_program.clear();
}

} // namespace editor
