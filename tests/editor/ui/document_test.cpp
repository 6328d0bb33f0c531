// SPDX-License-Identifier: MIT
#include "editor/recovery.h"
#include "editor/resources/resource.h"
#include "editor/ui/find_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/structure_pane.h"
#include "editor/ui/tex_highlighter.h"
#include "platform/runtime/dirs.h"
#include "tests/editor/ui/ui_test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace editor_ui_test;
using editor_test::read_file;
using editor_test::write_file;
using quillet_ui::ss;
namespace res = quillet_res;

namespace {
// Lets the event loop run for `ms` milliseconds (timers fire).
void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    // One call to processEvents() returns as soon as nothing is pending, possibly long before the
    // time is up, so it is repeated until the clock says enough.
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, ms);
}

struct Frame : UiTest {
    std::unique_ptr<CMainFrame> frame;
    Active<CQuilletView> view;
    Active<CQuilletDoc> doc;
    void SetUp() override {
        UiTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        frame->OnFileNew();
        view.get = [this]() { return frame->GetActiveView(); };
        doc.get = [this]() { return frame->GetActiveDocument(); };
    }
    void TearDown() override {
        frame.reset();
        UiTest::TearDown();
    }
    void type(const QString& text) { view->textCursor().insertText(text); }
};
} // namespace

// Every file comes back byte for byte: saved unchanged, and saved after an edit at its start
// (which must not touch its line ends, mark or other bytes).
TEST_F(Frame, FilesKeepTheirBytesLineEndsAndMark) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string big;
    for (int i = 0; big.size() < 2 * 1024 * 1024; ++i)
        big += "line " + std::to_string(i) + " \xc3\xa4\xc3\xb6\xc3\xbc\t\xe4\xb8\xad\n";
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"LF", "a\nb\n", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"CR", "a\rb\r", "a\nb\n"},
        {"first byte a line end", "\nsecond", "\nsecond"},
        {"no final line end", "a\nlast", "a\nlast"},
        {"empty", "", ""},
        {"mark and LF", bom + "a\nb\n", "a\nb\n"},
        {"mark and CR LF", bom + "a\r\nb", "a\nb"},
        {"mark only", bom, ""},
        {"umlauts and CJK", "\xc3\xa4\xc3\xb6\xc3\xbc \xe4\xb8\xad\xe6\x96\x87\n",
         QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc \xe4\xb8\xad\xe6\x96\x87\n")},
        {"no-break space", "caf\xc3\xa9\xc2\xa0!", QString::fromUtf8("caf\xc3\xa9\xc2\xa0!")},
        {"Latin-1", "caf\xe9\xa0!\n", QString::fromUtf8("caf\xc3\xa9\xc2\xa0!\n")},
        {"Latin-1 that starts like a mark", bom + "\xe9\n",
         QString::fromUtf8("\xc3\xaf\xc2\xbb\xc2\xbf\xc3\xa9\n")},
        {"NUL and tabs", std::string("a\0b\tc\n", 6), QString::fromUtf8("a\0b\tc\n", 6)},
        {"2 MB", big, QString::fromUtf8(big)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/doc.tex";
        write_file(path, c.bytes);
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
        EXPECT_EQ(view->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'), c.shown);
        EXPECT_FALSE(doc->IsModified());
        ASSERT_TRUE(frame->OnFileSave());
        EXPECT_TRUE(read_file(path) == c.bytes);

        view->moveCursor(QTextCursor::Start);
        type("x");
        ASSERT_TRUE(frame->OnFileSave());
        std::string edited = c.bytes;
        edited.insert(edited.starts_with(bom) && doc->byte_order_mark() ? 3 : 0, "x");
        EXPECT_TRUE(read_file(path) == edited);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Frame, LineEndsOfNewAndMixedFiles) {
    // A new file gets line feeds.
    type("a\nb\n");
    std::string fresh = dir + "/fresh.tex";
    quillet_ui::set_file_name_asker([](QWidget*, bool, const QString&) {
        return QString::fromStdString(editor_test::fresh_directory("-asked") + "/f.tex");
    });
    ASSERT_TRUE(frame->OnFileSaveAs());
    EXPECT_EQ(read_file(ss(doc->GetPathName())), "a\nb\n");
    // A file of mixed line ends takes its first one throughout.
    write_file(fresh, "a\r\nb\nc\rd");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(fresh)));
    type("x");
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_EQ(read_file(fresh), "xa\r\nb\r\nc\r\nd");
}

TEST_F(Frame, LatinOneFileAsksBeforeBecomingUtf8) {
    std::string path = dir + "/latin.tex";
    write_file(path, "caf\xe9\n");
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    EXPECT_EQ(doc->encoding(), editor::Encoding::latin1);
    view->moveCursor(QTextCursor::End);
    type(QString::fromUtf8("\xe2\x82\xac")); // the euro sign is not in Latin-1

    box_answers().push_back(IDNO);
    EXPECT_FALSE(frame->OnFileSave());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              "latin.tex now holds characters that Latin-1 cannot keep.\nSave it as UTF-8?");
    EXPECT_EQ(read_file(path), "caf\xe9\n"); // untouched
    EXPECT_TRUE(doc->IsModified());

    box_answers().push_back(IDYES);
    EXPECT_TRUE(frame->OnFileSave());
    EXPECT_EQ(read_file(path), "caf\xc3\xa9\n\xe2\x82\xac");
    EXPECT_EQ(doc->encoding(), editor::Encoding::utf8);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each document has a tab of its own; a document with unsaved edits is asked about when its tab
