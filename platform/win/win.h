// SPDX-License-Identifier: MIT
// The window layer: Win32-shaped windows, messages and the message loop, as the viewer's user
// interface is written against them. Two backends implement the same calls: Qt 6 Widgets for
// real windows (link ovelo_win_qt) and an in-memory one for tests (link ovelo_win_headless).
// A program picks one when it is linked; nothing in the callers depends on which.
//
// Ownership: windows live in this layer's window table and are reached only through their
// HWND (numbers never reused, so a stale handle is simply not a window any more). A window
// owns its children and its owned pop-ups: DestroyWindow takes them along. A window's pixels
// live in a 32-bit top-down surface that this layer owns; GetDC (platform/gdi/window_dc.h)
// hands out a drawing context on it and the backend shows it (in Qt, a paint copies it to the
// screen as is). Menus belong to the window they are set on, or to the caller until then.
//
// Messages keep their Win32 numbers and wParam/lParam layouts. The queue is one per program
// (one thread). GetMessage retrieves, in this order: posted messages and input, WM_QUIT after
// PostQuitMessage, WM_PAINT for a window with an invalid region, WM_TIMER. SendMessage calls
// the window procedure at once. With the headless backend nothing ever arrives on its own, so
// GetMessage on an empty queue returns 0 (as for WM_QUIT, with wParam 0); tests post input with
// platform/win/input.h and run win::pump_messages().
//
// The common controls, dialogs, property sheets and the file-open dialog are in
// platform/win/controls.h; what a user does (keys, mouse, clicks, resizes) is in
// platform/win/input.h; the headless backend's test hooks in platform/win/headless/headless.h.
//
// Using it: a program's main() calls win::initialize(argc, argv) first (so that message boxes
// become real ones in Qt), registers its classes with RegisterClass, creates windows, and runs
// the usual GetMessage / TranslateMessage / DispatchMessage loop. Window procedures are plain
// functions (LRESULT proc(HWND, UINT, WPARAM, LPARAM)) that pass what they do not handle to
// DefWindowProc. Draw with platform/gdi on GetDC(hwnd) (the same context each time, valid as
// long as the window) or inside BeginPaint/EndPaint; the surface keeps what was drawn, so a
// window needs repainting only where it was invalidated. Nothing here is thread-safe: one
// thread runs everything, as in the programs this layer serves.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/window_dc.h"
#include "platform/runtime/message_box.h"

#include <cstdint>

// ---- Basic types ---------------------------------------------------------------------------

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using ATOM = WORD;
using HINSTANCE = struct HINSTANCE__*;
using HMENU = struct HMENU__*;
using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(std::uintptr_t v) {
    return static_cast<BYTE>(v & 0xFF);
}
constexpr LONG MAKELONG(unsigned low, unsigned high) {
    return static_cast<LONG>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) {
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high)));
}
// Signed coordinates of mouse messages.
constexpr int GET_X_LPARAM(LPARAM lp) {
    return static_cast<short>(LOWORD(lp));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<short>(HIWORD(lp));
}
// Resource names given by number.
inline const char* MAKEINTRESOURCE(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline bool IS_INTRESOURCE(const char* name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // Keyboard messages: what TranslateMessage should make of them (see input.h). 0 for
    // messages that did not come from input.
    DWORD lPrivate;
};

// ---- Messages ------------------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3; // sent whenever the pointer leaves a window
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE, low word of wParam.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;
// WM_SIZE, wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND, wParam.
inline constexpr WPARAM SC_CLOSE = 0xF060;
// Mouse messages, wParam.
inline constexpr WPARAM MK_LBUTTON = 0x1;
inline constexpr WPARAM MK_RBUTTON = 0x2;
inline constexpr WPARAM MK_SHIFT = 0x4;
inline constexpr WPARAM MK_CONTROL = 0x8;
inline constexpr WPARAM MK_MBUTTON = 0x10;
constexpr int WHEEL_DELTA = 120;

// WM_HSCROLL / WM_VSCROLL requests (low word of wParam; high word the thumb position).
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

// ---- Window styles -------------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;

// GetWindowLongPtr / SetWindowLongPtr; for dialogs also DWLP_MSGRESULT and DWLP_USER.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;

// GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CYMENU = 15;

// System colours (GetSysColor, and a class background given as COLOR_* + 1).
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNTEXT = 18;

// Last-error codes this layer sets (besides gdi.h's).
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- Window classes ------------------------------------------------------------------------

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // A brush (erased with by DefWindowProc's WM_ERASEBKGND), or a system colour index + 1
    // cast to HBRUSH, or nullptr (no erasing).
    HBRUSH hbrBackground;
    const char* lpszMenuName; // kept, not shown (as on the device)
    const char* lpszClassName;
};
struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

