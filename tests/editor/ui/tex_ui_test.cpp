// SPDX-License-Identifier: MIT
#include "editor/environment.h"
#include "editor/paths.h"
#include "editor/resources/resource.h"
#include "editor/run_program.h"
#include "editor/ui/error_pane.h"
#include "editor/ui/generate_fonts_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/output_dlg.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "platform/runtime/dirs.h"
#include "tests/editor/ui/ui_test_support.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace editor_ui_test;
using editor_test::read_file;
using editor_test::write_file;
using quillet_ui::qs;
namespace res = quillet_res;

namespace {
// At namespace scope because the start procedures used here capture nothing and have no other
// place to leave their requests. It outlives a test, so SetUp empties it.
std::vector<editor::StartRequest> starts;
// The exit code fake_start reports: 0 lets a run count as successful, 1 makes it a failed TeX run.
int fake_result = 0;
// Records the request and returns at once. It writes no output file, so a non-zero result also
// exercises the case of a failed tool that left nothing to show.
int fake_start(const editor::StartRequest& r) {
    starts.push_back(r);
    return fake_result;
}

struct TexView : UiTest {
    std::unique_ptr<CMainFrame> frame;
    Active<CQuilletView> view;
    void SetUp() override {
        UiTest::SetUp();
        editor::set_tex_root(dir + "/tree"); // no bin of its own: the tools come from PATH
        editor::reset_last_program();
        frame = std::make_unique<CMainFrame>();
        frame->OnFileNew();
        view.get = [this]() { return frame->GetActiveView(); };
        starts.clear();
        fake_result = 0;
    }
    void TearDown() override {
        editor::set_start_proc(nullptr);
        editor::set_busy_runner(nullptr);
        frame.reset();
        UiTest::TearDown();
    }
    // The whole text replaced as typing would (the document counts as changed).
    void replace_text(const QString& text) {
        QTextCursor all(view->document());
        all.select(QTextCursor::Document);
        all.insertText(text);
    }
    void open(const std::string& name, const std::string& text) {
        write_file(dir + "/" + name, text);
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(dir + "/" + name)));
    }
};

// Puts the caret of the output window on the first line containing `text`.
bool put_caret_on(COutputDlg& out, const QString& text) {
    // The search starts at the top of the document and, without flags, ignores case. The cursor it
    // returns has the match selected.
    QTextCursor found = out.edit->document()->find(text);
    if (found.isNull()) return false;
    // Dropping the selection leaves the caret at the end of the match, still on the line that Goto
    // will read.
    found.clearSelection();
    out.edit->setTextCursor(found);
    return true;
}
} // namespace

TEST_F(TexView, NeedsANameAndAnEarlierRun) {
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(last_box(), "No filename");
    frame->command(res::ID_TEX_OVELO);
    EXPECT_EQ(last_box(), "No filename");
    // The two refused commands above must not count as executed, so there is still no output to
    // show.
    frame->command(res::ID_TEX_SHOW_OUTPUT);
    EXPECT_EQ(last_box(), "No command executed yet");
    EXPECT_EQ(boxes().back().type, unsigned(MB_OK));
}

TEST_F(TexView, OverfullBoxJumpsToItsLine) {
    quillet_ui::install_busy_runner(frame.get());
    open("over.tex", "");
    replace_text("\\documentclass{article}\n\\begin{document}\n\n"
                 "\\hbox to 1in{A box that is far too wide for one inch}\n\\end{document}\n");
    frame->command(res::ID_TEX_RUN); // saves first
    EXPECT_EQ(read_file(dir + "/over.tex").substr(0, 24), "\\documentclass{article}\n");
    EXPECT_EQ(scripted_dialogs_shown, 0); // exit code 0: no output shown
    EXPECT_TRUE(std::filesystem::exists(dir + "/over.dvi"));
    EXPECT_EQ(editor::last_program(), dir + "/tree/bin/latex.exe");

    dialog_script().push_back([](QDialog& d) {
        auto& out = dynamic_cast<COutputDlg&>(d);
        EXPECT_EQ(out.windowTitle(), "latex-stdout.txt");
        EXPECT_TRUE(put_caret_on(out, "Overfull \\hbox"));
        out.goto_button->click();
        return out.result();
    });
    frame->command(res::ID_TEX_SHOW_OUTPUT);
    EXPECT_EQ(scripted_dialogs_shown, 1);
    EXPECT_EQ(caret_line(view), 4);
}

