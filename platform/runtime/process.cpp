// SPDX-License-Identifier: MIT
#include "platform/runtime/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/args.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/exec_child.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/watchdog.h"

namespace runtime {

namespace {

int fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    errno = error;
    return start_failed;
}

// Closes the descriptor on scope exit.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
        }
        fd = -1;
    }
};

int open_output(const std::string& name) {
    // O_NOFOLLOW: a link planted in place of the file must not redirect the truncation.
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

pid_t wait_for(pid_t pid, int* status) {
    pid_t r;
    do
        r = waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

} // namespace

bool ProcessControl::send(int sig) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pid_ > 0 && kill(-pid_, sig) == 0;
}

void ProcessControl::attach(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = pid;
}

void ProcessControl::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = 0;
}

int start_program(const std::string& path, std::string_view command_line,
                  const StartOptions& options) {
    return start_program(path, build_argv(command_line), options);
}

int start_program(const std::string& path, const std::vector<std::string>& arguments,
                  const StartOptions& options) {
    // Only a path from the root names a program: a relative one would be looked up from the
    // current directory, which is a document's.
    if (path.empty() || path.front() != '/') return fail(ENOENT);
    std::string dir = output_directory();
    if (dir.empty()) return fail(errno);
    Fd out(open_output(stdout_file_for(path)));
    if (out.fd < 0) return fail(errno);
    Fd err(open_output(stderr_file_for(path)));
    if (err.fd < 0) return fail(errno);
    Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return fail(errno);

    // Everything the child needs is made before fork: it may not allocate.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const char* directory =
        options.working_directory.empty() ? nullptr : options.working_directory.c_str();
    std::vector<std::string> environment;
    std::vector<char*> environment_pointers;
    char* const* envp =
        detail::environment_with(options.environment, environment, environment_pointers);
    long open_max = sysconf(_SC_OPEN_MAX);
    int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

    // The child reports a failed exec (or chdir) through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return fail(errno);
    Fd report_read(report[0]);
    Fd report_write(report[1]);

    ProcessControl* control = options.wait ? options.control : nullptr;
    if (control) prepare_process_group_watch();
    pid_t pid = fork();
    if (pid < 0) return fail(errno);
    if (pid == 0) {
        if (!options.wait) {
            // Double fork: the program's parent exits at once, init adopts and reaps it, and
            // we never have to wait for it.
            pid_t grandchild = fork();
            if (grandchild < 0) detail::child_fail(report_write.fd);
            if (grandchild > 0) _exit(0);
        }
        detail::exec_child(path.c_str(), argv.data(), envp, directory, in.fd, out.fd, err.fd,
                           report_write.fd, max_fd, control != nullptr);
    }
    if (control) {
        // Also here: a stop may come before the child has run its own setpgid.
        setpgid(pid, pid);
        watch_process_group(pid);
        control->attach(pid);
    }
    report_write.reset();
    in.reset();
    out.reset();
    err.reset();

    int child_error = 0;
    ssize_t n;
    do
        n = read(report_read.fd, &child_error, sizeof child_error);
    while (n < 0 && errno == EINTR);

    int status = 0;
    if (!options.wait || n == sizeof child_error) {
        // The intermediate child, or a child that could not exec.
        if (control) control->detach();
        wait_for(pid, &status);
        if (control) forget_process_group(pid);
        if (n == sizeof child_error) return fail(child_error);
        return 0;
    }
    if (control) {
        // Wait without reaping, so that the number stays ours until the control has let go.
        siginfo_t info{};
        int r;
        do
            r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        while (r < 0 && errno == EINTR);
        control->detach();
    }
    pid_t reaped = wait_for(pid, &status);
    if (control) forget_process_group(pid);
    if (reaped < 0) return fail(errno);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

int start_program(const std::string& path, std::string_view command_line, bool wait,
                  const std::string& working_directory) {
    StartOptions options;
    options.wait = wait;
    options.working_directory = working_directory;
    return start_program(path, command_line, options);
}

std::string resolve_program(std::string_view program, std::string_view root) {
    std::string given(program);
    std::string slashed = given;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    // A name is never taken from the current directory: only a path from the root names a file
    // as it is.
    auto absolute = [](const std::string& path) { return !path.empty() && path.front() == '/'; };
    if (absolute(slashed) && is_executable_file(slashed)) return slashed;

    std::string bare = slashed;
    constexpr std::string_view exe = ".exe";
    bool had_exe = bare.size() > exe.size() && bare.ends_with(exe);
    if (had_exe) {
        bare.resize(bare.size() - exe.size());
        if (absolute(bare) && is_executable_file(bare)) return bare;
    }
    std::string bin;
    if (!root.empty()) {
        bin = std::string(root) + "/bin";
        for (char& c : bin)
            if (c == '\\') c = '/';
        if (!absolute(bin)) bin.clear();
    }
    // A plain name in the tree's bin ("<root>/bin/pdflatex", as the editor names every tool) is
    // looked up like the ".exe" form; any other path names one file only.
    auto cut = bare.find_last_of('/');
    bool in_tree_bin = !bin.empty() && cut != std::string::npos && bare.substr(0, cut) == bin;
    if (!had_exe && cut != std::string::npos && !in_tree_bin) return given;

    std::string name = bare.substr(cut == std::string::npos ? 0 : cut + 1);
    if (name.empty()) return given;
    if (!bin.empty()) {
        std::string candidate = bin + "/" + name;
        if (is_executable_file(candidate)) return candidate;
    }
    const char* path_env = std::getenv("PATH");
    std::string_view dirs = path_env ? path_env : "";
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::string_view d = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty or relative element would mean the current directory or one below it.
        if (d.empty() || d.front() != '/') continue;
        std::string candidate = std::string(d) + "/" + name;
        if (is_executable_file(candidate)) return candidate;
    }
    return given;
}

} // namespace runtime
