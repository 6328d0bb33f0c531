// SPDX-License-Identifier: MIT
// Inside the window layer: the window table and the records behind the handles, shared by
// the common code and the backends. Only platform/win includes this.
//
// A handle is the record's number (never reused). The table owns the records; a record owns
// its surface and its window drawing context. Control state lives in the record's variant,
// keyed by the kind of its class.
#pragma once

#include "platform/win/controls.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace win::detail {

enum class Kind {
    generic,
    dialog,
    button,
    edit,
    static_text,
    combo,
    updown,
    toolbar,
    status,
    tab,
    proxy
};

struct ClassInfo {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
    Kind kind = Kind::generic;
    bool builtin = false;
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int track = 0;
};

struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
};
struct EditState {
    int sel_start = 0;
    int sel_end = 0;
    int limit = 0; // 0: none
};
struct ComboState {
    std::vector<std::string> items;
    int current = -1;
};
struct UpDownState {
    int lower = 0;
    int upper = 100;
    int pos = 0;
    HWND buddy = nullptr;
};
struct ToolButton {
    int image = 0;
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    std::string name; // tool tip
};
struct ToolbarState {
    std::vector<ToolButton> buttons;
    int hot = 0; // command of the button under the pointer, 0 for none
    int image_count = 0;
    int image_width = 16;
    int image_height = 15;
    int button_width = 23;
    int button_height = 22;
    int strip_width = 0;
    int strip_height = 0;
    std::vector<COLORREF> strip; // the image strip's pixels, rows top down
};
struct StatusPart {
    std::string text;
    UINT flags = 0;
};
struct StatusState {
    std::vector<int> edges{-1};
    std::vector<StatusPart> parts{StatusPart{}};
};
struct TabState {
    std::vector<std::string> labels;
    int current = -1;
};
struct DialogState {
    DLGPROC proc = nullptr;
    LONG_PTR msg_result = 0;
    LONG_PTR user = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
};
struct SheetState {
    std::vector<PROPSHEETPAGE> pages;
    std::vector<HWND> page_windows;
    std::vector<bool> changed;
    int current = -1;
    HWND tab = nullptr;
    HWND apply = nullptr;
    bool ok_pressed = false;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<const ClassInfo> cls;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    // The scroll bars it was created with (WS_HSCROLL | WS_VSCROLL bits): ShowScrollBar can
    // show only these again.
    DWORD created_bars = 0;
    HWND parent = nullptr; // WS_CHILD windows
    HWND owner = nullptr;  // pop-ups and top-level windows
    int id = 0;
    HMENU menu = nullptr; // the menu bar (not for children)
    RECT rect{};          // children: parent client coordinates; others: screen
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool destroying = false;
    LONG_PTR user_data = 0;
    ScrollBar hbar, vbar;
    bool invalid = false;
    bool erase = false;
    RECT invalid_rect{};
    bool painting = false;    // inside BeginPaint/EndPaint
    unsigned long paints = 0; // BeginPaint calls, to tell a procedure that never validates
    HBITMAP surface = nullptr;
    void* surface_bits = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    HDC dc = nullptr;
    std::vector<HWND> children; // creation order (also the tab order)
    std::variant<std::monostate, ButtonState, EditState, ComboState, UpDownState, ToolbarState,
                 StatusState, TabState>
        control;
    DialogState dialog;
    std::unique_ptr<SheetState> sheet;
    std::string remote;      // Kind::proxy: where the window lives
    void* backend = nullptr; // the backend's own record (Qt: the widget)

    Kind kind() const { return cls ? cls->kind : Kind::generic; }
    bool is_child() const { return (style & WS_CHILD) != 0; }
};

Window* find(HWND hwnd); // nullptr (and ERROR_INVALID_WINDOW_HANDLE) for a dead handle
Window* find_quiet(HWND hwnd);
// Live windows in creation order.
std::vector<HWND> all_windows();

// Insets of the client area within the window rectangle.
RECT client_insets(const Window& w);
int client_width(const Window& w);
int client_height(const Window& w);
// The client area's top-left corner in screen coordinates.
POINT client_origin(const Window& w);
// The top-level window above a child (the window itself when it is not a child).
HWND top_level(HWND hwnd);
bool is_descendant(HWND ancestor, HWND hwnd);
// Enabled and visible along the chain of parents up to the top-level window.
bool accepts_input(HWND hwnd);

// Geometry changes as SetWindowPos makes them (sends WM_MOVE / WM_SIZE).
void set_window_rect(Window& w, const RECT& r, bool move, bool size);

// Work queued from window-system event handlers; run inside GetMessage / PeekMessage.
void post_native(std::function<void()> work);

// Input queue (keys, mouse) behind posted messages.
void post_input(const MSG& msg, bool coalesce);
MSG* last_input();

// Active window and focus, for the input calls.
HWND active_window();
void set_active(HWND hwnd, WORD state);

// Built-in classes, (re)registered by initialise and headless::reset.
void register_builtin_classes();
void ensure_initialized();
// Everything forgotten (headless::reset).
void reset_all();

// The running modal dialogs, innermost last.
std::vector<HWND>& modal_stack();

// Menu items for the backend: the bar of a window.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
    HMENU popup = nullptr;
};
struct Menu {
    bool bar = false;
    std::vector<MenuItem> items;
    HMENU parent = nullptr; // the menu holding this drop-down
    HWND window = nullptr;  // the window this bar is set on
};
Menu* find_menu(HMENU menu);
void reset_menus();
// Finds an enabled item by command in the bar of hwnd (and its drop-downs).
bool menu_command_enabled(HWND hwnd, UINT command);

// Control helpers used by input and the backends.
void notify_parent_command(HWND control, WORD code);
void set_control_text(Window& w, const std::string& text, bool notify);
void updown_set_pos(Window& w, int pos, bool notify);
void tab_select(HWND tab, int index, bool notify);
int toolbar_height(const ToolbarState& t);
void reset_timers();
void reset_queue();
void reset_key_state();
void set_key_state_from(const MSG& msg);
// lPrivate of an input key message; the character a US keyboard gives a key.
DWORD key_private(unsigned modifiers, int character);
int derived_character(int vk, unsigned modifiers);
bool take_message(MSG* msg, bool remove);
ATOM add_class(const ClassInfo& info);
// A top-level window of this program by class and/or title (no remote search).
HWND find_local_window(const char* class_name, const char* title);
// Counts messages handled, so a backend knows whether anything may have drawn since it last
// looked.
unsigned long dispatch_count();
// The surface of a window (made or resized to the client size on demand).
void ensure_surface(Window& w);

} // namespace win::detail
