// SPDX-License-Identifier: MIT
// Menus: bars and drop-downs as item lists; the backend shows the bar of a window.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win::detail {
namespace {

// Keeps each menu as a record in a table keyed by its handle number, and lets items be added,
// found, changed and removed. Drop-downs are records of their own: the item in the upper menu
// holds the drop-down's handle, and the drop-down holds its parent's, so a search goes down and a
// change climbs up. Only the root of such a tree knows its window, and through it the backend
// hears of changes. SetMenu must therefore have tied the bar to a window before edits are
// announced. Item pointers from a search last only until that item list changes.
struct Menus {
    std::map<std::uintptr_t, std::unique_ptr<Menu>> table;
    std::uintptr_t next = 0x1000;
};

Menus& menus() {
    static Menus m;
    return m;
}

HMENU make(bool bar) {
    // Handles are plain counters, not addresses: the first is 0x1000, the next 0x1004. The counter
    // survives reset_menus, so a handle kept from before a reset finds nothing instead of a newer
    // menu.
    auto& m = menus();
    HMENU h = reinterpret_cast<HMENU>(m.next);
    m.next += 4;
    auto menu = std::make_unique<Menu>();
    menu->bar = bar;
    m.table.emplace(reinterpret_cast<std::uintptr_t>(h), std::move(menu));
    return h;
}

// The window whose bar holds menu, if any: the backend shows it again.
void changed(HMENU menu) {
    // Climbs parent links to the root, since a drop-down has no window of its own. A tree that is
    // still being built, or whose window is gone, is skipped without notice.
    Menu* m = find_menu(menu);
    while (m && m->parent)
        m = find_menu(m->parent);
    if (m && m->window && find_quiet(m->window)) backend::window_changed(m->window, backend::menu);
}

// The item by command (searching drop-downs) or by position; its menu in *owner.
MenuItem* locate(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr) {
    // A position counts only within this menu, while a command is searched depth first and the
    // first match wins. A drop-down's own entry is never matched by command, as its id stays 0.
    // The result points into the items vector, so inserting or erasing there makes it stale.
    Menu* m = find_menu(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = menu;
        return &m->items[item];
    }
    for (auto& i : m->items) {
        if (!i.popup && i.id == item) {
            if (owner) *owner = menu;
            return &i;
        }
        if (i.popup)
            if (MenuItem* found = locate(i.popup, item, flags, owner)) return found;
    }
    return nullptr;
}

bool add(HMENU menu, std::size_t position, UINT flags, UINT_PTR id, const char* text) {
    // With MF_POPUP the id argument is the drop-down's handle, not a command. The handle is
    // checked before the insertion, so a dead one leaves this menu as it was.
    Menu* m = find_menu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    MenuItem item;
    item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(id);
        Menu* sub = find_menu(item.popup);
        if (!sub) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Without this link changed() could not climb from the drop-down to the bar, and later
        // edits inside it would not reach the backend.
        sub->parent = menu;
    } else {
        item.id = id;
    }
    if (text && !(flags & MF_SEPARATOR)) item.text = text;
    // A position past the end appends: 9 in a menu of 3 items becomes 3.
    position = std::min(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    changed(menu);
    return true;
}

} // namespace

Menu* find_menu(HMENU menu) {
    auto& t = menus().table;
    auto it = t.find(reinterpret_cast<std::uintptr_t>(menu));
    return it == t.end() ? nullptr : it->second.get();
}

void reset_menus() {
    menus().table.clear();
}

