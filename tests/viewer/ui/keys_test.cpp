// SPDX-License-Identifier: MIT
// Commands and keys: the numeric prefix, page steps and book mode, the key-down table with its
// repeat count, scrolling and page turning at page edges, shrink changes, the home position,
// the grid and the settings keys.
#include "tests/viewer/ui/ui_support.h"

#include "viewer/ui/dialogs.h"
#include <functional>

namespace ui_test {
namespace {

// Runs a viewer on a twenty-page document and drives it the way a user would: characters through
// type(), virtual keys through key() or win::input, menu ids through command(), and mouse and
// scroll messages sent to the client window. The effects are read back from the viewer's global
// state, the status line fields, beeps, captured output and painted pixels. Since that state is
// global, tests that run several cases put page, scroll position, shrink and prefix back
// themselves before each one. The scrolling tests derive from the same fixture and first change to
// a factor at which only the vertical axis can move.
class Keys : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(start_on_squares(20));
    }
    // Types keys from page `from`; returns the page reached.
    int from(int page, const char* keys) {
        // Sets the page directly, so nothing is drawn for the starting page. The prefix is cleared
        // too, or digits left by an earlier case would count towards this one.
        current_page = page;
        key_prefix = KeyPrefix{};
        type(keys);
        return current_page;
    }
};

