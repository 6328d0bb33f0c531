// SPDX-License-Identifier: MIT
// Run Ovelo through the real starter: "ovelo.exe" of the tree is <root>/bin/ovelo, started
// with "-single" and the DVI path as its arguments, PWD as its working directory and the
// environment of the start-up, and not waited for. The viewer here is a stand-in script that
// records what it was given.
#include "editor/environment.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "platform/runtime/dirs.h"
#include "test_support.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace editor;
namespace fs = std::filesystem;

namespace {
// Waits for a file the started program renames into place when it is done.
bool wait_for(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
} // namespace

TEST(RunOveloRealStart, TreeViewerGetsQuotedDviPathAndWorkingDirectory) {
    std::string dir = editor_test::fresh_directory();
    editor_test::use_private_directories();
    editor_test::SavedEnv saved_path("PATH");
    editor_test::SavedEnv saved_cnf("TEXMFCNF");
    editor_test::SavedEnv saved_pwd("PWD");
    std::string root = dir + "/tree";
    std::string record = dir + "/record.txt";
    // The script sleeps first: the editor must not wait for the viewer.
    editor_test::write_file(
        root + "/bin/ovelo",
        "#!/bin/sh\n"
        "sleep 0.5\n"
        "{ printf '%s\\n' \"$0\" \"$(pwd)\" \"$#\" \"$1\" \"$2\" \"$TEXMFCNF\"; } > " +
            record +
            ".part\n"
            "echo viewer output\n"
            "mv " +
            record + ".part " + record + "\n");
    chmod((root + "/bin/ovelo").c_str(), 0755);
    environment_setup(root + "/bin/quillet");
    reset_last_program();
    fs::create_directories(dir + "/my docs");

    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(run_ovelo_on(dir + "/my docs/paper.tex"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(400));
    EXPECT_EQ(last_program(), root + "/bin/ovelo.exe");

    ASSERT_TRUE(wait_for(record)) << "the stand-in viewer did not run";
    EXPECT_EQ(editor_test::read_file(record), root + "/bin/ovelo\n" + dir +
                                                  "/my docs\n2\n-single\n" + dir +
                                                  "/my docs/paper.dvi\n" + root + "/cfg:\n");
    OutputPlan plan = plan_last_output();
    ASSERT_EQ(plan.files.size(), 1u) << plan.notice;
    EXPECT_EQ(plan.files[0].title, "ovelo-stdout.txt");
    EXPECT_EQ(editor_test::read_file(plan.files[0].path), "viewer output\n");
}