TEST_F(TexView, ErrorShowsOutputAndGotoTakesTheContextLine) {
    open("error.tex", "\\documentclass{article}\n\\begin{document}\n\\undefinedcommand\n"
                      "\\end{document}\n");
    // Queued before the run, since a failing run opens the output window by itself, with no Show
    // Output command.
    dialog_script().push_back([](QDialog& d) {
        auto& out = dynamic_cast<COutputDlg&>(d);
        EXPECT_EQ(out.windowTitle(), "latex-stdout.txt");
        EXPECT_TRUE(put_caret_on(out, "l.3"));
        out.goto_button->click();
        return out.result();
    });
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(scripted_dialogs_shown, 1); // no Goto dialog: "l.3" names the line
    EXPECT_EQ(caret_line(view), 3);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(TexView, RunOveloAfterSuccessAndSilentFailure) {
    editor::set_start_proc(fake_start);
    editor::set_profile_int("Options", "RunOvelo", 1);
    open("my doc.tex", "x");
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].arguments,
              (std::vector<std::string>{"-synctex=1", "-interaction=nonstopmode",
                                        "-file-line-error", "my doc.tex"}));
    EXPECT_EQ(starts[0].working_directory, dir);
    EXPECT_EQ(starts[1].program, dir + "/tree/bin/ovelo.exe");
    EXPECT_EQ(starts[1].arguments, (std::vector<std::string>{"-single", dir + "/my doc.dvi"}));
    EXPECT_FALSE(starts[1].wait);

    fake_result = 1; // TeX fails and writes nothing
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_EQ(last_box(), "No output available");
}

TEST_F(TexView, ShowInOveloSendsTheCaretsLine) {
    editor::set_start_proc(fake_start);
    frame->command(res::ID_TEX_SHOW_IN_OVELO);
    EXPECT_EQ(last_box(), "No filename");
    EXPECT_TRUE(starts.empty());
    open("my doc.tex", "a\nb\nc\nd\n");
    QTextCursor cursor(view->document()->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    view->setTextCursor(cursor);
    frame->command(res::ID_TEX_SHOW_IN_OVELO);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, dir + "/tree/bin/ovelo.exe");
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"--source", "3:" + dir + "/my doc.tex",
                                                             "-single", dir + "/my doc.dvi"}));
    EXPECT_FALSE(starts[0].wait);
    EXPECT_EQ(starts[0].working_directory, dir);
}

TEST_F(TexView, FailedFontGenerationShowsMetafontOutput) {
    editor::set_start_proc([](const editor::StartRequest& r) {
        starts.push_back(r);
        // Stands in for Metafont's output. It is written where the editor looks for the output of
        // this very program, so the failure has something to show.
        write_file(runtime::stdout_file_for(r.program), "! I can't find file `nofont'.\n");
        return 1;
    });
    write_file(dir + "/tree/cfg/texmf.cnf", "PKFONTS = /p//\nTFMFONTS = /t//\n");
    // The two handlers are used in the order they are queued: first the font dialog, then the
    // output window that the exit code 1 brings up.
    dialog_script().push_back([](QDialog& d) {
        auto& g = dynamic_cast<CGenerateFontsDlg&>(d);
        g.font_name->setText("nofont");
        g.accept();
        return g.result();
    });
    dialog_script().push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "mf-stdout.txt");
        return int(QDialog::Accepted);
    });
    frame->command(res::ID_TEX_GENERATE_FONT);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].arguments.size(), 1u);
    EXPECT_NE(starts[0].arguments[0].find("input nofont"), std::string::npos);
    EXPECT_EQ(scripted_dialogs_shown, 2);
}