// 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken (names compare without case).
ATOM RegisterClass(const WNDCLASS* wc);
ATOM RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* out);

// The program's instance handle (what WinMain receives).
HINSTANCE GetModuleHandle(const char* module);

// ---- Windows -------------------------------------------------------------------------------

struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

// Sends WM_CREATE (lParam: CREATESTRUCT*; -1 from it destroys the window and fails), then
// WM_SIZE and WM_MOVE, then shows the window when WS_VISIBLE is set. For a WS_CHILD window
// parent is the parent and menu its control identifier; otherwise parent is the owner and menu
// the window's menu bar. Position and size are in the parent's client coordinates for a child,
// screen coordinates otherwise; CW_USEDEFAULT picks a default. nullptr on failure with the
// last error set (unknown class: ERROR_CLASS_DOES_NOT_EXIST; a child without a parent:
// ERROR_INVALID_WINDOW_HANDLE).
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param);
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// WM_DESTROY goes to the window first, then to its children and owned windows; a modal loop
// running for a destroyed dialog ends. Posted messages for it are dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable); // returns whether it was disabled before
BOOL IsIconic(HWND hwnd);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);

// A move sends WM_MOVE, a size change WM_SIZE (SIZE_RESTORED, client width and height) and
// invalidates what the new size uncovered (everything for CS_HREDRAW / CS_VREDRAW classes).
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);
// Outer rectangle in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, client width, client height): the outer size less scroll bars, borders (WS_BORDER,
// WS_EX_CLIENTEDGE) and the menu bar.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

HWND GetParent(HWND hwnd); // the parent of a child, the owner of a pop-up
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT relation);
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

// Top-level windows by class name and/or title (either may be nullptr); names compare
// without case. The backend may also find a window of another running program (see
// CreateMutex): SendMessage with WM_COPYDATA then travels to it.
HWND FindWindow(const char* class_name, const char* title);
// The same search from after `child_after` (nullptr: from the start), so that every match can
// be visited: this program's windows first, then one window of each other program that has
// one, in a fixed order. parent must be nullptr (top-level windows only).
HWND FindWindowEx(HWND parent, HWND child_after, const char* class_name, const char* title);

int GetClassName(HWND hwnd, char* buffer, int size);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value); // returns the old value
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);

// Through WM_SETTEXT / WM_GETTEXT, so controls answer with their own text.
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size); // NUL-terminated, returns the length
int GetWindowTextLength(HWND hwnd);

HWND SetFocus(HWND hwnd); // returns the window that had the focus
HWND GetFocus();

// ---- Messages and the loop -----------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE for nullptr or a dead window.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);
// hwnd and the filter range are accepted for shape and ignored (one queue, all windows).
// Returns 0 for WM_QUIT (and, with the headless backend, when nothing is left to do).
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Posts WM_CHAR (WM_SYSCHAR with Alt) for a key-down that produces a character; same lParam.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Waits until something is queued (the headless backend returns at once).
BOOL WaitMessage();
BOOL InSendMessage();