// or the window closes, never when another one is opened.
TEST_F(Frame, TabsAskBeforeTheirDocumentGoes) {
    type("text");
    frame->command(res::ID_FILE_NEW);
    EXPECT_EQ(frame->document_count(), 2);
    EXPECT_TRUE(boxes().empty()) << last_box();
    EXPECT_EQ(view->toPlainText(), "");
    EXPECT_EQ(frame->document_at(0)->view()->toPlainText(), "text");
    EXPECT_TRUE(frame->document_at(0)->IsModified());
    frame->command(res::ID_FILE_NEW); // the new one is still empty: it is taken again
    EXPECT_EQ(frame->document_count(), 2);

    frame->activate(0);
    box_answers().push_back(IDCANCEL);
    frame->command(res::ID_FILE_CLOSE);
    EXPECT_EQ(frame->document_count(), 2);
    EXPECT_EQ(view->toPlainText(), "text");
    EXPECT_EQ(last_box(), "Save changes to Untitled?");

    // Yes on an unnamed document asks for a name; the name gets ".tex".
    static std::string target;
    target = dir + "/named";
    quillet_ui::set_file_name_asker([](QWidget*, bool save, const QString&) {
        return save ? QString::fromStdString(target) : QString();
    });
    box_answers().push_back(IDYES);
    frame->command(res::ID_FILE_CLOSE);
    EXPECT_EQ(read_file(dir + "/named.tex"), "text");
    EXPECT_EQ(frame->document_count(), 1);
    EXPECT_EQ(view->toPlainText(), "");

    // The last tab closed leaves an empty document in its place.
    type("more");
    box_answers().push_back(IDNO);
    frame->command(res::ID_FILE_CLOSE);
    EXPECT_EQ(frame->document_count(), 1);
    EXPECT_EQ(view->toPlainText(), "");
    EXPECT_FALSE(doc->IsModified());

    // Closing the window asks for each document with unsaved edits, on its tab.
    type("one");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(dir + "/named.tex")));
    frame->command(res::ID_FILE_NEW);
    type("two");
    EXPECT_EQ(frame->document_count(), 3);
    boxes().clear();
    box_answers().push_back(IDNO);
    box_answers().push_back(IDCANCEL);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(view->toPlainText(), "two"); // where the user cancelled
    box_answers().push_back(IDNO);
    box_answers().push_back(IDNO);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(boxes().size(), 4u); // named.tex, unchanged, was not asked about
}

// Undo, the caret and the unsaved state belong to each tab; the panes follow the active one.
TEST_F(Frame, TabsKeepTheirOwnUndoCaretAndState) {
    std::string a = dir + "/a.tex";
    std::string b = dir + "/b.tex";
    write_file(a, "\\section{A}\nalpha\nalpha 2\n");
    write_file(b, "\\section{B}\nbeta\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(a)));
    EXPECT_EQ(frame->document_count(), 1); // the empty first document made way
    goto_line(view, 3);
    type("x");
    CQuilletView* view_a = view;
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(b)));
    EXPECT_EQ(frame->document_count(), 2);
    EXPECT_EQ(frame->windowTitle(), "b.tex[*] - Quillet");
    EXPECT_FALSE(view->document()->isUndoAvailable());
    type("y");
    frame->command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view->toPlainText(), "\\section{B}\nbeta\n");
    EXPECT_TRUE(view_a->toPlainText().contains("xalpha 2"));

    frame->command(res::ID_PREV_DOCUMENT);
    EXPECT_EQ(frame->GetActiveView(), view_a);
    EXPECT_EQ(caret_line(view), 3);
    EXPECT_EQ(frame->caret_text(), "Ln 3, Col 2");
    EXPECT_TRUE(frame->isWindowModified());
    EXPECT_EQ(frame->tabs()->tabText(0), "a.tex*");
    EXPECT_EQ(frame->tabs()->tabText(1), "b.tex");
    frame->command(res::ID_VIEW_STRUCTURE);
    frame->structure_pane()->refresh();
    ASSERT_EQ(frame->structure_pane()->entries->topLevelItemCount(), 1);
    EXPECT_EQ(frame->structure_pane()->entries->topLevelItem(0)->text(0), "A");
    frame->command(res::ID_NEXT_DOCUMENT);
    EXPECT_EQ(frame->structure_pane()->entries->topLevelItem(0)->text(0), "B");
    frame->command(res::ID_NEXT_DOCUMENT); // round to the first
    EXPECT_EQ(frame->GetActiveView(), view_a);
    frame->command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view->toPlainText(), "\\section{A}\nalpha\nalpha 2\n");

    // Open a file that is open already: its tab, read again when it has no unsaved edits.
    write_file(b, "\\section{B}\nbeta, changed\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(dir + "/./b.tex")));
    EXPECT_EQ(frame->document_count(), 2);
    EXPECT_EQ(view->toPlainText(), "\\section{B}\nbeta, changed\n");
    EXPECT_EQ(frame->document_for(QString::fromStdString(a))->view(), view_a);
}

// A file changed on disk in a tab that is not the active one: read again when it has no
// unsaved edits; with edits, the question comes on its tab.
TEST_F(Frame, FilesChangedOnDiskInOtherTabs) {
    std::string a = dir + "/a.tex";
    std::string b = dir + "/b.tex";
    write_file(a, "a\n");
    write_file(b, "b\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(a)));
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(b)));
    CQuilletDoc* doc_a = frame->document_at(0);
    write_file(a, "a, from elsewhere\n");
    frame->check_disk_file();
    EXPECT_EQ(doc_a->view()->toPlainText(), "a, from elsewhere\n");
    EXPECT_EQ(ss(doc->GetPathName()), b); // nothing to ask: b stays in front

    doc_a->view()->textCursor().insertText("mine ");
    write_file(a, "a, again\n");
    std::string asked_on;
    dialog_script().push_back([&](QDialog& d) {
        asked_on = ss(frame->GetActiveDocument()->GetPathName());
        for (QAbstractButton* button : dynamic_cast<QMessageBox&>(d).buttons())
            if (button->text() == CMainFrame::keep_button) button->click();
        return 0;
    });
    frame->check_disk_file();
    EXPECT_EQ(asked_on, a);
    EXPECT_EQ(doc_a->view()->toPlainText(), "mine a, from elsewhere\n");
    EXPECT_EQ(read_file(a), "a, again\n");
}

