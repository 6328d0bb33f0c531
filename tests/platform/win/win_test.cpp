// SPDX-License-Identifier: MIT
// The window layer through its headless backend: routing and queue order, painting, scroll
// bars, keys, the controls, dialogs, property sheets, menus and the hand-over.
#include "platform/win/controls.h"
#include "platform/win/headless/headless.h"
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the window layer through its headless backend and checks what a recording window
// procedure saw. Windows of the Recorder class log watched messages, paint rectangles and
// WM_COPYDATA payloads into three global vectors, which the fixture clears before each test and
// tests clear again to look at one step. Input enters through win::input, and win::pump_messages
// or a GetMessage loop delivers what is queued. A modal dialog blocks its caller, so a test queues
// a script beforehand, and the backend runs it while the dialog is open.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    short ctrl; // GetKeyState(VK_CONTROL) while handled
};

// Holds sent and posted messages alike, in the order in which the procedure was entered.
std::vector<Seen> seen;
std::vector<RECT> paints;
std::vector<std::string> copied;

// Messages not listed here are handled but not logged. Several tests compare the exact size of the
// log or index into it, so adding a message can shift their numbers.
bool watched(UINT m) {
    switch (m) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_USER:
    case WM_USER + 1:
    case WM_USER + 2:
    case WM_MOUSEMOVE:
    case WM_VSCROLL:
    case WM_PAINT:
    case WM_COPYDATA:
    case WM_TIMER:
        return true;
    default:
        return false;
    }
}

LRESULT recording_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    // Logged before handling, so a message sent from inside a handler stands after the one that
    // caused it, and the Ctrl state is the one in force on entry.
    if (watched(m)) seen.push_back(Seen{hwnd, m, wp, lp, GetKeyState(VK_CONTROL)});
    switch (m) {
    case WM_USER + 1:
        // A result computed from wParam shows that SendMessage hands back the procedure's own
        // answer: 21 gives 42.
        return static_cast<LRESULT>(wp * 2);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        // rcPaint is filled in by BeginPaint, so it can only be read from here on.
        paints.push_back(ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // Taken by length, so records with zero bytes inside arrive whole; the sender's buffer
        // need not outlive the call.
        copied.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, m, wp, lp);
    }
}

// Keeps arrival order and repeats, so the result can be compared with an expected sequence or just
// counted.
std::vector<UINT> messages_for(HWND h, std::initializer_list<UINT> which) {
    std::vector<UINT> out;
    for (const Seen& s : seen)
        if (s.hwnd == h && std::find(which.begin(), which.end(), s.message) != which.end())
            out.push_back(s.message);
    return out;
}

// Declared ahead because the test for surfaces and contexts opens this dialog before the dialog
// section defines it.
win::DialogTemplate goto_template();
INT_PTR goto_proc(HWND dlg, UINT m, WPARAM wp, LPARAM);

class Win : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before RegisterClass: the Recorder class of the previous test would otherwise
        // still be there, and a second registration fails.
        headless::reset();
        runtime::clear_recorded_message_boxes();
        seen.clear();
        paints.clear();
        copied.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = recording_proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        wc.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClass(&wc), 0);
    }

    // Created hidden, so nothing is painted until ShowWindow. The caption takes no client space
    // here: a height of 200 gives 200 client rows until a menu bar is set.
    HWND top(int w = 300, int h = 200, DWORD style = WS_CAPTION | WS_SYSMENU) {
        return CreateWindow("Recorder", "Top", style, 0, 0, w, h, nullptr, nullptr, nullptr,
                            nullptr);
    }
    // Has WS_VISIBLE from the start, but is painted only once its parent is shown.
    HWND child(HWND parent, int x, int y, int w, int h, DWORD style = 0) {
        return CreateWindowEx(0, "Recorder", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              nullptr, nullptr, nullptr);
    }
};

TEST_F(Win, ClassesCompareWithoutCaseAndRegisterOnce) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recording_proc;
    // Differs from the fixture's class in case only, so it must collide with it.
    wc.lpszClassName = "RECORDER";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(Win, CreationSendsCreateSizeThenVisibleChildrenGetPainted) {
    HWND h = top();
    ASSERT_TRUE(h);
    // Both messages arrive during CreateWindow, without a pump and although the window is still
    // hidden.
    EXPECT_EQ(messages_for(h, {WM_CREATE, WM_SIZE}), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    HWND c = child(h, 10, 20, 50, 40, WS_HSCROLL | WS_VSCROLL);
    RECT r;
    GetClientRect(c, &r);
    // Each scroll bar takes 16 pixels: the vertical one leaves a width of 34, the horizontal one a
    // height of 24.
    EXPECT_EQ(r.right, 50 - 16);
    EXPECT_EQ(r.bottom, 40 - 16);
    GetWindowRect(c, &r);
    // The parent sits at 0,0 without a frame offset, so the child's position in it is also its
    // screen position.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // Nothing is painted while the parent is hidden.
    win::pump_messages();
    EXPECT_TRUE(paints.empty());
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    // One paint each for the parent and the child.
    EXPECT_EQ(paints.size(), 2u);
    EXPECT_EQ(GetActiveWindow(), h);
    EXPECT_EQ(GetFocus(), h);
}

TEST_F(Win, PostedMessagesComeBeforeInputThenQuitThenPaint) {
    HWND h = top();
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    seen.clear();
    paints.clear();
    // Queued first, yet it comes out after both posted messages: the order depends on the kind of
    // message before the time it was queued.
    win::input::key_down(h, 'A');
    PostMessage(h, WM_USER, 1, 0);
    InvalidateRect(h, nullptr, FALSE);
    PostMessage(h, WM_USER, 2, 0);
    PostQuitMessage(7);
    MSG m;
    std::vector<UINT> order;
    // GetMessage returns false for WM_QUIT, so the loop ends with the paint still due and m
    // holding the quit and its code 7.
    while (GetMessage(&m, nullptr, 0, 0)) {
        order.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_KEYDOWN}));
    // The paint is still due; with nothing left, the headless GetMessage says quit (code 0).
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0) && m.message != WM_PAINT);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    // The procedure's BeginPaint validates the window; otherwise the next GetMessage would return
    // this paint again.
    DispatchMessage(&m);
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(Win, SendRunsAtOncePostWaitsForTheLoop) {
    HWND h = top();
    seen.clear();
    // The handler has run by the time SendMessage returns, which is why the log already holds its
    // entry on the next line.
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(PostMessage(h, WM_USER + 1, 5, 0));
    EXPECT_EQ(seen.size(), 1u);
    // pump_messages returns the number of messages it delivered.
    EXPECT_EQ(win::pump_messages(), 1);
    EXPECT_EQ(seen.size(), 2u);
    // No window has this handle, so the post is refused at once instead of being queued.
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(std::uintptr_t{12345}), WM_USER, 0, 0));
    // Posted messages for a window that is gone are dropped.
    PostMessage(h, WM_USER, 0, 0);
    DestroyWindow(h);
    seen.clear();
    win::pump_messages();
    EXPECT_TRUE(seen.empty());
}