TEST_F(TexView, SaveAndStartFailures) {
    open("doc.tex", "x");
    std::filesystem::remove_all(dir); // the document's directory is gone: saving fails
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text.rfind("Cannot save " + dir + "/doc.tex: ", 0), 0u);
    EXPECT_EQ(boxes()[1].text, "Save failed");
    EXPECT_EQ(editor::last_program(), ""); // nothing was started

    std::filesystem::create_directories(dir);
    editor::set_profile_string("Options", "TeXProg", "nosuchtex.exe");
    boxes().clear();
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, dir + "/tree/bin/nosuchtex.exe -synctex=1 -interaction=nonstopmode "
                                     "-file-line-error   \"doc.tex\": Error 2");
    EXPECT_EQ(boxes()[0].type, unsigned(MB_OK | MB_ICONERROR));
}

TEST_F(TexView, OutputWindowShowsTheWholeFile) {
    std::string path = dir + "/latex-stdout.txt";
    write_file(path, "first\r\nsecond\nOverfull \\hbox (badness 10000) detected at line 2\n");
    editor::set_profile_string("Options", "FontName", "Output Face");
    editor::set_profile_int("Options", "FontSize", 7);
    view->setPlainText("a\nb\nc");
    COutputDlg out("latex-stdout.txt", path, view);
    EXPECT_EQ(out.windowTitle(), "latex-stdout.txt");
    // CR LF and a bare LF both end up as one line break in the window.
    EXPECT_EQ(out.edit->toPlainText(),
              "first\nsecond\nOverfull \\hbox (badness 10000) detected at line 2\n");
    EXPECT_EQ(out.edit->font().family(), "Output Face");
    // The setting of 7 is not a pixel count: it gives a font 10 pixels high.
    EXPECT_EQ(out.edit->font().pixelSize(), 10);
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.width() >= 640) {
        // The window keeps 10 pixels free at the left, top and right and 20 at the bottom: a 1000
        // by 800 area gives 980 by 770.
        EXPECT_EQ(out.geometry(), QRect(screen.x() + 10, screen.y() + 10, screen.width() - 20,
                                        screen.height() - 30));
    }
    ASSERT_TRUE(put_caret_on(out, "Overfull"));
    EXPECT_EQ(out.caret_line(), "Overfull \\hbox (badness 10000) detected at line 2");
    out.OnGotoLine();
    EXPECT_EQ(out.result(), QDialog::Accepted);
    EXPECT_EQ(caret_line(view), 2);

    // A file that cannot be found gives an empty window, not a failure.
    COutputDlg missing("x", dir + "/none.txt", view);
    EXPECT_EQ(missing.edit->toPlainText(), "");
}

TEST_F(TexView, BusyWhileTheToolRuns) {
    quillet_ui::install_busy_runner(frame.get());
    editor::set_start_proc([](const editor::StartRequest& r) {
        starts.push_back(r);
        // Long enough for the 50 ms timer below to fire while the command is still waiting for the
        // tool.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return 0;
    });
    open("doc.tex", "x");
    bool cursor_busy = false;
    bool close_refused = false;
    QString status;
    // Timers still fire while the editor waits: the window goes on painting.
    QTimer::singleShot(50, [&]() {
        cursor_busy = QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        status = frame->statusBar()->currentMessage();
        // The states are only noted here, inside the run, and checked after the command has
        // returned; by then the cursor and the status text are back to normal.
        close_refused = !frame->close();
    });
    frame->command(res::ID_TEX_RUN);
    EXPECT_TRUE(cursor_busy);
    EXPECT_EQ(status.toStdString(), dir + "/tree/bin/latex.exe");
    EXPECT_TRUE(close_refused); // it stops the tool and closes once the tool has ended
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(frame->statusBar()->currentMessage(), "");
    QApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
}

