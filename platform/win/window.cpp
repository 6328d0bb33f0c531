// SPDX-License-Identifier: MIT
// The window table: classes, creation and destruction, geometry, visibility, texts, focus and
// activation.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace win::detail {
namespace {

// Keeps windows and window classes in one table and serves the Win32-style calls that create,
// place, show, activate, search and destroy them. A handle is a number that keys the window map,
// so code passes handles around and looks the Window up when it needs it. Changes are written to
// the Window first, then reported to the backend and sent as messages, so handlers see the new
// state. A handler may destroy the very window it serves, which is why handles are looked up again
// after SendMessage before the Window is touched. Windows of other programs live in the same table
// as proxy entries, which many calls treat apart.
struct Table {
    // The map owns the Window objects, so erasing an entry frees the window and leaves raw Window
    // pointers to it dangling. Its order is ascending handle, which is also creation order because
    // next just grows.
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    // The next handle to give out. It grows by 4, giving 0x10, 0x14, 0x18 and so on, and reset_all
    // leaves it alone, so a stale handle does not come to name a newer window.
    std::uintptr_t next = 0x10;
    // Shared ownership lets a window keep its class after UnregisterClass has taken the class out
    // of this list.
    std::vector<std::shared_ptr<ClassInfo>> classes;
    HWND focus = nullptr;
    HWND active = nullptr;
    std::vector<HWND> modal;
};

Table& table() {
    static Table t;
    return t;
}

bool same_name(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Compares names without regard to case and returns the first match. A null name finds nothing and
// sets no error; callers choose the error code.
std::shared_ptr<ClassInfo> find_class(const char* name) {
    if (!name) return nullptr;
    for (auto& c : table().classes)
        if (same_name(c->name, name)) return c;
    return nullptr;
}

} // namespace

// Lookup that leaves the last error untouched, for internal checks where a missing window is an
// ordinary outcome. The pointer is valid until the window is destroyed, so do not keep it across a
// SendMessage without looking it up again.
Window* find_quiet(HWND hwnd) {
    auto& t = table();
    auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == t.windows.end() ? nullptr : it->second.get();
}

// Lookup for handles passed in by the application: a miss also sets ERROR_INVALID_WINDOW_HANDLE,
// so callers can simply return their failure value.
Window* find(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Returns a snapshot of the handles, so a loop over it may destroy windows without invalidating an
// iterator. Such a loop must look each handle up again, since an earlier step may have destroyed
// it.
std::vector<HWND> all_windows() {
    std::vector<HWND> out;
    for (auto& [id, w] : table().windows)
        out.push_back(w->handle);
    return out;
}

// Hands out the table's own vector, not a copy, so changes made by the caller are changes to the
// shared stack.
std::vector<HWND>& modal_stack() {
    return table().modal;
}

// Measures how much of the window's rect is not client area, side by side. Border and client edge
// add up on all four sides: with metrics of 1 and 2 a bordered child with a client edge loses 3
// per side. Scroll bars then widen the right and bottom, and a menu bar the top.
RECT client_insets(const Window& w) {
    const auto& m = backend::metrics();
    RECT r{0, 0, 0, 0};
    int border = 0;
    // A top-level window's WS_BORDER adds nothing here; the flag counts for children alone.
    if (w.style & WS_BORDER && w.is_child()) border += m.border;
    if (w.ex_style & WS_EX_CLIENTEDGE) border += m.client_edge;
    r.left = r.top = r.right = r.bottom = border;
    // Bars are taken off for generic windows only; for the other kinds the style bit does not
    // shrink the client area.
    if (w.style & WS_VSCROLL && w.kind() == Kind::generic) r.right += m.scroll_bar;
    if (w.style & WS_HSCROLL && w.kind() == Kind::generic) r.bottom += m.scroll_bar;
    if (w.menu && !w.is_child()) r.top += m.menu_bar;
    return r;
}

int client_width(const Window& w) {
    RECT in = client_insets(w);
    // Clamped at 0, because the insets can exceed a very small window: a width of 2 with 3 lost on
    // either side would otherwise give -4.
    return std::max(0, static_cast<int>(w.rect.right - w.rect.left - in.left - in.right));
}

int client_height(const Window& w) {
    RECT in = client_insets(w);
    return std::max(0, static_cast<int>(w.rect.bottom - w.rect.top - in.top - in.bottom));
}

// Finds the screen position of the client area's top left corner. A child's rect is relative to
// its parent's client area, so the parents' origins are added recursively: a child at (10, 20)
// without insets, in a parent whose client origin is (100, 50), yields (110, 70).
POINT client_origin(const Window& w) {
    RECT in = client_insets(w);
    POINT p{w.rect.left + in.left, w.rect.top + in.top};
    if (w.is_child())
        if (Window* parent = find_quiet(w.parent)) {
            POINT o = client_origin(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    return p;
}

// Climbs through the parents of child windows. If a parent is no longer in the table the climb
// stops there and returns the last window found; an unknown handle gives null.
HWND top_level(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    while (w && w->is_child() && find_quiet(w->parent))
        w = find_quiet(w->parent);
    return w ? w->handle : nullptr;
}

// A window counts as its own descendant. The walk ends at the first non-child window, so ownership
// is not followed: a popup is not a descendant of its owner.
bool is_descendant(HWND ancestor, HWND hwnd) {
    Window* w = find_quiet(hwnd);
    while (w) {
        if (w->handle == ancestor) return true;
        if (!w->is_child()) return false;
        w = find_quiet(w->parent);
    }
    return false;
}

// The window and its whole parent chain must be enabled and visible. A child whose chain breaks
// off before a top-level window gets no input.
bool accepts_input(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    while (w) {
        if (!w->enabled || !w->visible) return false;
        if (!w->is_child()) return true;
        w = find_quiet(w->parent);
    }
    return false;
}

void register_builtin_classes();

void reset_all() {
    auto& t = table();
    // Destroy top-level windows first; DestroyWindow takes children and owned ones along.
    for (HWND h : all_windows())
        if (Window* w = find_quiet(h); w && !w->is_child()) DestroyWindow(h);
    // Second sweep for what is left, such as children whose parent was not in the table.
    for (HWND h : all_windows())
        DestroyWindow(h);
    t.windows.clear();
    t.classes.clear();
    t.focus = nullptr;
    t.active = nullptr;
    t.modal.clear();
    reset_menus();
    reset_timers();
    reset_queue();
    reset_key_state();
    // Must come after the class list has been cleared, or the built-in classes would be wiped
    // along with the others.
    register_builtin_classes();
}

// Stores a copy of the class and returns its atom, or 0 with an error for an empty name or one
// already taken, ignoring case. The atom is 0xC000 plus the new list length, so the third entry
// gets 0xC003.
ATOM add_class(const ClassInfo& info) {
    ensure_initialized();
    if (info.name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (find_class(info.name.c_str())) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    table().classes.push_back(std::make_shared<ClassInfo>(info));
    return static_cast<ATOM>(0xC000 + table().classes.size());
}

HWND active_window() {
    return table().active;
}

// Records the active window and tells both sides with WM_ACTIVATE. Activating an unknown or
// already active window does nothing, and so does deactivating one that is not active, so repeated
// reports send no duplicate messages.
void set_active(HWND hwnd, WORD state) {
    auto& t = table();
    if (state == WA_INACTIVE) {
        if (t.active != hwnd || !hwnd) return;
        // Cleared before the message, so a handler that asks for the active window gets null and
        // not the one being deactivated.
        t.active = nullptr;
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        return;
    }
    Window* w = find_quiet(hwnd);
    if (!w || t.active == hwnd) return;
    HWND old = t.active;
    t.active = hwnd;
    if (find_quiet(old))
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // The old window's handler has just run and may have destroyed the new one; w may be read only
    // if this lookup still succeeds.
    if (find_quiet(hwnd))
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(state, w->iconic ? 1 : 0),
                    reinterpret_cast<LPARAM>(old));
}

// Common path for position and size changes. It updates the rect, tells the backend, invalidates
// newly uncovered client area, then sends WM_MOVE and WM_SIZE as needed. With move off, r's
// position is ignored; with size off, its extent is.
void set_window_rect(Window& w, const RECT& r, bool move, bool size) {
    HWND h = w.handle;
    int old_cw = client_width(w), old_ch = client_height(w);
    RECT old = w.rect;
    // Moving keeps the old extent: {10, 10, 110, 60} moved to (30, 20) becomes {30, 20, 130, 70}.
    // It has to run before the size step, which measures from the new left and top.
    if (move) {
        w.rect.right = r.left + (old.right - old.left);
        w.rect.bottom = r.top + (old.bottom - old.top);
        w.rect.left = r.left;
        w.rect.top = r.top;
    }
    if (size) {
        w.rect.right = w.rect.left + std::max(0, static_cast<int>(r.right - r.left));
        w.rect.bottom = w.rect.top + std::max(0, static_cast<int>(r.bottom - r.top));
    }
    bool moved = old.left != w.rect.left || old.top != w.rect.top;
    // Sizes are compared by client area, since that is what WM_SIZE reports. The outer size can
    // change while the client stays the same, for instance clamped at 0; the backend is still told
    // then, but no WM_SIZE goes out.
    int cw = client_width(w), ch = client_height(w);
    bool sized = cw != old_cw || ch != old_ch;
    if (!moved && !sized && old.right - old.left == w.rect.right - w.rect.left &&
        old.bottom - old.top == w.rect.bottom - w.rect.top)
        return;
    backend::window_changed(h, backend::geometry);
    if (sized) {
        // What the new size uncovered needs painting (everything for redraw classes).
        UINT cs = w.cls ? w.cls->style : 0;
        if (cs & (CS_HREDRAW | CS_VREDRAW) || w.kind() != Kind::generic) {
            InvalidateRect(h, nullptr, TRUE);
        } else {
            // Only the growth is invalidated. Going from 100x80 to 120x90 marks {100, 0, 120, 90}
            // on the right and {0, 80, 120, 90} at the bottom; shrinking marks nothing.
            if (cw > old_cw) {
                RECT strip{old_cw, 0, cw, ch};
                InvalidateRect(h, &strip, TRUE);
            }
            if (ch > old_ch) {
                RECT strip{0, old_ch, cw, ch};
                InvalidateRect(h, &strip, TRUE);
            }
        }
    }
    if (moved) {
        Window* again = find_quiet(h);
        if (!again) return;
        // WM_MOVE carries the client area's corner, not the window's, so the insets are added. For
        // a child the values stay relative to the parent's client area.
        POINT o{again->rect.left, again->rect.top};
        RECT in = client_insets(*again);
        o.x += in.left;
        o.y += in.top;
        SendMessage(h, WM_MOVE, 0,
                    MAKELPARAM(static_cast<unsigned>(o.x), static_cast<unsigned>(o.y)));
    }
    // The WM_MOVE handler may have destroyed the window, so only the saved handle and the sizes
    // computed earlier are used from here on.
    if (sized && find_quiet(h))
        SendMessage(h, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<unsigned>(cw), static_cast<unsigned>(ch)));
}

} // namespace win::detail

using namespace win::detail;

// ---- Classes -------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClassInfo info;
    info.name = wc->lpszClassName;
    info.style = wc->style;
    info.proc = wc->lpfnWndProc;
    info.instance = wc->hInstance;
    info.icon = wc->hIcon;
    info.cursor = wc->hCursor;
    info.background = wc->hbrBackground;
    // A menu given as an integer resource is not a string pointer and must not be read as one, so
    // menu_name stays empty for it.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) info.menu_name = wc->lpszMenuName;
    return add_class(info);
}

// Repacks the fields into a WNDCLASS and lets RegisterClass do the checks. The initialiser is
// positional, so its order must match the WNDCLASS members.
ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASS c{wc->style, wc->lpfnWndProc, wc->cbClsExtra,    wc->cbWndExtra,   wc->hInstance,
               wc->hIcon, wc->hCursor,     wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
    return RegisterClass(&c);
}

// Removes the class from the list, except built-in ones, which are reported as not existing.
// Windows already created from it go on working through their own shared pointer.
BOOL UnregisterClass(const char* class_name, HINSTANCE) {
    auto& classes = table().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it)
        if (class_name && same_name((*it)->name, class_name) && !(*it)->builtin) {
            classes.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE, const char* class_name, WNDCLASS* out) {
    ensure_initialized();
    auto c = find_class(class_name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The name pointer refers into the stored ClassInfo and is good only as long as that object
    // lives. A null out turns the call into a plain existence test.
    if (out)
        *out =
            WNDCLASS{c->style, c->proc,        0, 0, c->instance, c->icon, c->cursor, c->background,
                     nullptr,  c->name.c_str()};
    return TRUE;
}

HINSTANCE GetModuleHandle(const char*) {
    return reinterpret_cast<HINSTANCE>(0x400000);
}

// ---- Creation and destruction --------------------------------------------------------------

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
    ensure_initialized();
    auto cls = find_class(class_name);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    bool child = style & WS_CHILD;
    Window* parent_window = parent ? find(parent) : nullptr;
    if ((child && !parent_window) || (parent && !parent_window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto& t = table();
    auto w = std::make_unique<Window>();
    HWND h = reinterpret_cast<HWND>(t.next);
    t.next += 4;
    w->handle = h;
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->text = title ? title : "";
    // Visibility is held in its own flag. The window starts hidden whatever the style says, and
    // ShowWindow at the end makes it visible, so WM_SHOWWINDOW arrives after WM_CREATE.
    w->style = style & ~WS_VISIBLE;
    // The bars asked for at creation are kept apart from style, which SetWindowLongPtr can replace
    // later.
    w->created_bars = style & (WS_HSCROLL | WS_VSCROLL);
    w->ex_style = ex_style;
    w->enabled = !(style & WS_DISABLED);
    if (child) {
        w->parent = parent;
        // The menu argument has two meanings: for a child it carries the control id, for a
        // top-level window it is a real menu.
        w->id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
    } else {
        // A child given as owner is replaced by its top-level window. DestroyWindow compares
        // against this field to take owned windows along.
        w->owner = parent ? top_level(parent) : nullptr;
        w->menu = menu;
        if (Menu* m = find_menu(menu)) m->window = h;
    }
    int sw = 0, sh = 0;
    win::backend::screen_size(&sw, &sh);
    // A default x overrides y as well, whatever the caller passed: (0, 0) for a child, (40, 40)
    // for a top-level window.
    if (x == CW_USEDEFAULT) x = y = child ? 0 : 40;
    // A default width likewise decides the height. Top-level windows get 640x480 capped to the
    // screen, so a 600x400 screen gives 600x400; children start empty.
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : std::min(640, sw);
        height = child ? 0 : std::min(480, sh);
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    // Puts the state that matches the class's kind into control. Kinds without a case keep the
    // default value.
    switch (cls->kind) {
    case Kind::button:
        w->control = ButtonState{};
        break;
    case Kind::edit:
        w->control = EditState{};
        break;
    case Kind::combo:
        w->control = ComboState{};
        break;
    case Kind::updown:
        w->control = UpDownState{};
        break;
    case Kind::toolbar:
        w->control = ToolbarState{};
        break;
    case Kind::status:
        w->control = StatusState{};
        break;
    case Kind::tab:
        w->control = TabState{};
        break;
    default:
        break;
    }
    // The object itself does not move when the unique_ptr is handed to the map, so this reference
    // stays good after w has become empty.
    Window& ref = *w;
    // The entry must exist before WM_CREATE is sent, since the handler may use the handle, for
    // example to create children.
    t.windows.emplace(reinterpret_cast<std::uintptr_t>(h), std::move(w));
    if (child) parent_window->children.push_back(h);
    win::backend::window_created(h);

    // Position and size come from the resolved rect, so the handler sees real numbers and not
    // CW_USEDEFAULT. The style is the caller's, with WS_VISIBLE still in it. The structure lives
    // on this stack frame and is valid only during the message.
    CREATESTRUCT cs{param,
                    instance,
                    menu,
                    parent,
                    ref.rect.bottom - ref.rect.top,
                    ref.rect.right - ref.rect.left,
                    ref.rect.top,
                    ref.rect.left,
                    static_cast<LONG>(style),
                    title,
                    class_name,
                    ex_style};
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        // Set after DestroyWindow, so that calls made during the teardown cannot replace the error
        // the caller will read.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* again = find_quiet(h);
    if (!again) return nullptr;
    // Read before WM_SIZE is sent: its handler may destroy the window, after which again would
    // dangle. WM_MOVE then uses these saved numbers.
    POINT o{again->rect.left, again->rect.top};
    RECT in = client_insets(*again);
    SendMessage(h, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<unsigned>(client_width(*again)),
                           static_cast<unsigned>(client_height(*again))));
    SendMessage(
        h, WM_MOVE, 0,
        MAKELPARAM(static_cast<unsigned>(o.x + in.left), static_cast<unsigned>(o.y + in.top)));
    if (style & WS_VISIBLE && find_quiet(h)) ShowWindow(h, SW_SHOW);
    return find_quiet(h) ? h : nullptr;
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    return CreateWindowEx(0, class_name, title, style, x, y, width, height, parent, menu, instance,
                          param);
}

// Tears down from the top: hides, sends WM_DESTROY, destroys children and owned windows, sends
// WM_NCDESTROY, then releases resources and erases the entry. Parents thus get WM_DESTROY before
// their children but WM_NCDESTROY after them.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    // A handler may call DestroyWindow again for the same window; the flag makes that nested call
    // return at once and not recurse.
    if (w->destroying) return TRUE;
    w->destroying = true;
    auto& t = table();
    if (w->dialog.modal) w->dialog.ended = true;
    if (w->visible) {
        w->visible = false;
        win::backend::window_changed(hwnd, win::backend::visibility);
    }
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Children, then windows this one owns.
    if ((w = find_quiet(hwnd))) {
        // Iterates over a copy, because each destroyed child removes itself from this window's
        // children list.
        std::vector<HWND> kids = w->children;
        for (HWND c : kids)
            DestroyWindow(c);
    }
    for (HWND other : all_windows())
        if (Window* o = find_quiet(other); o && !o->is_child() && o->owner == hwnd)
            DestroyWindow(other);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    w = find_quiet(hwnd);
    if (!w) return TRUE;
    // Has to happen while the entries are still in the table, as is_descendant walks the parent
    // links there.
    if (t.focus && is_descendant(hwnd, t.focus)) t.focus = nullptr;
    if (t.active == hwnd) t.active = nullptr;
    if (Window* p = find_quiet(w->parent); p && w->is_child())
        p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd),
                          p->children.end());
    // A top-level window takes its menu down with it, so a menu must not be shared between windows
    // that are destroyed separately.
    if (w->menu && !w->is_child()) DestroyMenu(w->menu);
    KillTimer(hwnd, 0); // every timer of the window (see KillTimer)
    win::backend::window_destroyed(hwnd);
    if (w->dc) gdi::destroy_window_dc(w->dc);
    if (w->surface) DeleteObject(w->surface);
    // Frees the Window; w is invalid from here on, which is why the DC and surface are released
    // first.
    t.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return find_quiet(hwnd) ? TRUE : FALSE;
}

