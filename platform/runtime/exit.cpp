// SPDX-License-Identifier: MIT
#include "platform/runtime/exit.h"

#include <cstdio>
#include <cstdlib>

namespace runtime {

namespace {
CleanupProc cleanup_proc = nullptr;
ExitHandler exit_handler = nullptr;
} // namespace

void set_cleanup(CleanupProc proc) {
    cleanup_proc = proc;
}
void set_exit_handler(ExitHandler handler) {
    exit_handler = handler;
}

void throwing_exit_handler(int code) {
    throw ProgramExit{code};
}

void exit_program(int code) {
    // Clear the clean-up first: a fatal error inside it must not run it again.
    if (CleanupProc proc = cleanup_proc) {
        cleanup_proc = nullptr;
        proc();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit_handler) exit_handler(code);
    std::exit(code);
}

} // namespace runtime