TEST_F(Keys, NumericPrefix) {
    struct Case {
        int start;
        const char* keys;
        int page;
    } cases[] = {
        {0, "12 ", 12}, {15, "-3 ", 12}, {10, "-3b", 13}, {10, "5<", 0},   {10, "4-2f", 8},
        {10, "n", 11},  {10, "p", 9},    {10, ">", 19},   {10, "3p", 7},   {10, "99 ", 19},
        {10, "99b", 0}, {10, "0 ", 10},  {10, "-b", 10},  {10, "2x ", 11}, {10, "2m3f", 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(from(c.start, c.keys), c.page) << c.start << " then \"" << c.keys << "\"";
}

// The keys do what the key help and the menus say they do.
TEST_F(Keys, KeysAsTheHelpDescribesThem) {
    type("2s"); // the page is taller than the window
    RECT r = client_rect();
    int bottom = dvi_file.shrunk_page_height - r.bottom;
    ASSERT_GT(bottom, 0);
    struct Case {
        const char* what;
        int vk; // 0: the characters below
        unsigned mods;
        const char* keys;
        int page, scroll_y;
    } cases[] = {
        // A page change keeps the scroll position, as every page key does.
        {"<: the first page", 0, 0, "<", 0, 40},
        {">: the last page", 0, 0, ">", 19, 40},
        {"a number before g", 0, 0, "3g", 2, 40},
        {"a number before j, clamped", 0, 0, "99j", 19, 40},
        {"End: the bottom of this page", VK_END, 0, nullptr, 10, bottom},
        {"Ctrl+End: the last page", VK_END, win::input::ctrl, nullptr, 19, bottom},
        {"Ctrl+Home: the first page", VK_HOME, win::input::ctrl, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        current_page = 10;
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
        if (c.vk != 0)
            key(c.vk, c.mods);
        else
            type(c.keys);
        EXPECT_EQ(current_page, c.page) << c.what;
        EXPECT_EQ(scroll_y, c.scroll_y) << c.what;
        EXPECT_TRUE(headless::shown_dialogs().empty()) << c.what;
    }
    // End at the bottom stays there; it is Down that turns the page.
    current_page = 10;
    key(VK_END);
    key(VK_END);
    EXPECT_EQ(current_page, 10);
    EXPECT_EQ(scroll_y, bottom);
    type("7g");
    EXPECT_EQ(status(0), "Goto page 7");
}

// Without a terminal (standard output goes to a file here) the key help shows in a window too.
TEST_F(Keys, KeyHelpWithoutATerminalShowsAWindow) {
    std::string shown;
    headless::push_dialog_script([&](HWND dialog) {
        char text[20000] = "";
        GetDlgItemText(dialog, 1026, text, sizeof text);
        shown = text;
        win::input::click(GetDlgItem(dialog, IDOK));
    });
    testing::internal::CaptureStdout();
    type("h");
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_EQ(headless::shown_dialogs()[0].caption, "Keys");
    EXPECT_NE(shown.find("\r\n     Displays this help text.\r\n"), std::string::npos);
    EXPECT_NE(printed.find("\n     Displays this help text.\n"), std::string::npos);
}

TEST_F(Keys, PageStepShowsThePageAndItsField) {
    type("3 ");
    // Page numbers are zero-based inside and one-based in the field, so page 3 reads as 4.
    EXPECT_EQ(status(2), "    4 of    20");
    EXPECT_EQ(shown_page(), 3);
    command(2013); // +10
    EXPECT_EQ(shown_page(), 13);
    command(2016); // -10
    command(2017); // -5
    // 13 - 10 = 3, and 3 - 5 is clamped to the first page.
    EXPECT_EQ(current_page, 0);
    command(2012); // last
    EXPECT_EQ(shown_page(), 19);
    EXPECT_EQ(status(2), "   20 of    20");
    command(2009); // first
    EXPECT_EQ(shown_page(), 0);
}

TEST_F(Keys, AMoveEndingOnTheCurrentPageDoesNotRedraw) {
    command(2012);
    // Paint something of our own; a redraw would cover it again.
    HDC dc = GetDC(client_window);
    POINT at = on_page(20, 20);
    RECT mark{at.x, at.y, at.x + 10, at.y + 10};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &mark, red);
    DeleteObject(red);
    ReleaseDC(client_window, dc);
    type(" ");
    EXPECT_EQ(page_pixel(25, 25), RGB(255, 0, 0));
    type("\x0c"); // Ctrl+L as a character redraws
    EXPECT_EQ(page_pixel(25, 25), RGB(255, 255, 255));
}

// Two pages as a book: the first page alone, then pairs with the odd page on the right; page
// keys step by a pair, other steps land on the pair of the page they reach.
TEST_F(Keys, BookMode) {
    command(40050); // the Two pages button
    EXPECT_TRUE(option_values.bookMode);
    EXPECT_TRUE(SendMessage(toolbar_window, TB_ISBUTTONCHECKED, 40050, 0));
    struct Case {
        int start;
        int command;
        int page;
        const char* field;
    } cases[] = {
        {0, 2015, 1, "    2-    3 of    20"},  {1, 2015, 3, "    4-    5 of    20"},
        {3, 2018, 1, "    2-    3 of    20"},  {1, 2018, 0, "    1 of    20"},
        {2, 2015, 3, "    4-    5 of    20"},  {2, 2014, 5, "    6-    7 of    20"},
        {5, 2013, 15, "   16-   17 of    20"}, {17, 2015, 19, "   20 of    20"},
        {19, 2015, 19, "   20 of    20"},
    };
    for (const Case& c : cases) {
        current_page = c.start;
        command(c.command);
        EXPECT_EQ(current_page, c.page) << c.start << " " << c.command;
        EXPECT_EQ(status(2), c.field) << c.start << " " << c.command;
    }
    // Both pages of a pair show side by side, the even one on the left, and fit the window.
    current_page = 3;
    step_page(0);
    pump();
    RECT r = client_rect();
    POINT left = page_origin(3), right = page_origin(4);
    EXPECT_EQ(right.x, left.x + dvi_file.shrunk_page_width + book_gap);
    EXPECT_GE(left.x, 0);
    EXPECT_LE(right.x + dvi_file.shrunk_page_width, r.right);
    EXPECT_GE(left.y, 0);
    EXPECT_LE(left.y + dvi_file.shrunk_page_height, r.bottom);
    for (auto [page, at] : {std::pair{3, left}, std::pair{4, right}}) {
        int x = at.x + square_x(page) / mane.shrink, y = at.y + square_y(page) / mane.shrink;
        EXPECT_TRUE(ink_at(x, y)) << "page index " << page;
    }
    // The pointer over the right page reads that page's position.
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(right.x + 10, right.y + 20));
    POINT in{};
    EXPECT_EQ(page_under(right.x + 10, right.y + 20, &in), 4);
    EXPECT_EQ(in.x, 10);
    command(40050);
    EXPECT_FALSE(option_values.bookMode);
    EXPECT_EQ(status(2), "    4 of    20");
}

// Two pages that do not fit at the factor in force get a larger one.
TEST_F(Keys, BookModeFitsThePairInTheWindow) {
    type("1s");
    RECT r = client_rect();
    ASSERT_GT(dvi_file.shrunk_page_width * 2, r.right);
    command(40050);
    current_page = 1;
    step_page(0);
    r = client_rect();
    EXPECT_LE(view_width(), r.right);
    EXPECT_LE(view_height(), r.bottom);
    EXPECT_GT(mane.shrink, 1);
}

TEST_F(Keys, CtrlLRedrawsTwice) {
    // Count the region redraws through the redraw trace.
    debug_flags = DBG_EVENT;
    testing::internal::CaptureStdout();
    // key() delivers the key-down as well as the character it produces, unlike type(), and each of
    // the two causes a redraw. The pump has to run before the capture ends, so that the trace of
    // both is in the text.
    win::input::key(main_window, 'L', win::input::ctrl);
    pump();
    std::string out = testing::internal::GetCapturedStdout();
    debug_flags = 0;
    std::size_t count = 0;
    // Searching again from one past the last match keeps the same occurrence from being found
    // twice.
    for (std::size_t at = out.find("Redraw page:"); at != std::string::npos;
         at = out.find("Redraw page:", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << out;
}

TEST_F(Keys, KeyDownRepeatCountUsesItsLowFourBits) {
    type("2s"); // the page is taller than the window now
    ASSERT_GT(dvi_file.shrunk_page_height, client_rect().bottom);
    // The count used is repeat & 15, so 3 stays 3 and 16 becomes 0, which leaves page, position
    // and shrink alone. Three presses of Down scroll 3 * 5 = 15 pixels. Ctrl with Page Up or Page
    // Down goes to the first or last page even at 16, because those jumps do not depend on the
    // count.
    struct Case {
        int vk;
        unsigned mods;
        int repeat;
        int page, scroll_y, shrink;
    } cases[] = {
        {VK_RETURN, 0, 3, 13, 0, 2},
        {VK_BACK, 0, 2, 8, 0, 2},
        {VK_RETURN, 0, 16, 10, 0, 2},
        {VK_DOWN, 0, 3, 10, 15, 2},
        {VK_DOWN, 0, 16, 10, 0, 2},
        {VK_ADD, 0, 16, 10, 0, 2},
        {VK_SUBTRACT, 0, 2, 10, 0, 4},
        {VK_PRIOR, win::input::ctrl, 16, 0, 0, 2},
        {VK_NEXT, win::input::ctrl, 16, 19, 0, 2},
    };
    for (const Case& c : cases) {
        current_page = 10;
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
        // Undoes the zoom of the VK_SUBTRACT case; when the factor is 2 already, the call changes
        // nothing.
        apply_shrink_factor(2);
        win::input::key_down(main_window, c.vk, c.mods, c.repeat, 0);
        pump();
        key_prefix = KeyPrefix{};
        EXPECT_EQ(current_page, c.page) << c.vk << " x" << c.repeat;
        EXPECT_EQ(scroll_y, c.scroll_y) << c.vk << " x" << c.repeat;
        EXPECT_EQ(mane.shrink, c.shrink) << c.vk << " x" << c.repeat;
    }
}

// Zooming keeps the place: the page point under the pointer (Ctrl+wheel) or in the middle of
// the window (the zoom keys and buttons) stays where it is.
TEST_F(Keys, ZoomKeepsThePlace) {
    auto page_point = [](int x, int y) {
        POINT in{};
        page_under(x, y, &in);
        return POINT{in.x * mane.shrink, in.y * mane.shrink};
    };
    struct Case {
        const char* what;
        int from, to;
        std::function<void()> zoom;
        bool at_pointer;
    } cases[] = {
        {"Num +", 3, 2, [] { key(VK_ADD); }, false},
        {"Zoom In", 2, 1, [] { command(2020); }, false},
        {"Zoom Out", 1, 2, [] { command(2021); }, false},
        {"Ctrl+wheel up", 2, 1,
         [] {
             win::input::mouse_wheel(client_window, WHEEL_DELTA, 150, 90, MK_CONTROL);
             pump();
         },
         true},
    };
    for (const Case& c : cases) {
        apply_shrink_factor(c.from);
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 600), 0);
        SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 300), 0);
        pump();
        RECT r = client_rect();
        int x = c.at_pointer ? 150 : r.right / 2, y = c.at_pointer ? 90 : r.bottom / 2;
        POINT before = page_point(x, y);
        c.zoom();
        ASSERT_EQ(mane.shrink, c.to) << c.what;
        POINT after = page_point(x, y);
        // Within a pixel of the coarser factor, along the directions the page can still be
        // scrolled in (a page that fits is centred instead).
        r = client_rect();
        int slack = std::max(c.from, c.to);
        if (view_width() > r.right) {
            EXPECT_LE(std::abs(after.x - before.x), slack) << c.what;
        }
        ASSERT_GT(view_height(), r.bottom) << c.what;
        EXPECT_LE(std::abs(after.y - before.y), slack) << c.what;
    }
}

