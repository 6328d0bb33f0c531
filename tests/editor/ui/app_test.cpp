// SPDX-License-Identifier: MIT
#include "editor/environment.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_app.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "tests/editor/ui/ui_test_support.h"

#include <cstdlib>
#include <filesystem>

using namespace editor_ui_test;

namespace {
// Start-up rewrites TEXMFCNF and PATH: put them back for the other tests.
struct SavedEnvironment {
    editor_test::SavedEnv texmfcnf{"TEXMFCNF"};
    editor_test::SavedEnv path{"PATH"};
    std::string root = editor::tex_root();
    ~SavedEnvironment() { editor::set_tex_root(root); }
};
} // namespace

TEST_F(UiTest, StartUpOpensTheNamedFileOrFails) {
    SavedEnvironment saved;
    std::string file = dir + "/start.tex";
    editor_test::write_file(file, "hello\n");
    std::string arg0 = "quillet";
    std::vector<char*> argv = {arg0.data(), file.data(), nullptr};
    int argc = 2;
    {
        CQuilletApp app(argc, argv.data()); // uses the test's QApplication
        EXPECT_EQ(CQuilletApp::instance(), &app);
        ASSERT_TRUE(app.main_frame() == nullptr);
        EXPECT_TRUE(app.InitInstance());
        std::string exe = editor::own_program_path();
        EXPECT_EQ(app.tex_root(), editor::tex_root_from_program_path(exe));
        EXPECT_EQ(std::getenv("TEXMFCNF"), app.tex_root() + "/cfg:");
        EXPECT_EQ(app.main_frame()->GetActiveDocument()->GetPathName().toStdString(), file);
        EXPECT_EQ(app.main_frame()->GetActiveView()->toPlainText(), "hello\n");
        EXPECT_TRUE(app.main_frame()->isVisible());
    }
    EXPECT_EQ(CQuilletApp::instance(), nullptr);

    // A file that does not exist yet starts empty under its name; the first save makes it.
    std::string missing = dir + "/new.tex";
    argv[1] = missing.data();
    {
        CQuilletApp app(argc, argv.data());
        EXPECT_TRUE(app.InitInstance());
        CMainFrame* frame = app.main_frame();
        EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), missing);
        EXPECT_EQ(frame->windowTitle(), "new.tex[*] - Quillet");
        EXPECT_FALSE(std::filesystem::exists(missing));
        frame->GetActiveView()->insertPlainText("first words\n");
        EXPECT_TRUE(frame->OnFileSave());
        EXPECT_EQ(editor_test::read_file(missing), "first words\n");
        EXPECT_TRUE(boxes().empty()) << last_box();
    }

    // A file that exists but cannot be read still ends the start.
    std::string unreadable = dir + "/sub";
    std::filesystem::create_directories(unreadable);
    argv[1] = unreadable.data();
    CQuilletApp app(argc, argv.data());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(last_box().rfind("Cannot open " + unreadable, 0), 0u) << last_box();

    argc = 1;
    CQuilletApp plain(argc, argv.data());
    EXPECT_TRUE(plain.InitInstance());
    EXPECT_EQ(plain.main_frame()->windowTitle(), "Untitled[*] - Quillet");
}

TEST_F(UiTest, StartUpWithALinePutsTheCaretThere) {
    SavedEnvironment saved;
    std::string file = dir + "/lines.tex";
    editor_test::write_file(file, "one\ntwo\nthree\n");
    std::string arg0 = "quillet", line = "+3";
    std::vector<char*> argv = {arg0.data(), line.data(), file.data(), nullptr};
    int argc = 3;
    CQuilletApp app(argc, argv.data());
    EXPECT_EQ(app.open_request().line, 3);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.main_frame()->GetActiveDocument()->GetPathName().toStdString(), file);
    EXPECT_EQ(caret_line(app.main_frame()->GetActiveView()), 3);
}

// The sanitizer build: fontconfig, under Qt's font database, keeps caches it never frees; they
// are not ours to release.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
