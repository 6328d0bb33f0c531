// SPDX-License-Identifier: MIT
// Dialogs and the file commands: Goto Page, About, the key help, the configuration sheet, the
// log window and help page, Open, Close and the recent files.
#include "tests/viewer/ui/ui_support.h"

#include <cstring>

#include "viewer/resources/resources.h"
#include "viewer/ui/config_sheet.h"
#include "viewer/ui/dialogs.h"

namespace ui_test {
namespace {

using namespace resources;

// Adds nothing to UiTest; it only gives these tests a suite name of their own.
class Dialogs : public UiTest {};

// Queues the answer for a dialog that is not open yet, so it must be called before the key or
// command that opens one. The script keeps only the pointer, so text has to live until the dialog
// has run; the callers pass literals.
void goto_page(const char* text) {
    headless::push_dialog_script([text](HWND dialog) {
        SetDlgItemText(dialog, IDC_GOTO_PAGE, text);
        win::input::click(GetDlgItem(dialog, IDOK));
    });
}

// The dialog counts pages from 1 and current_page from 0, so "7" gives 6. "40" would give 39 and
// is held at 11, the last of twelve pages, while the status line still repeats the number typed.
// An empty text and "x9" both read as 0 and end on the first page.
TEST_F(Dialogs, GotoPageClampsToTheDocument) {
    ASSERT_TRUE(start_on_squares(12));
    struct Case {
        const char* text;
        int page;
        const char* status;
    } cases[] = {
        {"7", 6, "Goto page 7"},  {"40", 11, "Goto page 40"}, {"", 0, "Goto page 0"},
        {"x9", 0, "Goto page 0"}, {"3", 2, "Goto page 3"},
    };
    for (const Case& c : cases) {
        // No case expects page 5, so a dialog that did nothing would fail every row and not pass
        // on what the row before left behind.
        current_page = 5;
        goto_page(c.text);
        type("g");
        EXPECT_EQ(current_page, c.page) << c.text;
        EXPECT_EQ(status(0), c.status);
    }
    // One dialog for each of the five cases: none was skipped and none opened twice.
    ASSERT_EQ(headless::shown_dialogs().size(), 5u);
    EXPECT_EQ(headless::shown_dialogs()[0].caption, "Goto Page");
    EXPECT_FALSE(headless::shown_dialogs()[0].left_open);
}

TEST_F(Dialogs, GotoPageStartsAtTheCurrentPage) {
    ASSERT_TRUE(start_on_squares(12));
    current_page = 4;
    int pos = 0, low = 0, high = 0;
    bool focused = false;
    char label[64] = "";
    // The controls exist only while the dialog is open, so the script copies their state into
    // locals, which are checked after the command returns.
    headless::push_dialog_script([&](HWND dialog) {
        GetDlgItemText(dialog, IDC_GOTO_LABEL, label, sizeof label);
        // UDM_GETPOS carries the position in its low word; the high word is an error flag and must
        // be cut off.
        pos = LOWORD(SendDlgItemMessage(dialog, IDC_GOTO_SPIN, UDM_GETPOS, 0, 0));
        LRESULT range = SendDlgItemMessage(dialog, IDC_GOTO_SPIN, UDM_GETRANGE, 0, 0);
        // UDM_GETRANGE packs the upper limit in the low word and the lower limit in the high word,
        // so twelve pages come back as 12 low and 1 high.
        high = LOWORD(range);
        low = HIWORD(range);
        focused = GetFocus() == GetDlgItem(dialog, IDC_GOTO_PAGE);
        win::input::click(GetDlgItem(dialog, IDCANCEL));
    });
    // The command id opens the same dialog that the other tests reach with the g key. Page 4
    // counted from 0 is shown as 5, and Cancel must leave it alone.
    command(2010);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 12);
    EXPECT_STREQ(label, "Page number (1 to 12):");
    EXPECT_TRUE(focused);
    EXPECT_EQ(current_page, 4);
}

TEST_F(Dialogs, GotoPageWithoutAFileChangesNothing) {
    ASSERT_TRUE(start());
    // If a dialog does open, this script asks for page 3; with no document loaded the current page
    // has to stay 0 all the same.
    goto_page("3");
    type("j");
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(status(2), ""); // no pages to count
}

TEST_F(Dialogs, DialogsAreCentredOnTheOwnerAndKeptOnTheScreen) {
    // Puts the owner near the right edge of the 1024 pixel wide screen. Its middle is then at
    // about 700 + 300 / 2 = 850, so a centred dialog wider than about 348 pixels would run off the
    // screen and has to be pushed back.
    option_values.geometry = std::string("300x200+700+100");
    ASSERT_TRUE(start());
    RECT owner{}, box{};
    GetWindowRect(main_window, &owner);
    // The rectangle is read inside the script because the dialog's window is gone once OK is
    // pressed.
    headless::push_dialog_script([&](HWND dialog) {
        GetWindowRect(dialog, &box);
        win::input::click(GetDlgItem(dialog, IDOK));
    });
    type("a");
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_EQ(headless::shown_dialogs()[0].caption, "About Ovelo");
    // The program, its real version and the system it runs on.
    const win::DialogTemplate* about =
        win::find_dialog_template(MAKEINTRESOURCE(resources::IDD_ABOUT));
    ASSERT_NE(about, nullptr);
    // Each item's text is closed with a newline, so the search below also proves that "Linux" ends
    // its item and nothing follows it.
    std::string texts;
    for (const auto& item : about->items)
        texts += item.text + "\n";
    EXPECT_NE(texts.find("Ovelo 0.1.0 for Linux\n"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("WinCE"), std::string::npos) << texts;
    int w = box.right - box.left;
    int centred = owner.left + (owner.right - owner.left - w) / 2;
    // The dialog's width comes from its template, so the test works out which of the two rules
    // applies: flush with the right edge if centring would overflow, exactly centred otherwise.
    if (centred + w > 1024)
        EXPECT_EQ(box.right, 1024);
    else
        EXPECT_EQ(box.left, centred);
    EXPECT_GE(box.left, 0);
}

// The help text is checked both as a table of lines and as printed to standard output. Heading
// lines are filled with dashes to 72 columns, and the last line is a plain rule of the same width.
TEST_F(Dialogs, KeyHelpText) {
    const int count = key_help_line_count();
    ASSERT_GT(count, 60);
    EXPECT_EQ(std::string(key_help_line(0)),
              "----------------------------Help and Exiting----------------------------");
    EXPECT_EQ(std::string(key_help_line(count - 1)), std::string(72, '-'));
    for (const char* heading :
         {"------------------------------Page Motion-------------------------------",
          "-----------------------------Other Commands-----------------------------"}) {
        bool found = false;
        for (int i = 0; i < count; ++i)
            found = found || std::strcmp(key_help_line(i), heading) == 0;
        EXPECT_TRUE(found) << heading;
        EXPECT_EQ(std::strlen(heading), 72u);
    }
    // This program's name, and only keys it has.
    for (int i = 0; i < count; ++i)
        for (const char* stale : {"sarvo", "VAX", "Not available", "Again", "LineFeed", "DELete"})
            EXPECT_EQ(std::strstr(key_help_line(i), stale), nullptr) << key_help_line(i);
    // Capturing starts just before the call and ends just after it, so that out holds the printed
    // help and no other output of the test.
    testing::internal::CaptureStdout();
    print_key_help();
    std::string out = testing::internal::GetCapturedStdout();
    // 73 characters are the 72 of the first line and its newline.
    EXPECT_EQ(out.substr(0, 73), std::string(key_help_line(0)) + "\n");
    // The leading newlines in these patterns anchor a key to the start of its line, so the same
    // words in the middle of a sentence do not count.
    EXPECT_NE(out.find("\n\nh or H or ?\n     Displays this help text.\n"), std::string::npos);
    EXPECT_NE(out.find("\n\nq\n     Quits the program.\n"), std::string::npos);
    EXPECT_NE(out.find("\nk    Normally when ovelo switches pages"), std::string::npos);
    EXPECT_NE(out.find("\nControl-F     Find another DVI file.\n"), std::string::npos);
}

TEST_F(Dialogs, CommandsWithoutAnEntryDoNothing) {
    ASSERT_TRUE(start_on_squares(3));
    // The tool bar has buttons for 40049, 2019 and 40051 but hides them, and 2007 is a grayed menu
    // item. Sent directly, the ids must neither turn the page nor raise a message box.
    for (int id : {2007, 2008, 40049, 2019, 40051}) {
        command(id);
        EXPECT_EQ(current_page, 0) << id;
        EXPECT_TRUE(runtime::recorded_message_boxes().empty()) << id;
    }
    // A button that does work shows that the commands above were ignored one by one, and not
    // because commands fail to arrive at all.
    EXPECT_TRUE(win::input::press_tool_button(toolbar_window, 2015));
    pump();
    EXPECT_EQ(current_page, 1);
}

TEST_F(Dialogs, ToolBarButtons) {
    ASSERT_TRUE(start());
    // The rows stand in the order of the buttons on the bar, hidden ones included. image is an
    // index into the button bitmap and does not follow that order: the 17 real buttons use 0 to 16
    // once each, and the other five rows are separators.
    struct Button {
        int image, command;
        bool separator, check, hidden;
    } expected[22] = {
        {0, 2004, false, false, false},  {1, 2006, false, false, false},
        {0, 0, true, false, false},      {2, 2020, false, false, false},
        {3, 2021, false, false, false},  {0, 0, true, false, false},
        {4, 2016, false, false, false},  {6, 2017, false, false, false},
        {8, 2018, false, false, false},  {11, 40040, false, false, false},
        {9, 2015, false, false, false},  {7, 2014, false, false, false},
        {5, 2013, false, false, false},  {0, 0, true, false, false},
        {13, 2010, false, false, false}, {16, 40051, false, true, true},
        {0, 0, true, false, false},      {10, 40039, false, false, false},
        {12, 2019, false, true, true},   {15, 40050, false, true, false},
        {0, 0, true, false, false},      {14, 40049, false, false, true},
    };
    // Must hold before the loop, which uses the same index for the bar and for expected.
    ASSERT_EQ(SendMessage(toolbar_window, TB_BUTTONCOUNT, 0, 0), 22);
    for (int i = 0; i < 22; ++i) {
        TBBUTTON b{};
        ASSERT_TRUE(SendMessage(toolbar_window, TB_GETBUTTON, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(&b)));
        const Button& e = expected[i];
        EXPECT_EQ((b.fsStyle & TBSTYLE_SEP) != 0, e.separator) << i;
        // A separator has no command, and Win32 uses its iBitmap for a width, so comparing the
        // remaining fields would mean nothing.
        if (e.separator) continue;
        EXPECT_EQ(b.iBitmap, e.image) << i;
        EXPECT_EQ(b.idCommand, e.command) << i;
        EXPECT_EQ((b.fsStyle & TBSTYLE_CHECK) != 0, e.check) << i;
        EXPECT_EQ((b.fsState & TBSTATE_HIDDEN) != 0, e.hidden) << i;
        // Asked of hidden buttons as well: they are out of sight but not disabled.
        EXPECT_NE(b.fsState & TBSTATE_ENABLED, 0) << i;
    }
}

TEST_F(Dialogs, NotYetImplementedCommands) {
    ASSERT_TRUE(start_on_squares(3));
    command(2005);
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Command Not Yet Implemented.\r\n");
    EXPECT_EQ(runtime::recorded_message_boxes()[0].caption, "Ovelo");
    // The command speaks only through its message box; the status line keeps the greeting from the
    // start.
    EXPECT_EQ(status(0), "Ovelo 0.1.0, DVI viewer for Linux");
    // The recorded boxes add up over the test, so a second command of this kind brings the count
    // to 2.
    command(40046);
    EXPECT_EQ(runtime::recorded_message_boxes().size(), 2u);
}

TEST_F(Dialogs, TheMenuBarReachesTheCommands) {
    ASSERT_TRUE(start_on_squares(3));
    HMENU bar = GetMenu(main_window);
    ASSERT_NE(bar, nullptr);
    char text[64];
    const char* names[] = {"&File", "&Move", "&View", "&Help"};
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    for (int i = 0; i < 4; ++i) {
        // Top-level entries open submenus and have no command id, so they are looked up by
        // position.
        GetMenuString(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, names[i]);
    }
    // Item 2012 goes to the last page, index 2 of three.
    EXPECT_TRUE(win::input::choose_menu_item(main_window, 2012));
    pump();
    EXPECT_EQ(current_page, 2);
    EXPECT_TRUE(win::input::choose_menu_item(main_window, 40039));
    pump();
    EXPECT_EQ(GetMenuState(bar, 40039, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // The tick on item 2011 is set from the keyboard here, so the menu has to follow the viewer's
    // state and not only clicks on its own items.
    type("k");
    EXPECT_EQ(GetMenuState(bar, 2011, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // Grayed items cannot be chosen.
    EXPECT_FALSE(win::input::choose_menu_item(main_window, 2007));
}

TEST_F(Dialogs, HelpTopicsOpensTheShippedPage) {
    ASSERT_TRUE(start());
    std::string page = help_page_path();
    EXPECT_NE(page.find("/share/ovelo/Ovelo.html"), std::string::npos);
    command(304);
    struct stat st {};
    // The page may or may not be installed beside the test program, so the file system decides
    // which of the two outcomes is expected.
    if (stat(page.c_str(), &st) == 0) {
        ASSERT_EQ(headless::opened_documents().size(), 1u);
        EXPECT_EQ(headless::opened_documents()[0], page);
    } else {
        // Not laid out next to this test program: the failure text.
        EXPECT_EQ(status(0), "Unable to activate help");
    }
}

TEST_F(Dialogs, HelpTopicsWithoutABrowserSaysSoAndNamesThePage) {
    ASSERT_TRUE(start());
    // Makes opening a document fail, as on a system with no browser. The recorded boxes are then
    // cleared, so the single box counted below can only come from the help command.
    headless::set_shell_open_works(false);
    runtime::clear_recorded_message_boxes();
    command(304);
    const auto& boxes = runtime::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ovelo");
    // The box adds the path so that the user can open the page by hand; the status line has only
    // the first sentence.
    EXPECT_EQ(boxes[0].text, "Unable to activate help\r\n" + help_page_path());
    EXPECT_EQ(status(0), "Unable to activate help");
}

TEST_F(Dialogs, ViewLogShowsItsDialog) {
    ASSERT_TRUE(start());
    std::string shown;
    headless::push_dialog_script([&](HWND dialog) {
        // A longer log is cut at 255 characters, which is enough because the test only asks
        // whether any text is shown.
        char text[256] = "";
        GetDlgItemText(dialog, IDC_LOG_TEXT, text, sizeof text);
        shown = text;
        win::input::click(GetDlgItem(dialog, IDOK));
    });
    command(40043);
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_EQ(headless::shown_dialogs()[0].caption, "Log File");
    EXPECT_FALSE(headless::shown_dialogs()[0].left_open);
    EXPECT_FALSE(shown.empty());
}

// --- Configuration sheet --------------------------------------------------------------------

class Sheet : public UiTest {
  protected:
    // Runs the sheet with fill(dvi page, view page), then OK.
    void run(const std::function<void(HWND, HWND)>& fill) {
        // The script takes a copy of fill and runs while type("c") is handling the sheet. OK is
        // pressed after fill returns, even when an assertion has ended fill early.
        headless::push_dialog_script([fill](HWND sheet) {
            fill(PropSheet_IndexToHwnd(sheet, 0), PropSheet_IndexToHwnd(sheet, 1));
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        // Counted from here and not from zero, so a test may open other dialogs or call run more
        // than once.
        std::size_t before = headless::shown_dialogs().size();
        type("c");
        // A fatal assertion leaves only this helper; the test that called it goes on to its own
        // checks.
        ASSERT_EQ(headless::shown_dialogs().size(), before + 1);
        EXPECT_EQ(headless::shown_dialogs().back().caption, "Ovelo Configuration");
        EXPECT_FALSE(headless::shown_dialogs().back().left_open);
    }
    static std::string text_of(HWND page, int id) {
        // Starts out empty, so a control that gives no text yields "" and not stray bytes.
        char text[256] = "";
        GetDlgItemText(page, id, text, sizeof text);
        return text;
    }
};

TEST_F(Sheet, PagesShowTheOptions) {
    // The options are set before the viewer starts, in the forms a user may give: the mode by its
    // short name and the paper in mixed case. The sheet has to show them as its own list entries.
    option_values.mfMode = std::string("ljfour");
    option_values.paper = std::string("A4r");
    option_values.foreground = std::string("navy");
    ASSERT_TRUE(start_on_squares(2));
    std::string ppi, mode, paper, gamma, density, fore, back;
    int modes = 0;
    bool makepk = false;
    headless::push_dialog_script([&](HWND sheet) {
        HWND dvi = PropSheet_IndexToHwnd(sheet, 0), view = PropSheet_IndexToHwnd(sheet, 1);
        ppi = text_of(dvi, IDC_CONF_PPI);
        mode = text_of(dvi, IDC_CONF_MFMODE);
        modes = static_cast<int>(SendDlgItemMessage(dvi, IDC_CONF_MFMODE, CB_GETCOUNT, 0, 0));
        paper = text_of(dvi, IDC_CONF_PAPER);
        makepk = IsDlgButtonChecked(dvi, IDC_CONF_MAKEPK) == BST_CHECKED;
        gamma = text_of(view, IDC_CONF_GAMMA);
        density = text_of(view, IDC_CONF_DENSITY);
        fore = text_of(view, IDC_CONF_FORE);
        back = text_of(view, IDC_CONF_BACK);
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    // Opens the same sheet as the c key in run.
    command(40047);
    EXPECT_EQ(ppi, "600");
    EXPECT_EQ(mode, "HP LaserJet 4 (600dpi)");
    EXPECT_EQ(modes, 3);
    // Paper entries are padded into columns: "a4r" and seven blanks make the ten characters
    // compared here. "A4r" from the options was matched without regard to case.
    EXPECT_EQ(paper.substr(0, 10), "a4r       ");
    EXPECT_EQ(makepk, option_values.makePk);
    EXPECT_EQ(gamma, "1.0000");
    EXPECT_EQ(density, "40");
    EXPECT_EQ(fore, "navy");
    EXPECT_EQ(back, "white");
}

TEST_F(Sheet, ApplyingTheDviPage) {
    ASSERT_TRUE(start_on_squares(2));
    // Removes a MODE inherited from the shell, so that the value found afterwards must have been
    // set by the sheet.
    unsetenv("MODE");
    run([](HWND dvi, HWND) {
        win::input::edit_text(GetDlgItem(dvi, IDC_CONF_PPI), "300");
        win::input::edit_text(GetDlgItem(dvi, IDC_CONF_ALTFONT), "cmss10");
        HWND modes = GetDlgItem(dvi, IDC_CONF_MFMODE);
        // A start index of -1 makes the combo box search from its first entry. The position is
        // looked up by text so that the test does not depend on the order of the list.
        int at = static_cast<int>(SendMessage(modes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>("HP LaserJet 4 (600dpi)")));
        win::input::choose_combo_item(modes, at);
        HWND papers = GetDlgItem(dvi, IDC_CONF_PAPER);
        // CB_FINDSTRING matches a prefix, since the entry goes on after the name. The blank in
        // "a4r " ends the name and keeps out longer names that begin the same way.
        int a4r = static_cast<int>(SendMessage(papers, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>("a4r ")));
        win::input::choose_combo_item(papers, a4r);
    });
    EXPECT_EQ(option_values.pixelsPerInch, 300);
    // Resolution and mode are written to the environment as well as to option_values, and the two
    // must agree.
    EXPECT_STREQ(std::getenv("BDPI"), "300");
    EXPECT_EQ(option_values.altFont, std::optional<std::string>("cmss10"));
    EXPECT_EQ(option_values.mfMode, std::optional<std::string>("ljfour"));
    EXPECT_STREQ(std::getenv("MODE"), "ljfour");
    EXPECT_EQ(option_values.paper, std::optional<std::string>("a4r"));
    // Landscape A4 at 300 dpi.
    EXPECT_GT(paper_width_pixels, paper_height_pixels);
}

TEST_F(Sheet, ApplyIsEnabledByAnEditAndAppliesOnlyThen) {
    ASSERT_TRUE(start_on_squares(2));
    run([](HWND dvi, HWND) {
        // Apply belongs to the sheet and not to its pages, so it is reached through the page's
        // parent.
        HWND sheet = GetParent(dvi);
        HWND apply = GetDlgItem(sheet, IDAPPLY);
        ASSERT_NE(apply, nullptr);
        // Has to come before the first edit, while the only changes to the controls are those made
        // in filling them.
        EXPECT_FALSE(IsWindowEnabled(apply)) << "filling the pages is no change";
        win::input::edit_text(GetDlgItem(dvi, IDC_CONF_ALTFONT), "cmss10");
        EXPECT_TRUE(IsWindowEnabled(apply));
        PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
        // Checked while the sheet is still open: once this script ends, run presses OK, which
        // would apply the text too and hide an Apply that did nothing.
        EXPECT_EQ(option_values.altFont, std::optional<std::string>("cmss10"));
        EXPECT_FALSE(IsWindowEnabled(apply)) << "applied pages are unchanged again";
    });
}

TEST_F(Sheet, UnmatchedTextsAndTypedSizes) {
    ASSERT_TRUE(start_on_squares(2));
    // Both starting values are known and differ from what is expected or could be written, so the
    // checks can tell a cleared mode from one never set, and a BDPI left alone from one
    // overwritten.
    option_values.mfMode = std::string("cx");
    setenv("BDPI", "600", 1);
    run([](HWND dvi, HWND) {
        win::input::edit_text(GetDlgItem(dvi, IDC_CONF_PPI), "abc");
        win::input::edit_text(GetDlgItem(dvi, IDC_CONF_PAPER), "10cm x 20cm");
        // An index of -1 clears the selection, and with no mode chosen the option becomes empty
        // instead of keeping "cx".
        SendDlgItemMessage(dvi, IDC_CONF_MFMODE, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    });
    // "abc" reads as 0 dots per inch. The option takes that 0, but BDPI keeps its 600.
    EXPECT_EQ(option_values.pixelsPerInch, 0);
    EXPECT_STREQ(std::getenv("BDPI"), "600");
    EXPECT_FALSE(option_values.mfMode.has_value());
    // Only the text before the first blank is kept, which is no valid size.
    EXPECT_EQ(option_values.paper, std::optional<std::string>("10cm"));
}

TEST_F(Sheet, ApplyingTheViewPageRedrawsInTheNewColours) {
    ASSERT_TRUE(start_on_squares(2));
    // Shows that this point lies on blank paper, so its colour after the change is the paper
    // colour.
    EXPECT_EQ(page_pixel(10, 10), RGB(255, 255, 255));
    run([](HWND, HWND view) {
        // A user reaches the controls of the page shown.
        PropSheet_SetCurSel(GetParent(view), nullptr, 1);
        win::input::edit_text(GetDlgItem(view, IDC_CONF_GAMMA), "1.5");
        win::input::edit_text(GetDlgItem(view, IDC_CONF_DENSITY), "55");
        win::input::edit_text(GetDlgItem(view, IDC_CONF_BACK), "yellow");
        win::input::edit_text(GetDlgItem(view, IDC_CONF_FORE), "blue");
        win::input::click(GetDlgItem(view, IDC_CONF_REVERSE));
    });
    EXPECT_FLOAT_EQ(option_values.gamma, 1.5f);
    EXPECT_EQ(option_values.densityPercent, 55);
    EXPECT_EQ(option_values.background, std::optional<std::string>("yellow"));
    EXPECT_EQ(option_values.foreground, std::optional<std::string>("blue"));
    EXPECT_TRUE(option_values.reverseVideo);
    // The options change at once, but the window has to handle its pending messages before the new
    // colours can be read from it.
    pump();
    // Reverse video exchanges the colours in effect, given ones too.
    EXPECT_EQ(page_pixel(10, 10), RGB(0, 0, 255));
}

// A colour name the viewer does not know is refused with a message, and the sheet stays.
TEST_F(Sheet, UnknownColourNamesAreRefused) {
    ASSERT_TRUE(start_on_squares(2));
    bool stayed = false;
    // One script presses OK twice on the same sheet: first with a misspelt name, then with two
    // that are known.
    headless::push_dialog_script([&](HWND sheet) {
        HWND view = PropSheet_IndexToHwnd(sheet, 1);
        PropSheet_SetCurSel(sheet, nullptr, 1);
        win::input::edit_text(GetDlgItem(view, IDC_CONF_FORE), "bleu");
        PropSheet_PressButton(sheet, PSBTN_OK);
        // Has to be read between the two presses, because the second OK closes the sheet and the
        // answer would then be false in any case.
        stayed = IsWindow(sheet);
        win::input::edit_text(GetDlgItem(view, IDC_CONF_FORE), "rgb 0 0 1");
        win::input::edit_text(GetDlgItem(view, IDC_CONF_BACK), "LightYellow");
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    type("c");
    EXPECT_TRUE(stayed);
    // Exactly one box for two presses of OK, so the corrected names raised no complaint. They are
    // stored as typed, capitals included.
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Unknown colour \"bleu\".");
    EXPECT_EQ(option_values.foreground, std::optional<std::string>("rgb 0 0 1"));
    EXPECT_EQ(option_values.background, std::optional<std::string>("LightYellow"));
}

TEST_F(Sheet, CancelAppliesNothing) {
    ASSERT_TRUE(start_on_squares(2));
    headless::push_dialog_script([](HWND sheet) {
        PropSheet_SetCurSel(sheet, nullptr, 1);
        // Unlike the default of 40, so the value would show if Cancel applied it.
        win::input::edit_text(GetDlgItem(PropSheet_IndexToHwnd(sheet, 1), IDC_CONF_DENSITY), "90");
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    type("c");
    EXPECT_EQ(option_values.densityPercent, 40);
}

// --- Open, Close, recent files -------------------------------------------------------------

TEST_F(Dialogs, OpenAnotherFile) {
    ASSERT_TRUE(start_on_squares(3, "first.dvi"));
    // Page keys come first, so that page 0 after opening is the new file's own start and not
    // simply where the old one stood.
    type("2 ");
    // The second file lies in another directory, so the title and the recent list are tested
    // across directories.
    mkdir((dir + "/o").c_str(), 0700);
    write("o/second.dvi", squares_dvi(6));
    // The answer must be waiting before the command runs, since the file dialog takes it from the
    // queue as it opens.
    headless::push_open_file_answer(dir + "/o/second.dvi");
    command(2004);
    ASSERT_EQ(headless::open_file_requests().size(), 1u);
    const auto& request = headless::open_file_requests()[0];
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0], (std::pair<std::string, std::string>("Dvi Files", "*.dvi")));
    EXPECT_EQ(request.filters[1], (std::pair<std::string, std::string>("All Files", "*.*")));
    EXPECT_EQ(title(), "Ovelo:  second");
    EXPECT_EQ(current_page, 0);
    // Both numbers are right-aligned in five columns, and the page is counted from 1.
    EXPECT_EQ(status(2), "    1 of     6");
    EXPECT_EQ(shown_page(6), 0);
    ASSERT_FALSE(recent_files.empty());
    EXPECT_EQ(recent_files[0], dir + "/o/second.dvi");
    // Ctrl+F chooses another file as well; the list holds each file once and shows it.
    headless::push_open_file_answer(dir + "/first.dvi");
    // Character 6 is what Ctrl+F types.
    type("\x06");
    EXPECT_EQ(title(), "Ovelo:  first");
    // The newest file comes first, and first.dvi, opened at the start and again now, is listed
    // once.
    EXPECT_EQ(recent_files, (std::vector<std::string>{dir + "/first.dvi", dir + "/o/second.dvi"}));
    HMENU file = GetSubMenu(GetMenu(main_window), 0);
    char item[512] = "";
    // Recent files have the ids from 2100 on, in list order, and a label that counts from 1: entry
    // 0 is item 2100 with "&1 ".
    GetMenuString(file, 2100, item, sizeof item, MF_BYCOMMAND);
    EXPECT_EQ(std::string(item), "&1 " + dir + "/first.dvi");
    headless::push_open_file_answer(dir + "/o/second.dvi");
    command(2004);
    // A cancelled dialog leaves the document as it is.
    command(2004);
    // The last command had no answer queued, which counts as Cancel.
    EXPECT_EQ(title(), "Ovelo:  second");
    EXPECT_EQ(dvi_file.total_pages, 6);
}

TEST_F(Dialogs, CloseLeavesTheGreyClientArea) {
    ASSERT_TRUE(start_on_squares(3));
    type("2 ");
    command(2003);
    EXPECT_EQ(title(), "Ovelo:  ");
    // Nothing of the closed file is left to count or to go to.
    EXPECT_EQ(status(2), ""); // no pages to count
    // With the file closed, asking for page 3 must not move current_page, since there is no
    // document to hold it.
    goto_page("3");
    type("g");
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(status(2), ""); // no pages to count
    EXPECT_EQ(dvi_file.stream, nullptr);
    RECT r = client_rect();
    // The corner and the middle are both gray, so neither the page nor any part of it is still
    // drawn there.
    EXPECT_EQ(pixel(10, 10), RGB(192, 192, 192));
    EXPECT_EQ(pixel(r.right / 2, r.bottom / 2), RGB(192, 192, 192));
    // Activation does not bring the closed file back.
    win::input::activate(main_window, WA_INACTIVE);
    win::input::activate(main_window, WA_ACTIVE);
    pump();
    EXPECT_EQ(dvi_file.stream, nullptr);
    EXPECT_EQ(pixel(10, 10), RGB(192, 192, 192));
}

TEST_F(Dialogs, RecentFiles) {
    ASSERT_TRUE(start_on_squares(3, "first.dvi"));
    mkdir((dir + "/r").c_str(), 0700);
    write("r/older.dvi", squares_dvi(5));
    // The list is filled by hand with an open file, an existing one, one that is missing and one
    // without a directory. Assigning it does not touch the menu, so the rebuild has to follow.
    recent_files = {dir + "/first.dvi", dir + "/r/older.dvi", dir + "/r/gone.dvi",
                    "nodirectory.dvi"};
    rebuild_recent_files_menu();
    HMENU file = GetSubMenu(GetMenu(main_window), 0);
    char text[512];
    ASSERT_GT(GetMenuString(file, 2101, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::string(text), "&2 " + dir + "/r/older.dvi");
    // Beyond the list: nothing.
    command(2107);
    // 2107 asks for entry 7 of a list of four.
    EXPECT_EQ(title(), "Ovelo:  first");
    // An entry that is gone: the box, the old document and directory stay.
    command(2102);
    // 2102 is entry 2, gone.dvi.
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Can't find file !");
    EXPECT_EQ(runtime::recorded_message_boxes()[0].caption, "gone.dvi");
    EXPECT_EQ(title(), "Ovelo:  first");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir);
    // The missing file has moved to the front although it could not be opened, so the positions
    // set up above no longer hold.
    EXPECT_EQ(recent_files[0], dir + "/r/gone.dvi");
    // An existing one opens in its directory and moves to the front.
    int older = -1;
    // Finds older.dvi again after that move. If the others kept their order it is now entry 2, and
    // its command is 2100 + 2 = 2102, the id that stood for gone.dvi before.
    for (std::size_t i = 0; i < recent_files.size(); ++i)
        if (recent_files[i] == dir + "/r/older.dvi") older = static_cast<int>(i);
    // Without an entry, older would still be -1 and the command sent would be 2099, outside the
    // recent files.
    ASSERT_GE(older, 0);
    type("2 ");
    command(2100 + older);
    EXPECT_EQ(title(), "Ovelo:  older");
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(status(2), "    1 of     5");
    EXPECT_EQ(recent_files[0], dir + "/r/older.dvi");
    // Opening a recent file also changes the working directory to the file's own, which the failed
    // attempt above did not.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir + "/r");
    EXPECT_EQ(shown_page(5), 0);
}

} // namespace
} // namespace ui_test
