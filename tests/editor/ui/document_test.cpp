// SPDX-License-Identifier: MIT
#include "editor/recovery.h"
#include "editor/resources/resource.h"
#include "editor/ui/find_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/tex_highlighter.h"
#include "platform/runtime/dirs.h"
#include "tests/editor/ui/ui_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace editor_ui_test;
using editor_test::read_file;
using editor_test::write_file;
namespace res = quillet_res;

namespace {
// Lets the event loop run for `ms` milliseconds (timers fire).
void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, ms);
}

struct Frame : UiTest {
    std::unique_ptr<CMainFrame> frame;
    CQuilletView* view = nullptr;
    CQuilletDoc* doc = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        frame->OnFileNew();
        view = frame->GetActiveView();
        doc = frame->GetActiveDocument();
    }
    void TearDown() override {
        frame.reset();
        UiTest::TearDown();
    }
    void type(const QString& text) { view->textCursor().insertText(text); }
};
} // namespace

TEST_F(Frame, LoadsLineEndsAndSavesCarriageReturnLineFeed) {
    struct Case {
        std::string bytes;
        QString shown;
        std::string saved;
    } cases[] = {
        {"a\nb\n", "a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
        {"\nsecond", "\nsecond", "\r\nsecond"},
        {"a\rb", "a\nb", "a\r\nb"}, // a lone carriage return shows as a line break
        {std::string("a\0b", 3), QString::fromUtf8("a\0b", 3), std::string("a\0b", 3)},
        {"caf\xc3\xa9\xc2\xa0!", QString::fromUtf8("caf\xc3\xa9\xc2\xa0!"), "caf\xc3\xa9\xc2\xa0!"},
        {"caf\xe9\xa0!\n", QString::fromUtf8("caf\xc3\xa9\xc2\xa0!\n"), "caf\xe9\xa0!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string path = dir + "/doc.tex";
        write_file(path, c.bytes);
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
        EXPECT_EQ(view->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'), c.shown);
        EXPECT_FALSE(doc->IsModified());
        ASSERT_TRUE(frame->OnFileSave());
        EXPECT_EQ(read_file(path), c.saved);
    }
    EXPECT_TRUE(boxes().empty());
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
    EXPECT_EQ(read_file(path), "caf\xc3\xa9\r\n\xe2\x82\xac");
    EXPECT_EQ(doc->encoding(), editor::Encoding::utf8);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Frame, AsksToSaveBeforeNewOpenAndExit) {
    type("text");
    box_answers().push_back(IDCANCEL);
    frame->command(res::ID_FILE_NEW);
    EXPECT_EQ(view->toPlainText(), "text");
    EXPECT_EQ(last_box(), "Save changes to Untitled?");

    // Yes on an unnamed document asks for a name; the name gets ".tex".
    static std::string target;
    target = dir + "/named";
    quillet_ui::set_file_name_asker([](QWidget*, bool save, const QString&) {
        return save ? QString::fromStdString(target) : QString();
    });
    box_answers().push_back(IDYES);
    frame->command(res::ID_FILE_NEW);
    EXPECT_EQ(view->toPlainText(), "");
    EXPECT_EQ(read_file(dir + "/named.tex"), "text");

    type("more");
    box_answers().push_back(IDNO);
    frame->command(res::ID_FILE_NEW);
    EXPECT_EQ(view->toPlainText(), "");
    EXPECT_EQ(doc->GetPathName(), "");

    type("keep");
    box_answers().push_back(IDCANCEL);
    EXPECT_FALSE(frame->close());
    box_answers().push_back(IDNO);
    EXPECT_TRUE(frame->close());
}

TEST_F(Frame, RecentFilesKeepFour) {
    for (int i = 1; i <= 5; ++i) {
        std::string path = dir + "/f" + std::to_string(i) + ".tex";
        write_file(path, "file " + std::to_string(i));
        ASSERT_TRUE(frame->OpenDocumentFile(QString::fromStdString(path)));
    }
    QStringList files = frame->recent_files();
    ASSERT_EQ(files.size(), 4);
    EXPECT_TRUE(files[0].endsWith("f5.tex"));
    EXPECT_TRUE(files[3].endsWith("f2.tex"));
    frame->command(res::ID_FILE_MRU_FILE1 + 3);
    EXPECT_EQ(view->toPlainText(), "file 2");
    EXPECT_TRUE(frame->recent_files()[0].endsWith("f2.tex"));
    std::filesystem::remove(dir + "/f5.tex"); // now second in the list
    frame->command(res::ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(last_box(), "Cannot open " + dir + "/f5.tex: No such file or directory");
    EXPECT_EQ(frame->recent_files().size(), 3);
    EXPECT_FALSE(frame->recent_files().join(" ").contains("f5.tex"));
    EXPECT_EQ(view->toPlainText(), "file 2");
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
        {57635, "Cu&t\tCtrl+X"},
        {57634, "&Copy\tCtrl+C"},
        {57637, "&Paste\tCtrl+V"},
        {32775, "&Find..."},
        {32777, "&Goto..."},
        {32776, "&Font"},
        {32771, "TeX &Options..."},
        {32772, "Run &TeX"},
        {32773, "Run &Ovelo"},
        {32774, "Generate &Font..."},
        {32778, "Show Last &Output..."},
        {32779, "Text&Macros..."},
        {32780, "Math &Symbols..."},
        {57664, "&About Quillet..."},
        {32781, "S&top"},
        {32790, "Show &in Ovelo\tCtrl+J"},
    };
    QStringList menus;
    for (QAction* m : frame->menuBar()->actions())
        menus << m->text().remove('&');
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "TeX"}));
    for (const auto& i : items) {
        SCOPED_TRACE(i.text);
        ASSERT_NE(frame->action(i.id), nullptr);
        EXPECT_EQ(frame->action(i.id)->text(), i.text);
    }
    struct Key {
        const char* keys;
        int id;
    } keys[] = {
        {"Ctrl+N", 57600},    {"Ctrl+O", 57601},   {"Ctrl+S", 57603},    {"Ctrl+Z", 57643},
        {"Ctrl+X", 57635},    {"Ctrl+C", 57634},   {"Ctrl+V", 57637},    {"Alt+Backspace", 57643},
        {"Shift+Del", 57635}, {"Ctrl+Ins", 57634}, {"Shift+Ins", 57637}, {"F6", 57680},
        {"Shift+F6", 57681},  {"F5", 32772},       {"Esc", 32781},       {"Ctrl+J", 32790},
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
    EXPECT_EQ(view->font().family(), "Serif Test Face");
    EXPECT_EQ(view->font().pixelSize(), 13);
}

TEST_F(Frame, FindNext) {
    type("Alpha beta alphabet alpha");
    view->moveCursor(QTextCursor::Start);
    frame->command(res::ID_EDIT_FIND);
    CFindDlg* f = view->find_dialog();
    ASSERT_NE(f, nullptr);
    f->what->setText("alpha");
    EXPECT_TRUE(f->OnFindNext());
    EXPECT_EQ(view->textCursor().selectionStart(), 0);
    f->match_case->setChecked(true);
    f->whole_word->setChecked(true);
    EXPECT_TRUE(f->OnFindNext());
    EXPECT_EQ(view->textCursor().selectionStart(), 20);
    EXPECT_TRUE(f->OnFindNext()); // round the end: the same one again
    EXPECT_EQ(view->textCursor().selectionStart(), 20);
    f->up->setChecked(true);
    f->match_case->setChecked(false);
    f->whole_word->setChecked(false);
    EXPECT_TRUE(f->OnFindNext());
    EXPECT_EQ(view->textCursor().selectionStart(), 11);
    EXPECT_TRUE(boxes().empty());
    f->what->setText("gamma");
    EXPECT_FALSE(f->OnFindNext());
    EXPECT_EQ(last_box(), "Cannot find \"gamma\"");
    EXPECT_EQ(view->textCursor().selectionStart(), 11); // the selection stays
}

TEST_F(Frame, ColouringLineNumbersCaretAndBraces) {
    view->setPlainText("\\section{A} % note\n$x$ {a {b}} c\n");
    QApplication::processEvents();
    // The colouring is on the lines' layouts: a control sequence and a comment here.
    QTextBlock first = view->document()->firstBlock();
    auto colour_at = [](const QTextBlock& b, int pos) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (pos >= r.start && pos < r.start + r.length) return r.format.foreground().color();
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
    view->setPlainText(QString("x\n").repeated(12000));
    EXPECT_GT(view->line_number_width(), narrow);

    // The caret's line and column; the brace next to it and its partner.
    view->setPlainText("\\section{A} % note\n$x$ {a {b}} c\n");
    QTextCursor c(view->document()->findBlockByNumber(1));
    c.setPosition(c.position() + 4); // before the outer "{"
    view->setTextCursor(c);
    EXPECT_EQ(frame->caret_text(), "Ln 2, Col 5");
    int line_start = view->document()->findBlockByNumber(1).position();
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
        EXPECT_EQ(read_file(recovery), "saved\r\ntyped\r\n");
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
    // Giving the changes up (New, No) removes it.
    box_answers().push_back(IDNO);
    frame->command(res::ID_FILE_NEW);
    EXPECT_TRUE(editor::find_recoveries().empty());
}