TEST_F(Keys, NumericPadKeysChangeTheShrinkFactor) {
    // The viewer starts at shrink 4, so three steps in reach 1, the smallest factor; further steps
    // in stay there.
    win::input::key_down(main_window, VK_ADD, 0, 3, 0);
    pump();
    EXPECT_EQ(mane.shrink, 1);
    EXPECT_EQ(status(4), " 1");
    win::input::key_down(main_window, VK_ADD, 0, 1, 0);
    pump();
    EXPECT_EQ(mane.shrink, 1);
    command(2020); // Zoom In at 1 does nothing
    EXPECT_EQ(mane.shrink, 1);
    command(2021);
    EXPECT_EQ(mane.shrink, 2);
    EXPECT_EQ(option_values.shrinkFactor, 2);
    // The minus key zooms out and its character starts a negative prefix: a space then moves
    // by 0 pages.
    current_page = 5;
    win::input::key(main_window, VK_SUBTRACT);
    pump();
    EXPECT_EQ(mane.shrink, 3);
    type(" ");
    EXPECT_EQ(current_page, 5);
}

TEST_F(Keys, ShrinkKey) {
    type("3s");
    EXPECT_EQ(mane.shrink, 3);
    EXPECT_EQ(status(4), " 3");
    EXPECT_EQ(shown_page(), 0);
    int beeps = headless::beep_count();
    // Zero is refused with a beep and the factor stays, unlike a missing number, which asks for
    // the fitting factor.
    type("0s");
    EXPECT_EQ(mane.shrink, 3);
    EXPECT_EQ(headless::beep_count(), beeps + 1);
    // Without a number: the smallest factor at which the whole page fits the client area.
    apply_shrink_factor(1);
    type("s");
    RECT r = client_rect();
    // This is page / (client - 2) rounded up, on the tighter axis, so two pixels stay free. With a
    // client width of 1002, a page 2000 wide needs factor 2 and one 2001 wide needs 3.
    int fit = std::max((dvi_file.page_width + r.right - 3) / (r.right - 2),
                       (dvi_file.page_height + r.bottom - 3) / (r.bottom - 2));
    EXPECT_EQ(mane.shrink, fit);
    EXPECT_LE(dvi_file.shrunk_page_width, r.right);
    EXPECT_LE(dvi_file.shrunk_page_height, r.bottom);
}

