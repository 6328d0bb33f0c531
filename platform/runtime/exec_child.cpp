// SPDX-License-Identifier: MIT
#include "platform/runtime/exec_child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace runtime::detail {

[[noreturn]] void child_fail(int report_fd) {
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp,
                             const char* directory, int in, int out, int err, int report_fd,
                             int max_fd, bool own_group, unsigned long long address_space) {
    if (own_group) setpgid(0, 0);
    if (address_space != 0) {
        rlimit limit{static_cast<rlim_t>(address_space), static_cast<rlim_t>(address_space)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) child_fail(report_fd);
    }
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
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (envp != nullptr)
        execve(path, argv, envp);
    else
        execv(path, argv);
    child_fail(report_fd);
}

} // namespace runtime::detail
