// SPDX-License-Identifier: MIT
#include "platform/runtime/exec_child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace runtime::detail {

// Prepares a program's environment in the parent, then turns a forked child into that program.
// environment_with does the allocating, so it must run before the fork, and its storage and
// pointers must stay alive and unchanged until exec. exec_child then sets up group, limit,
// streams, directory and signals in turn; the steps it checks end in child_fail, which sends errno
// as a raw int through report_fd.
char* const* environment_with(const std::vector<std::string>& changes,
                              std::vector<std::string>& storage, std::vector<char*>& pointers) {
    storage.clear();
    pointers.clear();
    if (changes.empty()) return nullptr;
    auto replaced = [&](const char* entry) {
        for (const std::string& e : changes) {
            std::size_t name = e.find('=');
            // The comparison includes the "=": a change "PATH=/x" replaces "PATH=/bin" but leaves
            // "PATHEXT=a" alone.
            if (name != std::string::npos && std::strncmp(entry, e.c_str(), name + 1) == 0)
                return true;
        }
        return false;
    };
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (!replaced(*e)) storage.emplace_back(*e);
    storage.insert(storage.end(), changes.begin(), changes.end());
    // Pointers are taken only once storage is complete, since growing the vector could move the
    // strings.
    for (std::string& e : storage)
        pointers.push_back(e.data());
    pointers.push_back(nullptr);
    return pointers.data();
}

[[noreturn]] void child_fail(int report_fd) {
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    // _exit skips the exit handlers and stdio flushing, which would otherwise act on the child's
    // copy of the caller's state.
    _exit(127);
}

[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp,
                             const char* directory, int in, int out, int err, int report_fd,
                             int max_fd, bool own_group, unsigned long long address_space) {
    if (own_group) setpgid(0, 0);
    if (address_space != 0) {
        // Soft and hard limit are both set, so an unprivileged program cannot raise its limit
        // again.
        rlimit limit{static_cast<rlim_t>(address_space), static_cast<rlim_t>(address_space)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) child_fail(report_fd);
    }
    // The copies are made in this order, so out must not be descriptor 0, nor err 0 or 1, unless
    // that stream is the one meant.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) child_fail(report_fd);
    if (directory && chdir(directory) != 0) child_fail(report_fd);
    // The caller's other descriptors (sockets, the DVI file, locks) stay with the caller.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Kernels before 5.11: mark them one by one.
        for (int fd = 3; fd < max_fd; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Dispositions and the mask survive exec; give the tool a clean slate.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The result is ignored because SIGKILL and SIGSTOP cannot be changed.
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // Unblocked only after the reset, so a signal let through here meets the default action, not a
    // handler of the caller.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (envp != nullptr)
        execve(path, argv, envp);
    else
        execv(path, argv);
    // Reached only when exec failed, since a successful one does not return.
    child_fail(report_fd);
}

} // namespace runtime::detail
