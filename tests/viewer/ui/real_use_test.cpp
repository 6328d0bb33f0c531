// SPDX-License-Identifier: MIT
// What a user meets in the window beyond the key tables: the page after a reload, a reload
// that fails, reverse video from the sheet, the status bar's measured fields, menu labels,
// tool tips, Close, Help Topics, the mouse wheel.
#include "tests/viewer/ui/ui_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>

#include "viewer/core/font_generation.h"
#include "viewer/resources/resources.h"

namespace ui_test {
namespace {

// TeX rewrote the file: a later modification time than the one recorded.
void touch_later(const char* name, int seconds) {
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    times[1].tv_sec = time(nullptr) + seconds;
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, name, times, 0);
}

class RealUse : public UiTest {
  protected:
    static void status_bar_field_check() {
        int parts[7] = {};
        ASSERT_EQ(SendMessage(status_window, SB_GETPARTS, 7, reinterpret_cast<LPARAM>(parts)), 7);
        int borders[3] = {};
        SendMessage(status_window, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
        HDC dc = GetDC(status_window);
        for (int i = 1; i < 7; ++i) {
            std::string text = status(i);
            ASSERT_FALSE(text.empty()) << i;
            SIZE size{};
            GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
            int room = parts[i] - parts[i - 1] - 2 * borders[0] - borders[2];
            EXPECT_LE(size.cx, room) << "field " << i << " \"" << text << "\"";
        }
        ReleaseDC(status_window, dc);
    }

    // For a table of cases in one test: the state SetUp made, in the drawing mode asked.
    void fresh_viewer(bool off_screen) {
        run_caught([] { CleanUp(); });
        std::string first_dir = old_dir;
        UiTest::SetUp();
        old_dir = first_dir;
        option_values.inMemory = off_screen;
    }
};

// A reload met inside a paint must still paint the page background, in both drawing modes
// and on every way a paint reloads (R, Ctrl+L after a rewrite, Open).
TEST_F(RealUse, APageReadAgainInsideAPaintIsOnThePageBackground) {
    struct Case {
        bool off_screen;
        const char* keys; // typed after the file was rewritten
    } cases[] = {{false, "R"}, {false, "\x0c"}, {true, "R"}, {true, "\x0c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.off_screen ? "off-screen " : "direct ") +
                     (c.keys[0] == 'R' ? "R" : "Ctrl+L"));
        fresh_viewer(c.off_screen);
        ASSERT_TRUE(start_on_squares(3));
        write("squares.dvi", squares_dvi(3));
        touch_later("squares.dvi", 10 + (c.keys[0] == 'R' ? 0 : 5));
        type(c.keys);
        EXPECT_EQ(page_pixel(20, 20), RGB(255, 255, 255));
        EXPECT_EQ(shown_page(3), 0);
    }
}

TEST_F(RealUse, OpenDrawsTheNewFileOnThePageBackground) {
    ASSERT_TRUE(start_on_squares(3, "first.dvi"));
    write("second.dvi", squares_dvi(2));
    headless::push_open_file_answer(dir + "/second.dvi");
    command(2004);
    EXPECT_EQ(page_pixel(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(shown_page(2), 0);
}

// A reload that fails on activation waits for the file to settle; the version TeX left is
// then reported and the page cleared, and the name stays watched: the next good file shows on
// the next activation.
TEST_F(RealUse, AFailedReloadClearsThePageAndTheNextGoodFileShows) {
    option_values.autoScan = true;
    ASSERT_TRUE(start_on_squares(2));
    ASSERT_EQ(shown_page(2), 0);
    auto switch_away_and_back = [] {
        win::input::activate(main_window, WA_INACTIVE);
        pump();
        win::input::activate(main_window, WA_ACTIVE);
        pump();
    };
    ASSERT_EQ(truncate("squares.dvi", 20), 0);
    touch_later("squares.dvi", 10);
    switch_away_and_back();
    EXPECT_EQ(status(0), "DVI file is being rewritten");
    let_the_watcher_look();
    EXPECT_EQ(status(0), "DVI file corrupted");
    EXPECT_EQ(shown_page(2), -1);
    write("squares.dvi", squares_dvi(4));
    touch_later("squares.dvi", 20);
    switch_away_and_back();
    EXPECT_EQ(dvi_file.total_pages, 4);
    EXPECT_EQ(shown_page(4), 0);
    EXPECT_EQ(status(2), "    1 of     4");
}

// A page with a bad command shows what was drawn up to it and says where the fault lies; the
// window goes on, the other pages draw as before, and drawing the page again says the same
// without a box.
TEST_F(RealUse, ADamagedPageShowsItsFaultAndTheWindowGoesOn) {
    for (bool off_screen : {false, true}) {
        SCOPED_TRACE(off_screen ? "off-screen" : "direct");
        fresh_viewer(off_screen);
        write("paper.dvi", squares_dvi(3, 1));
        ASSERT_TRUE(start("paper.dvi"));
        runtime::clear_recorded_message_boxes();
        Outcome o = run_caught([] {
            type(" ");
            type("b");
            type(" ");
            command(40040); // Redraw Page
        });
        EXPECT_EQ(o.exit_code, -1) << o.err;
        EXPECT_TRUE(runtime::recorded_message_boxes().empty());
        EXPECT_EQ(status(0).rfind("Page 2: unknown op-code 253, offset ", 0), 0u) << status(0);
        EXPECT_EQ(status(2), "    2 of     3");
        EXPECT_EQ(shown_page(3), 1); // its square came before the fault
        type(" ");
        EXPECT_EQ(shown_page(3), 2);
        EXPECT_EQ(status(0).find("Page 2:"), std::string::npos) << "kept past its page";
        type("bb");
        EXPECT_EQ(shown_page(3), 0);
        EXPECT_NE(dvi_file.stream, nullptr);
    }
}

// latex is still writing the file when a reload reads it (R, the window activated with
// autoScan, a hand-over of the same file): the window says so and keeps its page and page count,
// then shows the new version on the same page once the file has stayed the same for a look.
TEST_F(RealUse, EveryReloadOfAFileTeXIsWritingWaitsForTheWholeFile) {
    struct Case {
        const char* what;
        std::function<void()> reload;
    } cases[] = {
        {"R", [] { type("R"); }},
        {"activation",
         [] {
             win::input::activate(main_window, WA_INACTIVE);
             pump();
             win::input::activate(main_window, WA_ACTIVE);
             pump();
         }},
        {"hand-over",
         [this] {
             HandOver record{};
             std::snprintf(record.directory, sizeof record.directory, "%s", dir.c_str());
             std::snprintf(record.file_name, sizeof record.file_name, "squares.dvi");
             record.page_index = 2;
             record.shrink = mane.shrink;
             auto bytes = encode_hand_over(record);
             COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
             SendMessage(main_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
             pump();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_viewer(false);
        option_values.autoScan = true;
        ASSERT_TRUE(start_on_squares(3));
        type("  ");
        ASSERT_EQ(shown_page(3), 2);
        // The first part of the new version, as latex has written it so far.
        fixtures::Bytes whole = squares_dvi(5);
        write("squares.dvi", fixtures::Bytes(whole.begin(), whole.begin() + whole.size() / 2));
        touch_later("squares.dvi", 10);
        runtime::clear_recorded_message_boxes();
        Outcome o = run_caught(c.reload);
        EXPECT_EQ(o.exit_code, -1) << o.err;
        EXPECT_EQ(status(0), "DVI file is being rewritten");
        EXPECT_EQ(status(2), "    3 of     3");
        type(" "); // nothing is read of it meanwhile
        EXPECT_EQ(status(0), "DVI file is being rewritten");
        EXPECT_TRUE(waiting_for_rewrite());

        write("squares.dvi", whole); // latex is done
        touch_later("squares.dvi", 20);
        let_the_watcher_look();
        EXPECT_EQ(dvi_file.total_pages, 5);
        EXPECT_EQ(status(2), "    3 of     5");
        EXPECT_EQ(shown_page(5), 2);
        EXPECT_TRUE(runtime::recorded_message_boxes().empty());
    }
}

// Every key a menu item names does what choosing the item does.
TEST_F(RealUse, MenuShortcutLabelsNameKeysThatAct) {
    ASSERT_TRUE(start_on_squares(6));
    struct Key {
        const char* label;
        int vk;
        unsigned mods;
    } keys[] = {
        {"Enter", VK_RETURN, win::input::none},    {"Back", VK_BACK, win::input::none},
        {"Ctrl+PgUp", VK_PRIOR, win::input::ctrl}, {"Ctrl+PgDn", VK_NEXT, win::input::ctrl},
        {"Num +", VK_ADD, win::input::none},       {"Num -", VK_SUBTRACT, win::input::none},
        {"Ctrl+L", 'L', win::input::ctrl},         {"Ctrl+Home", VK_HOME, win::input::ctrl},
        {"Ctrl+End", VK_END, win::input::ctrl},    {"+", VK_OEM_PLUS, win::input::none},
        {"-", VK_OEM_MINUS, win::input::none},     {"Alt+Left", VK_LEFT, win::input::alt},
    };
    HMENU bar = GetMenu(main_window);
    int checked = 0;
    for (int top = 0; top < GetMenuItemCount(bar); ++top) {
        HMENU menu = GetSubMenu(bar, top);
        for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            const char* tab = std::strchr(text, '\t');
            if (tab == nullptr) continue;
            UINT id = GetMenuItemID(menu, i);
            const Key* k = nullptr;
            for (const Key& candidate : keys)
                if (std::strcmp(candidate.label, tab + 1) == 0) k = &candidate;
            ASSERT_NE(k, nullptr) << text << ": a label the test does not know";
            auto state = [] { return std::pair(current_page, mane.shrink); };
            current_page = 3;
            apply_shrink_factor(4);
            pump();
            win::input::choose_menu_item(main_window, id);
            pump();
            auto by_menu = state();
            current_page = 3;
            apply_shrink_factor(4);
            pump();
            key(k->vk, k->mods);
            EXPECT_EQ(state(), by_menu) << text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Three 12 pt lines a notch (600 dpi, shrink 4: 25 pixels a line), half notches add up, and
// Ctrl+wheel zooms.
TEST_F(RealUse, MouseWheelScrollsThreeLinesAndZoomsWithCtrl) {
    option_values.paper = std::string("a4");
    set_paper();
    ASSERT_TRUE(start_on_squares(2));
    auto wheel = [](int delta, unsigned buttons = 0) {
        win::input::mouse_wheel(client_window, delta, 10, 10, buttons);
        pump();
    };
    ASSERT_EQ(scroll_y, 0);
    wheel(-WHEEL_DELTA);
    EXPECT_EQ(scroll_y, 75);
    wheel(-WHEEL_DELTA / 2);
    EXPECT_EQ(scroll_y, 75);
    wheel(-WHEEL_DELTA / 2);
    EXPECT_EQ(scroll_y, 150);
    wheel(2 * WHEEL_DELTA);
    EXPECT_EQ(scroll_y, 0);
    wheel(WHEEL_DELTA, MK_CONTROL);
    EXPECT_EQ(mane.shrink, 3);
    wheel(-2 * WHEEL_DELTA, MK_CONTROL);
    EXPECT_EQ(mane.shrink, 5);
}

// Each visible tool-bar button carries its command's name: as tool tip, and in the message
// field while the pointer is on it.
TEST_F(RealUse, ToolButtonsNameTheirCommands) {
    ASSERT_TRUE(start_on_squares(2));
    int named = 0;
    int count = static_cast<int>(SendMessage(toolbar_window, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        SendMessage(toolbar_window, TB_GETBUTTON, static_cast<WPARAM>(i),
                    reinterpret_cast<LPARAM>(&b));
        if (b.fsStyle & TBSTYLE_SEP || b.fsState & TBSTATE_HIDDEN) continue;
        char name[64] = "";
        SendMessage(toolbar_window, TB_GETBUTTONTEXT, static_cast<WPARAM>(b.idCommand),
                    reinterpret_cast<LPARAM>(name));
        EXPECT_STRNE(name, "") << "button for command " << b.idCommand;
        ++named;
    }
    EXPECT_EQ(named, 14);
    set_status_text("Ready", STATUS_MESSAGE);
    win::input::hover_tool_button(toolbar_window, 2015);
    pump();
    EXPECT_EQ(status(0), "Next Page");
    win::input::hover_tool_button(toolbar_window, 2010);
    pump();
    EXPECT_EQ(status(0), "Goto Page");
    win::input::hover_tool_button(toolbar_window, 0);
    pump();
    EXPECT_EQ(status(0), "Ready");
}

// Every status field holds the widest text it shows (with the part's insets): the labels, a
// book-mode page field, a three-digit shrink and a scaled-point readout on a large page.
TEST_F(RealUse, StatusFieldsHoldWhatTheyShow) {
    option_values.paper = std::string("a3");
    set_paper();
    option_values.bookMode = true;
    option_values.shrinkFactor = 1;
    ASSERT_TRUE(start_on_squares(6));
    ruler_unit = "sp";
    set_ruler_unit();
    key(VK_END);
    key(VK_RIGHT, win::input::ctrl);
    RECT c = client_rect();
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(c.right - 1, c.bottom - 1));
    pump();
    type("100s");
    ASSERT_EQ(mane.shrink, 100);
    status_bar_field_check();
}

// While a document's fonts are made the window takes Escape (stop, use what exists) and q
// (end at once) without waiting for the makers; here a stand-in mktexpk would take 30 s.
class FontGenerationKeys : public RealUse {
  protected:
    void SetUp() override {
        RealUse::SetUp();
        ASSERT_TRUE(start_on_squares(1));
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::ofstream(dir + "/mktexpk") << "#!/bin/sh\nsleep 30\n";
        chmod((dir + "/mktexpk").c_str(), 0755);
        setenv("PATH", (dir + ":" + old_path).c_str(), 1);
        real_hook = document_hooks.font_generation_progress;
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        document_hooks.font_generation_progress = real_hook;
        RealUse::TearDown();
    }
    // Runs the generation of two fonts with press() done at the first progress call.
    bool generate_with(void (*press)()) {
        pressed = press;
        document_hooks.font_generation_progress = [](int done, int total) {
            if (pressed != nullptr) std::exchange(pressed, nullptr)();
            return real_hook(done, total);
        };
        return generate_missing_fonts({{"cmr10", 777}, {"cmbx10", 777}});
    }
    static inline void (*pressed)() = nullptr;
    static inline bool (*real_hook)(int, int) = nullptr;
    std::string old_path;
};

TEST_F(FontGenerationKeys, EscapeStopsAndTheProgressShows) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(generate_with([] { win::input::key_down(main_window, VK_ESCAPE); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(status(0), "Generating fonts: 0 of 2");
    EXPECT_FALSE(generating_fonts());
}

TEST_F(FontGenerationKeys, QuitsAtOnce) {
    Outcome o =
        run_caught([&] { generate_with([] { PostMessage(main_window, WM_CHAR, 'q', 1); }); });
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_FALSE(generating_fonts());
}

class ReverseVideo : public RealUse {
  protected:
    static void toggle_in_sheet() {
        headless::push_dialog_script([](HWND sheet) {
            PropSheet_SetCurSel(sheet, nullptr, 1);
            win::input::click(
                GetDlgItem(PropSheet_IndexToHwnd(sheet, 1), resources::IDC_CONF_REVERSE));
            PropSheet_PressButton(sheet, PSBTN_OK);
        });
        type("c");
        pump();
    }
};

// The check box alone turns the page dark in both drawing modes, and OK keeps the colour
// options unset, so nothing pins black on white in ovelo.cnf.
TEST_F(ReverseVideo, TheSheetsCheckBoxInvertsThePageAndSavesNoColours) {
    for (bool off_screen : {false, true}) {
        SCOPED_TRACE(off_screen ? "off-screen" : "direct");
        fresh_viewer(off_screen);
        ASSERT_TRUE(start_on_squares(1));
        ASSERT_EQ(page_pixel(20, 20), RGB(255, 255, 255));
        toggle_in_sheet();
        EXPECT_TRUE(option_values.reverseVideo);
        EXPECT_EQ(page_pixel(20, 20), RGB(0, 0, 0));
        EXPECT_NE(page_pixel(square_x(0) / 4, square_y(0) / 4), RGB(0, 0, 0));
        EXPECT_FALSE(option_values.foreground.has_value());
        EXPECT_FALSE(option_values.background.has_value());
        toggle_in_sheet();
        EXPECT_EQ(page_pixel(20, 20), RGB(255, 255, 255));
    }
}

} // namespace
} // namespace ui_test
