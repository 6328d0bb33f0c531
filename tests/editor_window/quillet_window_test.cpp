// SPDX-License-Identifier: MIT
// The editor's real window: quillet under Xvfb with two documents in tabs, typed into with
// xdotool. Each tab keeps its own text, caret, undo and unsaved state; a file handed to the
// running Quillet opens in a tab; closing a tab with unsaved edits asks.
//
// Run without arguments, the program starts itself again under xvfb-run. Exit code 77 (a skip
// for CTest) when xvfb-run or xdotool is missing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int skipped = 77;

std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

bool on_path(const std::string& tool) {
    std::stringstream parts(env("PATH"));
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

std::string test_dir = "/tmp";

// Runs args in dir with both streams to a file; the exit code, the output in `output`.
int run(const std::vector<std::string>& args, const std::string& dir = test_dir,
        std::string* output = nullptr) {
    std::string capture = test_dir + "/.run-output";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (std::FILE* f = std::fopen(capture.c_str(), "w")) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) {
        std::ifstream in(capture);
        std::stringstream s;
        s << in.rdbuf();
        *output = s.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first visible window whose name matches the pattern, waiting up to `seconds`; "" if none.
std::string find_window(const std::string& pattern, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::string out;
        if (run({"xdotool", "search", "--onlyvisible", "--name", pattern}, test_dir, &out) == 0 &&
            !out.empty())
            return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
}

// Waits up to 10 s for a file to hold `bytes`.
bool file_becomes(const std::string& path, const std::string& bytes) {
    for (int i = 0; i < 100; ++i) {
        if (read_file(path) == bytes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

void key(const std::string& window, const std::string& keys) {
    run({"xdotool", "windowfocus", "--sync", window});
    run({"xdotool", "key", "--delay", "50", keys});
}

void type(const std::string& window, const std::string& text) {
    run({"xdotool", "windowfocus", "--sync", window});
    run({"xdotool", "type", "--delay", "50", text});
}

pid_t start_quillet(const std::string& quillet, const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(test_dir.c_str()) != 0) _exit(127);
        if (std::FILE* log = std::fopen((test_dir + "/quillet.log").c_str(), "w")) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        execl(quillet.c_str(), quillet.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int inside() {
    if (!on_path("xdotool")) {
        std::printf("skipped: xdotool is not installed\n");
        return skipped;
    }
    std::string quillet = env("OVELO_TREE") + "/bin/quillet";
    if (access(quillet.c_str(), X_OK) != 0) {
        std::printf("FAIL: %s is missing\n", quillet.c_str());
        return 1;
    }
    std::string base = env("OVELO_TEST_TMP", "/tmp");
    mkdir(base.c_str(), 0700);
    test_dir = base + "/editor-window";
    std::string out;
    run({"rm", "-rf", test_dir}, base);
    mkdir(test_dir.c_str(), 0700);
    // Settings, recovery files and the single-instance socket are this test's own.
    setenv("HOME", test_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (test_dir + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (test_dir + "/cache").c_str(), 1);
    std::string runtime = test_dir + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string a = test_dir + "/a.tex";
    std::string b = test_dir + "/b.tex";
    std::ofstream(a) << "alpha\n";
    std::ofstream(b) << "beta\n";

    pid_t first = start_quillet(quillet, "a.tex");
    std::string window = find_window("^a\\.tex - Quillet$");
    if (window.empty()) {
        std::printf("FAIL: no Quillet window\n%s\n", read_file(test_dir + "/quillet.log").c_str());
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        return 1;
    }
    type(window, "A1");
    check(!find_window("^a\\.tex\\* - Quillet$", 10).empty(), "a.tex does not show as changed");

    // A second start hands b.tex over: it opens in a tab of its own.
    check(run({quillet, "b.tex"}, test_dir, &out) == 0, "the second start failed: " + out);
    check(!find_window("^b\\.tex - Quillet$").empty(), "b.tex did not come to the front");
    type(window, "B1");
    key(window, "ctrl+s");
    check(file_becomes(b, "B1beta\n"), "b.tex saved as [" + read_file(b) + "]");
    check(read_file(a) == "alpha\n", "a.tex was written with b.tex");

    // Back to a.tex: its own undo takes its own typing back.
    key(window, "ctrl+Tab");
    check(!find_window("^a\\.tex\\* - Quillet$").empty(), "Ctrl+Tab did not show a.tex");
    key(window, "ctrl+z");
    check(!find_window("^a\\.tex - Quillet$").empty(), "undo in a.tex left it changed");
    type(window, "Z");

    // b.tex keeps its caret: typing goes on after its "B1".
    key(window, "ctrl+Tab");
    check(!find_window("^b\\.tex - Quillet$").empty(), "Ctrl+Tab did not show b.tex again");
    type(window, "C");
    key(window, "ctrl+s");
    check(file_becomes(b, "B1Cbeta\n"), "b.tex saved again as [" + read_file(b) + "]");

    // Closing a.tex, which has unsaved edits, asks; Yes saves it and its tab goes.
    key(window, "ctrl+Tab");
    check(!find_window("^a\\.tex\\* - Quillet$").empty(), "Ctrl+Tab did not show a.tex again");
    key(window, "ctrl+w");
    std::string box = find_window("^Quillet$");
    check(!box.empty(), "no question on closing a.tex");
    if (!box.empty()) key(box, "y");
    check(file_becomes(a, "Zalpha\n"), "a.tex saved on close as [" + read_file(a) + "]");
    check(!find_window("^b\\.tex - Quillet$").empty(), "b.tex is not shown after a.tex closed");
    key(window, "ctrl+w"); // b.tex has no unsaved edits: nothing to ask
    check(!find_window("^Untitled - Quillet$").empty(), "no empty document after the last tab");

    kill(first, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(first, nullptr, WNOHANG) == first) {
            first = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (first != 0) {
        check(false, "Quillet did not end on SIGTERM");
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
    }
    if (failures > 0)
        std::printf("quillet's output:\n%s\n", read_file(test_dir + "/quillet.log").c_str());
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--inside") == 0) return inside();
    if (!on_path("xvfb-run")) {
        std::printf("skipped: xvfb-run is not installed\n");
        return skipped;
    }
    // Qt must talk to the X server, not to the offscreen platform the other tests use.
    unsetenv("QT_QPA_PLATFORM");
    std::string self = argv[0];
    char* args[] = {const_cast<char*>("xvfb-run"),
                    const_cast<char*>("-a"),
                    const_cast<char*>("-s"),
                    const_cast<char*>("-screen 0 1280x1024x24"),
                    self.data(),
                    const_cast<char*>("--inside"),
                    nullptr};
    std::fflush(stdout);
    execvp("xvfb-run", args);
    std::perror("xvfb-run");
    return 1;
}