// True only if the window and its parents up to the top-level one are visible, so a child with its
// own flag set still reports FALSE inside a hidden parent.
BOOL IsWindowVisible(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    while (w) {
        if (!w->visible) return FALSE;
        if (!w->is_child()) return TRUE;
        w = find_quiet(w->parent);
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded.
// WM_ENABLE goes out only on a real change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = !w->enabled;
    if (w->enabled != static_cast<bool>(enable)) {
        w->enabled = enable;
        win::backend::window_changed(hwnd, win::backend::enabled);
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return was_disabled;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    return w && w->iconic ? TRUE : FALSE;
}

// Handles visibility first, then, for top-level windows, the minimised state and activation. The
// result is the earlier visibility; a proxy is left untouched and reports TRUE.
BOOL ShowWindow(HWND hwnd, int command) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    BOOL was = w->visible;
    if (w->kind() == Kind::proxy) return TRUE;
    bool show = command != SW_HIDE;
    bool minimise =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    if (w->visible != show) {
        w->visible = show;
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (!(w = find_quiet(hwnd))) return was;
        win::backend::window_changed(hwnd, win::backend::visibility);
        if (show) InvalidateRect(hwnd, nullptr, TRUE);
        // Focus must not stay inside a hidden window, so it is dropped here, without a
        // WM_KILLFOCUS.
        if (!show && table().focus && is_descendant(hwnd, table().focus)) table().focus = nullptr;
    }
    if (!w->is_child()) {
        if (minimise && !w->iconic) {
            w->iconic = true;
            win::backend::window_changed(hwnd, win::backend::visibility);
            SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        } else if (!minimise && show && w->iconic) {
            w->iconic = false;
            win::backend::window_changed(hwnd, win::backend::visibility);
            SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<unsigned>(client_width(*w)),
                                   static_cast<unsigned>(client_height(*w))));
        }
        // Activation happens only when a hidden, enabled window becomes visible through a command
        // that permits it. SW_SHOW on a window already visible does not activate it.
        bool activate = show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                        command != SW_SHOWMINNOACTIVE && !minimise;
        if (activate && (w = find_quiet(hwnd)) && w->enabled && !was)
            if (!win::backend::request_activation(hwnd)) set_active(hwnd, WA_ACTIVE);
    }
    return was;
}

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (w->kind() == Kind::proxy) return TRUE;
    // Activation works on top-level windows, so a child handle stands for the window that contains
    // it.
    HWND top = top_level(hwnd);
    if (!win::backend::request_activation(top)) set_active(top, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    return table().active;
}
HWND GetActiveWindow() {
    return table().active;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = table().active;
    // The previous active window is returned even for a bad handle; the failure then shows only in
    // the last error set by find.
    if (find(hwnd)) SetForegroundWindow(hwnd);
    return old;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetForegroundWindow(hwnd);
}