TEST_F(Frame, RecentFilesKeepFour) {
    for (int i = 1; i <= 5; ++i) {
        std::string path = dir + "/f" + std::to_string(i) + ".tex";
        write_file(path, "file " + std::to_string(i));
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    }
    // Five files were opened and four are kept, newest first: f5, f4, f3, f2. f1 has dropped out.
    QStringList files = frame->recent_files();
    ASSERT_EQ(files.size(), 4);
    EXPECT_TRUE(files[0].endsWith("f5.tex"));
    EXPECT_TRUE(files[3].endsWith("f2.tex"));
    // The ids of the recent files are consecutive, so adding 3 picks the fourth entry, f2. Opening
    // it moves it to the front, which gives f2, f5, f4, f3.
    frame->command(res::ID_FILE_MRU_FILE1 + 3);
    EXPECT_EQ(view->toPlainText(), "file 2");
    EXPECT_TRUE(frame->recent_files()[0].endsWith("f2.tex"));
    std::filesystem::remove(dir + "/f5.tex"); // now second in the list
    // Choosing a file that is gone reports the error, takes the entry out of the list and leaves
    // the open document as it was.
    frame->command(res::ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(last_box(), "Cannot open " + dir + "/f5.tex: No such file or directory");
    EXPECT_EQ(frame->recent_files().size(), 3);
    EXPECT_FALSE(frame->recent_files().join(" ").contains("f5.tex"));
    EXPECT_EQ(view->toPlainText(), "file 2");
    // The spaces of the section name are written as %20 in the settings file.
    EXPECT_NE(settings_file().find("[Recent%20File%20List]"), std::string::npos);
}

TEST_F(Frame, MenusAcceleratorsAndCommandBar) {
    struct Item {
        int id;
        const char* text;
    } items[] = {
        {57600, "&New\tCtrl+N"},
        {57601, "&Open...\tCtrl+O"},
        {57603, "&Save\tCtrl+S"},
        {57604, "Save &As..."},
        {57616, "Recent File"},
        {57665, "E&xit"},
        {57643, "&Undo\tCtrl+Z"},
        {57644, "&Redo\tCtrl+Y"},
        {57635, "Cu&t\tCtrl+X"},
        {57634, "&Copy\tCtrl+C"},
        {57637, "&Paste\tCtrl+V"},
        {32775, "&Find...\tCtrl+F"},
        {57858, "Find &Next\tF3"},
        {57641, "R&eplace...\tCtrl+H"},
        {32777, "&Goto...\tCtrl+G"},
        {32776, "F&ont"},
        {32771, "TeX Optio&ns..."},
        {32772, "Run &TeX\tF5"},
        {32773, "Run &Ovelo"},
        {32774, "Generate &Font..."},
        {32778, "Show Last O&utput..."},
        {32779, "Text&Macros..."},
        {32780, "Math &Symbols..."},
        {57664, "&About Quillet..."},
        {32781, "Sto&p\tEsc"},
        {32790, "Show &in Ovelo\tCtrl+J"},
        {32792, "Set Main &Document..."},
        {32793, "&Clear Main Document"},
        {32791, "&Build\tF6"},
        {32794, "&Error List"},
    };
    QStringList menus;
    for (QAction* m : frame->menuBar()->actions())
        menus << m->text().remove('&');
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "TeX"}));
    // Alt, the menu's letter, then an item's letter reaches one item only.
    for (QAction* m : frame->menuBar()->actions()) {
        std::map<QChar, QString> letters;
        for (QAction* a : m->menu()->actions()) {
            qsizetype amp = a->text().indexOf('&');
            if (a->isSeparator() || !a->isVisible() || amp < 0) continue;
            auto [at, fresh] = letters.emplace(a->text()[amp + 1].toLower(), a->text());
            EXPECT_TRUE(fresh) << ss(m->text()) << ": " << ss(at->second) << " and "
                               << ss(a->text());
        }
    }
    for (const auto& i : items) {
        SCOPED_TRACE(i.text);
        ASSERT_NE(frame->action(i.id), nullptr);
        EXPECT_EQ(frame->action(i.id)->text(), i.text);
    }
    struct Key {
        const char* keys;
        int id;
    } keys[] = {
        {"Ctrl+N", 57600},
        {"Ctrl+O", 57601},
        {"Ctrl+S", 57603},
        {"Ctrl+Z", 57643},
        {"Ctrl+X", 57635},
        {"Ctrl+C", 57634},
        {"Ctrl+V", 57637},
        {"Alt+Backspace", 57643},
        {"Shift+Del", 57635},
        {"Ctrl+Ins", 57634},
        {"Shift+Ins", 57637},
        {"Ctrl+F6", 57680},
        {"Ctrl+Shift+F6", 57681},
        {"F5", 32772},
        {"Esc", 32781},
        {"Ctrl+J", 32790},
        {"Ctrl+Y", 57644},
        {"Ctrl+F", 32775},
        {"F3", 57858},
        {"Ctrl+H", 57641},
        {"F6", 32791},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.keys);
        ASSERT_NE(frame->action(k.id), nullptr);
        EXPECT_TRUE(frame->action(k.id)->shortcuts().contains(QKeySequence(k.keys)));
    }

    // No key is given to two commands.
    std::map<QString, QString> owner;
    for (QAction* a : frame->findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts()) {
            auto [at, fresh] = owner.emplace(k.toString(), a->text());
            EXPECT_TRUE(fresh) << k.toString().toStdString() << ": " << at->second.toStdString()
                               << " and " << a->text().toStdString();
        }

    QList<QAction*> bar = frame->command_bar()->actions();
    ASSERT_EQ(bar.size(), 6);
    const int order[] = {32779, 32780, 57635, 57634, 57637, 32781};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bar[i], frame->action(order[i]));
        EXPECT_EQ(bar[i]->isEnabled(), i < 5); // Stop only while a tool runs
    }
    EXPECT_EQ(bar[0]->toolTip(), "Text Macros");
    EXPECT_EQ(bar[1]->toolTip(), "Math Symbols");
    EXPECT_FALSE(bar[2]->icon().isNull());
    EXPECT_EQ(frame->windowTitle(), "Untitled[*] - Quillet");
}

