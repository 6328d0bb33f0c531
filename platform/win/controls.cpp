// SPDX-License-Identifier: MIT
// The predefined control classes: buttons, edit fields, static texts, combo boxes, up-down
// controls, the tool bar, the status bar and the tab strip. Their state lives in the window
// record; the backend shows it and reports what the user does through platform/win/input.h.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace win::detail {
namespace {

// Implements the predefined controls as window procedures that read and change state kept in the
// window record, then tell the backend what to redraw. Each procedure looks up its window and
// typed state from the handle, answers its own messages, and passes the rest to the shared text
// handling or DefWindowProc. Changes that concern the parent go out as synchronous WM_COMMAND,
// WM_NOTIFY or scroll messages, so handlers run in the middle of an update and handles are looked
// up again afterwards. The classes must be registered before the tool bar and status bar helpers
// can create their windows.
template <class T> T* state_of(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    return w ? std::get_if<T>(&w->control) : nullptr;
}

// The default mask reports control state only. Combo selection adds backend::text, because the
// displayed text moves together with the selected item.
void changed(HWND hwnd, unsigned what = backend::state) {
    backend::window_changed(hwnd, what);
}

// The size counts the terminating NUL, so "hello" with size 4 gives "hel" plus NUL and returns 3.
// Size 0 is turned away first, since size - 1 would wrap to a huge unsigned value.
LRESULT copy_out(const std::string& text, WPARAM size, LPARAM buffer) {
    if (!size || !buffer) return 0;
    auto* out = reinterpret_cast<char*>(buffer);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Common to every control: texts, no painting of their own on the surface.
bool common(Window& w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A true return means the message is answered and *result holds the answer. On false *result
    // is untouched and the calling procedure goes on to DefWindowProc.
    switch (message) {
    case WM_GETTEXT:
        *result = copy_out(w.text, wParam, lParam);
        return true;
    case WM_GETTEXTLENGTH:
        *result = static_cast<LRESULT>(w.text.size());
        return true;
    // Replaces the text without telling the parent. Edit fields, status bars and combo boxes take
    // WM_SETTEXT before reaching this case, because they need a notification, a copy in part 0 or
    // an item lookup.
    case WM_SETTEXT:
        set_control_text(w, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
        *result = TRUE;
        return true;
    // A nonzero answer tells the sender that the background needs no further erasing.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK_button(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<ButtonState>(hwnd);
    if (!w || !s) return 0;
    LRESULT r = 0;
    if (common(*w, message, wParam, lParam, &r)) return r;
    // The button type is a number in the low four style bits, not a set of flags, so it has to be
    // compared as a whole: BS_AUTORADIOBUTTON (9) shares a bit with BS_DEFPUSHBUTTON (1).
    DWORD kind = w->style & 0xF;
    switch (message) {
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK:
        s->check = static_cast<UINT>(wParam);
        changed(hwnd);
        return 0;
    // Combines the check value with bit 4 for a pushed button: checked and pushed gives 1 | 4 = 5.
    case BM_GETSTATE:
        return s->check | (s->pushed ? 4 : 0);
    case BM_SETSTATE:
        s->pushed = wParam != 0;
        changed(hwnd);
        return 0;
    // The check state is updated before BN_CLICKED goes out, so a parent that asks BM_GETCHECK in
    // its handler sees the new value. Plain BS_CHECKBOX and BS_RADIOBUTTON types only send the
    // notification; their owner sets the check with BM_SETCHECK.
    case BM_CLICK:
        if (!accepts_input(hwnd)) return 0;
        if (kind == BS_AUTOCHECKBOX) {
            s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            changed(hwnd);
        } else if (kind == BS_AUTORADIOBUTTON) {
            // The group is made of the auto radio buttons with the same parent. The others are
            // cleared first and this one is set last, and clicking a button that is already
            // checked leaves it checked.
            if (Window* p = find_quiet(w->parent))
                for (HWND c : p->children)
                    if (auto* other = state_of<ButtonState>(c);
                        other && c != hwnd && (find_quiet(c)->style & 0xF) == BS_AUTORADIOBUTTON) {
                        other->check = BST_UNCHECKED;
                        changed(c);
                    }
            s->check = BST_CHECKED;
            changed(hwnd);
        }
        notify_parent_command(hwnd, BN_CLICKED);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The up-down control whose buddy is hwnd, if any.
HWND updown_of_buddy(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    if (!w || !w->is_child()) return nullptr;
    Window* p = find_quiet(w->parent);
    if (!p) return nullptr;
    // Only siblings are searched, so a buddy under another parent is not found. If several up-down
    // controls name the same buddy, the first in child order is returned.
    for (HWND c : p->children)
        if (auto* u = state_of<UpDownState>(c); u && u->buddy == hwnd) return c;
    return nullptr;
}

LRESULT edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<EditState>(hwnd);
    if (!w || !s) return 0;
    int length = static_cast<int>(w->text.size());
    switch (message) {
    // Unlike the shared WM_SETTEXT handling, this one notifies: the parent gets EN_CHANGE and the
    // text is cut to the field's limit.
    case WM_SETTEXT:
        set_control_text(*w, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
        return TRUE;
    case EM_SETSEL: {
        // A negative start drops the selection and puts the caret at the end. Otherwise a negative
        // end means the end of the text and the two ends may come in either order: with 5
        // characters, (4, 2) selects 2 to 4 and (3, 99) selects 3 to 5. This keeps 0 <= sel_start
        // <= sel_end <= length, which the replace and erase calls below depend on.
        int a = static_cast<int>(static_cast<std::intptr_t>(wParam));
        int b = static_cast<int>(lParam);
        if (a < 0) {
            s->sel_start = s->sel_end = length;
        } else {
            if (b < 0) b = length;
            s->sel_start = std::clamp(std::min(a, b), 0, length);
            s->sel_end = std::clamp(std::max(a, b), 0, length);
        }
        changed(hwnd);
        return 0;
    }
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s->sel_start);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s->sel_end);
        return MAKELONG(static_cast<unsigned>(s->sel_start), static_cast<unsigned>(s->sel_end));
    // Counts newlines plus one, so an empty field has one line and a trailing newline opens
    // another.
    case EM_GETLINECOUNT:
        return 1 + std::count(w->text.begin(), w->text.end(), '\n');
    case EM_GETLINE: {
        if (!lParam) return 0;
        auto* buffer = reinterpret_cast<char*>(lParam);
        // The buffer's capacity has to be read before the text overwrites it. memcpy is used
        // because a char buffer need not be aligned for a WORD.
        WORD room;
        std::memcpy(&room, buffer, sizeof room);
        std::size_t start = 0;
        for (WPARAM line = 0; line < wParam; ++line) {
            start = w->text.find('\n', start);
            if (start == std::string::npos) return 0;
            ++start;
        }
        std::size_t end = w->text.find('\n', start);
        std::string text =
            w->text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Lines may end in CR LF. The search stops at the LF, so the CR left at the end is removed
        // before the length is counted.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::size_t n = std::min<std::size_t>(text.size(), room);
        std::memcpy(buffer, text.data(), n);
        return static_cast<LRESULT>(n);
    }
    // Takes effect on later changes; text already in the field is not shortened. A limit of 0
    // means none.
    case EM_LIMITTEXT:
        s->limit = static_cast<int>(wParam);
        return 0;
    // The style bit stops typing through WM_CHAR. WM_SETTEXT and EM_REPLACESEL still change a
    // read-only field.
    case EM_SETREADONLY:
        w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        changed(hwnd);
        return TRUE;
    // Works on a copy and hands the whole new text to set_control_text, which resets the selection
    // to 0. The caret is therefore worked out beforehand as the old start plus the inserted
    // length: replacing 2 to 4 with "xyz" leaves it at 5.
    case EM_REPLACESEL: {
        std::string text = w->text;
        text.replace(static_cast<std::size_t>(s->sel_start),
                     static_cast<std::size_t>(s->sel_end - s->sel_start),
                     lParam ? reinterpret_cast<const char*>(lParam) : "");
        int caret =
            s->sel_start +
            static_cast<int>(std::strlen(lParam ? reinterpret_cast<const char*>(lParam) : ""));
        set_control_text(*w, text, true);
        // set_control_text has sent EN_CHANGE by now, and the parent's handler may have destroyed
        // the field, so the state is looked up again before the caret is written.
        if ((s = state_of<EditState>(hwnd))) s->sel_start = s->sel_end = caret;
        return 0;
    }
    case WM_CHAR: {
        // Typing, for programs that feed keys to the field (the Qt widget edits itself).
        if (w->style & ES_READONLY) return 0;
        // Only the low byte is kept, which also keeps the value within the range that std::isdigit
        // accepts.
        int ch = static_cast<int>(wParam & 0xFF);
        std::string text = w->text;
        int a = s->sel_start, b = s->sel_end;
        if (ch == 8) {
            // Backspace without a selection widens the range to the character before the caret. At
            // position 0 the range stays empty and nothing is erased.
            if (a == b && a > 0) --a;
            text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        } else if (ch >= 32 && (!(w->style & ES_NUMBER) || std::isdigit(ch))) {
            // The limit is compared with the length left once the selection is gone: with limit 5,
            // a full field and 2 characters selected, 5 - 2 = 3 lets the key through. Without a
            // selection the same field refuses it.
            if (s->limit && static_cast<int>(text.size()) - (b - a) >= s->limit) return 0;
            text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), 1,
                         static_cast<char>(ch));
            ++a;
        } else {
            return 0;
        }
        set_control_text(*w, text, true);
        if ((s = state_of<EditState>(hwnd))) s->sel_start = s->sel_end = a;
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN)
            if (HWND ud = updown_of_buddy(hwnd))
                if (Window* u = find_quiet(ud); u && u->style & UDS_ARROWKEYS) {
                    // The low 16 bits of lParam hold the key's repeat count, and a count of 0
                    // still makes one step. Each step is set and reported separately, so a repeat
                    // of 3 from position 5 reports 6, 7 and 8. The state is looked up on every
                    // round because a handler may destroy the up-down control, and then the
                    // remaining rounds do nothing.
                    unsigned repeat = static_cast<unsigned>(lParam) & 0xFFFF;
                    for (unsigned i = 0; i < std::max(1u, repeat); ++i)
                        if (auto* us = state_of<UpDownState>(ud))
                            updown_set_pos(*u, us->pos + (wParam == VK_UP ? 1 : -1), true);
                }
        return 0;
    default: {
        LRESULT r = 0;
        if (common(*w, message, wParam, lParam, &r)) return r;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    }
}

// Needs no typed state, since a static text has nothing beyond the window's own text and style.
LRESULT static_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    if (!w) return 0;
    LRESULT r = 0;
    if (common(*w, message, wParam, lParam, &r)) return r;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// An empty prefix matches every item. The length test comes first so that an item shorter than the
// prefix cannot match.
bool starts_with_nocase(const std::string& item, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return item.size() >= n && strncasecmp(item.c_str(), prefix, n) == 0;
}

// Starts at the item after start and wraps, trying the start item itself last: with 5 items and
// start 2 the order is 3, 4, 0, 1, 2. A negative start begins at item 0. An empty list never
// enters the loop, so there is no division by zero.
int combo_find(const ComboState& s, WPARAM start, const char* text, bool exact) {
    if (!text) return CB_ERR;
    int count = static_cast<int>(s.items.size());
    int first = static_cast<int>(static_cast<std::intptr_t>(start));
    for (int k = 1; k <= count; ++k) {
        int i = first < 0 ? k - 1 : (first + k) % count;
        const std::string& item = s.items[static_cast<std::size_t>(i)];
        if (exact ? strcasecmp(item.c_str(), text) == 0 : starts_with_nocase(item, text)) return i;
    }
    return CB_ERR;
}

// The low two style bits are one number, and CBS_DROPDOWNLIST (3) contains the bits of both other
// types, so it is compared as a value.
bool editable(const Window& w) {
    return (w.style & 0x3) != CBS_DROPDOWNLIST;
}

LRESULT combo_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<ComboState>(hwnd);
    if (!w || !s) return 0;
    int count = static_cast<int>(s->items.size());
    auto text_of = [&](LPARAM p) { return std::string(p ? reinterpret_cast<const char*>(p) : ""); };
    // An index outside the list clears the selection. A choice-only box then loses its text, since
    // that can only be an item, while an editable box keeps what was typed. The parent is not
    // notified.
    auto select = [&](int i) {
        s->current = (i >= 0 && i < count) ? i : -1;
        w->text = s->current >= 0 ? s->items[static_cast<std::size_t>(s->current)]
                                  : (editable(*w) ? w->text : std::string());
        if (s->current < 0 && !editable(*w)) w->text.clear();
        changed(hwnd, backend::state | backend::text);
    };
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        std::string item = text_of(lParam);
        std::size_t at = s->items.size();
        if (message == CB_INSERTSTRING) {
            // A negative position appends, and one past the end is pulled back to the end.
            // CBS_SORT is not applied here.
            auto pos = static_cast<std::intptr_t>(wParam);
            if (pos >= 0) at = std::min(static_cast<std::size_t>(pos), s->items.size());
        } else if (w->style & CBS_SORT) {
            // upper_bound places an item after those equal to it without case: adding "BETA" to
            // "Alpha", "beta", "Gamma" gives index 2. It relies on the list being in that order
            // already, so positions forced with CB_INSERTSTRING must respect it.
            at = static_cast<std::size_t>(
                std::upper_bound(s->items.begin(), s->items.end(), item,
                                 [](const std::string& a, const std::string& b) {
                                     return strcasecmp(a.c_str(), b.c_str()) < 0;
                                 }) -
                s->items.begin());
        }
        s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), item);
        // Keeps the selection on the same item when one is inserted at or before it. With no
        // selection, -1 is below every position and stays as it is.
        if (s->current >= static_cast<int>(at)) ++s->current;
        changed(hwnd);
        return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count) return CB_ERR;
        s->items.erase(s->items.begin() + i);
        // Deleting the selected item leaves no selection; deleting an earlier one moves the index
        // down, so current 3 becomes 2 after item 1 goes. The window text is left alone in both
        // cases.
        if (s->current == i)
            s->current = -1;
        else if (s->current > i)
            --s->current;
        changed(hwnd);
        // count was taken before the erase, so this is the number of items left.
        return count - 1;
    }
    case CB_RESETCONTENT:
        s->items.clear();
        s->current = -1;
        if (!editable(*w)) w->text.clear();
        changed(hwnd, backend::state | backend::text);
        return CB_OKAY;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s->current;
    case CB_SETCURSEL:
        select(static_cast<int>(static_cast<std::intptr_t>(wParam)));
        return s->current;
    // Copies the whole item with its NUL and has no size to check against, so the caller must
    // provide CB_GETLBTEXTLEN plus one bytes. The returned length leaves out the NUL.
    case CB_GETLBTEXT: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count || !lParam) return CB_ERR;
        const std::string& item = s->items[static_cast<std::size_t>(i)];
        std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
        return static_cast<LRESULT>(item.size());
    }
    case CB_GETLBTEXTLEN: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count) return CB_ERR;
        return static_cast<LRESULT>(s->items[static_cast<std::size_t>(i)].size());
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return combo_find(*s, wParam, reinterpret_cast<const char*>(lParam),
                          message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = combo_find(*s, wParam, reinterpret_cast<const char*>(lParam), false);
        if (i != CB_ERR) select(i);
        return i;
    }
    case CB_LIMITTEXT:
    case CB_SETEDITSEL:
    case CB_SHOWDROPDOWN:
        return TRUE;
    case CB_GETEDITSEL:
        return MAKELONG(0, static_cast<unsigned>(w->text.size()));
    case WM_SETTEXT:
        // A choice-only box accepts only text equal to an item, ignoring case, and selects that
        // item. Other text returns CB_ERR and changes nothing.
        if (!editable(*w)) {
            int i = combo_find(*s, static_cast<WPARAM>(-1), reinterpret_cast<const char*>(lParam),
                               true);
            if (i == CB_ERR) return CB_ERR;
            select(i);
            return TRUE;
        }
        set_control_text(*w, text_of(lParam), false);
        return TRUE;
    default: {
        LRESULT r = 0;
        if (common(*w, message, wParam, lParam, &r)) return r;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    }
}