// What DefWindowProc does: WM_CLOSE destroys the window; WM_ERASEBKGND fills the client area
// with the class background; WM_PAINT validates; WM_SETTEXT/WM_GETTEXT keep the title;
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; WM_MOUSEWHEEL scrolls a window with WS_VSCROLL
// (three line requests per notch); everything else returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Painting ------------------------------------------------------------------------------

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint; // the update rectangle (the union of what was invalidated), client coords
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// rect nullptr: the whole client area. The invalid region is kept as one rectangle, the union.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when the window has an invalid region (the backend then shows it).
BOOL UpdateWindow(HWND hwnd);
// Sends WM_ERASEBKGND first when an erase is pending; validates; the context is clipped to the
// update rectangle. EndPaint releases it and has the backend show the rectangle.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// Shifts the client surface by (dx, dy) within scroll (nullptr: all) clipped to clip (nullptr:
// all); with SW_INVALIDATE the uncovered part is invalidated (with SW_ERASE, to be erased).
// updated, when given, receives the uncovered rectangle. Returns SIMPLEREGION, NULLREGION or
// RGN_ERROR (gdi.h).
inline constexpr UINT SW_SCROLLCHILDREN = 0x1;
inline constexpr UINT SW_INVALIDATE = 0x2;
inline constexpr UINT SW_ERASE = 0x4;
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN update_region, RECT* updated, UINT flags);

DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

// Width and height of the first count characters of text in the backend's user-interface font
// (the context is accepted for shape; its font is not consulted). FALSE for a bad count.
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);

// ---- Scroll bars ---------------------------------------------------------------------------

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr UINT SIF_RANGE = 0x1;
inline constexpr UINT SIF_PAGE = 0x2;
inline constexpr UINT SIF_POS = 0x4;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x8;
inline constexpr UINT SIF_TRACKPOS = 0x10;
inline constexpr UINT SIF_ALL = 0x17;
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
// As Win32 clamps: nPage to 0 .. nMax - nMin + 1, nPos to nMin .. nMax - max(nPage - 1, 0).
// Returns the position in force. The bars of WS_HSCROLL / WS_VSCROLL windows stay shown (as
// with SIF_DISABLENOSCROLL) so that the client size never depends on the range; ShowScrollBar
// hides and shows them.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// Sets or clears WS_HSCROLL / WS_VSCROLL (bar SB_HORZ, SB_VERT or SB_BOTH); when the client
// size changes by it, the window is invalidated and gets WM_SIZE. A bar the window was not
// created with cannot be shown later (FALSE).
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);

// ---- Cursors, icons, keys, sounds, metrics -------------------------------------------------

inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
inline const char* const IDC_HAND = MAKEINTRESOURCE(32649);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);

// The standard cursors by IDC_*; instance is ignored. Program icons are all one icon.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
// Shows the cursor over every window of the program until the next SetCursor (IDC_WAIT
// while working, IDC_ARROW back); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_OEM_1 = 0xBA; // ;:
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF; // /?
inline constexpr int VK_OEM_3 = 0xC0; // `~
inline constexpr int VK_OEM_4 = 0xDB; // [{
inline constexpr int VK_OEM_5 = 0xDC; // \|
inline constexpr int VK_OEM_6 = 0xDD; // ]}
inline constexpr int VK_OEM_7 = 0xDE; // '"
// Bit 0x8000 set while the key is down, as of the keyboard message being handled.
short GetKeyState(int virtual_key);
short GetAsyncKeyState(int virtual_key);

inline constexpr UINT MB_DEFAULT_BEEP = 0xFFFFFFFF;
// MB_OK, MB_ICON* or 0xFFFFFFFF.
BOOL MessageBeep(UINT type);

// SM_CXSCREEN/SM_CYSCREEN: the screen (the backend's, or headless::set_screen_size).
int GetSystemMetrics(int index);
DWORD GetTickCount();

// ---- Timers --------------------------------------------------------------------------------