TEST_F(Frame, GotoLine) {
    goto_line(view, 1); // an empty document has line 1
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_TRUE(boxes().empty());

    type("one\ntwo\nthree");
    goto_line(view, 5);
    EXPECT_EQ(last_box(), "No such line");
    EXPECT_EQ(boxes().back().type, unsigned(MB_OK));
    EXPECT_EQ(view->textCursor().position(), 13); // did not move

    goto_line(view, 2);
    EXPECT_EQ(view->textCursor().position(), 4);

    dialog_script().push_back([](QDialog& d) {
        auto& g = dynamic_cast<CGotoLineDlg&>(d);
        EXPECT_EQ(g.edit->text(), "1");
        g.edit->setText("3");
        g.accept();
        return g.result();
    });
    frame->command(res::ID_EDIT_GOTO);
    EXPECT_EQ(caret_line(view), 3);
    dialog_script().push_back([](QDialog&) { return int(QDialog::Rejected); });
    goto_line(view, -1);
    EXPECT_EQ(caret_line(view), 3);
}

TEST_F(Frame, ViewFontFollowsProfile) {
    QFont before = view->font();
    editor::set_profile_int("Options", "FontSize", 10);
    view->OnUpdate();
    EXPECT_EQ(view->font(), before); // no FontName: the default font stays
    editor::set_profile_string("Options", "FontName", "Serif Test Face");
    view->OnUpdate();
    // The face need not be installed: QFont::family() returns the name that was asked for, not the
    // one the system found for it.
    EXPECT_EQ(view->font().family(), "Serif Test Face");
    EXPECT_EQ(view->font().pixelSize(), 13);
}

TEST_F(Frame, FindNext) {
    type("Alpha beta alphabet alpha");
    view->moveCursor(QTextCursor::Start);
    frame->command(res::ID_EDIT_FIND);
    // The find dialog does not block: the command has returned, and the dialog stays in use while
    // the caret moves in the view.
    CFindDlg* f = view->find_dialog();
    ASSERT_NE(f, nullptr);
    f->what->setText("alpha");
    EXPECT_TRUE(f->OnFindNext());
    EXPECT_EQ(view->textCursor().selectionStart(), 0);
    f->match_case->setChecked(true);
    f->whole_word->setChecked(true);
    EXPECT_TRUE(f->OnFindNext());
    // The matches start at 0 (Alpha), 11 (in alphabet) and 20 (alpha). Matching case rules out the
    // first and whole words the second, which leaves 20.
    EXPECT_EQ(view->textCursor().selectionStart(), 20);
    EXPECT_TRUE(f->OnFindNext()); // round the end: the same one again
    EXPECT_EQ(view->textCursor().selectionStart(), 20);
    f->up->setChecked(true);
    f->match_case->setChecked(false);
    f->whole_word->setChecked(false);
    EXPECT_TRUE(f->OnFindNext());
    // Searching up from 20 with both restrictions off meets the start of alphabet at 11 first.
    EXPECT_EQ(view->textCursor().selectionStart(), 11);
    EXPECT_TRUE(boxes().empty());
    f->what->setText("gamma");
    EXPECT_FALSE(f->OnFindNext());
    EXPECT_EQ(last_box(), "Cannot find \"gamma\"");
    EXPECT_EQ(view->textCursor().selectionStart(), 11); // the selection stays
}

TEST_F(Frame, FindNextKeyReplaceAndTheKeysAfterwards) {
    frame->show();
    quillet_ui::return_keys_to(frame.get());
    type("a cat, a Cat, a catalogue");
    view->moveCursor(QTextCursor::Start);
    // F3 before any search asks what to find.
    frame->command(res::ID_EDIT_REPEAT);
    CFindDlg* f = view->find_dialog();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->replace_mode());
    f->what->setText("cat");
    frame->command(res::ID_EDIT_REPEAT);
    EXPECT_EQ(view->textCursor().selectionStart(), 2);
    frame->command(res::ID_EDIT_REPEAT);
    EXPECT_EQ(view->textCursor().selectionStart(), 9);

    // Replace: a selection that is a match is replaced, then the next match is selected.
    frame->command(res::ID_EDIT_REPLACE);
    EXPECT_TRUE(f->replace_mode());
    EXPECT_EQ(f->windowTitle(), "Replace");
    f->whole_word->setChecked(true);
    f->with->setText("dog");
    EXPECT_TRUE(f->OnReplace());
    EXPECT_EQ(view->toPlainText(), "a cat, a dog, a catalogue");
    EXPECT_EQ(view->textCursor().selectionStart(), 2); // round the end to the first cat
    f->whole_word->setChecked(false);
    EXPECT_EQ(f->OnReplaceAll(), 2);
    EXPECT_EQ(view->toPlainText(), "a dog, a dog, a dogalogue");
    EXPECT_EQ(last_box(), "Replaced 2 times");
    view->undo(); // one step for all of them
    EXPECT_EQ(view->toPlainText(), "a cat, a dog, a catalogue");
    view->redo();
    EXPECT_EQ(view->toPlainText(), "a dog, a dog, a dogalogue");

    // Closed, the dialog gives the keys back to the text.
    f->close();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(QApplication::activeWindow(), frame.get());
}