TEST_F(Win, WindowsGiveBackTheirSurfacesAndContexts) {
    // Taken before any window exists; the test ends by asking for exactly these counts again.
    int objects = gdi::live_object_count();
    int dcs = gdi::live_dc_count();
    HWND h = top();
    HWND c = child(h, 0, 0, 50, 50);
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    // This context is not released by the test, so destroying the window has to give it back.
    EXPECT_TRUE(GetDC(c));
    static const win::DialogTemplate tmpl = goto_template();
    headless::push_dialog_script([](HWND dlg) { win::input::click(GetDlgItem(dlg, IDOK)); });
    DialogBoxIndirectParam(nullptr, &tmpl, h, goto_proc, 0);
    // Shows that contexts really were live, so that the equal counts after DestroyWindow mean
    // something.
    EXPECT_GT(gdi::live_dc_count(), dcs);
    DestroyWindow(h);
    EXPECT_EQ(gdi::live_object_count(), objects);
    EXPECT_EQ(gdi::live_dc_count(), dcs);
}

TEST_F(Win, DestroyReachesChildrenAfterTheParent) {
    HWND h = top();
    HWND c = child(h, 0, 0, 10, 10);
    // A popup that names the child as its parent window, so it has to go when the child goes.
    HWND owned = CreateWindow("Recorder", "", WS_POPUP, 0, 0, 5, 5, c, nullptr, nullptr, nullptr);
    seen.clear();
    DestroyWindow(h);
    std::vector<HWND> order;
    for (const Seen& s : seen)
        if (s.message == WM_DESTROY) order.push_back(s.hwnd);
    // Each window hears of its end before the windows that depend on it: the parent, its child,
    // then the child's popup.
    EXPECT_EQ(order, (std::vector<HWND>{h, c, owned}));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(Win, PaintGetsTheUnionOfInvalidRectanglesAndErasesWithTheClassBrush) {
    HWND h = top(200, 100);
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    paints.clear();
    // Paint something dark everywhere, then invalidate two pieces with erase.
    HDC dc = GetDC(h);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(h, dc);
    // The union runs from the smallest left and top to the largest right and bottom: 10,5 to
    // 60,20. Point 30,12 lies in neither piece but inside the union, so it is erased as well.
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
    InvalidateRect(h, &a, TRUE);
    InvalidateRect(h, &b, TRUE);
    win::pump_messages();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].left, 10);
    EXPECT_EQ(paints[0].top, 5);
    EXPECT_EQ(paints[0].right, 60);
    EXPECT_EQ(paints[0].bottom, 20);
    // Read from the window's surface: 192,192,192 is the class's light grey brush, and black is
    // what was filled in before.
    HBITMAP s = win::window_surface(h);
    EXPECT_EQ(gdi::bitmap_pixel(s, 30, 12), RGB(192, 192, 192)); // inside the union
    EXPECT_EQ(gdi::bitmap_pixel(s, 70, 12), RGB(0, 0, 0));       // outside it
    // Invalidating outside the client area changes nothing.
    RECT out{500, 500, 600, 600};
    // Clipped to the client area this rectangle is empty, so no paint falls due and the pump has
    // nothing to deliver.
    InvalidateRect(h, &out, TRUE);
    EXPECT_EQ(win::pump_messages(), 0);
}

TEST_F(Win, UpdateWindowPaintsNowAndAProcedureThatNeverValidatesCannotLoop) {
    HWND h = top();
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    paints.clear();
    InvalidateRect(h, nullptr, FALSE);
    // Paints without going through the queue, which leaves nothing invalid for the pump that
    // follows.
    UpdateWindow(h);
    EXPECT_EQ(paints.size(), 1u);
    EXPECT_EQ(win::pump_messages(), 0);

    WNDCLASS wc{};
    // Returns without BeginPaint, so the window stays invalid. The pump must deliver that paint
    // once and then stop instead of repeating it for ever.
    wc.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    wc.lpszClassName = "Lazy";
    RegisterClass(&wc);
    HWND lazy =
        CreateWindow("Lazy", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(lazy);
    EXPECT_EQ(win::pump_messages(), 1);
}

TEST_F(Win, ScrollInfoIsClampedAsWin32Does) {
    HWND h = top();
    HWND c = child(h, 0, 0, 100, 100, WS_VSCROLL);
    // The highest position is max - page + 1: for 0 to 99 with a page of 10 that is 90, so 95
    // becomes 90. A page is cut to the length of the range, so 50 in 0 to 9 becomes 10 and leaves
    // only position 0. A page of 0 allows the full range, and 200 becomes 99.
    struct Case {
        int min, max;
        UINT page;
        int pos;
        UINT want_page;
        int want_pos;
    } cases[] = {
        {0, 99, 10, 50, 10, 50}, {0, 99, 10, 95, 10, 90}, {0, 99, 10, -5, 10, 0},
        {0, 9, 50, 5, 10, 0},    {0, 99, 0, 200, 0, 99},  {5, 5, 1, 0, 1, 5},
        {0, 99, 100, 3, 100, 0},
    };
    for (const Case& k : cases) {
        SCROLLINFO si{sizeof si, SIF_ALL, k.min, k.max, k.page, k.pos, 0};
        // SetScrollInfo returns the position after clamping, and reading it back must give the
        // same.
        EXPECT_EQ(SetScrollInfo(c, SB_VERT, &si, TRUE), k.want_pos) << k.max << " " << k.pos;
        SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(c, SB_VERT, &got);
        EXPECT_EQ(got.nPage, k.want_page);
        EXPECT_EQ(got.nPos, k.want_pos);
    }
    // A position-only change is clamped against the range and page in force.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
    SetScrollInfo(c, SB_VERT, &si, TRUE);
    // With SIF_POS alone the range and page set before stay in force, so 1000 ends at 99 - 10 + 1
    // = 90.
    si.fMask = SIF_POS;
    si.nPos = 1000;
    EXPECT_EQ(SetScrollInfo(c, SB_VERT, &si, TRUE), 90);
    EXPECT_EQ(GetScrollPos(c, SB_VERT), 90);
}

TEST_F(Win, ScrollWindowExShiftsPixelsAndInvalidatesTheUncoveredStrip) {
    HWND h = top(100, 100);
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    paints.clear();
    HDC dc = GetDC(h);
    // Gives each row its own number as the red value, so a pixel tells which row it came from.
    for (int y = 0; y < 100; ++y)
        SetPixel(dc, 5, y, RGB(y, 0, 0));
    RECT updated;
    EXPECT_EQ(
        ScrollWindowEx(h, 0, -10, nullptr, nullptr, nullptr, &updated, SW_INVALIDATE | SW_ERASE),
        SIMPLEREGION);
    HBITMAP s = win::window_surface(h);
    // Ten rows up: row 0 now shows what was row 10, and row 89 shows the old last row, 99. Rows 90
    // to 99 have no source and become the strip to repaint.
    EXPECT_EQ(gdi::bitmap_pixel(s, 5, 0), RGB(10, 0, 0));
    EXPECT_EQ(gdi::bitmap_pixel(s, 5, 89), RGB(99, 0, 0));
    EXPECT_EQ(updated.top, 90);
    EXPECT_EQ(updated.bottom, 100);
    // Ten columns to the right: the mark in column 5 moves to 15, and columns 0 to 9 are uncovered
    // over the full height.
    EXPECT_EQ(ScrollWindowEx(h, 10, 0, nullptr, nullptr, nullptr, &updated, SW_INVALIDATE),
              SIMPLEREGION);
    EXPECT_EQ(gdi::bitmap_pixel(s, 15, 0), RGB(10, 0, 0));
    EXPECT_EQ(updated.left, 0);
    EXPECT_EQ(updated.right, 10);
    win::pump_messages();
    // The two strips are merged into one paint instead of being delivered separately.
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].left, 0); // the union of both strips
    EXPECT_EQ(paints[0].top, 0);
    EXPECT_EQ(paints[0].right, 100);
    EXPECT_EQ(paints[0].bottom, 100);
    ReleaseDC(h, dc);
}