// A run that never ends: Stop (the menu item, its tool button and Escape are one action) ends
// it while the window goes on taking events; the output so far is shown with "... stopped".
TEST_F(TexView, StopEndsARunThatNeverEnds) {
    quillet_ui::install_busy_runner(frame.get());
    frame->show();
    // The macro expands to itself, so TeX loops forever without an error or growing memory.
    open("loop.tex", "\\def\\x{\\x}\\x\n");
    QAction* stop = frame->action(res::ID_TEX_STOP);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->shortcuts().contains(QKeySequence("Esc")));
    EXPECT_TRUE(frame->action(res::ID_TEX_RUN)->shortcuts().contains(QKeySequence("F5")));
    EXPECT_TRUE(frame->command_bar()->actions().contains(stop));
    EXPECT_FALSE(stop->isEnabled()); // nothing runs
    bool busy_state = false;
    // Half a second lets latex print its banner first, which the check for "This is" needs.
    QTimer::singleShot(500, [&]() {
        busy_state = view->isReadOnly() && stop->isEnabled() &&
                     !frame->action(res::ID_TEX_RUN)->isEnabled() &&
                     !frame->action(res::ID_FILE_SAVE)->isEnabled();
        stop->trigger();
    });
    QString output;
    dialog_script().push_back([&](QDialog& d) {
        output = dynamic_cast<COutputDlg&>(d).edit->toPlainText();
        return int(QDialog::Accepted);
    });
    auto begun = std::chrono::steady_clock::now();
    frame->command(res::ID_TEX_RUN);
    auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_TRUE(busy_state);
    EXPECT_LT(took, std::chrono::seconds(2)); // latex ends on SIGTERM
    EXPECT_TRUE(output.endsWith("... stopped\n")) << output.toStdString();
    EXPECT_TRUE(output.startsWith("This is")) << output.toStdString();
    EXPECT_EQ(frame->run_result(), "latex: ... stopped");
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(frame->action(res::ID_FILE_SAVE)->isEnabled());
    // The view is read-only only during the run; stopping it must leave neither a changed text nor
    // a modified mark.
    EXPECT_EQ(view->toPlainText(), "\\def\\x{\\x}\\x\n");
    EXPECT_FALSE(frame->GetActiveDocument()->IsModified());

    // A tool that ignores SIGTERM gets SIGKILL 2 s later.
    write_file(dir + "/tree/bin/stubborn", "#!/bin/sh\ntrap '' TERM\necho started\n"
                                           "while :; do sleep 0.05; done\n");
    // The script needs the execute bit to be started. It sets its trap before it prints, so
    // "started" in the output proves that SIGTERM was already being ignored.
    chmod((dir + "/tree/bin/stubborn").c_str(), 0755);
    editor::set_profile_string("Options", "TeXProg", "stubborn");
    QTimer::singleShot(300, [&]() { stop->trigger(); });
    dialog_script().push_back([&](QDialog& d) {
        output = dynamic_cast<COutputDlg&>(d).edit->toPlainText();
        return int(QDialog::Accepted);
    });
    begun = std::chrono::steady_clock::now();
    frame->command(res::ID_TEX_RUN);
    took = std::chrono::steady_clock::now() - begun;
    // The time includes the 300 ms before Stop, so the run lasts at least the grace period if
    // SIGKILL waits for it.
    EXPECT_GE(took, std::chrono::milliseconds(stop_grace_ms)); // it ignored SIGTERM
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(output, "started\n... stopped\n");
}