TEST_F(Frame, ColouringLineNumbersCaretAndBraces) {
    view->setPlainText("\\section{A} % note\n$x$ {a {b}} c\n");
    QApplication::processEvents();
    // The colouring is on the lines' layouts: a control sequence and a comment here.
    QTextBlock first = view->document()->firstBlock();
    auto colour_at = [](const QTextBlock& b, int pos) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (pos >= r.start && pos < r.start + r.length) return r.format.foreground().color();
        // A default QColor is invalid, which is how the check below recognises text that no format
        // covers.
        return QColor();
    };
    CTeXHighlighter* h = view->highlighter();
    EXPECT_EQ(colour_at(first, 1),
              h->format_of(editor::SyntaxKind::control_sequence).foreground().color());
    EXPECT_EQ(colour_at(first, 13), h->format_of(editor::SyntaxKind::comment).foreground().color());
    EXPECT_EQ(colour_at(first.next(), 1),
              h->format_of(editor::SyntaxKind::math).foreground().color());
    EXPECT_FALSE(colour_at(first.next(), 12).isValid()); // plain text

    // The editing font applies to the margin too.
    editor::set_profile_string("Options", "FontName", "Margin Face");
    editor::set_profile_int("Options", "FontSize", 9);
    view->apply_view_font();
    EXPECT_EQ(view->line_number_area()->font().family(), "Margin Face");
    EXPECT_EQ(view->line_number_area()->font().pixelSize(), 12);

    // The margin is as wide as three digits at least, and grows with the line count.
    EXPECT_GE(view->line_number_area()->width(), 3 * view->fontMetrics().horizontalAdvance('9'));
    int narrow = view->line_number_width();
    // This makes 12001 lines, counting the empty one at the end. Five digits are needed, more than
    // the three the margin always has room for.
    view->setPlainText(QString("x\n").repeated(12000));
    EXPECT_GT(view->line_number_width(), narrow);

    // The caret's line and column; the brace next to it and its partner.
    view->setPlainText("\\section{A} % note\n$x$ {a {b}} c\n");
    QTextCursor c(view->document()->findBlockByNumber(1));
    c.setPosition(c.position() + 4); // before the outer "{"
    view->setTextCursor(c);
    // Lines and columns are counted from 1, so offset 4 in the second block shows as column 5.
    EXPECT_EQ(frame->caret_text(), "Ln 2, Col 5");
    int line_start = view->document()->findBlockByNumber(1).position();
    // On this line the outer braces are at offsets 4 and 10, the inner ones at 7 and 9. The pair
    // is ordered by the caret, not by position: first the brace next to it, then its partner,
    // which is why the next check has the two swapped.
    EXPECT_EQ(view->matching_braces(), std::make_pair(line_start + 4, line_start + 10));
    c.setPosition(line_start + 11); // after the outer "}": the brace before the caret
    view->setTextCursor(c);
    EXPECT_EQ(view->matching_braces(), std::make_pair(line_start + 10, line_start + 4));
    c.setPosition(line_start + 9); // between "b" and "}": the brace after the caret
    view->setTextCursor(c);
    EXPECT_EQ(view->matching_braces(), std::make_pair(line_start + 9, line_start + 7));
    EXPECT_EQ(view->extraSelections().size(), 2);
    c.setPosition(line_start + 2); // no brace next to the caret
    view->setTextCursor(c);
    EXPECT_EQ(view->matching_braces(), std::make_pair(-1, -1));
    EXPECT_TRUE(view->extraSelections().isEmpty());
    view->setPlainText("{ never closed\n\n");
    view->moveCursor(QTextCursor::Start);
    // A brace without a partner is still reported, with -1 in the second place; a pair of -1 means
    // there is no brace beside the caret at all.
    EXPECT_EQ(view->matching_braces(), std::make_pair(0, -1));
}

// Unsaved changes are written every minute to a recovery file in the output directory (never
// over the document); a start after a crash offers them back.
TEST_F(Frame, RecoveryFileAfterACrash) {
    std::string path = dir + "/work.tex";
    write_file(path, "saved\n");
    std::string recovery;
    {
        CMainFrame crashed;
        crashed.skip_recovery_offer();
        ASSERT_TRUE(crashed.OpenDocumentFile(QString::fromStdString(path)));
        crashed.GetActiveView()->moveCursor(QTextCursor::End);
        crashed.GetActiveView()->textCursor().insertText("typed\n");
        crashed.set_autosave_interval(20);
        recovery = editor::recovery_file_for(path);
        for (int i = 0; i < 100 && !std::filesystem::exists(recovery); ++i)
            wait_ms(10);
        EXPECT_EQ(read_file(recovery), "saved\ntyped\n");
        EXPECT_EQ(read_file(path), "saved\n"); // the document is not touched
        EXPECT_EQ(recovery.rfind(runtime::output_directory_path(), 0), 0u);
        // The window goes without closing, as in a crash: the file stays.
    }
    ASSERT_TRUE(std::filesystem::exists(recovery));

    // Next start: No deletes it.
    box_answers().push_back(IDNO);
    frame->offer_recovery();
    EXPECT_EQ(last_box().rfind("Quillet did not end normally while " + path +
                                   " had unsaved changes.\n\nRestore the text written at ",
                               0),
              0u)
        << last_box();
    EXPECT_FALSE(std::filesystem::exists(recovery));
    EXPECT_EQ(doc->GetPathName(), "");

    // Yes opens the document with the recovered text, as changed; saving removes the file.
    editor::write_recovery(path, "saved\r\nrecovered\r\n");
    box_answers().push_back(IDYES);
    frame->offer_recovery();
    EXPECT_EQ(doc->GetPathName().toStdString(), path);
    EXPECT_EQ(view->toPlainText(), "saved\nrecovered\n");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(std::filesystem::exists(recovery)); // until the text is saved
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_FALSE(std::filesystem::exists(recovery));

    // An unnamed document has one too; restoring it gives an unnamed document.
    editor::write_recovery("", "draft\r\n");
    box_answers().push_back(IDYES);
    frame->offer_recovery();
    EXPECT_EQ(doc->GetPathName(), "");
    EXPECT_EQ(view->toPlainText(), "draft\n");
    EXPECT_TRUE(doc->IsModified());
    // Two unnamed documents at once have a file each.
    frame->command(res::ID_FILE_NEW);
    type("second draft\n");
    frame->skip_recovery_offer();
    frame->autosave();
    ASSERT_EQ(editor::find_recoveries().size(), 2u);
    std::set<std::string> texts;
    for (const editor::Recovery& r : editor::find_recoveries())
        texts.insert(read_file(r.file));
    // (The first keeps the recovered text's line ends, having no file to take them from.)
    EXPECT_EQ(texts, (std::set<std::string>{"draft\r\n", "second draft\n"}));
    // Giving the changes up (Close, No) removes each one's own.
    box_answers().push_back(IDNO);
    frame->command(res::ID_FILE_CLOSE);
    ASSERT_EQ(editor::find_recoveries().size(), 1u);
    EXPECT_EQ(read_file(editor::find_recoveries()[0].file), "draft\r\n");
    box_answers().push_back(IDNO);
    frame->command(res::ID_FILE_CLOSE);
    EXPECT_TRUE(editor::find_recoveries().empty());
}