// The range may be given upside down, as in lower 100 and upper 0. Ordering the ends here gives
// std::clamp the lo <= hi it requires.
std::pair<int, int> updown_bounds(const UpDownState& s) {
    return {std::min(s.lower, s.upper), std::max(s.lower, s.upper)};
}

LRESULT updown_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<UpDownState>(hwnd);
    if (!w || !s) return 0;
    switch (message) {
    case WM_CREATE:
        // Goes through UDM_SETBUDDY so that an automatic buddy is aligned the same way as one set
        // by the program.
        if (w->style & UDS_AUTOBUDDY)
            if (HWND prev = GetWindow(hwnd, GW_HWNDPREV))
                SendMessage(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(prev), 0);
        return 0;
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        s->buddy = reinterpret_cast<HWND>(wParam);
        // Aligned: the control takes the buddy's right (or left) edge and the buddy narrows.
        if (Window* b = find_quiet(s->buddy); b && w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            // The control keeps its width and takes the buddy's height: at width 16 on the right
            // of a buddy spanning 10 to 110, it lands at 94 to 110 and the buddy shrinks to 10 to
            // 94. Both rectangles are computed before either window moves.
            int width = w->rect.right - w->rect.left;
            RECT br = b->rect;
            RECT r = w->rect;
            if (w->style & UDS_ALIGNRIGHT) {
                r.left = br.right - width;
                br.right -= width;
            } else {
                r.left = br.left;
                br.left += width;
            }
            r.right = r.left + width;
            r.top = br.top;
            r.bottom = br.bottom;
            set_window_rect(*b, br, true, true);
            // The control is looked up again after the buddy has been resized, and is not moved if
            // it no longer exists.
            if ((w = find_quiet(hwnd))) set_window_rect(*w, r, true, true);
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETRANGE:
        // The casts to short restore the sign, so a range of -50 to 50 survives being packed into
        // 16-bit halves.
        s->upper = static_cast<short>(LOWORD(lParam));
        s->lower = static_cast<short>(HIWORD(lParam));
        changed(hwnd);
        return 0;
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(wParam);
        s->upper = static_cast<int>(lParam);
        changed(hwnd);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<unsigned>(s->upper), static_cast<unsigned>(s->lower));
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
        if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = s->pos;
        int pos =
            message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
        // Set by the program: the position is clamped rather than wrapped and no scroll message is
        // sent. With UDS_SETBUDDYINT the buddy's text still changes, and that sends its own
        // EN_CHANGE.
        updown_set_pos(*w, pos, false);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool error = false;
        // The user may have typed in the buddy, so its text is read first. It must be a complete
        // decimal number within the range; "12a", an empty text or 150 in a range of 0 to 100 sets
        // the error flag and leaves the stored position as it was.
        if (w->style & UDS_SETBUDDYINT)
            if (Window* b = find_quiet(s->buddy)) {
                char* end = nullptr;
                long v = std::strtol(b->text.c_str(), &end, 10);
                auto [lo, hi] = updown_bounds(*s);
                if (b->text.empty() || *end || v < lo || v > hi)
                    error = true;
                else
                    s->pos = static_cast<int>(v);
            }
        if (message == UDM_GETPOS32) {
            if (lParam) *reinterpret_cast<BOOL*>(lParam) = error;
            return s->pos;
        }
        return MAKELONG(static_cast<unsigned>(s->pos), error ? 1u : 0u);
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Keeps a bar-like control along the top or bottom edge of its parent's client area.
void dock(HWND hwnd, bool bottom, int height) {
    Window* w = find_quiet(hwnd);
    Window* p = w ? find_quiet(w->parent) : nullptr;
    if (!w || !p) return;
    int pw = client_width(*p), ph = client_height(*p);
    // The rectangle is in the parent's client coordinates: in a client area of 300 by 200, a
    // bottom bar of height 20 gets 0, 180, 300, 200.
    RECT r{0, bottom ? ph - height : 0, pw, bottom ? ph : height};
    set_window_rect(*w, r, true, true);
}

// iString is read as a pointer to the name and not as a string index; 0 gives an empty name. The
// name is copied, so the caller's text need not outlive the call.
ToolButton tool_button(const TBBUTTON& b) {
    const char* name = reinterpret_cast<const char*>(b.iString);
    return ToolButton{b.iBitmap, b.idCommand, b.fsState, b.fsStyle, name ? name : ""};
}

LRESULT toolbar_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<ToolbarState>(hwnd);
    if (!w || !s) return 0;
    // Finds a button by command and passes over separators, whose command may equal a real one.
    // The pointer refers into the vector and must not be kept across TB_ADDBUTTONS.
    auto button = [&](WPARAM command) -> ToolButton* {
        for (auto& b : s->buttons)
            if (b.command == static_cast<int>(command) && !(b.style & TBSTYLE_SEP)) return &b;
        return nullptr;
    };
    auto set_flag = [&](WPARAM command, BYTE flag, bool on) -> LRESULT {
        ToolButton* b = button(command);
        if (!b) return FALSE;
        // Changes one flag and keeps the others, so disabling a checked button leaves it checked.
        // An unknown command returns FALSE without a redraw.
        b->state = on ? (b->state | flag) : (b->state & ~flag);
        changed(hwnd);
        return TRUE;
    };
    switch (message) {
    case WM_SIZE:
        // Forwarded by the parent: follow its width (docking again changes nothing).
        dock(hwnd, false, toolbar_height(*s));
        return 0;
    case TB_AUTOSIZE:
        dock(hwnd, false, toolbar_height(*s));
        return 0;
    // The size is not stored, because button arrays are read with the TBBUTTON layout declared
    // here.
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ENABLEBUTTON:
        return set_flag(wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return set_flag(wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return set_flag(wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON:
        return set_flag(wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED: {
        ToolButton* b = button(wParam);
        return b && (b->state & TBSTATE_ENABLED);
    }
    case TB_ISBUTTONCHECKED: {
        ToolButton* b = button(wParam);
        return b && (b->state & TBSTATE_CHECKED);
    }
    case TB_ISBUTTONHIDDEN: {
        ToolButton* b = button(wParam);
        return b && (b->state & TBSTATE_HIDDEN);
    }
    // Replaces the whole state byte, unlike the single-flag messages: sending TBSTATE_CHECKED
    // alone also disables the button, while checked and enabled together is 1 | 4 = 5.
    case TB_SETSTATE: {
        ToolButton* b = button(wParam);
        if (!b) return FALSE;
        b->state = static_cast<BYTE>(LOWORD(lParam));
        changed(hwnd);
        return TRUE;
    }
    case TB_GETSTATE: {
        ToolButton* b = button(wParam);
        return b ? b->state : -1;
    }
    case TB_ADDBUTTONS: {
        auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!buttons) return FALSE;
        for (WPARAM i = 0; i < wParam; ++i)
            s->buttons.push_back(tool_button(buttons[i]));
        changed(hwnd);
        return TRUE;
    }
    // wParam is a position that counts separators, not a command. The name is not returned here,
    // so iString is 0; TB_GETBUTTONTEXT gives it.
    case TB_GETBUTTON: {
        if (wParam >= s->buttons.size() || !lParam) return FALSE;
        const ToolButton& b = s->buttons[wParam];
        *reinterpret_cast<TBBUTTON*>(lParam) = TBBUTTON{b.image, b.command, b.state, b.style, 0, 0};
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(s->buttons.size());
    // Copies without a size limit, so callers ask first with a null buffer and provide one byte
    // more than the returned length.
    case TB_GETBUTTONTEXT: {
        ToolButton* b = button(wParam);
        if (!b) return -1;
        if (lParam) std::strcpy(reinterpret_cast<char*>(lParam), b->name.c_str());
        return static_cast<LRESULT>(b->name.size());
    }
    default: {
        LRESULT r = 0;
        if (common(*w, message, wParam, lParam, &r)) return r;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    }
}

LRESULT status_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<StatusState>(hwnd);
    if (!w || !s) return 0;
    switch (message) {
    case WM_SIZE:
        dock(hwnd, true, backend::metrics().status_bar);
        return 0;
    case SB_SETPARTS: {
        auto* edges = reinterpret_cast<const int*>(lParam);
        // Refusing a count of 0 keeps at least one part in place, which the use of parts[0]
        // elsewhere in this procedure depends on.
        if (!edges || wParam == 0 || wParam > 256) return FALSE;
        s->edges.assign(edges, edges + wParam);
        // edges and parts get the same length. Parts that remain keep their text, and added ones
        // start empty.
        s->parts.resize(wParam);
        changed(hwnd);
        return TRUE;
    }
    case SB_GETBORDERS: {
        if (auto* out = reinterpret_cast<int*>(lParam)) {
            const auto& m = backend::metrics();
            out[0] = m.status_text_margin;
            out[1] = 0;
            out[2] = m.status_part_gap;
        }
        return TRUE;
    }
    case SB_GETPARTS: {
        auto n = static_cast<int>(s->edges.size());
        if (auto* out = reinterpret_cast<int*>(lParam))
            for (int i = 0; i < std::min(n, static_cast<int>(wParam)); ++i)
                out[i] = s->edges[static_cast<std::size_t>(i)];
        // Returns the full number of parts even when fewer edges were copied, so a call with a
        // null pointer serves to ask for the count.
        return n;
    }
    case SB_SETTEXT: {
        // The low byte selects the part and the next byte holds the drawing flags: 0x0102 is part
        // 2 with SBT_NOBORDERS.
        std::size_t part = wParam & 0xFF;
        if (part == 0xFF) part = 0; // the simple-mode part
        if (part >= s->parts.size()) return FALSE;
        s->parts[part].text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        s->parts[part].flags = static_cast<UINT>(wParam & 0xFF00);
        // Part 0 doubles as the window text, so WM_GETTEXT in the shared handling returns it.
        if (part == 0) w->text = s->parts[0].text;
        changed(hwnd);
        return TRUE;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
        std::size_t part = wParam & 0xFF;
        if (part >= s->parts.size()) return 0;
        const StatusPart& p = s->parts[part];
        if (message == SB_GETTEXT && lParam)
            std::memcpy(reinterpret_cast<char*>(lParam), p.text.c_str(), p.text.size() + 1);
        return MAKELONG(static_cast<unsigned>(p.text.size()), p.flags);
    }
    case SB_GETRECT: {
        std::size_t part = wParam;
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (part >= s->edges.size() || !r) return FALSE;
        // A part starts where the one before it ends, and a negative edge reaches to the client
        // width. With edges 100, 250, -1 in a bar 400 wide, part 2 runs from 250 to 400.
        int left = part == 0 ? 0 : s->edges[part - 1];
        int right = s->edges[part] < 0 ? client_width(*w) : s->edges[part];
        *r = RECT{left, 0, right, client_height(*w)};
        return TRUE;
    }
    case SB_SIMPLE:
        return 0;
    case WM_SETTEXT:
        s->parts[0].text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        w->text = s->parts[0].text;
        changed(hwnd, backend::state | backend::text);
        return TRUE;
    default: {
        LRESULT r = 0;
        if (common(*w, message, wParam, lParam, &r)) return r;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    }
}

LRESULT tab_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    auto* s = state_of<TabState>(hwnd);
    if (!w || !s) return 0;
    switch (message) {
    case TCM_INSERTITEM: {
        // An index past the end appends, and so does -1, which becomes a huge unsigned value
        // before the min.
        std::size_t at = std::min(static_cast<std::size_t>(wParam), s->labels.size());
        s->labels.insert(s->labels.begin() + static_cast<std::ptrdiff_t>(at),
                         lParam ? reinterpret_cast<const char*>(lParam) : "");
        // The first tab inserted becomes the current one, without a notification.
        if (s->current < 0) s->current = 0;
        changed(hwnd);
        return static_cast<LRESULT>(at);
    }
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(s->labels.size());
    case TCM_GETCURSEL:
        return s->current;
    // Selecting from the program sends no TCN_SELCHANGE. The old index is returned even if the new
    // one is out of range and nothing changes.
    case TCM_SETCURSEL: {
        int old = s->current;
        tab_select(hwnd, static_cast<int>(wParam), false);
        return old;
    }
    default: {
        LRESULT r = 0;
        if (common(*w, message, wParam, lParam, &r)) return r;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    }
}

void add_builtin(const char* name, WNDPROC proc, Kind kind) {
    ClassInfo c;
    c.name = name;
    c.proc = proc;
    c.kind = kind;
    c.builtin = true;
    add_class(c);
}

} // namespace

LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Has to run before any of these names is passed to CreateWindowEx. "#32770" is the class name
// Win32 uses for dialogs.
void register_builtin_classes() {
    add_builtin(WC_BUTTON, CALLBACK_button, Kind::button);
    add_builtin(WC_EDIT, edit_proc, Kind::edit);
    add_builtin(WC_STATIC, static_proc, Kind::static_text);
    add_builtin(WC_COMBOBOX, combo_proc, Kind::combo);
    add_builtin(UPDOWN_CLASS, updown_proc, Kind::updown);
    add_builtin(TOOLBARCLASSNAME, toolbar_proc, Kind::toolbar);
    add_builtin(STATUSCLASSNAME, status_proc, Kind::status);
    add_builtin(WC_TABCONTROL, tab_proc, Kind::tab);
    add_builtin("#32770", dialog_window_proc, Kind::dialog);
}

// The control's id goes in the low word and the code in the high word, so only 16 bits of the id
// arrive. SendMessage returns after the parent's handler has run, and that handler may destroy the
// control; callers must not rely on earlier pointers afterwards. Windows that are not children are
// skipped.
void notify_parent_command(HWND control, WORD code) {
    Window* w = find_quiet(control);
    if (!w || !w->is_child()) return;
    SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(w->id), code),
                reinterpret_cast<LPARAM>(control));
}

void set_control_text(Window& w, const std::string& text, bool notify) {
    HWND h = w.handle;
    w.text = text;
    if (auto* e = std::get_if<EditState>(&w.control)) {
        // The limit applies only to notifying changes: with limit 4, "12345" becomes "1234", while
        // a silent change keeps all five characters. A limit of 0 leaves any length.
        if (e->limit && static_cast<int>(w.text.size()) > e->limit && notify)
            w.text.resize(static_cast<std::size_t>(e->limit));
        // Old offsets could lie beyond the new text, so the selection returns to the start.
        // Callers that want the caret elsewhere set it after this function returns.
        e->sel_start = e->sel_end = 0;
    }
    backend::window_changed(h, backend::text);
    // The text is stored and shown before the parent hears of it, so its handler reads the new
    // value. The code depends on the kind, as an up-down control's buddy may be a combo box.
    if (notify)
        notify_parent_command(h, w.kind() == Kind::combo ? WORD{CBN_EDITCHANGE} : WORD{EN_CHANGE});
}

void updown_set_pos(Window& w, int pos, bool notify) {
    auto* s = std::get_if<UpDownState>(&w.control);
    if (!s) return;
    auto [lo, hi] = updown_bounds(*s);
    // Wrapping applies to steps that notify, not to positions set by the program: in a range of 0
    // to 10, 11 becomes 0 and -1 becomes 10. Without UDS_WRAP the clamp below stops them at 10 and
    // 0.
    if (notify && w.style & UDS_WRAP) {
        if (pos > hi) pos = lo;
        if (pos < lo) pos = hi;
    }
    s->pos = std::clamp(pos, lo, hi);
    HWND h = w.handle;
    backend::window_changed(h, backend::state);
    // The buddy is updated before the scroll message, so a parent handling that message can
    // already read the number from the buddy. This sends the buddy's change notification even when
    // notify is false.
    if (w.style & UDS_SETBUDDYINT)
        if (Window* b = find_quiet(s->buddy)) set_control_text(*b, std::to_string(s->pos), true);
    if (notify)
        if (Window* again = find_quiet(h); again && again->is_child()) {
            UINT code = (again->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
            SendMessage(again->parent, code,
                        MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(s->pos)),
                        reinterpret_cast<LPARAM>(h));
        }
}

void tab_select(HWND tab, int index, bool notify) {
    auto* s = state_of<TabState>(tab);
    // Selecting the current tab again counts as no change, so neither a redraw nor a notification
    // follows.
    if (!s || index < 0 || index >= static_cast<int>(s->labels.size()) || index == s->current)
        return;
    s->current = index;
    changed(tab);
    if (notify)
        if (Window* w = find_quiet(tab); w && w->is_child()) {
            // The record lives on the stack and is valid only while SendMessage runs; the parent
            // must not keep the pointer.
            NMHDR n{tab, static_cast<UINT_PTR>(w->id), TCN_SELCHANGE};
            SendMessage(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                        reinterpret_cast<LPARAM>(&n));
        }
}

int toolbar_height(const ToolbarState& t) {
    // The buttons' size counts the image strip's pixels, which the window system scales.
    return backend::metrics().scaled(t.button_height + 4);
}

} // namespace win::detail

using namespace win::detail;
namespace backend = win::backend;

HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int image_count, HINSTANCE bitmap_instance,
                     UINT_PTR bitmap_id, const TBBUTTON* buttons, int button_count,
                     int button_width, int button_height, int image_width, int image_height, UINT) {
    Window* p = find(parent);
    if (!p || button_count < 0 || (button_count > 0 && !buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Sizes of 0 or less get defaults, and the button defaults follow from the image size: 16 by
    // 15 images give buttons of 23 by 21, and 24 by 24 images give 31 by 30.
    int iw = image_width > 0 ? image_width : 16;
    int ih = image_height > 0 ? image_height : 15;
    int bw = button_width > 0 ? button_width : iw + 7;
    int bh = button_height > 0 ? button_height : ih + 6;
    // Created without WS_VISIBLE so that the bar is not shown before its buttons, images and size
    // are in place. The control id travels in the menu argument, as Win32 does for child windows.
    HWND h =
        CreateWindowEx(0, TOOLBARCLASSNAME, "", (style & ~WS_VISIBLE) | WS_CHILD, 0, 0,
                       client_width(*p), backend::metrics().scaled(bh + 4), parent,
                       reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
    if (!h) return nullptr;
    Window* w = find_quiet(h);
    auto& s = std::get<ToolbarState>(w->control);
    s.image_count = image_count;
    s.image_width = iw;
    s.image_height = ih;
    s.button_width = bw;
    s.button_height = bh;
    // Images are copied only when bitmap_id is a bitmap handle, which a null instance signals.
    // With an instance given, no pixels are loaded.
    if (!bitmap_instance && bitmap_id) {
        auto bitmap = reinterpret_cast<HBITMAP>(bitmap_id);
        BITMAP info{};
        if (GetObject(bitmap, sizeof info, &info)) {
            s.strip_width = info.bmWidth;
            s.strip_height = info.bmHeight;
            // Pixels are stored row by row at y * width + x, so in a strip 160 wide the pixel at x
            // 3, y 2 is entry 323. Having its own copy, the tool bar does not need the bitmap
            // after this call.
            s.strip.resize(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
            for (int y = 0; y < info.bmHeight; ++y)
                for (int x = 0; x < info.bmWidth; ++x)
                    s.strip[static_cast<std::size_t>(y) * info.bmWidth + x] =
                        gdi::bitmap_pixel(bitmap, x, y);
        }
    }
    for (int i = 0; i < button_count; ++i)
        s.buttons.push_back(tool_button(buttons[i]));
    backend::window_changed(h, backend::state);
    // Sent after button_height is stored, because docking works out the bar's height from it. A
    // button height of 21 gives 25 before scaling.
    SendMessage(h, TB_AUTOSIZE, 0, 0);
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}

HWND CreateStatusWindow(LONG style, const char* text, HWND parent, UINT id) {
    Window* p = find(parent);
    if (!p) return nullptr;
    int height = backend::metrics().status_bar;
    HWND h = CreateWindowEx(
        0, STATUSCLASSNAME, text ? text : "", (static_cast<DWORD>(style) & ~WS_VISIBLE) | WS_CHILD,
        0, client_height(*p) - height, client_width(*p), height, parent,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
    if (!h) return nullptr;
    // The caption is also put into part 0, where SB_GETTEXT looks for it.
    if (auto* s = state_of<StatusState>(h)) s->parts[0].text = text ? text : "";
    backend::window_changed(h, backend::state);
    // Shown last, once the text is in place, and only if the caller asked for WS_VISIBLE.
    if (static_cast<DWORD>(style) & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return h;
}
