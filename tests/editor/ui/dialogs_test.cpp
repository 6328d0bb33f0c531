// SPDX-License-Identifier: MIT
#include "editor/font_generation.h"
#include "editor/macros.h"
#include "editor/resources/resource.h"
#include "editor/run_program.h"
#include "editor/ui/font_dlg.h"
#include "editor/ui/generate_fonts_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/math_symbols_dlg.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/tex_options_dlg.h"
#include "editor/ui/text_macros_dlg.h"
#include "tests/editor/ui/ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <functional>

using namespace editor_ui_test;
namespace res = quillet_res;

namespace {
// Drives the editor's dialogs through their widgets and checks the outcome in the message boxes,
// the stored profile and the document view. Some tests build a dialog and call accept() or
// reject() themselves; others queue a function in dialog_script() and then send the frame a
// command, which hands the opened dialog to that function. The script therefore has to be queued
// before the command. Profile strings are read back with "<absent>" as the default, so a key that
// was never written differs from one stored empty.
std::string profile(const char* section, const char* key) {
    return editor::get_profile_string(section, key, "<absent>");
}
} // namespace

TEST_F(UiTest, GotoDialogRefusesOutOfRange) {
    // The rows sit on both sides of each limit: 0 and 1000000 are refused, 1 and 999999 pass. Text
    // that is no number gets a message of its own, without the range.
    struct Case {
        const char* text;
        bool accepted;
        const char* message;
    } cases[] = {
        {"0", false, "Please enter an integer between 1 and 999999."},
        {"1000000", false, "Please enter an integer between 1 and 999999."},
        {"x", false, "Please enter an integer."},
        {"999999", true, ""},
        {"1", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Accepted rows expect last_box() to be empty, so a message from the row before must not
        // linger.
        boxes().clear();
        CGotoLineDlg dlg;
        EXPECT_EQ(dlg.edit->text(), "1");
        dlg.edit->setText(c.text);
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(last_box(), c.message);
        if (c.accepted) {
            EXPECT_EQ(dlg.m_line, QString(c.text).toInt());
        }
    }
}

TEST_F(UiTest, FontDialogReadsAndWritesTheProfile) {
    QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    {
        CFontDlg dlg; // nothing in the profile: the first face, the first size
        EXPECT_EQ(dlg.faces->currentIndex(), 0);
        ASSERT_EQ(dlg.sizes->count(), 7);
        EXPECT_EQ(dlg.sizes->itemText(0), "6");
        EXPECT_EQ(dlg.sizes->itemText(6), "12");
        EXPECT_EQ(dlg.size(), 6);
        EXPECT_EQ(dlg.sample->text(), "ABCDEFGHIJKLMNOPQRSTUVW");
    }
    // The last family differs from the default first one wherever more than one is installed, so
    // reading the stored face can be told from falling back.
    QString face = families.last();
    editor::set_profile_string("Options", "FontName", face.toStdString());
    editor::set_profile_int("Options", "FontSize", 10);
    CFontDlg dlg;
    EXPECT_EQ(dlg.face(), face);
    EXPECT_EQ(dlg.size(), 10);
    // The listed size is not the pixel size: 10 gives 13 pixels here, and 12 gives 15 in the view
    // below.
    EXPECT_EQ(dlg.sample->font().pixelSize(), 13);
    dlg.sizes->setCurrentIndex(dlg.sizes->findText("8"));
    dlg.faces->setCurrentIndex(0);
    dlg.accept();
    EXPECT_EQ(profile("Options", "FontName"), dlg.faces->itemText(0).toStdString());
    EXPECT_EQ(editor::get_profile_int("Options", "FontSize", 0), 8);

    CMainFrame frame;
    // Stands in for the user while the command runs the dialog. The cast to a reference throws if
    // a dialog of another class opens, and the returned result tells the command whether the
    // choice was accepted.
    dialog_script().push_back([](QDialog& d) {
        auto& f = dynamic_cast<CFontDlg&>(d);
        f.sizes->setCurrentIndex(f.sizes->findText("12"));
        f.accept();
        return f.result();
    });
    frame.command(res::ID_EDIT_FONT);
    // Accepting is enough to change the open view's font; the test makes no update call of its
    // own.
    EXPECT_EQ(frame.GetActiveView()->font().pixelSize(), 15);
}

TEST_F(UiTest, TeXOptionsDialog) {
    {
        CTeXOptionsDlg dlg;
        EXPECT_EQ(dlg.program->text(), "latex.exe");
        EXPECT_EQ(dlg.options->text(), "");
        EXPECT_FALSE(dlg.run_ovelo->isChecked());
        EXPECT_TRUE(dlg.synctex->isChecked());
        dlg.program->setText("tex.exe");
        // No button that does nothing: OK and Cancel only.
        EXPECT_EQ(dlg.findChildren<QPushButton*>().size(), 2);
        // Cancel after an edit: "tex.exe" must not reach the profile, and neither may the default,
        // so the key stays absent.
        dlg.reject();
        EXPECT_EQ(profile("Options", "TeXProg"), "<absent>");
    }
    CTeXOptionsDlg dlg;
    dlg.options->setText("-interaction=nonstopmode");
    dlg.args->setText("-file-line-error");
    dlg.run_ovelo->setChecked(true);
    dlg.synctex->setChecked(false);
    dlg.accept();
    // The program field was not touched in this dialog, yet accept() writes its default as well.
    EXPECT_EQ(profile("Options", "TeXProg"), "latex.exe");
    EXPECT_EQ(profile("Options", "TeXOptions"), "-interaction=nonstopmode");
    EXPECT_EQ(profile("Options", "TeXArgs"), "-file-line-error");
    EXPECT_EQ(editor::get_profile_int("Options", "RunOvelo", 0), 1);
    // The fallback is the opposite of the expected value, here 1 against 0, so a key that was not
    // written fails the check.
    EXPECT_EQ(editor::get_profile_int("Options", "SyncTeX", 1), 0);
    std::string file = settings_file();
    EXPECT_NE(file.find("[Options]"), std::string::npos);
    EXPECT_NE(file.find("TeXProg=latex.exe"), std::string::npos);
    CTeXOptionsDlg again;
    EXPECT_TRUE(again.run_ovelo->isChecked());
    EXPECT_FALSE(again.synctex->isChecked());
}

// A profile of earlier versions moves to quillet's own directory once; a profile already
// there is never replaced by it.
TEST_F(UiTest, OldProfileMovesToQuilletsDirectory) {
    const std::string old_file = dir + "/config/Zendrovale/Quillet.ini";
    std::filesystem::create_directories(dir + "/config/Zendrovale");
    editor_test::write_file(old_file, "[Options]\nTeXProg=tex.exe\n");
    quillet_ui::install_settings_profile();
    EXPECT_EQ(profile("Options", "TeXProg"), "tex.exe");
    EXPECT_FALSE(std::filesystem::exists(dir + "/config/Zendrovale"));
    EXPECT_NE(settings_file().find("TeXProg=tex.exe"), std::string::npos);

    std::filesystem::create_directories(dir + "/config/Zendrovale");
    // A value other than the first "tex.exe" shows which profile won: reading "old.exe" afterwards
    // would mean that the old file had overwritten the new one.
    editor_test::write_file(old_file, "[Options]\nTeXProg=old.exe\n");
    quillet_ui::install_settings_profile();
    EXPECT_EQ(profile("Options", "TeXProg"), "tex.exe");
    EXPECT_TRUE(std::filesystem::exists(old_file));
}

TEST_F(UiTest, GenerateFontsDialogRecomputesMagAndChecksRanges) {
    {
        CGenerateFontsDlg dlg;
        EXPECT_EQ(dlg.font_name->text(), "cmr10");
        EXPECT_EQ(dlg.mode->text(), "ljfour");
        EXPECT_EQ(dlg.dpi->text(), "600");
        EXPECT_EQ(dlg.base_dpi->text(), "600");
        EXPECT_EQ(dlg.mag->text(), "1");
        dlg.dpi->setText("55");
        dlg.mag->setText("7"); // replaced by DPI / Base DPI
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_NEAR(dlg.m_settings.mag, 55.0 / 600.0, 1e-12);
        EXPECT_EQ(dlg.mag->text(), "0.0916666666666667");
        // The profile keeps two decimals while the dialog holds 55 / 600 in full. The rounding
        // matters: 600 * 0.09 is 54, one short of the DPI that was entered.
        EXPECT_EQ(profile("FontGen", "Mag"), "0.09");
        EXPECT_EQ(profile("FontGen", "DPI"), "55");
        EXPECT_EQ(profile("FontGen", "BDPI"), "600");
        EXPECT_EQ(profile("FontGen", "FontName"), "cmr10");
        EXPECT_TRUE(boxes().empty());
    }
    CGenerateFontsDlg reopened; // the stored Mag is shown, then recomputed at full precision
    EXPECT_EQ(reopened.mag->text(), "0.0916666666666667");
    // Reopening must not lose the resolution: with Mag worked out again from the stored DPI and
    // Base DPI, the plan comes back to 55.
    EXPECT_EQ(editor::plan_font_generation("cmr10", 600, reopened.m_settings.mag).resolution, 55);

    // The typed Mag is checked although it will be replaced: 11 is refused even where 300 / 600
    // would give 0.5. The result is checked as well: 1200 / 100 is 12, above the limit of 10. A
    // Base DPI of 0 passes the range check and is caught by a separate rule.
    struct Case {
        const char* dpi;
        const char* base;
        const char* mag;
        const char* message;
    } refused[] = {
        {"1300", "600", "1", "Please enter an integer between 0 and 1200."},
        {"-1", "600", "1", "Please enter an integer between 0 and 1200."},
        {"300", "1201", "1", "Please enter an integer between 0 and 1200."},
        {"3x", "600", "1", "Please enter an integer."},
        {"300", "600", "11", "Please enter a number between 0 and 10."}, // the typed Mag
        {"300", "600", "one", "Please enter a number."},
        {"1200", "100", "1", "Please enter a number between 0 and 10."}, // the recomputed Mag
        {"300", "0", "1", "The Base DPI must be at least 1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.dpi) + " " + c.base + " " + c.mag);
        boxes().clear();
        CGenerateFontsDlg dlg;
        dlg.dpi->setText(c.dpi);
        dlg.base_dpi->setText(c.base);
        dlg.mag->setText(c.mag);
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // Exactly one box: the first failed check ends accept(), so the user is not shown a string
        // of messages.
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(last_box(), c.message);
    }
    CGenerateFontsDlg dlg;
    dlg.dpi->setText("300");
    EXPECT_TRUE(dlg.recompute_mag()); // as when DPI loses the focus
    EXPECT_EQ(dlg.mag->text(), "0.5");
    dlg.base_dpi->setText("0");
    // Returns true even though nothing was computed; the zero is refused in accept(), as in the
    // last row of the table above.
    EXPECT_TRUE(dlg.recompute_mag()); // Mag undefined: the field keeps its value
    EXPECT_EQ(dlg.mag->text(), "0.5");
}

namespace {
struct ViewTest : UiTest {
    std::unique_ptr<CMainFrame> frame;
    Active<CQuilletView> view;
    void SetUp() override {
        UiTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        frame->OnFileNew();
        // Looks the view up through the frame instead of storing a pointer, which would go stale
        // if another document became active.
        view.get = [this]() { return frame->GetActiveView(); };
    }
    void TearDown() override {
        // The frame has to go before the base class tears down; left to the member's destructor,
        // it would outlive that step.
        frame.reset();
        UiTest::TearDown();
    }
    QString text() {
        // Raw text keeps no-break spaces, which toPlainText() turns into ordinary ones, but it
        // separates paragraphs with U+2029, so those are changed to line feeds for comparison.
        return view->document()->toRawText().replace(QChar::ParagraphSeparator, '\n');
    }
};
} // namespace

TEST_F(ViewTest, TextMacrosInsertAndDelete) {
    view->textCursor().insertText("x");
    dialog_script().push_back([](QDialog& d) {
        auto& m = dynamic_cast<CTextMacrosDlg&>(d);
        EXPECT_EQ(m.names->count(), 0);
        m.names->setEditText("abc");
        m.text->setPlainText("\\begin{x}\n\\end{x}");
        m.insert_button->click();
        return m.result();
    });
    frame->command(res::ID_TEX_MACROS);
    EXPECT_EQ(text(), "x\\begin{x}\n\\end{x}");
    // The macro is stored with CR LF although the dialog and the document use single line feeds.
    EXPECT_EQ(profile("Macros", "abc"), "\\begin{x}\r\n\\end{x}");
    EXPECT_TRUE(view->document()->isModified());
    // One undo takes the whole insertion back, the next the text typed before it.
    view->undo();
    EXPECT_EQ(text(), "x");
    view->undo();
    EXPECT_EQ(text(), "");
    view->redo();
    view->redo();
    EXPECT_EQ(text(), "x\\begin{x}\n\\end{x}");

    // The next opening selects abc again; "AB" is a macro of its own, "ABC" replaces abc's text.
    for (const char* name : {"AB", "ABC"}) {
        dialog_script().push_back([name](QDialog& d) {
            auto& m = dynamic_cast<CTextMacrosDlg&>(d);
            m.names->setEditText(name);
            m.text->setPlainText(name);
            m.insert_button->click();
            return m.result();
        });
        frame->command(res::ID_TEX_MACROS);
    }
    // Names match without regard to case: "ABC" finds abc and replaces its text, while the list
    // and the key keep the first spelling. LastMacro keeps the spelling typed last, which is why
    // the next opening shows "ABC".
    EXPECT_EQ(profile("Macros", "MacroNames"), "AB,abc");
    EXPECT_EQ(profile("Macros", "AB"), "AB");
    EXPECT_EQ(profile("Macros", "abc"), "ABC");
    EXPECT_EQ(profile("Macros", "LastMacro"), "ABC");

    // Delete stays open and takes the macro of the name shown; closing the window inserts
    // nothing.
    dialog_script().push_back([](QDialog& d) {
        auto& m = dynamic_cast<CTextMacrosDlg&>(d);
        EXPECT_EQ(m.names->currentText(), "ABC");
        m.delete_button->click();
        EXPECT_EQ(m.names->count(), 1);
        EXPECT_EQ(m.text->toPlainText(), "");
        EXPECT_EQ(m.names->currentText(), "");
        m.reject();
        return m.result();
    });
    QString before = text();
    frame->command(res::ID_TEX_MACROS);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(profile("Macros", "MacroNames"), "AB");
    EXPECT_EQ(profile("Macros", "abc"), "ABC"); // its own key stays
}

TEST_F(ViewTest, ChoosingAMacroShowsItsText) {
    editor::MacroList list;
    editor::store_macro(list, "beta", "B");
    // Stored last, so alpha becomes LastMacro; the list is sorted, which puts it at index 0 ahead
    // of beta.
    editor::store_macro(list, "alpha", "A");
    CTextMacrosDlg dlg;
    ASSERT_EQ(dlg.names->count(), 2);
    EXPECT_EQ(dlg.names->itemText(0), "alpha");
    EXPECT_EQ(dlg.text->toPlainText(), "A"); // LastMacro
    dlg.OnSelect(1);
    EXPECT_EQ(dlg.text->toPlainText(), "B");
}

TEST_F(ViewTest, PaletteActsOnTheView) {
    dialog_script().push_back([](QDialog& d) {
        auto& p = dynamic_cast<CMathSymbolsDlg&>(d);
        // SUM leaves the caret between its braces, so 1 lands inside them and Forw is needed
        // before the plus. FRA does the same, so Backsp removes the opening brace and leaves
        // "\\frac}".
        p.button(1042)->click(); // SUM
        p.button(1020)->click(); // 1
        p.button(1033)->click(); // Forw: past the brace
        p.button(1015)->click(); // +
        p.button(1010)->click(); // FRA
        p.button(1040)->click(); // Backsp: the brace before the caret
        EXPECT_FALSE(p.button(1039)->isEnabled());
        // Rejecting takes nothing back: the buttons have already changed the document by the time
        // the palette closes.
        return int(QDialog::Rejected);
    });
    view->textCursor().insertText("typed ");
    frame->command(res::ID_TEX_SYMBOLS);
    EXPECT_EQ(text(), "typed \\sum_{1}+\\frac}");
    // After "\\frac" and before the brace left over: 6 for "typed ", 8 for "\\sum_{1}", 1 for the
    // plus and 5 for "\\frac".
    EXPECT_EQ(view->textCursor().position(), 20);
    // Each button that changed the text is one undo step; the typing before stays undoable.
    for (const char* before : {"typed \\sum_{1}+\\frac{}", "typed \\sum_{1}+", "typed \\sum_{1}",
                               "typed \\sum_{}", "typed ", ""}) {
        // Six undos: five for the buttons that changed text and one for the typing. Forw only
        // moved the caret and adds no step.
        view->undo();
        EXPECT_EQ(text(), before);
    }
    view->textCursor().insertText("\\sum_{1}+\\frac}");

    view->moveCursor(QTextCursor::Start);
    view->palette_press(1040); // at the start: nothing to delete
    EXPECT_EQ(text(), "\\sum_{1}+\\frac}");
    view->palette_press(1032);
    EXPECT_EQ(view->textCursor().position(), 0);
}

// Without a window manager nobody makes the document window active again after a box or a
// dialog, and the menus' shortcuts (which need it) miss the next key.
TEST_F(UiTest, KeysGoBackToTheDocumentWindow) {
    CMainFrame frame;
    quillet_ui::install_busy_runner(&frame); // the program's document window
    frame.show();
    quillet_ui::return_keys_to(&frame);
    QApplication::processEvents();
    // The real boxes and dialogs, each closed by a timer as the user would close them.
    quillet_ui::install_qt_message_box();
    quillet_ui::set_dialog_runner(nullptr);
    auto close_soon = []() {
        // Fires inside the modal window's own event loop, so it has to be started before the step
        // runs; started afterwards, it would never be reached, because the step does not return
        // until its window closes.
        QTimer::singleShot(50, []() {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"message box", [] { MessageBox(nullptr, "Note", "Quillet", MB_OK); }},
        {"dialog",
         [&] {
             CGotoLineDlg dlg(1, &frame);
             quillet_ui::run_dialog(dlg);
         }},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A window manager would activate the box; so does the offscreen platform.
        QApplication::setActiveWindow(nullptr);
        close_soon();
        step.run();
        QApplication::processEvents();
        // The active window was cleared before the step and the loop does not set it again, so the
        // frame can be active here only if closing the box or dialog brought it back.
        EXPECT_EQ(QApplication::activeWindow(), &frame);
    }
    // The runner was installed with the address of this local frame, so it is removed before the
    // frame is destroyed.
    editor::set_busy_runner(nullptr);
}