namespace {
// What another program (a second editor, git, a sync tool) does to a file: writes a new one
// beside it and renames it over the old.
void replace_on_disk(const std::string& path, const std::string& bytes) {
    write_file(path + ".other", bytes);
    std::filesystem::rename(path + ".other", path);
}

// Scripts the changed-on-disk question: clicks the button `label`.
void answer_disk_question(const char* label) {
    dialog_script().push_back([label](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        EXPECT_TRUE(box.text().contains("has changed on disk")) << ss(box.text());
        for (QAbstractButton* b : box.buttons())
            if (b->text() == label) b->click();
        return d.result();
    });
}
} // namespace

TEST_F(Frame, UnchangedDocumentFollowsTheFileOnDisk) {
    std::string path = dir + "/doc.tex";
    write_file(path, "one\ntwo\nthree\nfour\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    goto_line(view, 3);

    // Seen by the file watch, without any command.
    replace_on_disk(path, "ONE\nTWO\nTHREE\nFOUR\nFIVE\n");
    for (int i = 0; i < 100 && !view->toPlainText().startsWith("ONE"); ++i)
        wait_ms(10);
    EXPECT_EQ(view->toPlainText(), "ONE\nTWO\nTHREE\nFOUR\nFIVE\n");
    EXPECT_EQ(caret_line(view), 3);
    EXPECT_FALSE(doc->IsModified());

    // Written in place (same inode) and then found by Save: read, not overwritten.
    write_file(path, "short\n");
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_EQ(read_file(path), "short\n");
    // Save keeps watching the new file (the atomic save replaced it).
    replace_on_disk(path, "again\n");
    frame->check_disk_file();
    EXPECT_EQ(view->toPlainText(), "again\n");
    EXPECT_EQ(caret_line(view), 2); // the text is shorter than the caret's line
    EXPECT_EQ(scripted_dialogs_shown, 0);
    EXPECT_TRUE(boxes().empty()) << last_box();

    // Removed: the text stays, and counts as unsaved so that leaving asks to save it.
    std::filesystem::remove(path);
    frame->check_disk_file();
    EXPECT_EQ(view->toPlainText(), "again\n");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(Frame, ReplacedFileOfTheSameSizeAndTimeIsNoticed) {
    std::string path = dir + "/doc.tex";
    write_file(path, "mine\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    struct stat before {};
    stat(path.c_str(), &before);
    write_file(path + ".other", "ours\n");
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, (path + ".other").c_str(), times, 0);
    std::filesystem::rename(path + ".other", path);
    EXPECT_TRUE(doc->changed_on_disk());
    frame->check_disk_file();
    EXPECT_EQ(view->toPlainText(), "ours\n");
}

TEST_F(Frame, UnsavedEditsAndAChangedFileAsk) {
    std::string path = dir + "/doc.tex";
    auto open_and_edit = [&]() {
        write_file(path, "disk\n");
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
        view->moveCursor(QTextCursor::End);
        type("mine\n");
        replace_on_disk(path, "theirs\n");
    };

    // Keep Mine: the text stays; Save then asks before it writes over the other version.
    open_and_edit();
    answer_disk_question(CMainFrame::keep_button);
    frame->check_disk_file();
    EXPECT_EQ(scripted_dialogs_shown, 1);
    EXPECT_EQ(view->toPlainText(), "disk\nmine\n");
    frame->check_disk_file(); // the same state of the file is not asked about twice
    EXPECT_EQ(scripted_dialogs_shown, 1);
    box_answers().push_back(IDNO);
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(read_file(path), "theirs\n");
    EXPECT_TRUE(last_box().find("has changed on disk since Quillet read it") != std::string::npos);
    box_answers().push_back(IDYES);
    EXPECT_TRUE(frame->OnFileSave());
    EXPECT_EQ(read_file(path), "disk\nmine\n");

    // Reload: the file's text replaces the edits.
    open_and_edit();
    answer_disk_question(CMainFrame::reload_button);
    frame->check_disk_file();
    EXPECT_EQ(view->toPlainText(), "theirs\n");
    EXPECT_FALSE(doc->IsModified());

    // Save As: the edits go to another file, the changed one stays as it is.
    open_and_edit();
    std::string copy = dir + "/copy.tex";
    static std::string asked;
    asked = copy;
    quillet_ui::set_file_name_asker(
        [](QWidget*, bool, const QString&) { return QString::fromStdString(asked); });
    answer_disk_question(CMainFrame::save_as_button);
    frame->check_disk_file();
    EXPECT_EQ(read_file(copy), "disk\nmine\n");
    EXPECT_EQ(read_file(path), "theirs\n");
    EXPECT_EQ(ss(doc->GetPathName()), copy);

    // Ctrl+S with no change on disk asks nothing.
    boxes().clear();
    type("more\n");
    EXPECT_TRUE(frame->OnFileSave());
    EXPECT_TRUE(boxes().empty()) << last_box();
}

TEST_F(Frame, EnterAfterBeginWritesTheEnd) {
    auto enter = [this]() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(view, &press);
    };
    type("  \\begin{itemize}");
    enter();
    EXPECT_EQ(view->toPlainText(), "  \\begin{itemize}\n  \n  \\end{itemize}");
    EXPECT_EQ(caret_line(view), 2);
    EXPECT_EQ(view->textCursor().positionInBlock(), 2);
    type("\\item x");
    enter(); // an ordinary line
    EXPECT_EQ(view->toPlainText(), "  \\begin{itemize}\n  \\item x\n\n  \\end{itemize}");
    view->undo();
    view->undo();
    view->undo(); // the closing came in one step with its line break
    EXPECT_EQ(view->toPlainText(), "  \\begin{itemize}");

    // Already closed below (blank lines between): only the line break.
    view->setPlainText("\\begin{quote}\n\n\\end{quote}");
    view->moveCursor(QTextCursor::Start);
    view->moveCursor(QTextCursor::EndOfBlock);
    enter();
    EXPECT_EQ(view->toPlainText(), "\\begin{quote}\n\n\n\\end{quote}");
}

TEST_F(Frame, StructurePaneJumpsToTheLine) {
    view->setPlainText("\\chapter{Intro}\ntext\n\\section{One}\\label{s:one}\n"
                       "\\input{part}\n\\chapter{Two}\n");
    frame->command(res::ID_VIEW_STRUCTURE);
    CStructurePane* pane = frame->structure_pane();
    pane->refresh();
    QTreeWidget* tree = pane->entries;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* intro = tree->topLevelItem(0);
    EXPECT_EQ(intro->text(0), "Intro");
    ASSERT_EQ(intro->childCount(), 1);
    QTreeWidgetItem* one = intro->child(0);
    EXPECT_EQ(one->text(0), "One");
    ASSERT_EQ(one->childCount(), 2);
    EXPECT_EQ(one->child(0)->text(0), "label: s:one");
    EXPECT_EQ(one->child(1)->text(0), "input: part");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Two");
    emit tree->itemActivated(one, 0);
    EXPECT_EQ(caret_line(view), 3);

    // Typing updates it a moment later.
    view->moveCursor(QTextCursor::End);
    type("\\section{Three}\n");
    wait_ms(400);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
}

TEST_F(Frame, ReloadOnRequest) {
    std::string path = dir + "/doc.tex";
    write_file(path, "on disk\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    type("edit ");
    box_answers().push_back(IDNO);
    EXPECT_FALSE(frame->OnFileReload());
    EXPECT_EQ(view->toPlainText(), "edit on disk\n");
    frame->command(res::ID_FILE_RELOAD); // Yes
    EXPECT_EQ(view->toPlainText(), "on disk\n");
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Frame, CompletionOfCommandsEnvironmentsAndKeys) {
    std::string path = dir + "/doc.tex";
    write_file(dir + "/refs.bib", "@book{knuth84, title={x}}\n@book{knuth86, title={y}}\n");
    write_file(path, "\\bibliography{refs}\n");
    ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    view->moveCursor(QTextCursor::End);

    // One name alone goes in at once, its argument closed.
    type("\\begin{itemi");
    frame->command(res::ID_EDIT_COMPLETE);
    EXPECT_EQ(view->document()->lastBlock().text(), "\\begin{itemize}");

    // More than one: the list; the name chosen replaces what was typed of it.
    type("\n\\subs");
    frame->command(res::ID_EDIT_COMPLETE);
    EXPECT_TRUE(view->completer()->popup()->isVisible());
    EXPECT_EQ(view->completion_list(), (QStringList{"subsection", "subsubsection"}));
    emit view->completer()->activated(QString("subsubsection"));
    EXPECT_EQ(view->document()->lastBlock().text(), "\\subsubsection");
    EXPECT_FALSE(view->completer()->popup()->isVisible());

    // A brace typed after \cite opens the list of the .bib file's keys by itself.
    type("\n\\cite");
    QKeyEvent brace(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::NoModifier, "{");
    QApplication::sendEvent(view, &brace);
    EXPECT_TRUE(view->completer()->popup()->isVisible());
    EXPECT_EQ(view->completion_list(), (QStringList{"knuth84", "knuth86"}));
    view->completer()->popup()->hide();
}

TEST_F(Frame, BeginAndEndFindEachOther) {
    view->setPlainText("\\begin{itemize}\n\\item \\begin{itemize} x \\end{itemize}\n"
                       "\\end{itemize}\n\\begin{quote} % \\end{quote}\n");
    auto at = [this](int position) {
        QTextCursor c(view->document());
        c.setPosition(position);
        view->setTextCursor(c);
        return view->matching_environment();
    };
    using Range = std::pair<int, int>;
    // The outer \begin (caret inside it) and its \end on line 3, not the inner one.
    EXPECT_EQ(at(3), (std::pair<Range, Range>{{0, 15}, {54, 67}}));
    // The inner \end (caret right after it) and the inner \begin; the outer \end, back.
    EXPECT_EQ(at(53), (std::pair<Range, Range>{{40, 53}, {22, 37}}));
    EXPECT_EQ(at(54), (std::pair<Range, Range>{{54, 67}, {0, 15}}));
    // No partner: the \end in the comment does not count.
    EXPECT_EQ(at(70).second, (Range{-1, -1}));
    EXPECT_EQ(at(16).first, (Range{-1, -1})); // "\item" is neither
    EXPECT_EQ(view->extraSelections().size(), 0);
    at(3);
    EXPECT_EQ(view->extraSelections().size(), 2);
}

// Lines of thousands of characters: the lines on the screen keep their shaped glyphs between
// paints, those scrolled past let them go again once many are kept, and the screen shows the
// same text after all that; a brace's partner is looked for within a reach of characters too.
namespace {
// The part of the text area each paint covers.
struct PaintedRegion : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

QColor colour_at(const QTextBlock& b, int pos) {
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length) return r.format.foreground().color();
    return QColor();
}
bool bold_at(const QTextBlock& b, int pos) {
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length) return r.format.fontWeight() == QFont::Bold;
    return false;
}
} // namespace