TEST_F(TexView, LogErrorsAndWarningsGoToTheirFiles) {
    quillet_ui::install_busy_runner(frame.get());
    write_file(dir + "/chap.tex", "First line.\n\nIn the chapter \\undefinedinchapter.\n");
    open("main.tex", "\\documentclass{article}\n\\begin{document}\nSee \\ref{nolabel}.\n"
                     "\\input{chap}\n\\undefinedinmain\n\\end{document}\n");
    dialog_script().push_back([this](QDialog& d) {
        auto& out = dynamic_cast<COutputDlg&>(d);
        EXPECT_TRUE(out.entries->isVisibleTo(&out));
        // TeX runs on past the first error: both are listed, and the warnings after them.
        EXPECT_EQ(out.counts->text(), "2 errors, 2 warnings");
        EXPECT_EQ(out.entries->topLevelItemCount(), 4) << read_file(dir + "/main.log");
        std::vector<QTreeWidgetItem*> errors;
        for (int i = 0; i < out.entries->topLevelItemCount(); ++i)
            if (out.entries->topLevelItem(i)->text(0) == "Error")
                errors.push_back(out.entries->topLevelItem(i));
        EXPECT_EQ(errors.size(), 2u);
        if (errors.size() != 2) return int(QDialog::Rejected);
        QTreeWidgetItem* error = errors[0];
        EXPECT_EQ(error->text(1), "./chap.tex:3");
        EXPECT_EQ(error->text(2), "Undefined control sequence.");
        EXPECT_EQ(errors[1]->text(1), "./main.tex:5");
        EXPECT_EQ(out.entries->currentItem(), error); // chosen at first, before the warning
        // Enter on the entry, as the user presses it.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(out.entries, &enter);
        return out.result();
    });
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(scripted_dialogs_shown, 1);
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), dir + "/chap.tex");
    EXPECT_EQ(caret_line(view), 3);
    EXPECT_EQ(frame->run_result().toStdString(),
              "latex: ./chap.tex:3: Undefined control sequence.");

    // Goto Line on a "FILE:LINE:" output line opens that file too.
    write_file(dir + "/latex-stdout.txt", "./main.tex:4: Emergency stop.\n");
    COutputDlg out("latex-stdout.txt", dir + "/latex-stdout.txt", view);
    out.OnGotoLine();
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), dir + "/main.tex");
    EXPECT_EQ(caret_line(view), 4);

    // A run without errors names its pages and counts; a TeX program named without ".exe" is
    // found as the ".exe" form is.
    editor::set_profile_string("Options", "TeXProg", "latex");
    replace_text("\\documentclass{article}\n\\begin{document}\nx\\newpage y\n\\end{document}\n");
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(frame->run_result().toStdString(), "latex: 2 pages, 0 errors, 0 warnings");
    EXPECT_TRUE(boxes().empty()) << last_box();
}

TEST_F(TexView, ReadOnlyDocumentIsNotReplaced) {
    open("ro.tex", "original\n");
    std::string path = dir + "/ro.tex";
    chmod(path.c_str(), 0444);
    replace_text("changed\n");

    box_answers().push_back(IDNO);
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(last_box(), path + " is read-only\n\nSave it under another name?");
    EXPECT_EQ(read_file(path), "original\n");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Yes: Save As; choosing the read-only file again asks again.
    static std::vector<std::string> names;
    names = {path, dir + "/copy.tex"};
    quillet_ui::set_file_name_asker([](QWidget*, bool, const QString&) {
        QString next = QString::fromStdString(names.front());
        names.erase(names.begin());
        return next;
    });
    box_answers().push_back(IDYES);
    box_answers().push_back(IDYES);
    EXPECT_TRUE(frame->OnFileSave());
    EXPECT_EQ(read_file(path), "original\n");
    EXPECT_EQ(read_file(dir + "/copy.tex"), "changed\n");
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), dir + "/copy.tex");

    // Run TeX on an unchanged read-only document runs it without writing.
    editor::set_start_proc(fake_start);
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    boxes().clear();
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_TRUE(boxes().empty()) << last_box();
    // The document itself never writes over it either.
    EXPECT_FALSE(frame->GetActiveDocument()->OnSaveDocument(QString::fromStdString(path)));
    EXPECT_EQ(last_box(), path + " is read-only");
}

TEST_F(TexView, RunTeXNeverWritesADocumentWithoutEdits) {
    editor::set_start_proc(fake_start);
    open("doc.tex", "old text\n");
    // Another program changes the file before any watch has told the editor.
    write_file(dir + "/doc.tex.new", "new text from elsewhere\n");
    std::filesystem::rename(dir + "/doc.tex.new", dir + "/doc.tex");
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(read_file(dir + "/doc.tex"), "new text from elsewhere\n");
    EXPECT_EQ(view->toPlainText(), "new text from elsewhere\n"); // read again, as TeX saw it
    EXPECT_TRUE(boxes().empty()) << last_box();

    // With edits it saves them; over a file changed meanwhile only when the user agrees.
    replace_text("edited\n");
    write_file(dir + "/doc.tex", "changed again\n");
    box_answers().push_back(IDNO);
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(read_file(dir + "/doc.tex"), "changed again\n");
    EXPECT_EQ(starts.size(), 1u); // "Save failed": nothing started
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(read_file(dir + "/doc.tex"), "edited\n");
    EXPECT_EQ(starts.size(), 2u);
}