TEST_F(Keys, ApplyShrinkFactorIgnoresBadAndUnchangedFactors) {
    for (int n : {0, -2, 4}) {
        // Field 4 is blanked first, so finding it still empty shows that the call returned without
        // rewriting it. The 4 in the list is the factor already in force.
        set_status_text("", 4);
        apply_shrink_factor(n);
        EXPECT_EQ(mane.shrink, 4) << n;
        EXPECT_EQ(status(4), "") << n;
    }
}

TEST_F(Keys, DensityAndGammaKeys) {
    int beeps = headless::beep_count();
    type("S");
    EXPECT_EQ(headless::beep_count(), beeps + 1);
    option_values.grey = true;
    // The same key sets gamma in grey mode and density otherwise. In grey the number is
    // hundredths, so 250 gives 2.5, and 0 resets gamma to 1. Without grey it is a percentage, and
    // a negative one beeps and keeps the old value.
    type("250S");
    EXPECT_FLOAT_EQ(option_values.gamma, 2.5f);
    type("0S");
    EXPECT_FLOAT_EQ(option_values.gamma, 1.0f);
    type("0G");
    EXPECT_FALSE(option_values.grey);
    type("70S");
    EXPECT_EQ(option_values.densityPercent, 70);
    type("-5S");
    EXPECT_EQ(option_values.densityPercent, 70);
    EXPECT_EQ(headless::beep_count(), beeps + 2);
    type("G");
    EXPECT_TRUE(option_values.grey);
    // 256 & 255 is 0, which means off, just as "0G" does.
    type("256G"); // the low byte only
    EXPECT_FALSE(option_values.grey);
}

