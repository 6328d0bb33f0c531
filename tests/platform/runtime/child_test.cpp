// SPDX-License-Identifier: MIT
// Children that are polled, waited for with a limit, and stopped.
#include "platform/runtime/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/runtime/process.h"
#include "tests/platform/runtime/support.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Child, ExitCodesStreamsAndStartFailures) {
    std::string dir = runtime_test::fresh_dir("child_streams");
    struct Case {
        std::vector<std::string> argv;
        int code;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        // Standard input is /dev/null: a read ends at once.
        {{"/bin/sh", "-c", "read x; exit $?"}, 1},
    };
    for (const Case& c : cases) {
        runtime::Child child;
        ASSERT_TRUE(child.start(c.argv)) << c.argv[2];
        int code = -1;
        ASSERT_TRUE(child.wait_for(10, &code)) << c.argv[2];
        EXPECT_EQ(code, c.code) << c.argv[2];
        EXPECT_FALSE(child.running());
    }
    // Both streams into one file: neither overwrites the other.
    runtime::ChildOptions options;
    options.stdout_file = options.stderr_file = dir + "/both.txt";
    runtime::Child child;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "echo out; echo err >&2"}, options));
    ASSERT_TRUE(child.wait_for(10, nullptr));
    EXPECT_EQ(runtime_test::slurp(dir + "/both.txt"), "out\nerr\n");

    errno = 0;
    EXPECT_FALSE(child.start({dir + "/no-such-program"}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(child.start({}));
    // Never a program from the current directory: a relative name is refused.
    for (const char* relative : {"sh", "bin/sh", "./sh"}) {
        errno = 0;
        EXPECT_FALSE(child.start({relative, "-c", "exit 0"})) << relative;
        EXPECT_EQ(errno, ENOENT) << relative;
    }
}

// What a renderer of untrusted input is started with: its input from a descriptor (its own
// offset), some environment values replaced, a working directory and a bounded address space.
TEST(Child, InputEnvironmentDirectoryAndMemoryFromTheOptions) {
    std::string dir = runtime_test::fresh_dir("child_options");
    std::FILE* f = std::fopen((dir + "/input.txt").c_str(), "w");
    std::fputs("first\nsecond\n", f);
    std::fclose(f);
    int input = open((dir + "/input.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    ASSERT_EQ(lseek(input, 6, SEEK_SET), 6);
    setenv("OVELO_CHILD_KEPT", "kept", 1);
    setenv("TMPDIR", "/tmp", 1);
    runtime::ChildOptions options;
    options.stdout_file = dir + "/out.txt";
    options.stdin_fd = input;
    options.environment = {"TMPDIR=" + dir, "OVELO_CHILD_NEW=new"};
    options.working_directory = dir;
    options.address_space = 256ull << 20;
    runtime::Child child;
    ASSERT_TRUE(child.start({"/bin/sh", "-c",
                             "read a; echo \"$a $TMPDIR $OVELO_CHILD_KEPT $OVELO_CHILD_NEW\"; pwd; "
                             "ulimit -v"},
                            options));
    ASSERT_TRUE(child.wait_for(10, nullptr));
    close(input);
    EXPECT_EQ(runtime_test::slurp(dir + "/out.txt"),
              "second " + dir + " kept new\n" + dir + "\n" + std::to_string(256 << 10) + "\n");
    EXPECT_STREQ(std::getenv("TMPDIR"), "/tmp"); // the caller's own stays
    unsetenv("OVELO_CHILD_KEPT");
}

TEST(Child, StopEndsTheProgramAndWhatItStarted) {
    std::string dir = runtime_test::fresh_dir("child_stop");
    runtime::Child child;
    // The shell starts a sleeping grandchild that would write a file when it woke.
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "(sleep 2; touch " + dir + "/woke) & sleep 60"}));
    int code = -1;
    EXPECT_FALSE(child.poll(&code));
    auto start = Clock::now();
    EXPECT_FALSE(child.wait_for(0.2, &code));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    child.stop();
    EXPECT_FALSE(child.running());
    sleep(3);
    EXPECT_NE(access((dir + "/woke").c_str(), F_OK), 0);

    // Destroying a running child stops it too.
    pid_t pid;
    {
        runtime::Child doomed;
        ASSERT_TRUE(doomed.start({"/bin/sh", "-c", "echo $$ > " + dir + "/pid; sleep 60"}));
        while (runtime_test::slurp(dir + "/pid").empty())
            usleep(10000);
        pid = std::stoi(runtime_test::slurp(dir + "/pid"));
    }
    EXPECT_NE(kill(pid, 0), 0);

    // An owner that ends without stopping it (the viewer's q key, a signal) takes it along.
    unlink((dir + "/pid").c_str());
    pid_t owner = fork();
    if (owner == 0) {
        runtime::Child orphan;
        if (!orphan.start({"/bin/sh", "-c", "echo $$ > " + dir + "/pid; exec sleep 60"})) _exit(1);
        while (runtime_test::slurp(dir + "/pid").empty())
            usleep(10000);
        _exit(0); // no destructor runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    pid = std::stoi(runtime_test::slurp(dir + "/pid"));
    // Gone, or a zombie waiting for whoever adopted it.
    auto alive = [pid] {
        std::string stat = runtime_test::slurp("/proc/" + std::to_string(pid) + "/stat");
        std::size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
    };
    for (int i = 0; i < 100 && alive(); ++i)
        usleep(10000);
    EXPECT_FALSE(alive());
}

// The owner of the test below: a fresh program (this one, run again for this test alone), so
// that it has a watchdog of its own, as a real program has.
TEST(Child, DISABLED_OwnerThatIsKilled) {
    const char* pid_file = std::getenv("OVELO_OWNER_PID_FILE");
    const char* way = std::getenv("OVELO_OWNER_WAY");
    if (pid_file == nullptr || way == nullptr) GTEST_SKIP();
    std::string script = std::string("sh -c 'echo $$ > ") + pid_file + "; exec sleep 60' & wait";
    if (std::string(way) == "start_program") {
        runtime::ProcessControl control;
        runtime::StartOptions options;
        options.control = &control;
        runtime::start_program("/bin/sh", std::vector<std::string>{"-c", script}, options);
    } else {
        runtime::Child child;
        if (child.start({"/bin/sh", "-c", script})) sleep(60);
    }
}

// A program killed outright (SIGKILL: no clean-up runs) takes along what its children started
// too, a grandchild looping in the background (mf under mktexpk), for both ways of starting.
TEST(Child, AKilledOwnerTakesItsChildrensChildrenAlong) {
    std::string dir = runtime_test::fresh_dir("child_watchdog");
    for (const char* way : {"Child", "start_program"}) {
        SCOPED_TRACE(way);
        std::string pid_file = dir + "/" + way;
        pid_t owner = fork();
        if (owner == 0) {
            setenv("OVELO_OUTPUT_DIR", (dir + "/out").c_str(), 1);
            setenv("OVELO_OWNER_PID_FILE", pid_file.c_str(), 1);
            setenv("OVELO_OWNER_WAY", way, 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl("/proc/self/exe", "child_owner",
                  "--gtest_filter=Child.DISABLED_OwnerThatIsKilled",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && runtime_test::slurp(pid_file).empty(); ++i)
            usleep(10000);
        ASSERT_FALSE(runtime_test::slurp(pid_file).empty());
        pid_t grandchild = std::stoi(runtime_test::slurp(pid_file));
        kill(owner, SIGKILL);
        ASSERT_EQ(waitpid(owner, nullptr, 0), owner);
        auto alive = [grandchild] {
            std::string stat = runtime_test::slurp("/proc/" + std::to_string(grandchild) + "/stat");
            std::size_t paren = stat.rfind(')');
            return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
        };
        for (int i = 0; i < 200 && alive(); ++i)
            usleep(10000);
        EXPECT_FALSE(alive());
        if (alive()) kill(grandchild, SIGKILL);
    }
}

} // namespace
