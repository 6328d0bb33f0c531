#include "editor/run_program.h"

#include "editor/environment.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/process.h"

#include <cerrno>

namespace editor {

namespace {
std::string the_last_program;
StartProc start_proc = nullptr;
BusyRunner busy_runner = nullptr;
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
    return runtime::start_program(path, request.arguments, options);
}

int run_program(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
    the_last_program = program;
    StartRequest request;
    request.program = program;
    request.arguments = arguments;
    read_env_value("PWD", request.working_directory);
    request.wait = wait;
    StartProc proc = start_proc ? start_proc : start_with_runtime;
    // The job may run on another thread: carry its error code back to this one.
    DWORD error = 0;
    auto job = [&]() {
        int result = proc(request);
        error = GetLastError();
        return result;
    };
    int result = (wait && busy_runner) ? busy_runner(program, job) : job();
    SetLastError(error);
    return result;
}

const std::string& last_program() {
    return the_last_program;
}
void reset_last_program() {
    the_last_program.clear();
}

} // namespace editor