bool menu_command_enabled(HWND hwnd, UINT command) {
    Window* w = find_quiet(hwnd);
    if (!w || !w->menu) return false;
    MenuItem* i = locate(w->menu, command, MF_BYCOMMAND);
    // The item's own flags decide. Separators are refused too, because they can carry an id that
    // equals the command asked for.
    return i && !(i->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

} // namespace win::detail

using namespace win::detail;
namespace backend = win::backend;

HMENU CreateMenu() {
    return make(true);
}
HMENU CreatePopupMenu() {
    return make(false);
}

BOOL DestroyMenu(HMENU menu) {
    Menu* m = find_menu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The drop-down handles are copied first, because erasing the record below frees the item list
    // they are read from.
    std::vector<HMENU> subs;
    for (auto& i : m->items)
        if (i.popup) subs.push_back(i.popup);
    if (m->window)
        if (Window* w = find_quiet(m->window); w && w->menu == menu) {
            // The window lets go of the bar before the record is erased, so the backend does not
            // look up a dead handle when it is told.
            w->menu = nullptr;
            backend::window_changed(m->window, backend::menu);
        }
    menus().table.erase(reinterpret_cast<std::uintptr_t>(menu));
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    // A dead handle still goes on to add(), which sets the last error and returns false.
    Menu* m = find_menu(menu);
    return add(menu, m ? m->items.size() : 0, flags, id, text) ? TRUE : FALSE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
    Menu* m = find_menu(menu);
    if (!m) return FALSE;
    // The end is the default place: it serves position 0xFFFFFFFF as well as a command that is not
    // found. The command is looked for in this menu only, not in its drop-downs.
    std::size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        if (position != 0xFFFFFFFFu) at = position;
    } else {
        for (std::size_t i = 0; i < m->items.size(); ++i)
            if (!m->items[i].popup && m->items[i].id == position) at = i;
    }
    return add(menu, at, flags & ~MF_BYPOSITION, id, text) ? TRUE : FALSE;
}

static BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
    // By command the item may sit in a nested drop-down, so the erase and the notice go to the
    // owner that locate() reports, not to the menu passed in.
    HMENU owner = nullptr;
    MenuItem* item = locate(menu, position, flags, &owner);
    if (!item) return FALSE;
    Menu* m = find_menu(owner);
    // Copied before the erase, after which item no longer points at this entry.
    HMENU popup = item->popup;
    m->items.erase(m->items.begin() + (item - m->items.data()));
    if (popup) {
        if (destroy) {
            DestroyMenu(popup);
        } else if (Menu* sub = find_menu(popup)) {
            // RemoveMenu leaves the drop-down alive for the caller to use again or destroy.
            // Cutting the link keeps its later edits from being reported to the old bar.
            sub->parent = nullptr;
        }
    }
    changed(owner);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, true);
}
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, false);
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = find_menu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = find_menu(menu);
    // An entry that opens a drop-down has no command, so it gives the same 0xFFFFFFFF as a bad
    // position.
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size() ||
        m->items[position].popup)
        return 0xFFFFFFFFu;
    return static_cast<UINT>(m->items[position].id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = find_menu(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
    return m->items[position].popup;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
    MenuItem* i = locate(menu, item, flags);
    if (!i) return 0;
    // Without a buffer the result is the full length, not counting the terminator, so a caller can
    // size one.
    if (!buffer || size <= 0) return static_cast<int>(i->text.size());
    // One byte is kept for the terminator: "Open" with size 3 is stored as "Op" and returns 2.
    std::size_t n = std::min(i->text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, i->text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner = nullptr;
    MenuItem* i = locate(menu, item, flags, &owner);
    if (!i) return 0xFFFFFFFFu;
    // The result is the former check mark alone, MF_CHECKED or 0, which keeps it apart from the
    // 0xFFFFFFFF of an item not found.
    DWORD old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    changed(owner);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    HMENU owner = nullptr;
    MenuItem* i = locate(menu, item, flags, &owner);
    if (!i) return -1;
    BOOL old = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so flags with neither of them enable the item whichever one
    // had disabled it.
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    changed(owner);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* i = locate(menu, item, flags);
    return i ? i->flags : 0xFFFFFFFFu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = find(hwnd);
    if (!w || w->is_child() || (menu && !find_menu(menu))) return FALSE;
    // The old bar is released before the new one is tied, so setting the same menu again ends with
    // its window set. The old menu is not destroyed and stays with the caller.
    if (Menu* old = find_menu(w->menu)) old->window = nullptr;
    // Measured before the bar changes, to be compared afterwards. WM_SIZE goes out only if the
    // client area really changed, so swapping bars of equal height sends none.
    int cw = client_width(*w), ch = client_height(*w);
    w->menu = menu;
    if (Menu* m = find_menu(menu)) m->window = hwnd;
    backend::window_changed(hwnd, backend::menu | backend::geometry);
    if (client_width(*w) != cw || client_height(*w) != ch) {
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<unsigned>(client_width(*w)),
                               static_cast<unsigned>(client_height(*w))));
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = find(hwnd);
    return w && !w->is_child() ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    backend::window_changed(hwnd, backend::menu);
    return TRUE;
}
