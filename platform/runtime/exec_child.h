// SPDX-License-Identifier: MIT
// Inside the runtime: the child's side of starting a program, between fork and exec, shared by
// start_program (process.h) and Child (child.h). Only async-signal-safe calls.
#pragma once

#include <string>
#include <vector>

namespace runtime::detail {

// Before fork: the caller's environment with `changes` (NAME=VALUE) in place of its entries of
// the same names, into `storage`, and the pointers execve takes into `pointers` (left empty
// when there are no changes: the caller's environment as it is). Returns the pointer vector's
// data, or nullptr for the caller's own.
char* const* environment_with(const std::vector<std::string>& changes,
                              std::vector<std::string>& storage, std::vector<char*>& pointers);

// Writes errno to report_fd and ends the child with 127.
[[noreturn]] void child_fail(int report_fd);

// Makes the child the leader of its own process group when own_group (so that a stop reaches
// what it starts), makes in, out and err the standard streams, enters directory (when not
// null), keeps every other descriptor from the program, resets signal dispositions and the
// mask, and execs path with argv and envp (nullptr: the caller's environment), its address
// space limited to address_space bytes when that is not 0; on failure reports errno through
// report_fd.
[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp,
                             const char* directory, int in, int out, int err, int report_fd,
                             int max_fd, bool own_group, unsigned long long address_space = 0);

} // namespace runtime::detail
