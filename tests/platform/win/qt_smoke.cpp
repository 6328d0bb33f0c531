// SPDX-License-Identifier: MIT
// The Qt backend on the offscreen platform: windows, controls and the loop come up, paint
// and input arrive through GetMessage, and a WM_COPYDATA travels to another process.
#include "platform/win/controls.h"
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int paints = 0;
std::string received;

LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        ++paints;
        EndPaint(h, &ps);
        return 0;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        received.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        PostQuitMessage(0);
        return TRUE;
    }
    default:
        return DefWindowProc(h, m, wp, lp);
    }
}

void register_class(const char* name) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

// Pumps until cond holds or about two seconds passed.
template <class F> bool pump_until(F cond) {
    for (int i = 0; i < 200 && !cond(); ++i) {
        win::pump_messages();
        usleep(10000);
    }
    return cond();
}

TEST(WinQt, WindowsControlsAndTheLoop) {
    register_class("SmokeMain");
    HWND main = CreateWindow("SmokeMain", "Smoke", WS_CAPTION | WS_SYSMENU, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(main);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 2004, "&Open...");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(main, bar);
    TBBUTTON b{0, 2004, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0};
    EXPECT_TRUE(CreateToolbarEx(main, WS_CHILD | WS_VISIBLE, 113, 1, nullptr, 0, &b, 1, 0, 0, 18,
                                17, sizeof b));
    HWND status = CreateStatusWindow(WS_CHILD | WS_VISIBLE, "Status", main, 102);
    int edges[2] = {100, -1};
    SendMessage(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    HWND client = CreateWindowEx(WS_EX_CLIENTEDGE, "SmokeMain", "",
                                 WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 30, 300, 200,
                                 main, nullptr, nullptr, nullptr);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 999, 100, 50, 0};
    SetScrollInfo(client, SB_VERT, &si, TRUE);
    ShowWindow(main, SW_SHOW);
    EXPECT_TRUE(pump_until([] { return paints >= 2; }));
    InvalidateRect(client, nullptr, TRUE);
    int before = paints;
    EXPECT_TRUE(pump_until([&] { return paints > before; }));

    win::DialogTemplate t;
    t.caption = "Smoke Dialog";
    t.cx = 100;
    t.cy = 60;
    t.style = WS_VISIBLE;
    t.items = {{WC_EDIT, 1027, "12", 5, 5, 60, 14, ES_NUMBER, 0},
               {UPDOWN_CLASS, 1028, "", 65, 5, 10, 14,
                UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0},
               {WC_COMBOBOX, 1016, "", 5, 22, 60, 50, CBS_DROPDOWN | CBS_SORT, 0},
               {WC_BUTTON, 1009, "Check", 5, 38, 60, 10, BS_AUTOCHECKBOX, 0},
               {WC_BUTTON, IDOK, "OK", 70, 38, 25, 14, BS_DEFPUSHBUTTON, 0}};
    HWND dlg = CreateDialogIndirectParam(
        nullptr, &t, main,
        [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
    ASSERT_TRUE(dlg);
    SendDlgItemMessage(dlg, 1016, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a4"));
    SendDlgItemMessage(dlg, 1028, UDM_SETPOS, 0, 7);
    win::pump_messages();
    char text[16];
    GetDlgItemText(dlg, 1027, text, sizeof text);
    EXPECT_STREQ(text, "7");
    DestroyWindow(dlg);

    PostMessage(main, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    int n = 0;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_GE(n, 1);
    DestroyWindow(main);
}

// The running viewer's side, started by the test below as a second program.
TEST(WinQt, RemoteSide) {
    if (!std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP() << "runs as the other program only";
    HANDLE lock = CreateMutex(nullptr, TRUE, "SmokeMutex");
    EXPECT_EQ(GetLastError(), 0u);
    register_class("SmokeRemote");
    HWND h = CreateWindow("SmokeRemote", "Remote", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    std::puts("ready");
    std::fflush(stdout);
    alarm(20);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    EXPECT_EQ(received, std::string("hand-over\0x", 11));
    CloseHandle(lock);
}

TEST(WinQt, CopyDataReachesAnotherProgram) {
    if (std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command =
        std::string("WIN_SMOKE_REMOTE=1 '") + self + "' --gtest_filter=WinQt.RemoteSide";
    FILE* other = popen(command.c_str(), "r");
    ASSERT_TRUE(other);
    char line[256];
    bool ready = false;
    while (!ready && std::fgets(line, sizeof line, other))
        ready = std::strncmp(line, "ready", 5) == 0;
    ASSERT_TRUE(ready);
    HANDLE second = CreateMutex(nullptr, TRUE, "SmokeMutex");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HWND remote = FindWindow("smokeremote", nullptr);
    EXPECT_TRUE(remote);
    COPYDATASTRUCT cds{0, 11, const_cast<char*>("hand-over\0x")};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    std::string rest;
    while (std::fgets(line, sizeof line, other))
        rest += line;
    EXPECT_EQ(pclose(other), 0) << rest;
    CloseHandle(second);
}

} // namespace
