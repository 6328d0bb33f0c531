// SPDX-License-Identifier: MIT
// What a user does, turned into the messages Win32 would deliver for it.
#include "platform/win/input.h"
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <cctype>
#include <cstring>

namespace win::input {

using namespace win::detail;

namespace {

// Turns simulated user actions into window messages and control changes. Keyboard and mouse
// functions check accepts_input, build a MSG and hand it to post_input, so the program reacts only
// once it pumps its queue. Clicks, menu choices and toolbar or combo actions use SendMessage, so
// their handlers have run by the time the call returns. Functions that act on a control's stored
// state update it before telling the parent, which lets a handler read the new value. A false
// result generally means the action was refused.
LPARAM key_lparam(int repeat, bool up, bool was_down) {
    // The repeat count has 16 bits: a negative one becomes 0, and 70000 would wrap to 4464.
    auto count = static_cast<unsigned>(repeat < 0 ? 0 : repeat) & 0xFFFF;
    DWORD lp = count;
    // Bit 30 says the key was already down, and bit 31 that it is being released. A release
    // therefore sets both, and with a count of 1 gives 0xC0000001.
    if (was_down) lp |= 1u << 30;
    if (up) lp |= (1u << 30) | (1u << 31);
    return static_cast<LPARAM>(lp);
}

// The virtual key and the Shift a US keyboard needs for a character.
bool key_of(char c, int* vk, bool* shift) {
    *shift = false;
    // Virtual keys for letters are the capital codes, so 'a' and 'A' give the same key and differ
    // only in Shift.
    if (c >= 'a' && c <= 'z') {
        *vk = c - 'a' + 'A';
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        *vk = c;
        *shift = true;
        return true;
    }
    if (c >= '0' && c <= '9') {
        *vk = c;
        return true;
    }
    struct Entry {
        char c;
        int vk;
        bool shift;
    };
    // Characters that share a key appear once without Shift and once with it. The symbols above
    // the digits use the digit's own code, so '!' is '1' with Shift.
    static const Entry table[] = {
        {' ', VK_SPACE, false},
        {'\r', VK_RETURN, false},
        {'\n', VK_RETURN, false},
        {'\b', VK_BACK, false},
        {'\t', VK_TAB, false},
        {27, VK_ESCAPE, false},
        {'-', VK_OEM_MINUS, false},
        {'_', VK_OEM_MINUS, true},
        {'=', VK_OEM_PLUS, false},
        {'+', VK_OEM_PLUS, true},
        {',', VK_OEM_COMMA, false},
        {'<', VK_OEM_COMMA, true},
        {'.', VK_OEM_PERIOD, false},
        {'>', VK_OEM_PERIOD, true},
        {'/', VK_OEM_2, false},
        {'?', VK_OEM_2, true},
        {';', VK_OEM_1, false},
        {':', VK_OEM_1, true},
        {'`', VK_OEM_3, false},
        {'~', VK_OEM_3, true},
        {'[', VK_OEM_4, false},
        {'{', VK_OEM_4, true},
        {'\\', VK_OEM_5, false},
        {'|', VK_OEM_5, true},
        {']', VK_OEM_6, false},
        {'}', VK_OEM_6, true},
        {'\'', VK_OEM_7, false},
        {'"', VK_OEM_7, true},
        {'!', '1', true},
        {'@', '2', true},
        {'#', '3', true},
        {'$', '4', true},
        {'%', '5', true},
        {'^', '6', true},
        {'&', '7', true},
        {'*', '8', true},
        {'(', '9', true},
        {')', '0', true},
    };
    for (const Entry& e : table)
        if (e.c == c) {
            *vk = e.vk;
            *shift = e.shift;
            return true;
        }
    return false;
}

// Mouse button flags carry Ctrl and Shift but have no bit for Alt, so the result never contains
// Alt.
unsigned modifiers_of(unsigned buttons) {
    return (buttons & MK_CONTROL ? unsigned{ctrl} : 0u) |
           (buttons & MK_SHIFT ? unsigned{shift} : 0u);
}

} // namespace

// A negative character asks for one derived from the key and modifiers; type_text passes its own
// instead. The coalesce flag also sets the was-down bit, so such a message looks like the
// auto-repeat of a held key.
bool key_down(HWND hwnd, int vk, unsigned modifiers, int repeat, int character, bool coalesce) {
    if (!accepts_input(hwnd)) return false;
    if (character < 0) character = derived_character(vk, modifiers);
    // With Alt held, Win32 delivers the WM_SYSKEY messages in place of the plain ones; key_up
    // makes the same choice so that the pair matches.
    bool use_alt = modifiers & input::alt;
    MSG m{hwnd,
          use_alt ? WM_SYSKEYDOWN : WM_KEYDOWN,
          static_cast<WPARAM>(vk & 0xFF),
          key_lparam(repeat, false, coalesce),
          0,
          {0, 0},
          key_private(modifiers, character)};
    post_input(m, coalesce);
    return true;
}

bool key_up(HWND hwnd, int vk, unsigned modifiers) {
    if (!accepts_input(hwnd)) return false;
    bool use_alt = modifiers & input::alt;
    MSG m{hwnd,
          use_alt ? WM_SYSKEYUP : WM_KEYUP,
          static_cast<WPARAM>(vk & 0xFF),
          key_lparam(1, true, true),
          0,
          {0, 0},
          key_private(modifiers, 0)};
    post_input(m, false);
    return true;
}

// The release is posted only if the press was accepted.
bool key(HWND hwnd, int vk, unsigned modifiers, int repeat) {
    return key_down(hwnd, vk, modifiers, repeat) && key_up(hwnd, vk, modifiers);
}

bool type_text(HWND hwnd, const char* text) {
    if (!text || !accepts_input(hwnd)) return false;
    for (const char* p = text; *p; ++p) {
        int vk = 0;
        bool shift = false;
        // Read as unsigned so that a byte above 127 doesn't turn negative, which key_down would
        // take as a request to derive the character.
        int ch = static_cast<unsigned char>(*p);
        // The Enter key produces a carriage return, so a line feed in the text is typed as Enter.
        if (ch == '\n') ch = '\r';
        unsigned mods = none;
        // Control codes become Ctrl with a letter: 3 gives 'A' + 2, that is Ctrl+C. Backspace, Tab
        // and Enter are left out because they have keys of their own.
        if (ch >= 1 && ch <= 26 && ch != '\b' && ch != '\t' && ch != '\r') {
            vk = 'A' + ch - 1; // a control character: Ctrl and its letter
            mods = ctrl;
        } else if (!key_of(static_cast<char>(ch), &vk, &shift)) {
            // A character with no known key is still sent: the key code is 0 and the character
            // travels in the message's private data.
            vk = 0;
        }
        if (shift) mods |= input::shift;
        key_down(hwnd, vk, mods, 1, ch, false);
        key_up(hwnd, vk, mods);
    }
    return true;
}

bool mouse_move(HWND hwnd, int x, int y, unsigned buttons) {
    if (!accepts_input(hwnd)) return false;
    // The lParam keeps just the low 16 bits of each coordinate, so -1 is packed as 0xFFFF, while
    // the point beside it holds the full values.
    MSG m{hwnd,
          WM_MOUSEMOVE,
          buttons,
          MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)),
          0,
          {x, y},
          key_private(modifiers_of(buttons), 0)};
    post_input(m, true);
    return true;
}

