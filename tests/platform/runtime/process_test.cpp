// SPDX-License-Identifier: MIT
#include "platform/runtime/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime/dirs.h"
#include "platform/runtime/message_box.h"
#include "tests/platform/runtime/support.h"

namespace {

using runtime_test::fresh_dir;
using runtime_test::ScopedEnv;
using runtime_test::slurp;

// Gives each test a directory named after it and sends the stream files to its out subdirectory.
// The variable is held through a pointer because its value is known only in SetUp; destroying the
// fixture restores the old setting.
class StartProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fresh_dir(std::string("process_") + info->name());
        output_ = std::make_unique<ScopedEnv>("OVELO_OUTPUT_DIR", dir_ + "/out");
    }
    // Stream files are named after the program's base name, so two runs of the same program share
    // them and the later run replaces the earlier one's text.
    std::string out_file(const char* base) { return dir_ + "/out/" + base + "-stdout.txt"; }
    std::string err_file(const char* base) { return dir_ + "/out/" + base + "-stderr.txt"; }

    std::string dir_;
    std::unique_ptr<ScopedEnv> output_;
};

TEST_F(StartProgram, ReturnsTheExitCode) {
    struct Case {
        const char* path;
        const char* line;
        int code;
    };
    // A program ended by a signal reports 128 plus the signal number, so kill -9 gives 137 and
    // cannot be mistaken for a plain exit with 9.
    const Case cases[] = {
        {"/bin/true", "", 0},
        {"/bin/false", "", 1},
        {"/bin/sh", "-c \"exit 42\"", 42},
        {"/bin/sh", "-c \"kill -9 $$\"", 128 + 9},
        // Standard input is /dev/null: cat sees end-of-file at once instead of waiting.
        {"/bin/cat", "", 0},
        {"/bin/sh", "-c \"read line\"", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime::start_program(c.path, c.line), c.code) << c.path << " " << c.line;
    EXPECT_EQ(slurp(out_file("cat")), "");
}

TEST_F(StartProgram, LeavesBothStreamsInTheOutputFilesEmptiedAtEachStart) {
    ASSERT_EQ(runtime::start_program("/bin/sh", "-c \"echo to out; echo to err >&2\""), 0);
    EXPECT_EQ(slurp(out_file("sh")), "to out\n");
    EXPECT_EQ(slurp(err_file("sh")), "to err\n");
    struct stat st;
    ASSERT_EQ(stat(out_file("sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // This run prints nothing, so the empty files below can only mean that the earlier text was
    // cleared at the start.
    ASSERT_EQ(runtime::start_program("/bin/sh", "-c true"), 0);
    EXPECT_EQ(slurp(out_file("sh")), "");
    EXPECT_EQ(slurp(err_file("sh")), "");
}

TEST_F(StartProgram, ArgumentsAreThePathThenTheCommandLinesWords) {
    std::string script = dir_ + "/show-args";
    std::FILE* f = std::fopen(script.c_str(), "w");
    // The script prints its own path and then each argument in brackets, which makes empty
    // arguments and inner blanks visible.
    std::fputs("#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]' \"$a\"; done\n", f);
    std::fclose(f);
    chmod(script.c_str(), 0700);
    // No shell between: the quotes group words, and $HOME and ; reach the program untouched.
    ASSERT_EQ(runtime::start_program(script, " \"a b\"  $HOME;x \"\" C:\\dir\\"), 0);
    // Leading and doubled blanks make no words, the empty quotes survive as [], and the final
    // backslash is kept.
    EXPECT_EQ(slurp(out_file("show-args")), "[" + script + "][a b][$HOME;x][][C:\\dir\\]");
    // Given as a vector, each element is one argument whatever quotes and blanks it holds.
    ASSERT_EQ(runtime::start_program(script, {"-shell-escape\" \"x.tex", "", " \""}), 0);
    EXPECT_EQ(slurp(out_file("show-args")), "[" + script + "][-shell-escape\" \"x.tex][][ \"]");
}

TEST_F(StartProgram, HonoursTheWorkingDirectory) {
    std::string work = dir_ + "/work";
    std::filesystem::create_directories(work);
    runtime::StartOptions options;
    options.working_directory = work;
    ASSERT_EQ(runtime::start_program("/bin/pwd", "-P", options), 0);
    EXPECT_EQ(slurp(out_file("pwd")), std::filesystem::canonical(work).string() + "\n");

    // A relative program path is refused, also where the current directory holds the program.
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path("/bin");
    for (const char* relative : {"pwd", "./pwd"}) {
        errno = 0;
        EXPECT_EQ(runtime::start_program(relative, "-P", options), runtime::start_failed);
        EXPECT_EQ(errno, ENOENT);
    }
    std::filesystem::current_path(cwd);

    options.working_directory = dir_ + "/missing";
    errno = 0;
    EXPECT_EQ(runtime::start_program("/bin/pwd", "", options), runtime::start_failed);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(StartProgram, FailedStartsReportTheReason) {
    // fopen creates the file without execute permission, which is what leads to EACCES.
    std::string plain = dir_ + "/not-executable";
    std::fclose(std::fopen(plain.c_str(), "w"));
    // A plain file used as a directory in a path gives ENOTDIR.
    std::string blocker = dir_ + "/file";
    std::fclose(std::fopen(blocker.c_str(), "w"));
    struct Case {
        std::string path;
        std::optional<std::string> output_dir;
        int err;
    };
    const Case cases[] = {
        {dir_ + "/no-such-program", dir_ + "/out", ENOENT},
        {plain, dir_ + "/out", EACCES},
        {"/bin/true", blocker + "/out", ENOTDIR}, // the output directory cannot be made
    };
    for (const Case& c : cases) {
        ScopedEnv o("OVELO_OUTPUT_DIR", c.output_dir);
        // A start that is not waited for must report the same failure at once, not lose it in the
        // background.
        for (bool wait : {true, false}) {
            SetLastError(0);
            errno = 0;
            EXPECT_EQ(runtime::start_program(c.path, "", wait), runtime::start_failed) << c.path;
            EXPECT_EQ(errno, c.err) << c.path;
            EXPECT_EQ(GetLastError(), DWORD(c.err)) << c.path;
        }
    }
    // Nothing left behind to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means the process has no children at all; a result of 0 would mean that one was still
    // running.
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProgram, AProgramNotWaitedForRunsAndIsReaped) {
    // A child of the caller's own, to show its status is left alone.
    pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        usleep(200 * 1000);
        // _exit leaves the forked copy at once, so it neither runs the remaining tests nor flushes
        // output buffered by the parent.
        _exit(7);
    }
    std::string marker = dir_ + "/marker";
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(
        runtime::start_program("/bin/sh", "-c \"sleep 1; echo done > '" + marker + "'\"", false),
        0);
    // The program sleeps for a second, so returning within 800 ms shows that the call did not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));

    int status = 0;
    // This succeeds only if nobody else has collected the status of the test's own child.
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    // The started program is not our child: nothing to reap, no zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The program cannot be waited for, so its marker file is polled for up to 250 times 20 ms,
    // about five seconds.
    for (int i = 0; i < 250 && slurp(marker) != "done\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slurp(marker), "done\n");
}

TEST_F(StartProgram, KeepsTheCallersDescriptors) {
    // Without the close-on-exec flag this descriptor would normally pass to a started program; the
    // shell must nevertheless find it closed.
    int fd = open((dir_ + "/secret").c_str(), O_WRONLY | O_CREAT, 0600); // no O_CLOEXEC
    // Numbers 0 to 2 are the child's own standard streams, so the check means something only from
    // 3 up.
    ASSERT_GE(fd, 3);
    std::string line =
        "-c \"test -e /proc/self/fd/" + std::to_string(fd) + " && echo open || echo closed\"";
    EXPECT_EQ(runtime::start_program("/bin/sh", line), 0);
    close(fd);
    EXPECT_EQ(slurp(out_file("sh")), "closed\n");
}

// A program waited for on another thread, ended through its control: SIGTERM for one that
// ends on it, SIGKILL for one that ignores it; what it started goes with it.
TEST_F(StartProgram, ControlEndsTheProgramAndItsChildren) {
    // sig is the signal that finally ends the script, and result is 128 plus its number: 143 for
    // SIGTERM, 137 for SIGKILL.
    struct Case {
        const char* script;
        int sig;
        int result;
    } cases[] = {
        {"sleep 30 & echo started; wait", SIGTERM, 128 + SIGTERM},
        {"trap '' TERM; echo started; while :; do sleep 0.05; done", SIGKILL, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The first script's output would otherwise end the polling loop below before the second
        // script had started.
        std::filesystem::remove(out_file("sh"));
        runtime::ProcessControl control;
        EXPECT_FALSE(control.send(SIGTERM)); // nothing runs yet
        runtime::StartOptions options;
        options.control = &control;
        int result = 0;
        // The call blocks until the program ends, so it needs its own thread. That thread writes
        // result, which is read only after the join.
        std::thread waiter([&] {
            result = runtime::start_program("/bin/sh", std::vector<std::string>{"-c", c.script},
                                            options);
        });
        // Output proves that the script is running. In the second script the trap comes before the
        // echo, so SIGTERM cannot arrive before it is being ignored.
        while (slurp(out_file("sh")).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(control.send(SIGTERM));
        if (c.sig == SIGKILL) {
            // Leaves time for SIGTERM to end the script if it could; a successful second send then
            // shows that it is still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_TRUE(control.send(SIGKILL)); // still running: TERM was ignored
        }
        waiter.join();
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(control.send(SIGTERM)); // ended: the number is not ours any more
    }
}

TEST(ResolveProgram, FindsTheLinuxFileForADeviceName) {
    std::string root = fresh_dir("resolve");
    std::filesystem::create_directories(root + "/bin");
    auto make = [&](const std::string& path, bool executable) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("#!/bin/sh\n", f);
        std::fclose(f);
        chmod(path.c_str(), executable ? 0700 : 0600);
    };
    make(root + "/bin/mytool", true);
    make(root + "/bin/true", true); // shadows the system's for names resolved against root
    make(root + "/bin/plain", false);
    make(root + "/bin/plain.exe", false);

    // Taken from the call itself because the directory holding true differs between systems; the
    // checks below require only the right name and execute permission.
    std::string system_true = runtime::resolve_program("true.exe");
    EXPECT_TRUE(system_true.ends_with("/true")) << system_true;
    EXPECT_EQ(access(system_true.c_str(), X_OK), 0);

    struct Case {
        std::string program, root, want;
    };
    // A .exe ending is dropped and backslashes become slashes. With a root,
    // /elsewhere/bin/mytool.exe is found as mytool in the root's bin, which is searched before the
    // system's directories. When no executable is found, the name comes back as given, with its
    // .exe.
    const Case cases[] = {
        {root + "/bin/mytool", "", root + "/bin/mytool"},
        {root + "/bin/mytool.exe", "", root + "/bin/mytool"},
        {root + "\\bin\\mytool.exe", "", root + "/bin/mytool"},
        {"/elsewhere/bin/mytool.exe", root, root + "/bin/mytool"},
        {"mytool.exe", root, root + "/bin/mytool"},
        {"true.exe", root, root + "/bin/true"},
        {"true.exe", "", system_true},
        {"true", "", system_true},
        {"/elsewhere/bin/true.exe", "", system_true},
        // Not executable: not a match, and nothing else found.
        {"plain.exe", root, "plain.exe"},
        {"no-such-tool.exe", root, "no-such-tool.exe"},
        {"/abs/no-such-tool", root, "/abs/no-such-tool"},
        // A plain name in the tree's bin is looked up as its ".exe" form is.
        {root + "/bin/true", "", root + "/bin/true"},
        {root + "/tree-without-bin/bin/true", root + "/tree-without-bin", system_true},
        {root + "/tree-without-bin/bin/true.exe", root + "/tree-without-bin", system_true},
        {root + "/tree-without-bin/bin/no-such-tool", root + "/tree-without-bin",
         root + "/tree-without-bin/bin/no-such-tool"},
        // Elsewhere a path with a directory names that one file.
        {"/elsewhere/bin/true", root, "/elsewhere/bin/true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime::resolve_program(c.program, c.root), c.want)
            << c.program << " in " << c.root;
}

// A downloaded folder holding programs named like the tools (mktexpk, quillet, gs) is the
// current directory while its document is shown: nothing there may be found or started, through
// a bare name, a relative path, or an empty or relative element of PATH.
TEST(ResolveProgram, NeverFindsAProgramInTheCurrentDirectory) {
    std::string root = fresh_dir("resolve_cwd");
    std::string folder = root + "/downloaded";
    std::filesystem::create_directories(folder + "/bin");
    std::string marker = folder + "/ran";
    for (const char* name : {"planted-tool", "bin/planted-tool", "true"}) {
        std::string path = folder + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", marker.c_str());
        std::fclose(f);
        chmod(path.c_str(), 0700);
    }
    ScopedEnv output("OVELO_OUTPUT_DIR", root + "/out");
    std::string system_true = runtime::resolve_program("true");
    ASSERT_EQ(system_true.front(), '/');
    const char* old_path = std::getenv("PATH");
    ScopedEnv path("PATH", std::string("::.:bin:./bin:") + (old_path ? old_path : "/usr/bin:/bin"));
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);

    struct Case {
        std::string program, root, want;
    };
    const Case cases[] = {
        {"planted-tool", "", "planted-tool"},
        {"planted-tool.exe", "", "planted-tool.exe"},
        {"./planted-tool", "", "./planted-tool"},
        {"bin/planted-tool", "", "bin/planted-tool"},
        {"bin\\planted-tool.exe", "", "bin\\planted-tool.exe"},
        // A relative tree root is no tree: its bin is the current directory's.
        {"planted-tool", ".", "planted-tool"},
        {"bin/planted-tool", ".", "bin/planted-tool"},
        // The system's program wins over the one here, whatever PATH's order.
        {"true", "", system_true},
        {"true.exe", ".", system_true},
        // A path from the root stays itself.
        {folder + "/planted-tool", "", folder + "/planted-tool"},
        {system_true, root, system_true},
    };
    for (const Case& c : cases) {
        std::string found = runtime::resolve_program(c.program, c.root);
        EXPECT_EQ(found, c.want) << c.program << " in " << c.root;
        if (found.front() == '/') continue;
        errno = 0;
        EXPECT_EQ(runtime::start_program(found, ""), runtime::start_failed) << found;
        EXPECT_EQ(errno, ENOENT) << found;
    }
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