// A part of a document of many files runs, shows and lists its errors as the main document.
TEST_F(TexView, PartsOfADocumentRunTheirMainDocument) {
    editor::set_start_proc(fake_start);
    write_file(dir + "/main.tex", "\\input{chap/part}\n");
    open("chap/part.tex", "% !TEX root = ../main.tex\nline two\n");
    goto_line(view, 2);
    frame->command(res::ID_TEX_RUN);
    frame->command(res::ID_TEX_OVELO);
    frame->command(res::ID_TEX_SHOW_IN_OVELO);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].arguments.back(), "main.tex");
    EXPECT_EQ(starts[0].working_directory, dir);
    EXPECT_EQ(starts[1].arguments.back(), dir + "/main.dvi");
    EXPECT_EQ(starts[2].arguments,
              (std::vector<std::string>{"--source", "2:" + dir + "/chap/part.tex", "-single",
                                        dir + "/main.dvi"}));

    // Without a root line: the main document set for the folder, kept in the settings.
    open("chap/other.tex", "no root line\n");
    static std::string chosen;
    chosen = dir + "/main.tex";
    quillet_ui::set_file_name_asker(
        [](QWidget*, bool save, const QString&) { return save ? QString() : qs(chosen); });
    frame->command(res::ID_TEX_SET_MAIN);
    EXPECT_NE(settings_file().find(dir + "/main.tex"), std::string::npos);
    starts.clear();
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments.back(), "main.tex");
    frame->command(res::ID_TEX_CLEAR_MAIN);
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].arguments.back(), "other.tex");

    // A main document that is not there is not run.
    open("chap/lost.tex", "%!TEX root=../gone.tex\n");
    boxes().clear();
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_EQ(last_box(), "Cannot find the main document " + dir + "/gone.tex");
}

// The main document and its part open in two tabs: a run from either is the main document's, and
// saves the edits of both first (a document without edits is not written).
TEST_F(TexView, MainDocumentAndPartInTwoTabs) {
    editor::set_start_proc(fake_start);
    open("main.tex", "\\input{chap/part}\n");
    replace_text("\\input{chap/part}\n% edited\n");
    CQuilletView* main_view = view;
    open("chap/part.tex", "% !TEX root = ../main.tex\nline two\n");
    open("chap/untouched.tex", "% !TEX root = ../main.tex\n");
    std::filesystem::file_time_type untouched =
        std::filesystem::last_write_time(dir + "/chap/untouched.tex");
    ASSERT_EQ(frame->document_count(), 3);
    frame->activate(1);
    goto_line(view, 2);
    view->textCursor().insertText("part ");
    frame->command(res::ID_TEX_RUN);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments.back(), "main.tex");
    EXPECT_EQ(read_file(dir + "/main.tex"), "\\input{chap/part}\n% edited\n");
    EXPECT_EQ(read_file(dir + "/chap/part.tex"), "% !TEX root = ../main.tex\npart line two\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/chap/untouched.tex"), untouched);
    EXPECT_EQ(frame->active_index(), 1); // the run's document stays in front
    EXPECT_FALSE(main_view->document()->isModified());
    frame->command(res::ID_TEX_SHOW_IN_OVELO);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].arguments,
              (std::vector<std::string>{"--source", "2:" + dir + "/chap/part.tex", "-single",
                                        dir + "/main.dvi"}));
    EXPECT_TRUE(boxes().empty()) << last_box();
}