TEST_F(Win, KeysCarryRepeatCountsAndTranslateToCharacters) {
    HWND h = top();
    ShowWindow(h, SW_SHOW);
    win::pump_messages();
    seen.clear();
    // The 3 is a repeat count: one message stands for three presses and carries the number in the
    // low word of lParam.
    win::input::key_down(h, VK_ADD, win::input::none, 3);
    win::input::key_down(h, 'L', win::input::ctrl);
    win::input::key_down(h, VK_SUBTRACT);
    win::input::key_down(h, VK_LEFT, win::input::shift);
    win::pump_messages();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Seen& s : seen)
        got.emplace_back(s.message, s.wParam);
    // Ctrl+L gives character 12, as L is the twelfth letter. The arrow key has no character, so
    // four key-downs give only three WM_CHAR.
    std::vector<std::pair<UINT, WPARAM>> want{
        {WM_KEYDOWN, VK_ADD},      {WM_CHAR, '+'}, {WM_KEYDOWN, 'L'},     {WM_CHAR, 12},
        {WM_KEYDOWN, VK_SUBTRACT}, {WM_CHAR, '-'}, {WM_KEYDOWN, VK_LEFT},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(seen[0].lParam & 0xFFFF, 3);
    EXPECT_EQ(seen[1].lParam & 0xFFFF, 3); // WM_CHAR keeps the key's lParam
    EXPECT_LT(seen[2].ctrl, 0);            // Ctrl held while Ctrl+L is handled
    EXPECT_EQ(seen[4].ctrl, 0);

    // Held keys join a key-down the program has not taken yet.
    seen.clear();
    // Sixteen held presses of count 1 end up as a single message with count 16, because nothing is
    // pumped between them.
    for (int i = 0; i < 16; ++i)
        win::input::key_down(h, VK_RETURN, win::input::none, 1, -1, true);
    win::pump_messages();
    ASSERT_EQ(messages_for(h, {WM_KEYDOWN}).size(), 1u);
    EXPECT_EQ(seen[0].lParam & 0xFFFF, 16);
    EXPECT_EQ(seen[0].lParam & 0xF, 0); // the low nibble alone reads 0

    seen.clear();
    win::input::type_text(h, "1?H");
    win::pump_messages();
    std::string chars;
    for (const Seen& s : seen)
        if (s.message == WM_CHAR) chars += static_cast<char>(s.wParam);
    EXPECT_EQ(chars, "1?H");
    // Entries 0 and 1 are the key and character of "1", so entry 2 is the key press behind "?".
    EXPECT_EQ(seen[2].wParam, static_cast<WPARAM>(VK_OEM_2));
}

TEST_F(Win, TimersFireWhenTheQueueIsEmptyOncePerPump) {
    HWND h = top();
    // An interval of 0 is due at once, yet the posted message still goes first. Firing once per
    // pump also lets pump_messages return while such a timer is set.
    EXPECT_EQ(SetTimer(h, 5, 0, nullptr), 5u);
    PostMessage(h, WM_USER, 0, 0);
    seen.clear();
    win::pump_messages();
    EXPECT_EQ(messages_for(h, {WM_USER, WM_TIMER}), (std::vector<UINT>{WM_USER, WM_TIMER}));
    EXPECT_EQ(seen.back().wParam, 5u);
    EXPECT_TRUE(KillTimer(h, 5));
    seen.clear();
    win::pump_messages();
    EXPECT_TRUE(seen.empty());
}

