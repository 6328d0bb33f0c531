// SPDX-License-Identifier: MIT
// A child process that the caller polls, waits for with a limit, and may stop.
//
// start_program (process.h) either blocks without a limit or lets the program go; a renderer
// such as Ghostscript needs neither: it must be waited for off the caller's main work, and
// stopped when it runs too long. A Child is started from an argument vector (argv[0] is the
// program's path, used as is: see resolve_program), exec'd directly, never through a shell,
// with the caller's environment, standard input /dev/null and its own process group, so that
// stop() ends it and anything it started (the options may give another standard input, change
// the environment and bound the memory). argv[0] must be a path from the root: a relative one
// would be looked up from the current directory, and fails with ENOENT. Its standard output and
// error go to the files named in the options (truncated; none: /dev/null). No other descriptor is
// inherited.
//
// A Child owns its process: destroying one that still runs stops it and reaps it, so no zombie
// is left, and the program is killed when the thread that started it ends, however it ends.
// Move-only; not thread-safe (one owner polls it).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace runtime {

struct ChildOptions {
    std::string stdout_file; // empty: /dev/null
    std::string stderr_file; // empty: /dev/null
    // A descriptor to read standard input from instead of /dev/null (the caller keeps and
    // closes it; the child gets its own copy). -1: /dev/null.
    int stdin_fd = -1;
    // NAME=VALUE entries that replace or add to the caller's environment in the child.
    std::vector<std::string> environment;
    // The child's address space in bytes (RLIMIT_AS, set before exec); 0: the caller's limit.
    unsigned long long address_space = 0;
    // The child's working directory; empty: the caller's.
    std::string working_directory;
};

class Child {
  public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Starts argv[0] with argv. False (errno set) when it cannot be started: no such program,
    // an output file that cannot be made, exec failed. A Child that still runs is stopped first.
    bool start(const std::vector<std::string>& argv, const ChildOptions& options = {});

    // True while started and not yet reaped.
    bool running() const { return pid_ > 0; }

    // Without blocking: true when the program has ended (and is reaped), with its exit code
    // (0..255; 128 + N after signal N) in *code.
    bool poll(int* code);

    // Blocks at most `seconds`; true when the program ended within them (code as for poll).
    bool wait_for(double seconds, int* code);

    // Kills the process group with SIGKILL and reaps the program. Nothing when not running.
    void stop();

  private:
    pid_t pid_ = -1;
};

} // namespace runtime
