// The recovery file at the end of a session and the privacy of recovery files.
#include "editor/recovery.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/session_end.h"
#include "platform/runtime/dirs.h"
#include "tests/editor/ui/ui_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStatusBar>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

using namespace editor_ui_test;

namespace {

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Umask {
    mode_t old;
    explicit Umask(mode_t m) : old(umask(m)) {}
    ~Umask() { umask(old); }
};

// A logout: the text typed since the last timed write is in the recovery file before the
// program ends, by the signal it got.
TEST_F(UiTest, SessionEndWritesTheRecoveryFileThenEnds) {
    for (int signal : {SIGTERM, SIGHUP}) {
        std::string path = dir + "/work-" + std::to_string(signal) + ".tex";
        editor_test::write_file(path, "saved\n");
        CMainFrame frame;
        frame.skip_recovery_offer();
        ASSERT_TRUE(frame.OpenDocumentFile(QString::fromStdString(path)));
        frame.GetActiveView()->moveCursor(QTextCursor::End);
        frame.GetActiveView()->textCursor().insertText("typed just now\n");
        int ended_by = 0;
        end_with_session(&frame, [&](int s) { ended_by = s; });
        ASSERT_EQ(kill(getpid(), signal), 0);
        QElapsedTimer waited;
        waited.start();
        while (ended_by == 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(ended_by, signal);
        std::string recovery = editor::recovery_file_for(path);
        std::string kept = editor_test::read_file(recovery);
        EXPECT_EQ(kept, frame.GetActiveDocument()->recovery_bytes());
        EXPECT_NE(kept.find("saved\ntyped just now\n"), std::string::npos) << kept;
        EXPECT_EQ(editor_test::read_file(path), "saved\n");
    }
    end_with_session(nullptr, [](int) {});
}

TEST_F(UiTest, RecoveryFilesAreTheUsersAlone) {
    Umask open_umask(0);
    std::string path = dir + "/private.tex";
    ASSERT_TRUE(editor::write_recovery(path, "secret\r\n"));
    std::string recovery = editor::recovery_file_for(path);
    EXPECT_EQ(mode_of(recovery), 0600u);
    EXPECT_EQ(mode_of(recovery.substr(0, recovery.size() - 4) + ".source"), 0600u);
    // Written again over a file that others could read: private again.
    chmod(recovery.c_str(), 0644);
    ASSERT_TRUE(editor::write_recovery(path, "secret 2\r\n"));
    EXPECT_EQ(mode_of(recovery), 0600u);

    // An output directory that others can read is not used, and the window says why.
    std::string output = runtime::output_directory_path();
    ASSERT_EQ(chmod(output.c_str(), 0755), 0);
    std::filesystem::remove(recovery);
    std::string error;
    EXPECT_FALSE(editor::write_recovery(path, "secret 3\r\n", &error));
    EXPECT_EQ(error, "cannot create output directory " + output + ": readable by other users");
    EXPECT_FALSE(std::filesystem::exists(recovery));
    CMainFrame frame;
    frame.skip_recovery_offer();
    ASSERT_TRUE(frame.OnFileNew());
    frame.GetActiveView()->insertPlainText("unsaved");
    frame.autosave();
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(),
              "Cannot write the recovery file: " + error);
    chmod(output.c_str(), 0700);
}

} // namespace