bool mouse_button(HWND hwnd, UINT message, int x, int y, unsigned buttons) {
    if (!accepts_input(hwnd)) return false;
    MSG m{hwnd,
          message,
          buttons,
          MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)),
          0,
          {x, y},
          key_private(modifiers_of(buttons), 0)};
    post_input(m, false);
    return true;
}

bool mouse_wheel(HWND hwnd, int delta, int x, int y, unsigned buttons) {
    if (!accepts_input(hwnd)) return false;
    // The delta goes into the high word as a signed 16-bit value: -120 becomes 0xFF88, which the
    // receiver must read back as a short.
    MSG m{hwnd,
          WM_MOUSEWHEEL,
          MAKEWPARAM(buttons, static_cast<unsigned>(static_cast<short>(delta))),
          MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)),
          0,
          {x, y},
          key_private(0, 0)};
    post_input(m, false);
    return true;
}

bool click(HWND button) {
    if (!accepts_input(button)) return false;
    SendMessage(button, BM_CLICK, 0, 0);
    return true;
}

bool press_tool_button(HWND toolbar, int command) {
    Window* w = find_quiet(toolbar);
    auto* s = w ? std::get_if<ToolbarState>(&w->control) : nullptr;
    if (!s || !accepts_input(toolbar)) return false;
    for (auto& b : s->buttons) {
        // Separators are skipped even if their command number matches. The first real button with
        // the command settles the result, so a disabled or hidden one refuses the press.
        if (b.command != command || b.style & TBSTYLE_SEP) continue;
        if (!(b.state & TBSTATE_ENABLED) || b.state & TBSTATE_HIDDEN) return false;
        if (b.style & TBSTYLE_CHECK) {
            // Toggled before WM_COMMAND is sent, so the parent's handler already sees the new
            // check state.
            b.state ^= TBSTATE_CHECKED;
            backend::window_changed(toolbar, backend::state);
        }
        SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(toolbar));
        return true;
    }
    return false;
}

