// SPDX-License-Identifier: MIT
#include "platform/runtime/child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/exec_child.h"
#include "platform/runtime/watchdog.h"

namespace runtime {

namespace {

int open_output(const std::string& name) {
    if (name.empty()) return open("/dev/null", O_WRONLY | O_CLOEXEC);
    // O_NOFOLLOW: a link planted in place of the file must not redirect the truncation.
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void close_quietly(int fd) {
    if (fd < 0) return;
    int saved = errno;
    close(fd);
    errno = saved;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

} // namespace

Child::Child(Child&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

Child::~Child() {
    stop();
}

bool Child::start(const std::vector<std::string>& argv, const ChildOptions& options) {
    stop();
    if (argv.empty() || argv[0].empty() || argv[0].front() != '/') {
        errno = ENOENT;
        return false;
    }
    int in = options.stdin_fd >= 0 ? fcntl(options.stdin_fd, F_DUPFD_CLOEXEC, 3)
                                   : open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open_output(options.stdout_file);
    // One file for both streams shares one offset, so neither overwrites the other.
    int err = !options.stderr_file.empty() && options.stderr_file == options.stdout_file
                  ? (out >= 0 ? fcntl(out, F_DUPFD_CLOEXEC, 3) : -1)
                  : open_output(options.stderr_file);
    int report[2] = {-1, -1};
    auto close_all = [&] {
        for (int fd : {in, out, err, report[0], report[1]})
            close_quietly(fd);
    };
    if (in < 0 || out < 0 || err < 0 || pipe2(report, O_CLOEXEC) != 0) {
        close_all();
        return false;
    }
    // Everything the child needs is made before fork: it may not allocate.
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    std::vector<std::string> environment;
    std::vector<char*> environment_pointers;
    detail::environment_with(options.environment, environment, environment_pointers);
    long open_max = sysconf(_SC_OPEN_MAX);
    int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

    prepare_process_group_watch();
    pid_t parent = getpid();
    // vfork: the viewer holds page bitmaps and figure rasters of many megabytes, and fork's
    // copy of its page tables (and the copy-on-write faults after it) cost more than gs's own
    // start. The child shares our memory until exec, so it only makes system calls; signals
    // are held until it has put back the default dispositions, so none of our handlers runs
    // in it.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    pid_t pid = vfork();
    if (pid != 0) pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) {
        close_all();
        return false;
    }
    if (pid == 0) {
        // A child does not outlive its owner, however the owner ends (q, a signal, a crash):
        // a figure that loops would otherwise run on with nobody to stop it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        detail::exec_child(pointers[0], pointers.data(),
                           environment_pointers.empty() ? nullptr : environment_pointers.data(),
                           options.working_directory.empty() ? nullptr
                                                             : options.working_directory.c_str(),
                           in, out, err, report[1], max_fd, true, options.address_space);
    }
    // Also here, so that a stop() right after start() reaches the group.
    setpgid(pid, pid);
    watch_process_group(pid);
    close_quietly(report[1]);
    report[1] = -1;
    int child_error = 0;
    ssize_t n;
    do
        n = read(report[0], &child_error, sizeof child_error);
    while (n < 0 && errno == EINTR);
    close_all();
    if (n == sizeof child_error) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        forget_process_group(pid);
        errno = child_error;
        return false;
    }
    pid_ = pid;
    return true;
}

bool Child::poll(int* code) {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    forget_process_group(pid_);
    pid_ = -1;
    if (code != nullptr) *code = r < 0 ? 128 : exit_code_of(status);
    return true;
}

bool Child::wait_for(double seconds, int* code) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // A process descriptor wakes the wait the moment the program ends; without one (kernels
    // before 5.3) the program is polled at growing intervals up to 5 ms.
    int pidfd = pid_ > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)) : -1;
    long pause_ns = 250000;
    bool ended = false;
    for (;;) {
        if (poll(code)) {
            ended = true;
            break;
        }
        if (pid_ <= 0) break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = seconds - ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9);
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left * 1000) + 1);
            continue;
        }
        timespec pause{0, pause_ns};
        nanosleep(&pause, nullptr);
        if (pause_ns < 5000000) pause_ns *= 2;
    }
    if (pidfd >= 0) close(pidfd);
    return ended;
}

void Child::stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    forget_process_group(pid_);
    pid_ = -1;
}

} // namespace runtime