TEST_F(Keys, KeysAreCaseSensitive) {
    POINT at = on_page(40, 50);
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    type("m");
    EXPECT_EQ(home_left, 0);
    type("M");
    EXPECT_EQ(home_left, 160);
    EXPECT_EQ(home_top, 200);
    EXPECT_EQ(status(0), "Setting home to   160,   200");
    ASSERT_TRUE(option_values.sideMargin.has_value());
    EXPECT_EQ(*option_values.sideMargin, "0.68cm");
    EXPECT_EQ(*option_values.topMargin, "0.85cm");
    testing::internal::CaptureStdout();
    type("h");
    type("H");
    type("?");
    std::string help = testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    for (char ch : help)
        lines += ch == '\n';
    EXPECT_EQ(lines, 3u * static_cast<std::size_t>(key_help_line_count()));
}

TEST_F(Keys, HomeBeyondThePageEdgeIsThePageEdge) {
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(900, 10));
    type("M");
    // Home is kept in unshrunk pixels, hence the page width times the factor 4.
    EXPECT_EQ(home_left, dvi_file.shrunk_page_width * 4);
}

TEST_F(Keys, KeepPositionJumpsHomeOnEveryPageChange) {
    type("2s");
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), 0);
    ASSERT_EQ(scroll_y, 100);
    // Off: page changes leave the scroll position.
    type(" ");
    EXPECT_EQ(scroll_y, 100);
    home_top = 120; // unshrunk: 60 at shrink 2
    type("k");
    EXPECT_EQ(status(0), "Home position kept.");
    EXPECT_TRUE(option_values.keepPosition);
    type(" ");
    EXPECT_EQ(scroll_y, 60);
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
    // With the position kept, "^" returns to home, 120 / 2 = 60; once it is not kept, the same key
    // goes to 0.
    type("^");
    EXPECT_EQ(scroll_y, 60);
    type("0k");
    EXPECT_EQ(status(0), "Home position not kept.");
    type("^");
    EXPECT_EQ(scroll_y, 0);
    command(2011);
    // The menu command toggles the setting, and its message has two spaces where the "k" key's has
    // one.
    EXPECT_EQ(status(0), "Home position  kept.");
    command(2011);
    EXPECT_EQ(status(0), "Home position not kept.");
}

TEST_F(Keys, GridModes) {
    // A centimetre grid at shrink 3 and 600 dpi: unit ceil(236 / 3) = 79.
    option_values.paper = std::string("8cm x 10cm");
    set_paper();
    ASSERT_EQ(grid_unit, 236);
    type("3s");
    const char* texts[] = {"Grid mode 79.00 pixels", "Grid mode 39.50 pixels",
                           "Grid mode 19.75 pixels", "Grid mode off"};
    for (const char* text : texts) {
        command(40039);
        EXPECT_EQ(status(0), text);
    }
    EXPECT_EQ(grid_mode, 0);
    // The grid's lines are in ink on the white page.
    type("1D");
    EXPECT_EQ(grid_mode, 1);
    int lines = 0;
    POINT o = on_page(5, 0);
    for (int y = 1; y < 300; ++y)
        lines += ink_at(o.x, o.y + y) && !ink_at(o.x, o.y + y - 1);
    EXPECT_GE(lines, 3);
    testing::internal::CaptureStderr();
    type("4D");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: invalid grid_mode 4"), std::string::npos);
    type("D");
    EXPECT_EQ(grid_mode, 0);
}