// ---- Geometry ------------------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (w->kind() == Kind::proxy) return TRUE;
    // The flags are negative, so leaving them out means move and size. MoveWindow relies on that
    // by passing neither.
    set_window_rect(*w, RECT{x, y, x + width, y + height}, !(flags & SWP_NOMOVE),
                    !(flags & SWP_NOSIZE));
    // The WM_MOVE and WM_SIZE handlers may have destroyed the window; that still counts as
    // success.
    if (!find_quiet(hwnd)) return TRUE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    // A child's rect is stored relative to its parent's client area and is shifted to screen
    // coordinates here. Top-level rects are screen coordinates already.
    if (w->is_child())
        if (Window* p = find_quiet(w->parent)) {
            POINT o = client_origin(*p);
            OffsetRect(rect, o.x, o.y);
        }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, client_width(*w), client_height(*w)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = find(hwnd);
    if (!w || !point) return FALSE;
    POINT o = client_origin(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = find(hwnd);
    if (!w || !point) return FALSE;
    POINT o = client_origin(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// ---- Relations -----------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return nullptr;
    // For a top-level window the result is its owner, which may be null.
    return w->is_child() ? w->parent : w->owner;
}

// Moves a child to another parent and returns the old one. Its rect is kept as it is, so it now
// counts from the new parent's client area, and it becomes the last sibling. Both handles must
// exist and hwnd must be a child.
HWND SetParent(HWND hwnd, HWND parent) {
    Window* w = find(hwnd);
    Window* p = find(parent);
    if (!w || !p || !w->is_child()) return nullptr;
    HWND old = w->parent;
    if (Window* o = find_quiet(old))
        o->children.erase(std::remove(o->children.begin(), o->children.end(), hwnd),
                          o->children.end());
    w->parent = parent;
    p->children.push_back(hwnd);
    win::backend::window_changed(hwnd, win::backend::geometry);
    return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* w = find(hwnd);
    if (!w) return nullptr;
    switch (relation) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
        return w->is_child() ? nullptr : w->owner;
    // Siblings follow the parent's children list, where creation and SetParent append, so next
    // means added later. Top-level windows have no siblings here and give null.
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        Window* p = find_quiet(w->parent);
        if (!p || !w->is_child()) return nullptr;
        auto it = std::find(p->children.begin(), p->children.end(), hwnd);
        if (relation == GW_HWNDNEXT) return ++it == p->children.end() ? nullptr : *it;
        return it == p->children.begin() ? nullptr : *--it;
    }
    default:
        return nullptr;
    }
}

