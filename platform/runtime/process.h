// SPDX-License-Identifier: MIT
// Starting programs.
//
// A program is started from its path and its arguments: the new process gets argv[0] = the path
// as given and argv[1..] = the arguments, each one element exactly as given. A file name goes
// in as one element (through file_argument, args.h), never through a command-line text: a name
// holding quotes or blanks must not become several arguments. The command-line forms split
// their text by build_argv first; they are for option texts the user typed. It is
// exec'd directly, never through a shell, with the caller's environment. Its standard input is
// /dev/null, so a tool that stops to ask (TeX at an error) reads end-of-file and ends; its
// standard output and error go to stdout_file_for(path) and stderr_file_for(path) in the
// output directory (dirs.h), both truncated at each start. No other descriptor is inherited.
//
// A program that is not waited for is started through an intermediate child that exits at
// once, so it is adopted by init and never left a zombie; the caller's other children and
// their statuses are not touched. The module keeps no state; a ProcessControl belongs to its
// caller.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace runtime {

// What start_program returns when the program could not be started.
inline constexpr int start_failed = -1;

// Lets another thread end a program that start_program waits for. With a control the program
// runs in a process group of its own, so a signal reaches what it started too (latex running
// mktexpk). One program at a time; the control only knows the program while it runs, so a
// signal never reaches a process that merely got the same number later.
class ProcessControl {
  public:
    // Sends `sig` to the program's group; false when no program is running under this control.
    bool send(int sig);
    // start_program's: the program started (pid), and the program ended (not yet reaped).
    void attach(pid_t pid);
    void detach();

  private:
    std::mutex mutex_;
    pid_t pid_ = 0;
};

struct StartOptions {
    bool wait = true;
    // Working directory of the new process; empty: the caller's.
    std::string working_directory;
    // Only with wait: where another thread can stop the program (nullptr: none).
    ProcessControl* control = nullptr;
    // NAME=VALUE entries that replace or add to the caller's environment in the program.
    std::vector<std::string> environment;
};

// Starts `path` with `arguments` as argv[1..]. `path` is used as is (no PATH search, see
// resolve_program) and must begin with '/': a relative path would name a file from the current
// directory, and fails with ENOENT.
// With wait: blocks without time limit and returns the exit code (0..255); a program killed by
// signal N gives 128 + N. Without wait: returns 0 once the program is running (exec done).
// When the program cannot be started (the output directory or files cannot be made, the
// working directory cannot be entered, exec fails): returns start_failed with errno set and the
// same value in SetLastError (message_box.h).
int start_program(const std::string& path, const std::vector<std::string>& arguments,
                  const StartOptions& options = {});
// The same with the arguments split from `command_line` by build_argv.
int start_program(const std::string& path, std::string_view command_line,
                  const StartOptions& options = {});
// The same with the options spelt out.
int start_program(const std::string& path, std::string_view command_line, bool wait,
                  const std::string& working_directory = {});

// Finds the file for a program named as on the device. `program` is used as is when it is a
// path from the root that names an executable file; then with its backslashes turned into
// slashes. Failing that, a name ending in ".exe", a bare name without a directory, or a name in
// the tree's bin ("<root>/bin/pdflatex", as the editor names a tool the profile gives without
// ".exe"), is looked up by its file name (without ".exe"): first beside the given path when that
// is a path from the root, then as "<root>/bin/<name>" (when root is a path from the root), then
// in each directory of $PATH that is a path from the root. Never in the current directory: not
// for a bare or relative name, not for an empty or relative element of $PATH (the current
// directory is a document's). Returns the first executable found, or `program` unchanged when
// none is (starting it then fails with ENOENT: start_program takes no relative path).
std::string resolve_program(std::string_view program, std::string_view root = {});

} // namespace runtime