TEST_F(Keys, RulerUnitsAndPointerReadout) {
    option_values.pixelsPerInch = 600;
    set_ruler_unit();
    type("3s");
    // Counted from the page's frame corner, wherever the page shows in the window.
    POINT at = on_page(100, 200);
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    pump();
    EXPECT_EQ(status(6), "    36.135pt x     72.270pt");
    const char* sequence[] = {"sp", "bp", "cc", "cm", "dd", "in", "mm", "pc", "pt"};
    for (const char* unit : sequence) {
        type("t");
        EXPECT_EQ(std::string(ruler_unit), unit);
        EXPECT_EQ(status(0), std::string("Ruler units = ") + unit + "\n");
    }
    for (int i = 0; i < 6; ++i)
        type("t"); // "in"
    EXPECT_EQ(status(6), "     0.500in x      1.000in");
    // The same page point at another factor reads the same.
    type("6s");
    at = on_page(50, 100);
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(status(6), "     0.500in x      1.000in");
    // Scrolling alone does not refresh it; the next move counts from the scroll position.
    type("1s");
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60), 0);
    EXPECT_EQ(status(6), "     0.500in x      1.000in");
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(status(6), "     0.000in x      0.100in");
}

// --- Scrolling -------------------------------------------------------------------------------

class Scrolling : public Keys {
  protected:
    void SetUp() override {
        Keys::SetUp();
        type("2s");
        RECT r = client_rect();
        ASSERT_GT(dvi_file.shrunk_page_height, r.bottom);
        ASSERT_LT(dvi_file.shrunk_page_width, r.right);
        bottom = dvi_file.shrunk_page_height - r.bottom;
    }
    // The largest vertical scroll position, page height less client height. It holds for shrink 2
    // only; a test that changes the factor must work out its own limit.
    int bottom = 0;
};

TEST_F(Scrolling, VerticalRequests) {
    RECT r = client_rect();
    // A line is 5 pixels and a page two thirds of the client height, with results clamped to
    // 0..bottom. Position 60000 must end at the bottom, so the 16-bit value is taken as unsigned.
    // SB_THUMBTRACK and SB_ENDSCROLL move nothing.
    struct Case {
        WPARAM request;
        int from, to;
    } cases[] = {
        {SB_LINEDOWN, 0, 5},
        {SB_LINEUP, 0, 0},
        {SB_LINEUP, 12, 7},
        {SB_PAGEDOWN, 0, 2 * static_cast<int>(r.bottom) / 3},
        {MAKEWPARAM(SB_THUMBPOSITION, 50), 0, 50},
        {MAKEWPARAM(SB_THUMBPOSITION, 60000), 0, bottom},
        {SB_THUMBTRACK, 30, 30},
        {SB_ENDSCROLL, 30, 30},
        {SB_BOTTOM, 30, bottom},
        {SB_TOP, 30, 0},
    };
    for (const Case& c : cases) {
        current_page = 5;
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.from), 0);
        ASSERT_EQ(scroll_y, c.from);
        SendMessage(client_window, WM_VSCROLL, c.request, 0);
        EXPECT_EQ(scroll_y, c.to) << LOWORD(c.request) << " from " << c.from;
        EXPECT_EQ(GetScrollPos(client_window, SB_VERT), c.to);
        // Scroll bar messages stay on their page even at an edge; turning belongs to the keys.
        EXPECT_EQ(current_page, 5);
    }
}

TEST_F(Scrolling, ScrolledContentsMatchAFreshPaint) {
    type("2 ");
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 300), 0);
    pump();
    // The square of page 2 is drawn where it belongs on the scrolled page.
    EXPECT_EQ(shown_page(), 2);
    RECT r = client_rect();
    std::vector<COLORREF> scrolled;
    for (int y = 0; y < r.bottom; y += 7)
        for (int x = 0; x < dvi_file.shrunk_page_width; x += 7)
            scrolled.push_back(pixel(x, y));
    // Forces a full repaint to compare with the contents that scrolling left. Both passes must
    // visit the pixels in the same order, as the samples are matched by index alone.
    refresh_page();
    pump();
    std::size_t i = 0, differ = 0;
    for (int y = 0; y < r.bottom; y += 7)
        for (int x = 0; x < dvi_file.shrunk_page_width; x += 7)
            differ += scrolled[i++] != pixel(x, y);
    EXPECT_EQ(differ, 0u);
}