// The error list of a real run follows an error into a part (its path as TeX names it, from the
// main document's folder), and the next run from there is the main document's again.
TEST_F(TexView, ErrorInAPartAndTheNextRun) {
    quillet_ui::install_busy_runner(frame.get());
    write_file(dir + "/chap/part.tex", "Fine.\n\\undefinedinpart\n");
    open("main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{chap/part}\n"
                     "\\end{document}\n");
    dialog_script().push_back([](QDialog& d) {
        auto& out = dynamic_cast<COutputDlg&>(d);
        EXPECT_EQ(out.counts->text(), "1 error, 0 warnings");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(out.entries, &enter);
        return out.result();
    });
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), dir + "/chap/part.tex");
    EXPECT_EQ(caret_line(view), 2);

    // Mended in the part, run from the part: the main document is typeset.
    replace_text("Fine.\n");
    frame->command(res::ID_TEX_RUN);
    EXPECT_EQ(frame->run_result().toStdString(), "latex: 1 page, 0 errors, 0 warnings");
    EXPECT_FALSE(std::filesystem::exists(dir + "/chap/part.log"));

    // Goto Line on an "l.N" line of TeX's output goes to the file TeX was reading there.
    ASSERT_TRUE(frame->OpenDocumentFile(qs(dir + "/main.tex")));
    write_file(
        dir + "/latex-stdout.txt",
        "(./main.tex (./chap/part.tex\n! Undefined control sequence.\nl.2 \\undefinedinpart\n"
        "\n) )\n");
    COutputDlg out("latex-stdout.txt", dir + "/latex-stdout.txt", view);
    ASSERT_TRUE(put_caret_on(out, "l.2"));
    out.OnGotoLine();
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName().toStdString(), dir + "/chap/part.tex");
    EXPECT_EQ(caret_line(view), 2);
}

namespace {
std::vector<std::string> build_steps;
} // namespace

