// SPDX-License-Identifier: MIT
#include "platform/runtime/watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runtime {

namespace {

struct Record {
    std::int32_t watch; // 1: watch the group, 0: forget it
    std::int32_t group;
};

// The write end, shared with processes forked later (they hold it too, and tell their own
// groups through it: records are written whole, so they never mix).
std::mutex mutex;
int write_end = -1;

// The watchdog's side, after fork: only async-signal-safe calls, no allocation.
[[noreturn]] void watch(int read_end) {
    constexpr int capacity = 4096;
    pid_t groups[capacity];
    int count = 0;
    for (;;) {
        Record r{};
        ssize_t n = recv(read_end, &r, sizeof r, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof r)) break; // every holder of the write end is gone
        if (r.group <= 1) continue;
        if (r.watch != 0) {
            if (count < capacity) groups[count++] = r.group;
        } else {
            for (int i = 0; i < count; ++i)
                if (groups[i] == r.group) {
                    groups[i] = groups[--count];
                    break;
                }
        }
    }
    for (int i = 0; i < count; ++i)
        kill(-groups[i], SIGKILL);
    _exit(0);
}

bool start_watchdog() {
    // A socket rather than a pipe: a write to a watchdog that was killed must not raise SIGPIPE.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Not our child but init's (through an intermediate that ends at once): a caller
        // waiting for any child of its own must not find it.
        if (fork() != 0) _exit(0);
        // Out of the program's session and group, so that what ends them does not end the
        // watchdog first; holding nothing of the program's but the read end.
        setsid();
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        int keep = fds[0];
        if (keep != 3) {
            dup2(keep, 3);
            keep = 3;
        }
        close_range(4, ~0U, 0);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT})
            sigaction(sig, &ignore, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        watch(keep);
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    write_end = fds[1];
    return true;
}

bool tell(const Record& r) {
    ssize_t n;
    do
        n = ::send(write_end, &r, sizeof r, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof r);
}

} // namespace

void prepare_process_group_watch() {
    std::lock_guard<std::mutex> lock(mutex);
    if (write_end < 0) start_watchdog();
}

bool watch_process_group(pid_t group) {
    if (group <= 1) return false;
    std::lock_guard<std::mutex> lock(mutex);
    // A forked process (a worker) shares its parent's watchdog: it holds the write end too.
    if (write_end < 0 && !start_watchdog()) return false;
    int saved = errno;
    bool sent = tell(Record{1, static_cast<std::int32_t>(group)});
    errno = saved;
    return sent;
}

void forget_process_group(pid_t group) {
    if (group <= 1) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (write_end < 0) return;
    int saved = errno;
    tell(Record{0, static_cast<std::int32_t>(group)});
    errno = saved;
}

} // namespace runtime
