// SPDX-License-Identifier: MIT
// The one way a program ends on purpose.
//
// Fatal paths (oops, report_system_error, interpreter_error, ...) call exit_program: it runs
// the registered clean-up once, flushes the standard streams and ends the process with the
// code. Tests install an exit handler that throws ProgramExit instead, so they can assert the
// message and the code without losing the test process. exit_program never returns.
#pragma once

namespace runtime {

// What a test's exit handler throws.
struct ProgramExit {
    int code;
};

using CleanupProc = void (*)();
using ExitHandler = void (*)(int code);

// The program's clean-up (the viewer's CleanUp); runs before the handler. nullptr: none.
void set_cleanup(CleanupProc proc);

// Replaces the final step. nullptr restores the default (flush and std::exit). A handler may
// throw; if it returns, the process ends as by default.
void set_exit_handler(ExitHandler handler);

// A ready-made handler for tests: throws ProgramExit{code}.
[[noreturn]] void throwing_exit_handler(int code);

[[noreturn]] void exit_program(int code);

} // namespace runtime