TEST_F(Scrolling, PageTurningAtPageEdges) {
    current_page = 5;
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60000), 0);
    ASSERT_EQ(scroll_y, bottom);
    // Page down at the bottom: the next page, at its top.
    key(VK_NEXT);
    EXPECT_EQ(current_page, 6);
    EXPECT_EQ(scroll_y, 0);
    EXPECT_EQ(status(2), "    7 of    20");
    // Page up at the top: the previous page, at its bottom.
    type("u");
    EXPECT_EQ(current_page, 5);
    EXPECT_EQ(scroll_y, bottom);
    // The bottom request at the bottom turns as well (the End key does not), and "d" is page
    // down.
    key(VK_END);
    EXPECT_EQ(current_page, 5);
    SendMessage(client_window, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(current_page, 6);
    EXPECT_EQ(scroll_y, 0);
    type("d");
    EXPECT_EQ(scroll_y, 2 * static_cast<int>(client_rect().bottom) / 3);
    EXPECT_EQ(current_page, 6);
    // Neither end of the document turns or moves.
    command(2012);
    SendMessage(client_window, WM_VSCROLL, SB_BOTTOM, 0);
    key(VK_NEXT);
    EXPECT_EQ(current_page, 19);
    EXPECT_EQ(scroll_y, bottom);
    command(2009);
    SendMessage(client_window, WM_VSCROLL, SB_TOP, 0);
    key(VK_PRIOR);
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(scroll_y, 0);
    // Ctrl+Page Up goes to the first page and scrolls a screen up (nothing at its top).
    current_page = 8;
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
    key(VK_PRIOR, win::input::ctrl);
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(scroll_y, 0);
    EXPECT_EQ(shown_page(), 0);
}

TEST_F(Scrolling, AnAxisThePageFitsHasOnlyPositionZero) {
    for (WORD request : {SB_LINERIGHT, SB_PAGERIGHT, SB_RIGHT}) {
        SendMessage(client_window, WM_HSCROLL, request, 0);
        EXPECT_EQ(scroll_x, 0);
    }
    SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 300), 0);
    EXPECT_EQ(scroll_x, 0);
    type("r");
    EXPECT_EQ(scroll_x, 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(client_window, SB_HORZ, &info);
    // When the page fits, the range is the client width instead of the page width, which leaves no
    // room to scroll.
    EXPECT_EQ(info.nMax, client_rect().right - 1);
    GetScrollInfo(client_window, SB_VERT, &info);
    // The last position a scroll bar allows is nMax - nPage + 1. For a page 1000 high in a client
    // of 600 that is 999 - 600 + 1 = 400, the same as page height less client height.
    EXPECT_EQ(info.nMax, dvi_file.shrunk_page_height - 1);
    EXPECT_EQ(static_cast<int>(info.nPage), client_rect().bottom);
}

TEST_F(Scrolling, HorizontalRequestsAtShrinkOne) {
    // Only at this factor is the page wider than the client; the assertion below guards that,
    // since otherwise each position would be 0.
    type("1s");
    RECT r = client_rect();
    int right = dvi_file.shrunk_page_width - r.right;
    ASSERT_GT(right, 0);
    // A plain arrow moves a line of 5 pixels, Shift makes it two thirds of the client width, and
    // Ctrl goes straight to the edge.
    struct Case {
        int vk;
        unsigned mods;
        int from, to;
    } cases[] = {
        {VK_RIGHT, 0, 0, 5},
        {VK_LEFT, 0, 0, 0},
        {VK_RIGHT, win::input::shift, 0, 2 * static_cast<int>(r.right) / 3},
        {VK_RIGHT, win::input::ctrl, 0, right},
        {VK_LEFT, win::input::ctrl, 100, 0},
        {VK_LEFT, win::input::shift, right, right - 2 * static_cast<int>(r.right) / 3},
    };
    for (const Case& c : cases) {
        SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.from), 0);
        key(c.vk, c.mods);
        EXPECT_EQ(scroll_x, c.to) << c.vk << " from " << c.from;
    }
}

} // namespace
} // namespace ui_test
