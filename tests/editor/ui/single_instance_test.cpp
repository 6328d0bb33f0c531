// SPDX-License-Identifier: MIT
// A second start of the real quillet program hands its file and line to the Quillet running
// in this test and ends; the running one opens the file if needed and moves its caret.
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/single_instance.h"
#include "tests/editor/ui/ui_test_support.h"

#include <filesystem>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

using namespace editor_ui_test;

namespace {

struct SingleInstance : UiTest {
    void SetUp() override {
        UiTest::SetUp();
        // The socket lives in a directory of this test's own, short enough for a socket's path.
        char pattern[] = "/tmp/qlt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime_dir = pattern;
        saved_runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_dir));
    }
    void TearDown() override {
        stop_serving_open_requests();
        qputenv("XDG_RUNTIME_DIR", saved_runtime);
        std::filesystem::remove_all(runtime_dir);
        UiTest::TearDown();
    }

    // Runs the program as a second start from dir; the events of this one go on meanwhile.
    int second_start(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(dir));
        p.start(QString::fromLocal8Bit(qgetenv("OVELO_TREE")) + "/bin/quillet", args);
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(10);
        }
        // The request is carried out from the event loop just after the answer.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    std::string runtime_dir;
    QByteArray saved_runtime;
};

std::string numbered_lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST_F(SingleInstance, SecondStartMovesTheCaretOrOpensTheFileAndEnds) {
    std::string first = dir + "/my doc.tex";
    std::string other = dir + "/other.tex";
    editor_test::write_file(first, numbered_lines(30));
    editor_test::write_file(other, numbered_lines(5));
    CMainFrame frame;
    ASSERT_TRUE(frame.OpenDocumentFile(QString::fromStdString(first)));
    frame.show();
    serve_open_requests(&frame);
    ASSERT_TRUE(QFileInfo::exists(instance_socket_path())) << instance_socket_path().toStdString();
    CQuilletView* view = frame.GetActiveView();
    EXPECT_EQ(caret_line(view), 1);

    // Relative to the second start's directory, the name with a blank as one argument.
    EXPECT_EQ(second_start({"+12", "my doc.tex"}), 0);
    EXPECT_EQ(caret_line(view), 12);
    EXPECT_EQ(view->textCursor().positionInBlock(), 0);
    EXPECT_EQ(frame.GetActiveDocument()->GetPathName().toStdString(), first);

    // Another file: opened in a tab of its own (nothing is asked), caret placed.
    view->textCursor().insertText("unsaved ");
    EXPECT_EQ(second_start({"+4", QString::fromStdString(other)}), 0);
    EXPECT_EQ(frame.GetActiveDocument()->GetPathName().toStdString(), other);
    EXPECT_EQ(frame.document_count(), 2);
    CQuilletView* other_view = frame.GetActiveView();
    EXPECT_EQ(caret_line(other_view), 4);
    EXPECT_TRUE(boxes().empty()) << last_box();
    EXPECT_TRUE(view->document()->isModified()); // the first one keeps its edit

    // A line beyond the end is told, the caret stays.
    EXPECT_EQ(second_start({"+40", QString::fromStdString(other)}), 0);
    EXPECT_EQ(last_box(), "No such line");
    EXPECT_EQ(caret_line(other_view), 4);

    // The first file again: its tab comes to the front, with its text as it was.
    EXPECT_EQ(second_start({"+2", "my doc.tex"}), 0);
    EXPECT_EQ(frame.GetActiveView(), view);
    EXPECT_EQ(caret_line(view), 2);
    EXPECT_TRUE(view->toPlainText().contains("unsaved "));
}

TEST_F(SingleInstance, AMissingFileBecomesANewDocumentOfThatName) {
    std::string first = dir + "/first.tex";
    editor_test::write_file(first, "first\n");
    CMainFrame frame;
    ASSERT_TRUE(frame.OpenDocumentFile(QString::fromStdString(first)));
    frame.show();
    CQuilletView* view = frame.GetActiveView();
    view->textCursor().insertText("edited ");
    carry_out_request(&frame, {dir + "/new.tex", 0});
    EXPECT_EQ(frame.GetActiveDocument()->GetPathName().toStdString(), dir + "/new.tex");
    EXPECT_EQ(frame.GetActiveView()->toPlainText(), "");
    EXPECT_EQ(frame.document_count(), 2);
    EXPECT_EQ(view->toPlainText(), "edited first\n"); // in its own tab, still unsaved
    EXPECT_TRUE(boxes().empty()) << last_box();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), frame.GetActiveView()); // the keys are the text's
}

TEST_F(SingleInstance, NoRunningQuilletOrAnUnsafeDirectory) {
    // Nobody listens: the request is not taken (that start then runs on its own).
    EXPECT_FALSE(hand_over_to_running({dir + "/x.tex", 3}));
    // A directory others may write to is not used at all.
    std::string shared = runtime_dir + "/quillet-" + std::to_string(getuid());
    chmod(shared.c_str(), 0777);
    EXPECT_TRUE(instance_socket_path().isEmpty());
    EXPECT_FALSE(hand_over_to_running({dir + "/x.tex", 3}));
    chmod(shared.c_str(), 0700);
    EXPECT_FALSE(instance_socket_path().isEmpty());
}

} // namespace
