// SPDX-License-Identifier: MIT
// The Qt backend on the offscreen platform: windows, controls and the loop come up, paint
// and input arrive through GetMessage, and a WM_COPYDATA travels to another process.
#include "platform/win/controls.h"
#include "platform/win/input.h"

#include <gtest/gtest.h>

#include <QLocalSocket>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Exercises the Qt window layer with real windows, a second process and raw local sockets. The
// registered classes share one procedure that counts paints and keeps the last WM_COPYDATA
// payload, and the tests read these two globals after running the message loop. The copy-data test
// starts this same binary again with WIN_SMOKE_REMOTE set and a filter that picks the remote side.
// The socket tests build paths under XDG_RUNTIME_DIR, which must be set.
int paints = 0;
std::string received;

LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint validates the window; without it the same WM_PAINT would stay due.
        BeginPaint(h, &ps);
        ++paints;
        EndPaint(h, &ps);
        return 0;
    }
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // Copied by length, because the payload may hold zero bytes and the sender's memory is
        // only good during the call.
        received.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        // Ends the remote side's GetMessage loop, so that its test can go on to check the payload.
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
    // 200 rounds of 10 ms make the two seconds. A condition that already holds pumps nothing.
    for (int i = 0; i < 200 && !cond(); ++i) {
        win::pump_messages();
        usleep(10000);
    }
    // Asked once more, since the last round may have made it true.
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
    // Right edges of the two parts; -1 stretches the last one to the end of the bar.
    int edges[2] = {100, -1};
    SendMessage(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    HWND client = CreateWindowEx(WS_EX_CLIENTEDGE, "SmokeMain", "",
                                 WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 30, 300, 200,
                                 main, nullptr, nullptr, nullptr);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 999, 100, 50, 0};
    SetScrollInfo(client, SB_VERT, &si, TRUE);
    ShowWindow(main, SW_SHOW);
    // The main window and the client share the procedure, so both add to this count.
    EXPECT_TRUE(pump_until([] { return paints >= 2; }));
    InvalidateRect(client, nullptr, TRUE);
    // Read after InvalidateRect, which only marks the area: the paint itself waits for the pump
    // below.
    int before = paints;
    EXPECT_TRUE(pump_until([&] { return paints > before; }));

    win::DialogTemplate t;
    t.caption = "Smoke Dialog";
    t.cx = 100;
    t.cy = 60;
    t.style = WS_VISIBLE;
    // The edit field must come right before the up-down, because UDS_AUTOBUDDY takes the preceding
    // control as its buddy. Setting position 7 then replaces the field's "12".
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

    // A posted message is delivered before the quit, so the loop body runs at least once. Paints
    // or other messages may add to n, hence the lower bound instead of an exact count.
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
    // The last error tells whether the name is new, so it is read right after the call: 0 means
    // that this process created the lock.
    HANDLE lock = CreateMutex(nullptr, TRUE, "SmokeMutex");
    EXPECT_EQ(GetLastError(), 0u);
    register_class("SmokeRemote");
    HWND h = CreateWindow("SmokeRemote", "Remote", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    // The parent waits for this line. It is printed only once the lock and the window exist, and
    // flushed because output into a pipe is buffered.
    std::puts("ready");
    std::fflush(stdout);
    // If the message never comes, SIGALRM ends this process, and the parent waiting for its output
    // is not stuck.
    alarm(20);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    // Nine letters and signs, a zero byte and an x make 11 bytes; the explicit length keeps the
    // comparison from stopping at the zero.
    EXPECT_EQ(received, std::string("hand-over\0x", 11));
    CloseHandle(lock);
}