// Build with the real latex, bibtex and makeindex: every step in the status line while it runs,
// TeX again until the references settle.
TEST_F(TexView, BuildFinishesBibliographyIndexAndReferences) {
    quillet_ui::install_busy_runner(frame.get());
    EXPECT_EQ(frame->menuBar()->actions()[2]->menu()->actions().first(),
              frame->action(res::ID_TEX_BUILD)); // the TeX menu's first item
    write_file(dir + "/refs.bib", "@book{knuth,author={D. Knuth},title={The TeXbook},"
                                  "publisher={AW},year={1984}}\n");
    open("book.tex", "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n"
                     "\\begin{document}\nSee section~\\ref{s} and \\cite{knuth}.\\index{see}\n"
                     "\\section{S}\\label{s}Text.\\index{text}\n"
                     "\\bibliographystyle{plain}\\bibliography{refs}\n\\printindex\n"
                     "\\end{document}\n");
    build_steps.clear();
    // What the status line says while each program runs.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this]() {
        QString shown = frame->statusBar()->currentMessage();
        std::string step = shown.section(" - ", 0, 0).toStdString();
        if (!shown.isEmpty() && (build_steps.empty() || build_steps.back() != step))
            build_steps.push_back(step);
    });
    poll.start(5);
    frame->command(res::ID_TEX_BUILD);
    poll.stop();
    EXPECT_EQ(frame->run_result().toStdString(),
              "Build: 2 pages, 0 errors, 0 warnings (3 runs of latex)")
        << read_file(dir + "/book.log");
    EXPECT_TRUE(std::filesystem::exists(dir + "/book.bbl"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/book.ind"));
    EXPECT_EQ(scripted_dialogs_shown, 0);
    // Each program runs long enough to be seen but quick ones may be missed: those seen are in
    // the build's order.
    std::vector<std::string> order = {"Build: latex", "Build: bibtex", "Build: makeindex",
                                      "Build: latex (run 2)", "Build: latex (run 3)"};
    size_t at = 0;
    for (const std::string& s : build_steps) {
        while (at < order.size() && order[at] != s)
            ++at;
        EXPECT_LT(at, order.size()) << s;
    }
    EXPECT_FALSE(build_steps.empty());

    // Built again with nothing changed: the citations and the index are the same, so neither
    // bibtex nor makeindex runs, and one run of TeX is all.
    auto bbl = std::filesystem::last_write_time(dir + "/book.bbl");
    auto ind = std::filesystem::last_write_time(dir + "/book.ind");
    frame->command(res::ID_TEX_BUILD);
    EXPECT_EQ(frame->run_result().toStdString(),
              "Build: 2 pages, 0 errors, 0 warnings (1 run of latex)");
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/book.bbl"), bbl);
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/book.ind"), ind);
}

TEST_F(TexView, BuildStopsAtTheFirstFailureAndRunsAtMostFourTimes) {
    quillet_ui::install_busy_runner(frame.get());
    // A TeX error: nothing after the first run, its error in the list and the status line.
    open("bad.tex", "\\documentclass{article}\n\\begin{document}\n\\nosuchmacro\n"
                    "\\bibliography{none}\n\\end{document}\n");
    dialog_script().push_back([](QDialog& d) { return int(d.result()); });
    frame->command(res::ID_TEX_BUILD);
    EXPECT_EQ(frame->run_result().toStdString(),
              "Build stopped: latex: ./bad.tex:3: Undefined control sequence.");
    EXPECT_EQ(scripted_dialogs_shown, 1); // the output, as after Run TeX
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.blg"));
    CErrorPane* pane = frame->error_pane();
    EXPECT_TRUE(pane->isVisibleTo(frame.get()));
    ASSERT_GE(pane->entries->topLevelItemCount(), 1);
    EXPECT_EQ(pane->entries->currentItem()->text(1), "./bad.tex:3");
    goto_line(view, 1);
    pane->OnEntry(pane->entries->currentItem()); // Enter or a double click on it
    EXPECT_EQ(caret_line(view), 3);
    // The next-pane key goes between the text and the list.
    view->setFocus();
    frame->command(res::ID_NEXT_PANE);
    frame->command(res::ID_VIEW_ERROR_LIST);
    EXPECT_FALSE(pane->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->action(res::ID_VIEW_ERROR_LIST)->isChecked());

    // bibtex failing (no such database): the build ends there.
    replace_text("\\documentclass{article}\n\\begin{document}\n\\cite{x}\n"
                 "\\bibliographystyle{plain}\\bibliography{none}\n\\end{document}\n");
    dialog_script().push_back([](QDialog& d) { return int(d.result()); });
    frame->command(res::ID_TEX_BUILD);
    EXPECT_EQ(frame->run_result().toStdString(), "Build stopped: bibtex ended with exit code 2");
    EXPECT_EQ(editor::output_base_of(editor::last_program()), "bibtex");

    // A document that always asks for a rerun stops after four runs of TeX.
    replace_text("\\documentclass{article}\n\\begin{document}\nx"
                 "\\typeout{Rerun to get cross-references right.}\n\\end{document}\n");
    frame->command(res::ID_TEX_BUILD);
    EXPECT_EQ(frame->run_result().toStdString(),
              "Build: 1 page, 0 errors, 0 warnings (4 runs of latex)");
}

// A document that writes a .bcf file (as biblatex does) has its bibliography made by biber.
TEST_F(TexView, BuildRunsBiberForABcfFile) {
    quillet_ui::install_busy_runner(frame.get());
    write_file(dir + "/tree/bin/biber", "#!/bin/sh\necho \"$@\" > \"$PWD/biber-ran\"\n");
    chmod((dir + "/tree/bin/biber").c_str(), 0755);
    open("bl.tex", "\\newwrite\\bcf\\immediate\\openout\\bcf=\\jobname.bcf\n"
                   "\\immediate\\write\\bcf{<bcf/>}\\immediate\\closeout\\bcf\n"
                   "\\documentclass{article}\\begin{document}x\\end{document}\n");
    frame->command(res::ID_TEX_BUILD);
    EXPECT_EQ(read_file(dir + "/biber-ran"), "bl\n");
    EXPECT_EQ(frame->run_result().toStdString(),
              "Build: 1 page, 0 errors, 0 warnings (2 runs of latex)");
}