// A key repaints its own line, not the text area; long lines are coloured in the columns on
// the screen (and near them), and in others once they are scrolled to.
TEST_F(Frame, LongLinesPaintAndColourWhatIsShown) {
    QString line = QString("\\begin{itemize} \\item $x$ {y} ").repeated(80); // 2 400 characters
    view->setPlainText(QStringList(40, line).join('\n'));
    view->setCursorWidth(0);
    frame->resize(800, 600);
    frame->show();
    QApplication::processEvents();
    CTeXHighlighter* h = view->highlighter();
    QColor command = h->format_of(editor::SyntaxKind::control_sequence).foreground().color();
    QTextBlock block = view->document()->findBlockByNumber(5);
    EXPECT_EQ(colour_at(block, 1), command);
    EXPECT_FALSE(colour_at(block, 2300).isValid());    // far beyond the window: plain
    EXPECT_TRUE(bold_at(block, 2300 - 2300 % 30 + 7)); // environment names stay bold everywhere

    PaintedRegion region;
    view->viewport()->installEventFilter(&region);
    QTextCursor c(view->document()->findBlockByNumber(5));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    view->setTextCursor(c);
    QApplication::processEvents();
    region.painted = {};
    QKeyEvent key(QEvent::KeyPress, 'x', Qt::NoModifier, "x");
    QApplication::sendEvent(view, &key);
    QApplication::processEvents();
    EXPECT_FALSE(region.painted.isEmpty());
    EXPECT_LT(region.painted.boundingRect().height(), 3 * view->fontMetrics().height())
        << "the whole text area was painted for one key";
    view->viewport()->removeEventFilter(&region);

    // Scrolled to the end of the lines: the columns shown there are coloured, the first ones
    // may go plain.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    for (int n : {0, 5, 20}) {
        QTextBlock b = view->document()->findBlockByNumber(n);
        int last_item = ((b.length() - 1) / 30 - 1) * 30 + 17; // the last "\\item"
        EXPECT_EQ(colour_at(b, last_item), command) << "line " << n;
    }
    // Lines coming into sight from below are coloured for the columns shown too.
    view->setPlainText(QStringList(400, line).join('\n'));
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QTextBlock last = view->document()->lastBlock();
    EXPECT_EQ(colour_at(last, 2400 - 30 + 17), command);
}