TEST_F(Win, TheCloseBoxDestroysThroughTheDefaultProcedure) {
    HWND h = top();
    ShowWindow(h, SW_SHOW);
    // recording_proc does not handle the close message itself, so it reaches DefWindowProc, which
    // destroys the window.
    EXPECT_TRUE(win::input::close(h));
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(Win, StringTableAndVersion) {
    win::register_string(1, "Ovelo");
    char buffer[100];
    EXPECT_EQ(LoadString(nullptr, 1, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Ovelo");
    // The size counts the terminator: a buffer of 3 takes two characters and the zero, and the
    // return value is the 2 characters copied.
    EXPECT_EQ(LoadString(nullptr, 1, buffer, 3), 2);
    EXPECT_STREQ(buffer, "Ov");
    EXPECT_EQ(LoadString(nullptr, 2005, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    OSVERSIONINFO v{};
    // The structure has to state its size first: with the field at 0 the call is refused, with 148
    // it succeeds.
    EXPECT_FALSE(GetVersionEx(&v));
    v.dwOSVersionInfoSize = 148;
    EXPECT_TRUE(GetVersionEx(&v));
}

TEST_F(Win, InputToADisabledWindowIsRefused) {
    HWND h = top();
    ShowWindow(h, SW_SHOW);
    EnableWindow(h, FALSE);
    // Refusal is reported through the return value, so a test can tell a rejected key from one
    // that was queued.
    EXPECT_FALSE(win::input::key_down(h, 'A'));
    EXPECT_FALSE(win::input::mouse_move(h, 1, 1));
}

TEST_F(Win, ActivationMovesBetweenTopLevelWindows) {
    HWND a = top();
    HWND b = top();
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), b);
    seen.clear();
    win::input::activate(a, WA_CLICKACTIVE);
    ASSERT_EQ(seen.size(), 2u);
    // The window that loses activation hears of it before the one that gains it.
    EXPECT_EQ(seen[0].hwnd, b);
    EXPECT_EQ(LOWORD(seen[0].wParam), WA_INACTIVE);
    EXPECT_EQ(seen[1].hwnd, a);
    EXPECT_EQ(LOWORD(seen[1].wParam), WA_CLICKACTIVE);
    seen.clear();
    // Deactivating without naming a successor leaves no window active, instead of falling back to
    // b.
    win::input::activate(a, WA_INACTIVE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(LOWORD(seen[0].wParam), WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Win, ResizeSendsSizeWithTheClientExtentAndMinimiseSaysSo) {
    HWND h = top(300, 200);
    seen.clear();
    win::input::resize(h, 400, 250);
    // The message is already logged without a pump: a resize sends WM_SIZE, it does not post it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(LOWORD(seen[0].lParam), 400);
    EXPECT_EQ(HIWORD(seen[0].lParam), 250);
    seen.clear();
    ShowWindow(h, SW_SHOW);
    win::input::minimize(h);
    EXPECT_TRUE(IsIconic(h));
    ASSERT_FALSE(messages_for(h, {WM_SIZE}).empty());
    // For WM_SIZE wParam tells the kind of change, so minimising and restoring can be told apart
    // without looking at the size.
    EXPECT_EQ(seen.back().wParam, SIZE_MINIMIZED);
    win::input::restore(h);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_EQ(seen.back().wParam, SIZE_RESTORED);
}

TEST_F(Win, StatusBarKeepsPartsTextsAndBorderFlagsAndDocksAtTheBottom) {
    HWND h = top(400, 300);
    HWND sb = CreateStatusWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, "Status", h, 102);
    ASSERT_TRUE(sb);
    EXPECT_EQ(GetDlgCtrlID(sb), 102);
    char buffer[64];
    // The low word of the answer is the text length, 6 for "Status"; the high word carries the
    // drawing flags checked further down.
    EXPECT_EQ(LOWORD(SendMessage(sb, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer))), 6);
    EXPECT_STREQ(buffer, "Status");
    // Right edges of three parts, with -1 running to the end of the bar. Parts count from 0, so
    // setting text in part 3 fails.
    int edges[3] = {100, 200, -1};
    EXPECT_TRUE(SendMessage(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    // The part number and the border flag share wParam, and reading the part back must return the
    // two separately.
    SendMessage(sb, SB_SETTEXT, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>("Page:"));
    SendMessage(sb, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("    1 of     3"));
    EXPECT_FALSE(SendMessage(sb, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("no such part")));
    LRESULT r = SendMessage(sb, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, "Page:");
    EXPECT_EQ(HIWORD(r), SBT_NOBORDERS);
    r = SendMessage(sb, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, "    1 of     3");
    EXPECT_EQ(HIWORD(r), 0);
    int back[3] = {};
    EXPECT_EQ(SendMessage(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[1], 200);
    // Forwarded WM_SIZE: the bar spans the parent's new width at its bottom.
    win::input::resize(h, 500, 320);
    // recording_proc does not pass size changes on to its children, so the test forwards this one
    // as an owner of a status bar has to.
    SendMessage(sb, WM_SIZE, 0, MAKELPARAM(500, 320));
    RECT rc;
    GetWindowRect(sb, &rc);
    RECT client;
    GetClientRect(sb, &client);
    EXPECT_EQ(rc.right - rc.left, 500);
    EXPECT_EQ(rc.bottom, 320);
    EXPECT_GT(client.bottom, 0);
}

TEST_F(Win, ToolBarButtonsSendCommandsAndCheckButtonsToggle) {
    HWND h = top(400, 300);
    BITMAPINFO bi{};
    // Three images of 18 by 17 side by side, 54 pixels wide. The negative height puts the top row
    // first, so pixel 18 is the first one of image 1.
    bi.bmiHeader = BITMAPINFOHEADER{40, 18 * 3, -17, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    static_cast<std::uint32_t*>(bits)[18] = 0x00FF0000; // image 1, top-left: red
    TBBUTTON buttons[] = {
        {0, 2004, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
        {1, 40050, TBSTATE_ENABLED, TBSTYLE_CHECK, 0, 0},
        {2, 40049, TBSTATE_ENABLED | TBSTATE_HIDDEN, TBSTYLE_BUTTON, 0, 0},
    };
    ShowWindow(h, SW_SHOW);
    HWND tb = CreateToolbarEx(h, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 113, 3, nullptr,
                              reinterpret_cast<UINT_PTR>(strip), buttons, 4, 0, 0, 18, 17,
                              sizeof(TBBUTTON));
    ASSERT_TRUE(tb);
    DeleteObject(strip); // the tool bar keeps its own copy
    // The separator and the hidden button count as well.
    EXPECT_EQ(SendMessage(tb, TB_BUTTONCOUNT, 0, 0), 4);
    RECT rc;
    GetClientRect(tb, &rc);
    EXPECT_EQ(rc.bottom, 17 + 6 + 4);
    EXPECT_EQ(rc.right, 400);
    seen.clear();
    // The command is sent while the button is pressed, so it can be checked without a pump. The
    // two refused presses below send none, which leaves exactly two entries.
    EXPECT_TRUE(win::input::press_tool_button(tb, 2004));
    EXPECT_TRUE(win::input::press_tool_button(tb, 40050));
    EXPECT_FALSE(win::input::press_tool_button(tb, 40049)); // hidden
    EXPECT_FALSE(win::input::press_tool_button(tb, 1234));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(seen[0].wParam), 2004);
    EXPECT_EQ(reinterpret_cast<HWND>(seen[0].lParam), tb);
    EXPECT_EQ(LOWORD(seen[1].wParam), 40050);
    EXPECT_TRUE(SendMessage(tb, TB_ISBUTTONCHECKED, 40050, 0));
    // A second press on the check button turns it off again.
    win::input::press_tool_button(tb, 40050);
    EXPECT_FALSE(SendMessage(tb, TB_ISBUTTONCHECKED, 40050, 0));
    // -1 marks an unknown command, since 0 would be a valid state without any flags.
    EXPECT_EQ(SendMessage(tb, TB_GETSTATE, 9999, 0), -1);
}

// ---- Dialogs -------------------------------------------------------------------------------

win::DialogTemplate goto_template() {
    win::DialogTemplate t;
    t.caption = "Goto Page";
    t.cx = 97;
    t.cy = 46;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.font_name = "MS Sans Serif";
    // The order matters: UDS_AUTOBUDDY ties the up-down to the control before it, the edit field,
    // and the tab order follows the list too.
    t.items = {
        {WC_EDIT, 1027, "", 5, 5, 75, 14, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0},
        {UPDOWN_CLASS, 1028, "", 80, 5, 11, 14,
         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0},
        {WC_BUTTON, IDOK, "OK", 5, 25, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {WC_BUTTON, IDCANCEL, "Cancel", 50, 25, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
    };
    return t;
}

// Written only when OK ends the dialog; a test that looks at it sets another value first.
int goto_result = 0;
// Read when the dialog opens. The fixture does not reset it, so a test that changes it has to put
// 10 back.
int goto_pages = 10;

INT_PTR goto_proc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
    switch (m) {
    case WM_INITDIALOG:
        // The low word is the upper bound and the high word the lower one: MAKELONG(10, 1) means 1
        // to 10.
        SendDlgItemMessage(dlg, 1028, UDM_SETRANGE, 0,
                           MAKELONG(static_cast<unsigned>(goto_pages), 1));
        SendDlgItemMessage(dlg, 1028, UDM_SETPOS, 0, MAKELONG(3, 0));
        SendDlgItemMessage(dlg, 1027, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dlg, 1027));
        // FALSE because the focus was set just above; TRUE would ask for the default focus
        // instead.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            char line[81];
            // EM_GETLINE expects the buffer's capacity in its first word and adds no terminator to
            // the text. The buffer has 81 bytes, so line[n] is valid even for 80 characters.
            WORD size = 80;
            std::memcpy(line, &size, sizeof size);
            auto n = SendDlgItemMessage(dlg, 1027, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
            line[n] = 0;
            goto_result = std::atoi(line);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

TEST_F(Win, ScriptedDialogFromATemplate) {
    HWND owner = top(400, 300);
    ShowWindow(owner, SW_SHOW);
    static const win::DialogTemplate tmpl = goto_template();
    // Registered in capitals and opened below as "DlgGotoPage": template names ignore case.
    win::register_dialog_template("DLGGOTOPAGE", &tmpl);
    goto_result = -1;
    HWND seen_dialog = nullptr;
    // Runs inside DialogBoxParam, so the locals it refers to are still there. It has to be queued
    // before the call, which returns only when the dialog has ended.
    headless::push_dialog_script([&](HWND dlg) {
        seen_dialog = dlg;
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1027));
        char text[16];
        GetDlgItemText(dlg, 1027, text, sizeof text);
        EXPECT_STREQ(text, "3"); // the buddy shows the position
        // The up-down sits inside the buddy's right edge; the buddy narrowed for it.
        RECT edit, spin;
        GetWindowRect(GetDlgItem(dlg, 1027), &edit);
        GetWindowRect(GetDlgItem(dlg, 1028), &spin);
        EXPECT_EQ(edit.right, spin.left);
        // Two steps from position 3 give 5, and the buddy's text follows.
        win::input::updown_step(GetDlgItem(dlg, 1028), 2);
        GetDlgItemText(dlg, 1027, text, sizeof text);
        EXPECT_STREQ(text, "5");
        // The x is dropped and the field holds 12, which is the number goto_proc stores on OK.
        win::input::edit_text(GetDlgItem(dlg, 1027), "1x2");    // a digits-only field
        win::input::key_down(GetDlgItem(dlg, 1027), VK_RETURN); // Enter: the default button
    });
    INT_PTR r = DialogBoxParam(nullptr, "DlgGotoPage", owner, goto_proc, 0);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(goto_result, 12);
    // Checked after the call: the dialog is gone and the owner, disabled while it was open, takes
    // input again.
    EXPECT_FALSE(IsWindow(seen_dialog));
    EXPECT_TRUE(IsWindowEnabled(owner));
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_EQ(headless::shown_dialogs()[0].caption, "Goto Page");
    EXPECT_FALSE(headless::shown_dialogs()[0].left_open);
}

TEST_F(Win, AnUnscriptedDialogIsCancelledAndRecorded) {
    HWND owner = top();
    static const win::DialogTemplate tmpl = goto_template();
    // With no script queued the backend cancels the dialog instead of waiting, so a forgotten
    // script shows up as left_open and not as a test that hangs.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &tmpl, owner, goto_proc, 0), IDCANCEL);
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_TRUE(headless::shown_dialogs()[0].left_open);
    EXPECT_FALSE(headless::shown_dialogs()[0].scripted);
    // -1 for a template name nobody registered, distinct from the button ids that a closed dialog
    // returns.
    EXPECT_EQ(DialogBoxParam(nullptr, "NoSuchDialog", owner, goto_proc, 0), -1);
}

TEST_F(Win, EscapeCancelsAndTheOwnerTakesNoInputMeanwhile) {
    HWND owner = top();
    ShowWindow(owner, SW_SHOW);
    static const win::DialogTemplate tmpl = goto_template();
    headless::push_dialog_script([owner](HWND dlg) {
        // The modal dialog has disabled its owner, so the key is refused and not kept for later.
        EXPECT_FALSE(win::input::key_down(owner, 'n'));
        EXPECT_EQ(GetActiveWindow(), dlg);
        // Sent to the OK button on purpose of the key, not the control: Escape means IDCANCEL
        // wherever the focus is.
        win::input::key_down(GetDlgItem(dlg, IDOK), VK_ESCAPE);
    });
    seen.clear();
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &tmpl, owner, goto_proc, 0), IDCANCEL);
    // The owner lost activation to the dialog and got it back afterwards.
    std::vector<WORD> states;
    for (const Seen& s : seen)
        if (s.hwnd == owner && s.message == WM_ACTIVATE) states.push_back(LOWORD(s.wParam));
    EXPECT_EQ(states, (std::vector<WORD>{WA_INACTIVE, WA_ACTIVE}));
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(Win, EnterInAMultiLineFieldPressesTheDefaultButtonUnlessItWantsReturn) {
    struct Case {
        DWORD style;
        INT_PTR after_enter_then_escape;
    };
    // In the first case Enter already ends the dialog with IDOK, before Escape can count. In the
    // second the field keeps Enter for itself, so the dialog is still open and Escape ends it with
    // IDCANCEL.
    for (Case c :
         {Case{ES_MULTILINE | ES_READONLY, IDOK}, Case{ES_MULTILINE | ES_WANTRETURN, IDCANCEL}}) {
        SCOPED_TRACE(c.style);
        win::DialogTemplate log;
        log.caption = "Log File";
        log.cx = 200;
        log.cy = 120;
        log.items = {{WC_EDIT, 1026, "line", 5, 5, 190, 90, c.style | WS_TABSTOP, 0},
                     {WC_BUTTON, IDOK, "Dismiss", 75, 100, 50, 14, BS_DEFPUSHBUTTON, 0}};
        headless::push_dialog_script([](HWND dlg) {
            HWND edit = GetDlgItem(dlg, 1026);
            EXPECT_EQ(GetFocus(), edit);
            win::input::key(edit, VK_RETURN);
            win::input::key(edit, VK_ESCAPE);
        });
        auto proc = [](HWND dlg, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
            if (m == WM_INITDIALOG) return TRUE;
            // Passes the button id straight on as the dialog's result, so the return value tells
            // which of the two keys closed it.
            if (m != WM_COMMAND || (LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL)) return FALSE;
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        };
        EXPECT_EQ(DialogBoxIndirectParam(nullptr, &log, top(), proc, 0), c.after_enter_then_escape);
    }
}

TEST_F(Win, UpDownRangeMayRunBackwards) {
    HWND owner = top();
    static const win::DialogTemplate tmpl = goto_template();
    goto_pages = 0; // no document: range 1 .. 0
    headless::push_dialog_script([](HWND dlg) {
        HWND spin = GetDlgItem(dlg, 1028);
        // goto_proc asks for position 3, which lies outside 1 to 0 and is moved to the nearer end,
        // 1.
        EXPECT_EQ(LOWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 1);
        // The range comes back as it was set, upper bound 0 in the low word and lower bound 1 in
        // the high word; the ends are not swapped.
        EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 1));
        win::input::updown_step(spin, 1); // "up" runs towards the upper bound, 0
        EXPECT_EQ(LOWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 0);
        win::input::click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &tmpl, owner, goto_proc, 0), IDCANCEL);
    // Put back for the tests that open this dialog later.
    goto_pages = 10;
}

TEST_F(Win, ComboBoxesSortFindAndNotify) {
    win::DialogTemplate t;
    t.caption = "Combo";
    t.cx = 100;
    t.cy = 50;
    t.items = {{WC_COMBOBOX, 1016, "", 5, 5, 80, 60, CBS_DROPDOWN | CBS_SORT, 0},
               {WC_COMBOBOX, 1015, "", 5, 20, 80, 60, CBS_DROPDOWNLIST, 0},
               {WC_BUTTON, 1009, "Make PKFonts", 5, 35, 80, 10, BS_AUTOCHECKBOX, 0}};
    // Static, so that the dialog procedure can reach it without a capture; a capturing lambda
    // would not convert to a function pointer. For the same reason it is cleared by hand.
    static std::vector<std::pair<int, int>> commands;
    commands.clear();
    auto proc = [](HWND, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND) commands.emplace_back(LOWORD(wp), HIWORD(wp));
        return m == WM_INITDIALOG;
    };
    t.style = WS_VISIBLE;
    HWND owner = top();
    ShowWindow(owner, SW_SHOW);
    HWND dlg = CreateDialogIndirectParam(nullptr, &t, owner, proc, 0);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(IsWindowVisible(dlg));
    HWND paper = GetDlgItem(dlg, 1016);
    // Added out of order and in mixed case: the sorted list must read a3, A4, B5, letter.
    for (const char* s : {"letter", "A4", "a3", "B5"})
        SendMessage(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char text[32];
    std::vector<std::string> order;
    for (int i = 0; i < SendMessage(paper, CB_GETCOUNT, 0, 0); ++i) {
        SendMessage(paper, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        order.push_back(text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a3", "A4", "B5", "letter"}));
    // The search begins after the given entry, so -1 starts at the top and finds a3 at 0, while
    // starting from 0 finds A4 at 1. It matches the beginning of an entry and ignores case.
    EXPECT_EQ(
        SendMessage(paper, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a")),
        0);
    EXPECT_EQ(SendMessage(paper, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>("a")), 1);
    EXPECT_EQ(
        SendMessage(paper, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("LET")),
        3);
    EXPECT_EQ(
        SendMessage(paper, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")),
        CB_ERR);
    EXPECT_EQ(
        SendMessage(paper, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("b")),
        2);
    GetWindowText(paper, text, sizeof text);
    EXPECT_STREQ(text, "B5");
    // Typed text that matches no entry stays in the field but leaves nothing selected, so
    // CB_GETCURSEL reports CB_ERR.
    win::input::edit_text(paper, "10cmx5cm");
    GetWindowText(paper, text, sizeof text);
    EXPECT_STREQ(text, "10cmx5cm");
    EXPECT_EQ(SendMessage(paper, CB_GETCURSEL, 0, 0), CB_ERR);

    HWND mode = GetDlgItem(dlg, 1015);
    SendMessage(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("HP LaserJet 4 (600dpi)"));
    EXPECT_FALSE(win::input::edit_text(mode, "typed")); // a choice-only list
    GetWindowText(mode, text, sizeof text);
    EXPECT_STREQ(text, "");
    // Choosing an entry works where typing was refused, and it puts the entry's text into the
    // field.
    win::input::choose_combo_item(mode, 0);
    GetWindowText(mode, text, sizeof text);
    EXPECT_STREQ(text, "HP LaserJet 4 (600dpi)");

    win::input::click(GetDlgItem(dlg, 1009));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1009), BST_CHECKED);
    // Only the simulated user input shows up here: adding strings and CB_SELECTSTRING by message
    // sent no notification, and the refused typing did not either.
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{
                            {1016, CBN_EDITCHANGE}, {1015, CBN_SELCHANGE}, {1009, BN_CLICKED}}));
}

// ---- Property sheets -----------------------------------------------------------------------

std::vector<std::string> sheet_log;

INT_PTR page_proc(HWND page, UINT m, WPARAM, LPARAM lp) {
    // Only WM_INITDIALOG passes the page's description in lParam; for other messages the pointer
    // stays null and is not used.
    auto* psp = reinterpret_cast<const PROPSHEETPAGE*>(m == WM_INITDIALOG ? lp : 0);
    static const char* names[] = {"dvi", "view"};
    if (m == WM_INITDIALOG) {
        // Later notifications do not say which page this is, so its index is kept with the window
        // and looked up there.
        SetWindowLongPtr(page, DWLP_USER, psp->lParam);
        sheet_log.push_back(std::string("init ") + names[psp->lParam]);
        return TRUE;
    }
    if (m == WM_NOTIFY) {
        auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
        const char* name = names[GetWindowLongPtr(page, DWLP_USER)];
        switch (n->hdr.code) {
        case PSN_SETACTIVE:
            sheet_log.push_back(std::string("active ") + name);
            break;
        case PSN_KILLACTIVE:
            sheet_log.push_back(std::string("leave ") + name);
            break;
        case PSN_APPLY:
            // lParam is set when OK closes the sheet and zero for Apply, and the log shows the
            // difference as " ok".
            sheet_log.push_back(std::string("apply ") + name + (n->lParam ? " ok" : ""));
            // Takes back the page's changed mark, which disables the Apply button again.
            PropSheet_UnChanged(GetParent(page), page);
            break;
        case PSN_RESET:
            sheet_log.push_back(std::string("reset ") + name);
            break;
        default:
            return FALSE;
        }
        // A dialog procedure returns only whether it handled the message; the answer itself goes
        // through DWLP_MSGRESULT, and TRUE makes it count.
        SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

INT_PTR run_sheet(std::function<void(HWND)> script, HWND* sheet_out = nullptr) {
    // Static, so the address registered below stays valid after this function returns. The fields
    // are assigned afresh on each run.
    static win::DialogTemplate dvi, view;
    dvi.caption = "DVI File Configuration";
    dvi.cx = 200;
    dvi.cy = 120;
    dvi.items = {{WC_EDIT, 1020, "600", 5, 5, 50, 14, ES_NUMBER, 0}};
    view.caption = "View Configuration";
    view.cx = 180;
    view.cy = 140;
    view.items = {{WC_BUTTON, 1001, "Antialiasing", 5, 5, 80, 10, BS_AUTOCHECKBOX, 0}};
    win::register_dialog_template("DLGCONFIGDVI", &dvi);
    // One page finds its template by name, the other carries a pointer to it, so both ways are
    // covered. The last field is the index that page_proc uses for its names.
    PROPSHEETPAGE pages[2] = {
        {sizeof(PROPSHEETPAGE), PSP_DEFAULT, nullptr, "DlgConfigDvi", nullptr, nullptr, page_proc,
         0},
        {sizeof(PROPSHEETPAGE), PSP_DLGINDIRECT, nullptr, nullptr, &view, nullptr, page_proc, 1},
    };
    // Static because the callback has no captures, and set to null on each run so that a handle
    // from an earlier sheet cannot match.
    static HWND recorded = nullptr;
    recorded = nullptr;
    PROPSHEETHEADER h{sizeof h,
                      PSH_PROPSHEETPAGE | PSH_USECALLBACK,
                      nullptr,
                      nullptr,
                      "Ovelo Configuration",
                      2,
                      0,
                      pages,
                      [](HWND s, UINT m, LPARAM) {
                          if (m == PSCB_INITIALIZED) recorded = s;
                          return 0;
                      }};
    // The sheet given to the script must be the one the callback saw, which also shows that the
    // callback ran first.
    headless::push_dialog_script([&](HWND sheet) {
        EXPECT_EQ(sheet, recorded);
        if (sheet_out) *sheet_out = sheet;
        script(sheet);
    });
    // Returns only when the sheet has closed, so pages and the script's references last long
    // enough: 1 after OK, 0 after Cancel.
    return PropertySheet(&h);
}

TEST_F(Win, PropertySheetOkAppliesEveryPage) {
    sheet_log.clear();
    INT_PTR r = run_sheet([](HWND sheet) {
        char caption[64];
        GetWindowText(sheet, caption, sizeof caption);
        EXPECT_STREQ(caption, "Ovelo Configuration");
        HWND dvi = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_EQ(dvi, PropSheet_IndexToHwnd(sheet, 0));
        HWND apply = GetDlgItem(sheet, IDAPPLY);
        EXPECT_FALSE(IsWindowEnabled(apply));
        win::input::edit_text(GetDlgItem(dvi, 1020), "300");
        // Needed because page_proc does not react to the edit: a page has to report its change
        // before Apply is enabled.
        PropSheet_Changed(sheet, dvi);
        EXPECT_TRUE(IsWindowEnabled(apply));
        PropSheet_SetCurSel(sheet, nullptr, 1);
        HWND view = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_TRUE(IsWindowVisible(view));
        EXPECT_FALSE(IsWindowVisible(dvi));
        win::input::click(GetDlgItem(view, 1001));
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    EXPECT_EQ(r, 1);
    // Both pages are created at the start, though only the first is active. On OK the page that
    // shows is left first, and then both are applied in page order.
    EXPECT_EQ(sheet_log, (std::vector<std::string>{"init dvi", "init view", "active dvi",
                                                   "leave dvi", "active view", "leave view",
                                                   "apply dvi ok", "apply view ok"}));
}

TEST_F(Win, PropertySheetApplyStaysOpenAndCancelResets) {
    sheet_log.clear();
    INT_PTR r = run_sheet([](HWND sheet) {
        HWND dvi = PropSheet_GetCurrentPageHwnd(sheet);
        // A press on the disabled button does nothing, so the log below holds only one round of
        // "apply".
        PropSheet_PressButton(sheet, PSBTN_APPLYNOW); // nothing changed: Apply is disabled
        PropSheet_Changed(sheet, dvi);
        PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
        EXPECT_TRUE(IsWindow(sheet));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY))); // unchanged again
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    EXPECT_EQ(r, 0);
    // Apply leaves the current page and applies both without " ok". Cancel then resets both pages,
    // even though their changes were applied before.
    EXPECT_EQ(sheet_log,
              (std::vector<std::string>{"init dvi", "init view", "active dvi", "leave dvi",
                                        "apply dvi", "apply view", "reset dvi", "reset view"}));
}

TEST_F(Win, PropertySheetKeysGoToThePageThatShows) {
    // Each page's WM_INITDIALOG puts the focus on its first control, the last page's last.
    INT_PTR r = run_sheet([](HWND sheet) {
        EXPECT_EQ(GetFocus(), GetDlgItem(PropSheet_IndexToHwnd(sheet, 0), 1020));
        PropSheet_SetCurSel(sheet, nullptr, 1);
        EXPECT_EQ(GetFocus(), GetDlgItem(PropSheet_IndexToHwnd(sheet, 1), 1001));
        // The key goes to a control on the page, and the sheet around it must still take it as
        // Cancel.
        EXPECT_TRUE(win::input::key_down(GetFocus(), VK_ESCAPE));
    });
    EXPECT_EQ(r, 0);
    ASSERT_EQ(headless::shown_dialogs().size(), 1u);
    EXPECT_FALSE(headless::shown_dialogs()[0].left_open);
}

// ---- Menus ---------------------------------------------------------------------------------

TEST_F(Win, MenusSendCommandsAndKeepCheckMarks) {
    HWND h = top(300, 200);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU view = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 2004, "&Open...");
    AppendMenu(file, MF_STRING | MF_GRAYED, 2007, "Print through &Dvips");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, 2002, "E&xit");
    AppendMenu(view, MF_STRING, 40039, "Toggle &Grid");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
    ShowWindow(h, SW_SHOW);
    seen.clear();
    EXPECT_TRUE(SetMenu(h, bar));
    RECT rc;
    GetClientRect(h, &rc);
    // The menu bar takes its height from the client area, which is why setting it sends one
    // WM_SIZE.
    EXPECT_EQ(rc.bottom, 200 - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(messages_for(h, {WM_SIZE}).size(), 1u);
    // The return value is the state before the call: unchecked at first, then MF_CHECKED. By
    // command, the search reaches items in the popups below the bar; an unknown id gives
    // 0xFFFFFFFF.
    EXPECT_EQ(CheckMenuItem(bar, 40039, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(bar, 40039, MF_BYCOMMAND | MF_UNCHECKED),
              static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 9999, MF_BYCOMMAND), 0xFFFFFFFFu);
    seen.clear();
    EXPECT_TRUE(win::input::choose_menu_item(h, 2004));
    EXPECT_FALSE(win::input::choose_menu_item(h, 2007)); // grayed
    // Enabling the item makes the choice refused a line earlier go through, so the log ends with
    // exactly two commands.
    EnableMenuItem(bar, 2007, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_TRUE(win::input::choose_menu_item(h, 2007));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wParam, MAKEWPARAM(2004, 0));
    EXPECT_EQ(seen[1].wParam, MAKEWPARAM(2007, 0));
    // Rebuilding a list of items: delete by command, insert at a position.
    EXPECT_TRUE(DeleteMenu(bar, 2002, MF_BYCOMMAND));
    // After "Exit" is gone the list is Open, Print, separator. Inserting at position 2 puts the
    // new item before the separator and brings the count back to 4.
    EXPECT_TRUE(InsertMenu(file, 2, MF_BYPOSITION | MF_STRING, 2100, "&1 /tmp/a.dvi"));
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 2), 2100u);
    char text[32];
    GetMenuString(bar, 2100, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 /tmp/a.dvi");
}

// ---- Hand-over between two instances -------------------------------------------------------

TEST_F(Win, NamedLockAndCopyDataHandOver) {
    HANDLE first = CreateMutex(nullptr, TRUE, "OveloMutex");
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), 0u);
    WNDCLASS wc{};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "Ovelo";
    RegisterClass(&wc);
    HWND running = CreateWindow("Ovelo", "Ovelo:  paper", WS_CAPTION, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);

    // The second start.
    HANDLE second = CreateMutex(nullptr, TRUE, "OveloMutex");
    // The second start gets a valid handle as well; only the last error tells it that the name is
    // taken.
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Class names and captions both match without regard to case.
    EXPECT_EQ(FindWindow("OVELO", nullptr), running);
    EXPECT_EQ(FindWindow("Ovelo", "ovelo:  PAPER"), running);
    EXPECT_EQ(FindWindow("Ovelo", "other"), nullptr);
    // Every viewer can be visited: the next match after each, then none.
    HWND another = CreateWindow("Ovelo", "Ovelo:  other", WS_CAPTION, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    // A child of the same class, which must not turn up in the walk over the top-level windows.
    CreateWindow("Ovelo", "", WS_CHILD, 0, 0, 10, 10, running, nullptr, nullptr, nullptr);
    EXPECT_EQ(FindWindowEx(nullptr, nullptr, "Ovelo", nullptr), running);
    // Passing the last match continues the search behind it; null after the last one ends the
    // walk.
    EXPECT_EQ(FindWindowEx(nullptr, running, "Ovelo", nullptr), another);
    EXPECT_EQ(FindWindowEx(nullptr, another, "Ovelo", nullptr), nullptr);
    EXPECT_EQ(FindWindowEx(running, nullptr, "Ovelo", nullptr), nullptr);
    DestroyWindow(another);
    // Filled with zeros, so both strings are terminated and the unused bytes are defined. The
    // strings start at 0 and 256, the two numbers at 512 and 516.
    std::vector<char> record(520, 0);
    std::strcpy(record.data(), "/home/user/papers");
    std::strcpy(record.data() + 256, "paper");
    record[512] = 4; // page index 4, little-endian
    record[516] = 3;
    COPYDATASTRUCT cds{0, 520, record.data()};
    EXPECT_EQ(SendMessage(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].size(), 520u);
    // c_str() ends at the first zero, so each string is read from its own offset.
    EXPECT_EQ(std::string(copied[0].c_str()), "/home/user/papers");
    EXPECT_EQ(std::string(copied[0].c_str() + 256), "paper");
    EXPECT_EQ(copied[0][512], 4);
    EXPECT_EQ(copied[0][516], 3);

    // Once the first holder lets go, the next start owns the name.
    CloseHandle(second);
    CloseHandle(first);
    HANDLE third = CreateMutex(nullptr, TRUE, "OveloMutex");
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(third);
}

// ---- File-open dialog, shell, cursor -------------------------------------------------------

TEST_F(Win, OpenFileDialogReportsFiltersAndAnswers) {
    char file[260] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // Pairs of name and pattern, each ended by a zero; the literal's own terminator adds the empty
    // string that closes the list.
    ofn.lpstrFilter = "Dvi Files\0*.dvi\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "/tmp";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    // The request is recorded even though the dialog counts as cancelled, so its filters and
    // directory can be checked.
    EXPECT_FALSE(GetOpenFileName(&ofn)); // no answer queued: cancelled
    ASSERT_EQ(headless::open_file_requests().size(), 1u);
    const auto& req = headless::open_file_requests()[0];
    ASSERT_EQ(req.filters.size(), 2u);
    EXPECT_EQ(req.filters[0], (std::pair<std::string, std::string>{"Dvi Files", "*.dvi"}));
    EXPECT_EQ(req.filters[1], (std::pair<std::string, std::string>{"All Files", "*.*"}));
    EXPECT_EQ(req.initial_dir, "/tmp");

    // The flags ask for an existing file, so this answer fails like a cancelled dialog.
    headless::push_open_file_answer("/no/such/dir/paper.dvi");
    EXPECT_FALSE(GetOpenFileName(&ofn)); // must exist
    const char* source = std::getenv("OVELO_SOURCE_DIR");
    std::string existing = std::string(source ? source : "/work/main") + "/CMakeLists.txt";
    headless::push_open_file_answer(existing);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(file), existing);
    // Both fields are indexes into the path: for /work/main/CMakeLists.txt the name starts at 11
    // and the extension, after the dot, at 22.
    EXPECT_STREQ(file + ofn.nFileOffset, "CMakeLists.txt");
    EXPECT_STREQ(file + ofn.nFileExtension, "txt");

    // ShellExecute reports success as a value above 32; smaller ones are error codes.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(
                  ShellExecute(nullptr, "open", "Ovelo.HTML", nullptr, nullptr, SW_SHOW)),
              32u);
    EXPECT_EQ(headless::opened_documents(), (std::vector<std::string>{"Ovelo.HTML"}));
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(headless::cursor_id(), 32514u);
    MessageBeep(MB_DEFAULT_BEEP);
    EXPECT_EQ(headless::beep_count(), 1);
}

TEST_F(Win, ScreenSizeAndTextExtentsAreTheBackendsAndReachTheDisplayContext) {
    // Set before the display context is made, so both the system metrics and the context must
    // report the new size.
    headless::set_screen_size(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(display, VERTRES), 600);
    DeleteDC(display);
    SIZE a, b;
    // Measured without a device context, so the backend's own text metrics answer.
    ASSERT_TRUE(GetTextExtentPoint32(nullptr, "Page:", 6, &a));
    ASSERT_TRUE(GetTextExtentPoint32(nullptr, "99999 of 99999", 14, &b));
    EXPECT_GT(b.cx, a.cx);
    // A negative length is refused instead of being read as "up to the terminator".
    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "x", -1, &a));
}

} // namespace