// Searches direct children only, in list order, so with duplicate ids the earliest one in the list
// wins.
HWND GetDlgItem(HWND parent, int id) {
    Window* w = find(parent);
    if (!w) return nullptr;
    for (HWND c : w->children)
        if (Window* k = find_quiet(c); k && k->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = find(hwnd);
    return w && w->is_child() ? w->id : 0;
}

// Finds the first top-level window of this process that matches, skipping proxies and windows
// being destroyed. A null class or title matches everything; names compare without regard to case.
HWND win::detail::find_local_window(const char* class_name, const char* title) {
    for (auto& [id, w] : table().windows) {
        if (w->is_child() || w->kind() == Kind::proxy || w->destroying) continue;
        if (class_name && !same_name(w->cls->name, class_name)) continue;
        if (title && !same_name(w->text, title)) continue;
        return w->handle;
    }
    return nullptr;
}

namespace {

// The stand-in of a window of another program at address (made on first sight).
HWND proxy_for(const std::string& address, const RECT& rect, const char* class_name,
               const char* title) {
    // Searching by address first keeps one handle per remote window; a repeated find refreshes its
    // rect but keeps the class and title first recorded.
    for (auto& [id, w] : table().windows)
        if (w->kind() == Kind::proxy && w->remote == address) {
            w->rect = rect;
            return w->handle;
        }
    ClassInfo proxy;
    proxy.name = class_name ? class_name : "";
    proxy.kind = Kind::proxy;
    proxy.proc = DefWindowProc;
    auto& t = table();
    auto w = std::make_unique<Window>();
    HWND h = reinterpret_cast<HWND>(t.next);
    t.next += 4;
    w->handle = h;
    // This class belongs to the proxy alone and is not entered in the class list, so
    // CreateWindowEx cannot find it by name.
    w->cls = std::make_shared<ClassInfo>(proxy);
    w->proc = DefWindowProc;
    w->text = title ? title : "";
    w->rect = rect;
    w->visible = true;
    w->remote = address;
    t.windows.emplace(reinterpret_cast<std::uintptr_t>(h), std::move(w));
    return h;
}

} // namespace

// Searches local windows first and asks the backend for remote ones when none match. Passing the
// last result as child_after continues the search, moving from local windows on to remote ones.
HWND FindWindowEx(HWND parent, HWND child_after, const char* class_name, const char* title) {
    ensure_initialized();
    if (parent) return nullptr;
    std::string after_remote;
    if (child_after) {
        Window* after = find_quiet(child_after);
        if (!after) return nullptr;
        if (after->kind() == Kind::proxy) after_remote = after->remote;
    }
    // A proxy as starting point means the local windows have been gone through already, so the
    // search resumes at the backend after that address.
    if (after_remote.empty()) {
        auto& windows = table().windows;
        // Handles are sorted, so upper_bound starts just past the given window: with 0x10, 0x14
        // and 0x18 present, child_after 0x10 resumes at 0x14.
        auto it = child_after ? windows.upper_bound(reinterpret_cast<std::uintptr_t>(child_after))
                              : windows.begin();
        for (; it != windows.end(); ++it) {
            Window* w = it->second.get();
            if (w->is_child() || w->kind() == Kind::proxy || w->destroying) continue;
            if (class_name && !same_name(w->cls->name, class_name)) continue;
            if (title && !same_name(w->text, title)) continue;
            return w->handle;
        }
    }
    std::string address;
    RECT rect{};
    if (!win::backend::find_remote_window(class_name, title, &address, &rect, after_remote))
        return nullptr;
    return proxy_for(address, rect, class_name, title);
}

HWND FindWindow(const char* class_name, const char* title) {
    return FindWindowEx(nullptr, nullptr, class_name, title);
}

int GetClassName(HWND hwnd, char* buffer, int size) {
    Window* w = find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    // One byte is reserved for the terminator. The name "button" with size 4 is cut to "but" and 3
    // is returned.
    std::size_t n = std::min(w->cls->name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    Window* w = find(hwnd);
    if (!w) return 0;
    bool dialog = w->kind() == Kind::dialog;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->is_child() ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Creation strips WS_VISIBLE from style, so the bit is put back from the visible flag for
        // the caller.
        return static_cast<LONG_PTR>(w->style | (w->visible ? DWORD{WS_VISIBLE} : DWORD{0}) |
                                     (w->enabled ? DWORD{0} : DWORD{WS_DISABLED}));
    case GWL_EXSTYLE:
        return w->ex_style;
    case GWLP_USERDATA:
        return w->user_data;
    case DWLP_MSGRESULT:
        // The DWLP indexes exist for dialogs only; for other kinds they fall through to the
        // invalid parameter error.
        if (dialog) return w->dialog.msg_result;
        break;
    case DWLP_DLGPROC:
        if (dialog) return reinterpret_cast<LONG_PTR>(w->dialog.proc);
        break;
    case DWLP_USER:
        if (dialog) return w->dialog.user;
        break;
    default:
        break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    Window* w = find(hwnd);
    if (!w) return 0;
    // Read before the switch overwrites it, since the call returns the previous value.
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    bool dialog = w->kind() == Kind::dialog;
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        w->id = static_cast<int>(value);
        break;
    case GWL_STYLE:
        // Visibility and the enabled state have flags of their own, so these bits are dropped:
        // writing a style neither shows nor disables a window. Use ShowWindow and EnableWindow for
        // that.
        w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED);
        win::backend::window_changed(hwnd, win::backend::geometry | win::backend::state);
        break;
    case GWL_EXSTYLE:
        w->ex_style = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        w->user_data = value;
        break;
    case DWLP_MSGRESULT:
        if (dialog) w->dialog.msg_result = value;
        break;
    case DWLP_DLGPROC:
        if (dialog) w->dialog.proc = reinterpret_cast<DLGPROC>(value);
        break;
    case DWLP_USER:
        if (dialog) w->dialog.user = value;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return old;
}

// Narrows the result to LONG; values of pointer size need the Ptr variant on 64-bit builds.
LONG GetWindowLong(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

// ---- Texts ---------------------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!find(hwnd)) return FALSE;
    // Goes through WM_SETTEXT so that the window procedure decides what its text is. Null is sent
    // as an empty string, so handlers get a real pointer.
    return static_cast<BOOL>(
        SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    if (!find(hwnd) || !buffer || size <= 0) return 0;
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    if (!find(hwnd)) return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Focus ---------------------------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
    auto& t = table();
    HWND old = t.focus;
    if (hwnd && !find(hwnd)) return nullptr;
    if (old == hwnd) return old;
    // Stored before the messages, so a WM_KILLFOCUS handler calling GetFocus already sees the new
    // window.
    t.focus = hwnd;
    if (find_quiet(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have destroyed the new window, so it is checked again before it
    // is told.
    if (hwnd && find_quiet(hwnd)) {
        win::backend::window_changed(hwnd, win::backend::focus);
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return find_quiet(old) ? old : nullptr;
}

HWND GetFocus() {
    return find_quiet(table().focus) ? table().focus : nullptr;
}

// The pointer refers into the window's class object and must not outlive it. An unknown handle
// gives an empty string, not null.
const char* win::window_class(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    return w ? w->cls->name.c_str() : "";
}