// The structure pane reads only the lines an edit touches; what it shows is what reading the
// whole text gives, after every kind of edit.
TEST_F(Frame, StructureFollowsEditsLineByLine) {
    frame->command(res::ID_VIEW_STRUCTURE);
    CStructurePane* pane = frame->structure_pane();
    auto shown = [&]() {
        pane->refresh();
        std::vector<std::string> out;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            out.push_back(item->text(0).toStdString() + "@" +
                          std::to_string(item->data(0, Qt::UserRole).toInt()));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < pane->entries->topLevelItemCount(); ++i)
            walk(pane->entries->topLevelItem(i));
        return out;
    };
    auto expected = [&]() {
        std::vector<std::string> out;
        for (const editor::OutlineEntry& e : editor::document_outline(ss(view->toPlainText())))
            out.push_back((e.kind == editor::OutlineKind::label   ? "label: "
                           : e.kind == editor::OutlineKind::input ? "input: "
                                                                  : "") +
                          e.text + "@" + std::to_string(e.line));
        return out;
    };
    type("\\section{One}\\label{one}\ntext\n\\section{Two}\n\\input{two}\n");
    EXPECT_EQ(shown().size(), 4u);
    auto at = [&](int line, int column) {
        QTextCursor c(view->document()->findBlockByNumber(line));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        return c;
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    } edits[] = {
        {"a line added above all", [&] { at(0, 0).insertText("\\part{P}\n"); }},
        {"a title typed into", [&] { at(1, 10).insertText("e"); }},
        {"lines added in the middle", [&] { at(2, 0).insertText("\\label{a}\n\\label{b}\nx\n"); }},
        {"a line joined with the next",
         [&] {
             QTextCursor c = at(3, 0);
             c.movePosition(QTextCursor::EndOfBlock);
             c.deleteChar();
         }},
        {"lines removed",
         [&] {
             QTextCursor c = at(1, 0);
             c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 3);
             c.removeSelectedText();
         }},
        {"a comment hiding a section",
         [&] { at(view->document()->blockCount() - 3, 0).insertText("%"); }},
        {"undo", [&] { view->undo(); }},
        {"everything replaced", [&] { view->setPlainText("\\chapter{C}\n\\section{S}\n"); }},
        {"a paste of many lines",
         [&] { at(1, 0).insertText(QString("\\label{l}\n").repeated(3000)); }},
        {"a line typed after them", [&] { at(3001, 0).insertText("\\section{After}"); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        e.apply();
        EXPECT_EQ(shown(), expected());
    }
}

TEST_F(Frame, LongLinesOnTheScreenKeepTheirShaping) {
    QString words = QString("\\emph{word} $x^2$ and some more plain text here ").repeated(40);
    QStringList lines;
    for (int i = 0; i < 1500; ++i)
        lines << QString::number(i) + " " + words;
    view->setPlainText(lines.join('\n'));
    view->setCursorWidth(0); // the caret blinks: the pictures compare the text alone
    frame->resize(800, 600);
    frame->show();
    QApplication::processEvents();
    auto kept = [&]() {
        int n = 0;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            n += b.layout()->cacheEnabled() ? 1 : 0;
        return n;
    };
    QImage before = view->viewport()->grab().toImage();
    int screen = kept();
    EXPECT_GT(screen, 5);
    EXPECT_LT(screen, 100);
    QScrollBar* bar = view->verticalScrollBar();
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
        bar->setValue(v);
        view->viewport()->repaint();
    }
    // 1500 lines of about 2000 characters were shown; about a megabyte of them stays shaped.
    EXPECT_LT(kept(), 700);
    bar->setValue(0);
    view->viewport()->repaint();
    EXPECT_EQ(view->viewport()->grab().toImage(), before);
    // A line that let its glyphs go and is edited on the screen shows the edit.
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
    bar->setValue(0);
    QTextCursor c(view->document()->findBlockByNumber(2));
    c.insertText("X");
    QApplication::processEvents();
    EXPECT_NE(view->viewport()->grab().toImage(), before);
    c.deletePreviousChar();
    QApplication::processEvents();
    EXPECT_EQ(view->viewport()->grab().toImage(), before);

    // A partner 100 000 characters below is found; one 300 000 below is beyond the reach.
    for (auto [filler, found] : {std::pair{50, true}, std::pair{150, false}}) {
        view->setPlainText("{\n" + QString(QString(2000, 'x') + "\n").repeated(filler) + "}\n");
        view->moveCursor(QTextCursor::Start);
        EXPECT_EQ(view->matching_braces().second >= 0, found) << filler;
    }
}