// WM_TIMER with wParam = id (or a call of proc) every interval milliseconds, from GetMessage
// when the queue is otherwise empty. Returns the id (a fresh one for hwnd nullptr), 0 on
// failure. The headless backend fires due timers only in win::pump_messages.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Menus ---------------------------------------------------------------------------------

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// A menu bar (CreateMenu) or a drop-down (CreatePopupMenu). An item text may carry a key
// name after a tab ("&Next Page\tEnter"), shown right-aligned; "&" marks the access key.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu); // with its drop-downs
// MF_POPUP: id is the drop-down's HMENU (cast), which the menu then owns.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags); // destroys a drop-down it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags); // hands the drop-down back
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position); // 0xFFFFFFFF for drop-downs and bad positions
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
// Return the previous state (MF_CHECKED / MF_GRAYED bits), 0xFFFFFFFF when there is no
// such item. MF_BYCOMMAND searches the drop-downs too.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The window's menu bar; choosing an item sends WM_COMMAND (id, 0, 0) to the window.
// SetMenu changes the client size (and sends WM_SIZE).
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

// ---- Data hand-over between programs and the single-instance lock --------------------------

using ULONG_PTR = std::uintptr_t;
// WM_COPYDATA: wParam the sender's window (or 0), lParam a COPYDATASTRUCT*. The receiver
// gets its own copy of the bytes, valid during the call; it answers TRUE when it took them.
// SendMessage returns the receiver's answer (0 when it could not be reached).
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};

// A named lock, one per user (name "OveloMutex"). The first creator owns it until the
// process ends or CloseHandle; a later CreateMutex of the same name (in another program, or in
// the same one with the headless backend) succeeds with the last error ERROR_ALREADY_EXISTS.
// FindWindow in other programs finds a program's top-level windows, so that WM_COPYDATA can be
// sent to them (Qt backend: a local socket per program in a private per-user directory, the
// send waits for the receiver's answer). security is accepted for shape.
HANDLE CreateMutex(const void* security, BOOL initial_owner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE handle);

// ---- Strings and the system version --------------------------------------------------------

// A string of the program's string table (see win::register_string) copied into buffer
// (NUL-terminated, cut to size - 1); returns its length, 0 when there is none (the last error
// then ERROR_RESOURCE_NAME_NOT_FOUND).
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize; // 148
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFO) == 148);
inline constexpr DWORD VER_PLATFORM_WIN32_CE = 3;
// FALSE (ERROR_INVALID_PARAMETER) unless dwOSVersionInfoSize is 148.
BOOL GetVersionEx(OSVERSIONINFO* info);

// ---- Our own helpers -----------------------------------------------------------------------

namespace win {

// Sets the backend up (in Qt: the application object with these arguments, the message box
// procedure, the display's capabilities for platform/gdi). Every other call does it on first
// use with an empty argument list, so calling it is needed only to pass arguments or to have
// message boxes shown as windows before the first window exists.
void initialize(int argc, char** argv);

// Dispatches (translating key-downs) every queued message, pending paint and due timer until
// nothing is left; returns how many it dispatched. Stops at WM_QUIT, which it leaves queued
// (see quit_requested). Tests use it after posting input; the Qt backend also handles window
// system events that arrived meanwhile.
int pump_messages();
// Whether PostQuitMessage was called and WM_QUIT not yet retrieved, and its code.
bool quit_requested(int* exit_code = nullptr);

// The window's 32-bit top-down surface (what GetDC draws on); pixels are 0x00RRGGBB words,
// read them with gdi::bitmap_pixel. Covers the client area. nullptr for a bad window.
HBITMAP window_surface(HWND hwnd);

// Entries of the string table LoadString reads (the program's resources register them at
// start-up); a later entry replaces an earlier one with the same id.
void register_string(UINT id, const char* text);

// The window's class name, "" for a bad window.
const char* window_class(HWND hwnd);

} // namespace win