TEST(WinQt, CopyDataReachesAnotherProgram) {
    if (std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, and the size passed above leaves room for this one.
    self[n] = 0;
    std::string command =
        std::string("WIN_SMOKE_REMOTE=1 '") + self + "' --gtest_filter=WinQt.RemoteSide";
    FILE* other = popen(command.c_str(), "r");
    ASSERT_TRUE(other);
    char line[256];
    bool ready = false;
    // Passes over the test runner's own lines. If the child ends early, fgets returns null and
    // ready stays false.
    while (!ready && std::fgets(line, sizeof line, other))
        ready = std::strncmp(line, "ready", 5) == 0;
    ASSERT_TRUE(ready);
    HANDLE second = CreateMutex(nullptr, TRUE, "SmokeMutex");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Spelled in lower case although the class is SmokeRemote: the lookup has to ignore case
    // across processes too.
    HWND remote = FindWindow("smokeremote", nullptr);
    EXPECT_TRUE(remote);
    COPYDATASTRUCT cds{0, 11, const_cast<char*>("hand-over\0x")};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    // Reads until the child closes its output, so it cannot block on a full pipe. The text is
    // shown if its exit status reports a failed test.
    std::string rest;
    while (std::fgets(line, sizeof line, other))
        rest += line;
    EXPECT_EQ(pclose(other), 0) << rest;
    CloseHandle(second);
}

// One directory per user: with /run/user/1000 and user id 1000 this gives
// /run/user/1000/ovelo-win-1000.
std::string hand_over_dir() {
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/ovelo-win-" + std::to_string(getuid());
}

// A peer announcing a request longer than any real one is dropped at once, and the program
// goes on (it used to spin on the announced length and fill memory).
TEST(WinQt, AnOverlongRequestDropsItsConnection) {
    if (std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP();
    register_class("SmokeFrames");
    HWND h = CreateWindow("SmokeFrames", "Frames", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(h);
    // This is the test's own process, so client and server share one thread, and the wait below
    // has to serve both ends.
    std::string path = hand_over_dir() + "/win-" + std::to_string(getpid()) + ".sock";
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(peer.waitForConnected(1000)) << path;
    // Four length bytes and then 65536 bytes of body, far fewer than announced in either byte
    // order.
    QByteArray claim("\x7f\xff\xff\xff", 4);
    claim.append(QByteArray(65536, 'x'));
    peer.write(claim);
    peer.flush();
    EXPECT_TRUE(pump_until([&] {
        peer.waitForReadyRead(0);
        return peer.state() == QLocalSocket::UnconnectedState;
    }));
    DestroyWindow(h);
}

// The asking side takes no more than an answer's few bytes from a program that sends on and on.
TEST(WinQt, AnOverlongAnswerIsNotRead) {
    if (std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP();
    // The number is above the largest process id Linux gives out, so no running program owns this
    // name.
    std::string path = hand_over_dir() + "/win-999999999.sock";
    // A socket file left by an earlier run would make bind fail.
    unlink(path.c_str());
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::atomic<long> sent{0};
    // Runs in its own thread because FindWindow keeps the main one busy while it asks this socket.
    std::thread talker([&] {
        int c = accept(listener, nullptr, nullptr);
        if (c < 0) return;
        // Chunks of 1 MiB, up to 256 of them: the talker is ready to send 256 MiB.
        std::vector<char> chunk(1 << 20, 'x');
        chunk[0] = 0x7f, chunk[1] = chunk[2] = chunk[3] = static_cast<char>(0xff);
        signal(SIGPIPE, SIG_IGN);
        for (int i = 0; i < 256; ++i) {
            ssize_t n = send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        close(c);
    });
    EXPECT_EQ(FindWindow("NoSuchClass", nullptr), nullptr);
    // Wakes the talker if it still sits in accept, so that join returns even when nobody
    // connected.
    shutdown(listener, SHUT_RDWR);
    talker.join();
    close(listener);
    unlink(path.c_str());
    // The bound is 64 MiB, a quarter of what was on offer; bytes taken into socket buffers count
    // as sent.
    EXPECT_LT(sent.load(), 64L << 20);
}

// The hand-over directory is another's, open to all, or a link to one of our own: nothing is
// said there and nothing there is changed; the program runs on its own.
TEST(WinQt, AForeignHandOverDirectoryIsNotUsed) {
    if (std::getenv("WIN_SMOKE_REMOTE")) GTEST_SKIP();
    std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime + "/foreign";
    mkdir(base.c_str(), 0700);
    std::string victim = base + "/victim";
    mkdir(victim.c_str(), 0755);
    // mkdir's mode is cut by the umask and ignored for a directory that is already there; chmod
    // makes it exactly 0755 for the comparison at the end.
    chmod(victim.c_str(), 0755);
    std::string link = base + "/ovelo-win-" + std::to_string(getuid());
    unlink(link.c_str());
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    // Set before the first CreateMutex, so that the lock looks for its directory under base and
    // meets the link.
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    HANDLE first = CreateMutex(nullptr, TRUE, "ForeignMutex");
    EXPECT_TRUE(first);
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE second = CreateMutex(nullptr, TRUE, "ForeignMutex");
    EXPECT_EQ(GetLastError(), 0u); // each holds it alone
    EXPECT_EQ(FindWindow("SmokeRemote", nullptr), nullptr);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    CloseHandle(first);
    CloseHandle(second);
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // The mode would differ had the directory been tightened through the link, and a lock or
    // socket file would make it non-empty.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(std::filesystem::is_empty(victim), true);
}

} // namespace