bool hover_tool_button(HWND toolbar, int command) {
    Window* w = find_quiet(toolbar);
    auto* s = w ? std::get_if<ToolbarState>(&w->control) : nullptr;
    if (!s) return false;
    int& old = s->hot;
    if (old == command) return true;
    // Since old refers to the stored hot item, its value must be copied into the notification
    // before it is overwritten. The new value is stored before sending, so a handler that hovers
    // the same command again returns early and doesn't recurse.
    NMTBHOTITEM info{{toolbar, static_cast<UINT_PTR>(GetDlgCtrlID(toolbar)), TBN_HOTITEMCHANGE},
                     old,
                     command,
                     0};
    old = command;
    SendMessage(w->parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    return true;
}

bool choose_menu_item(HWND hwnd, UINT command) {
    if (!accepts_input(hwnd) || !menu_command_enabled(hwnd, command)) return false;
    // A zero high word and a zero lParam are how WM_COMMAND marks a menu choice, as opposed to a
    // control's notification.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

bool edit_text(HWND edit, const char* text) {
    Window* w = find_quiet(edit);
    if (!w || !text || !accepts_input(edit)) return false;
    std::string value = text;
    if (w->kind() == Kind::edit && w->style & ES_READONLY) return false;
    // A number-only edit keeps just the digits: "a1b2" becomes "12", and text without digits
    // empties the field.
    if (w->kind() == Kind::edit && w->style & ES_NUMBER) {
        std::string digits;
        for (char c : value)
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        value = digits;
    }
    if (w->kind() == Kind::combo) {
        // The low two style bits hold the combo's type. A drop-down list has no edit field, so it
        // can't be typed into.
        if ((w->style & 0x3) == CBS_DROPDOWNLIST) return false;
        if (auto* c = std::get_if<ComboState>(&w->control)) c->current = -1;
    } else if (w->kind() != Kind::edit) {
        return false;
    }
    set_control_text(*w, value, true);
    // Leaves the caret after the last character with nothing selected, as typing would.
    if (auto* e = std::get_if<EditState>(&find_quiet(edit)->control))
        e->sel_start = e->sel_end = static_cast<int>(value.size());
    return true;
}

bool choose_combo_item(HWND combo, int index) {
    Window* w = find_quiet(combo);
    auto* c = w ? std::get_if<ComboState>(&w->control) : nullptr;
    if (!c || !accepts_input(combo) || index < 0 || index >= static_cast<int>(c->items.size()))
        return false;
    // CB_SETCURSEL doesn't notify the parent in Win32, so the CBN_SELCHANGE a user's choice would
    // cause is sent separately, after the selection has changed.
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    notify_parent_command(combo, CBN_SELCHANGE);
    return true;
}

bool updown_step(HWND updown, int steps) {
    Window* w = find_quiet(updown);
    auto* u = w ? std::get_if<UpDownState>(&w->control) : nullptr;
    if (!u || !accepts_input(updown)) return false;
    // With lower above upper the arrows run the other way, as in Win32.
    int direction = u->lower > u->upper ? -1 : 1;
    for (int i = 0; i < std::abs(steps); ++i) {
        // The control is looked up again for each step, because a notification from the previous
        // step can run program code that destroys it. With lower 10 and upper 0, two positive
        // steps from 5 ask for 4 and then 3.
        if (!(w = find_quiet(updown)) || !(u = std::get_if<UpDownState>(&w->control))) break;
        updown_set_pos(*w, u->pos + (steps > 0 ? direction : -direction), true);
    }
    return true;
}

bool scroll_bar(HWND hwnd, int bar, WORD request, int thumb) {
    if (!accepts_input(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) return false;
    // Posted, so the scroll happens when the queue is pumped. The request is the low word and the
    // thumb the high word, which limits the thumb to 16 bits. A zero lParam marks the window's own
    // bar and not a scroll bar control.
    return PostMessage(hwnd, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL,
                       MAKEWPARAM(request, static_cast<unsigned>(thumb)), 0);
}

bool move(HWND hwnd, int x, int y) {
    if (!IsWindow(hwnd)) return false;
    // SWP_NOSIZE makes the two zero sizes ignored; stacking order and activation stay as they are.
    return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool resize(HWND hwnd, int width, int height) {
    if (!IsWindow(hwnd)) return false;
    return SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool minimize(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    ShowWindow(hwnd, SW_MINIMIZE);
    return true;
}

bool restore(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    ShowWindow(hwnd, SW_RESTORE);
    return true;
}

bool activate(HWND hwnd, WORD state) {
    // Activation belongs to top-level windows, so a child handle activates the window that
    // contains it.
    HWND top = top_level(hwnd);
    if (!top) return false;
    set_active(top, state);
    return true;
}

bool close(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    // Takes the same route as the title bar's close button, so the program can still refuse. A
    // true result means the request was delivered, not that the window is gone.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

} // namespace win::input
