// SPDX-License-Identifier: MIT
// Dialogs from templates, the modal loop, the dialog keys and defaults, and property sheets.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace win::detail {
namespace {

// Turns dialog templates into windows and drives them. Registered templates are looked up by name
// or number, build() makes the window and controls, and init_dialog() then sends WM_INITDIALOG.
// Modal dialogs go on to run_modal(), which pumps messages through IsDialogMessage() until
// EndDialog() sets the ended flag in the window's dialog state. A property sheet is itself such a
// dialog, with sheet_proc() as its procedure and one hidden child dialog per page. Since handlers
// may destroy windows, code that has sent a message often looks the window up again before
// touching its state.
struct Templates {
    std::map<std::string, const DialogTemplate*> by_name; // upper case
    std::map<unsigned, const DialogTemplate*> by_number;
};

// Built on first call, so a template can be registered even while other static objects are still
// being initialised.
Templates& templates() {
    static Templates t;
    return t;
}

// Makes name lookups case-insensitive; s must not be null. The cast to unsigned char matters
// because toupper is undefined for negative char values.
std::string upper(const char* s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Four horizontal units make one base width: with a base of 8 pixels, 50 units give 50 * 8 / 4 =
// 100. Division truncates, so 3 units at base 7 give 5.
int dlu_x(int x) {
    return x * backend::metrics().dialog_base_x / 4;
}
// Eight vertical units make one base height: with a base of 16 pixels, 14 units give 28.
int dlu_y(int y) {
    return y * backend::metrics().dialog_base_y / 8;
}

// Creates the dialog window and its controls; no WM_INITDIALOG yet.
HWND build(const DialogTemplate& t, HWND owner, DLGPROC proc, bool child, int x, int y) {
    int sw = 0, sh = 0;
    backend::screen_size(&sw, &sh);
    int w = dlu_x(t.cx), h = dlu_y(t.cy);
    // For a child, x and y are pixels from the caller and the template's own position is ignored.
    // Otherwise the template position holds unless there is an owner or DS_CENTER, which centre
    // the dialog over the owner's top-level window or the screen. With an owner spanning 100 to
    // 500 and w = 200, x is 100 + (400 - 200) / 2 = 200.
    if (!child) {
        x = dlu_x(t.x);
        y = dlu_y(t.y);
        if (owner || t.style & DS_CENTER) {
            RECT o{0, 0, sw, sh};
            if (owner) GetWindowRect(top_level(owner), &o);
            x = o.left + (o.right - o.left - w) / 2;
            y = o.top + (o.bottom - o.top - h) / 2;
        }
    }
    // WS_VISIBLE is removed in both cases so that the dialog stays hidden until WM_INITDIALOG has
    // filled it in; callers show it afterwards.
    DWORD style = child ? (t.style & ~(WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD
                        : (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    HWND dlg = CreateWindowEx(0, "#32770", t.caption.c_str(), style, x, y, w, h, owner, nullptr,
                              nullptr, nullptr);
    if (!dlg) return nullptr;
    // The procedure is stored only after creation, so it does not see messages sent while
    // CreateWindowEx runs.
    find_quiet(dlg)->dialog.proc = proc;
    for (const DialogItem& item : t.items) {
        DWORD istyle = item.style | WS_CHILD | WS_VISIBLE;
        HWND c = CreateWindowEx(item.ex_style, item.window_class.c_str(), item.text.c_str(), istyle,
                                dlu_x(item.x), dlu_y(item.y), dlu_x(item.cx), dlu_y(item.cy), dlg,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)),
                                nullptr, nullptr);
        // One control that cannot be created fails the whole dialog, so callers get a complete
        // dialog or null.
        if (!c) {
            DestroyWindow(dlg);
            return nullptr;
        }
    }
    return dlg;
}

// Picks the initial focus in two passes: the first enabled child with WS_TABSTOP, then, if there
// is none, the first enabled child that is not static text. Null means nothing can take the focus.
HWND first_tab_stop(HWND dlg) {
    Window* w = find_quiet(dlg);
    if (!w) return nullptr;
    for (HWND c : w->children)
        if (Window* k = find_quiet(c); k && k->style & WS_TABSTOP && k->enabled) return c;
    for (HWND c : w->children)
        if (Window* k = find_quiet(c); k && k->kind() != Kind::static_text && k->enabled) return c;
    return nullptr;
}

// The procedure's return value decides the focus: nonzero accepts the proposed control, zero means
// it has placed the focus itself. The control is tested again because the handler may have
// destroyed it.
void init_dialog(HWND dlg, LPARAM param) {
    HWND focus = first_tab_stop(dlg);
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus &&
        IsWindow(focus))
        SetFocus(focus);
}

// The low four style bits hold the button type, so they are compared as a value and not tested as
// a flag. Without a default button Enter means IDOK, even if no control has that id.
int default_id(HWND dlg) {
    Window* w = find_quiet(dlg);
    if (!w) return IDOK;
    for (HWND c : w->children)
        if (Window* k = find_quiet(c);
            k && k->kind() == Kind::button && (k->style & 0xF) == BS_DEFPUSHBUTTON)
            return k->id;
    return IDOK;
}

// Acts as a click on the button with this id. A button that exists but does not accept input
// blocks the command; a missing one does not, so Escape still sends IDCANCEL to a dialog without a
// Cancel button.
void press(HWND dlg, int id) {
    HWND button = GetDlgItem(dlg, id);
    if (button && !accepts_input(button)) return;
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button));
}

// Runs the modal loop of dlg until it ends; returns its result.
INT_PTR run_modal(HWND dlg, HWND owner) {
    Window* w = find_quiet(dlg);
    if (!w) return -1;
    w->dialog.modal = true;
    // Copied at the start, so the report below names the dialog by its opening caption even if a
    // handler changes the text.
    std::string caption = w->text;
    HWND owner_top = owner ? top_level(owner) : nullptr;
    // Remembers whether this call disabled the owner. When the owner was disabled already, by an
    // outer dialog for example, it must stay so after this one closes.
    bool owner_was_enabled = owner_top && IsWindowEnabled(owner_top);
    if (owner_was_enabled) EnableWindow(owner_top, FALSE);
    modal_stack().push_back(dlg);
    ShowWindow(dlg, SW_SHOW);
    backend::modal_started(dlg);
    bool quit = false;
    int quit_code = 0;
    for (;;) {
        // Looked up afresh each round, since a dispatched message may have destroyed the dialog.
        // Testing before taking a message also lets a dialog that ended during WM_INITDIALOG leave
        // at once.
        w = find_quiet(dlg);
        if (!w || w->dialog.ended) break;
        MSG m;
        if (!take_message(&m, true)) {
            // With the queue empty, pending output is flushed before waiting. A false return from
            // the wait leaves the loop with the dialog still open, and it is cancelled below.
            backend::flush();
            if (!backend::wait_for_events(-1)) break;
            continue;
        }
        // The quit message has now been taken from the queue, so its code is kept and posted again
        // at the end; otherwise the outer loop would never learn of it.
        if (m.message == WM_QUIT) {
            quit = true;
            quit_code = static_cast<int>(m.wParam);
            break;
        }
        // Messages for windows outside the dialog are refused by IsDialogMessage and must be
        // dispatched here, or the rest of the program would stop repainting.
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    w = find_quiet(dlg);
    if (w && !w->dialog.ended) {
        // Nobody will answer it (headless, or the loop was told to quit): cancel it.
        backend::modal_left_open(dlg, caption, backend::modal_scripted(dlg));
        if (w->sheet) {
            press(dlg, IDCANCEL);
        } else {
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        // The cancel command gives the procedure a chance to clean up and call EndDialog with its
        // own result. If it does not, the dialog is marked ended with -1.
        w = find_quiet(dlg);
        if (w && !w->dialog.ended) {
            w->dialog.ended = true;
            w->dialog.result = -1;
        }
    }
    INT_PTR result = w ? w->dialog.result : -1;
    auto& stack = modal_stack();
    // Removed by value, not popped, so the right entry goes even if dlg is not on top of the
    // stack.
    stack.erase(std::remove(stack.begin(), stack.end(), dlg), stack.end());
    // The owner is enabled before the dialog is destroyed, because a disabled window cannot take
    // over the activation and another application's window might get it.
    if (owner_was_enabled && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
    // Read before DestroyWindow, after which the dialog can no longer be the active window.
    bool was_active = active_window() == dlg;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner_top && IsWindow(owner_top)) {
        // The owner is active again before anything else happens (its repaint included), as
        // in Win32; a window system that confirms activation later finds it so already.
        if (was_active) set_active(owner_top, WA_ACTIVE);
        SetForegroundWindow(owner_top);
    }
    if (quit) PostQuitMessage(quit_code);
    return result;
}

const DialogTemplate* resolve(const char* name) {
    const DialogTemplate* t = find_dialog_template(name);
    if (!t) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return t;
}

// ---- Property sheets -----------------------------------------------------------------------

LRESULT notify_page(HWND sheet, HWND page, UINT code, LPARAM lParam) {
    PSHNOTIFY n{{sheet, 0, code}, lParam};
    return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Switches pages in a fixed order: ask the old page, hide it, record the new index, show the new
// page, fix the focus, then send PSN_SETACTIVE. An index out of range is ignored, and showing the
// current page again skips the question to the old one.
void show_page(HWND sheet, int index) {
    Window* w = find_quiet(sheet);
    if (!w || !w->sheet) return;
    SheetState& s = *w->sheet;
    if (index < 0 || index >= static_cast<int>(s.page_windows.size())) return;
    if (s.current >= 0 && s.current != index) {
        HWND old = s.page_windows[static_cast<std::size_t>(s.current)];
        // Nonzero means the page refuses to be left. The tab control may already have moved its
        // selection, so it is set back to the page still showing.
        if (notify_page(sheet, old, PSN_KILLACTIVE, 0)) {
            tab_select(s.tab, s.current, false);
            return;
        }
        ShowWindow(old, SW_HIDE);
    }
    // The old page's handlers may have destroyed the sheet, which would leave s dangling; from
    // here on the state is reached through a fresh lookup.
    if (!(w = find_quiet(sheet))) return;
    w->sheet->current = index;
    tab_select(w->sheet->tab, index, false);
    HWND page = w->sheet->page_windows[static_cast<std::size_t>(index)];
    ShowWindow(page, SW_SHOW);
    // Every page's WM_INITDIALOG may have put the focus on its own controls; the keys must go
    // to the page that shows (or stay where the user put them on it).
    HWND focus = GetFocus();
    if (!focus || !is_descendant(sheet, focus) || !accepts_input(focus))
        if (HWND first = first_tab_stop(page)) SetFocus(first);
    notify_page(sheet, page, PSN_SETACTIVE, 0);
}

// OK (close) or Apply: false when a page refused.
bool apply_pages(HWND sheet, bool close) {
    Window* w = find_quiet(sheet);
    if (!w || !w->sheet) return false;
    // The visible page validates its fields first; if it refuses, no page gets PSN_APPLY.
    if (w->sheet->current >= 0 &&
        notify_page(sheet, w->sheet->page_windows[static_cast<std::size_t>(w->sheet->current)],
                    PSN_KILLACTIVE, 0))
        return false;
    // A copy, so the loop does not depend on the sheet's state surviving the page handlers.
    std::vector<HWND> pages = w->sheet->page_windows;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        LRESULT r = notify_page(sheet, pages[i], PSN_APPLY, close ? TRUE : FALSE);
        // The first refusal stops the round. If page 1 of pages 0 to 2 refuses, page 0 has already
        // applied and page 2 is not asked. PSNRET_INVALID also brings the refusing page to the
        // front, while PSNRET_INVALID_NOCHANGEPAGE leaves the current one showing.
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID) show_page(sheet, static_cast<int>(i));
            return false;
        }
    }
    // Reached when no page refused: there are no unsaved changes left, so Apply is greyed until a
    // page sends PSM_CHANGED.
    if ((w = find_quiet(sheet)) && w->sheet) {
        std::fill(w->sheet->changed.begin(), w->sheet->changed.end(), false);
        if (w->sheet->apply) EnableWindow(w->sheet->apply, FALSE);
    }
    return true;
}

INT_PTR sheet_proc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(sheet);
    if (!w || !w->sheet) return FALSE;
    SheetState& s = *w->sheet;
    // A dialog procedure's return value only says whether the message was handled. The real answer
    // goes through DWLP_MSGRESULT, which dialog_window_proc passes back to the sender.
    auto result = [&](LONG_PTR v) {
        SetWindowLongPtr(sheet, DWLP_MSGRESULT, v);
        return TRUE;
    };
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // A refusing page keeps the sheet open; otherwise the sheet ends with 1, against 0 for
            // Cancel.
            if (apply_pages(sheet, true)) EndDialog(sheet, 1);
            return TRUE;
        case IDCANCEL: {
            HWND page =
                s.current >= 0 ? s.page_windows[static_cast<std::size_t>(s.current)] : nullptr;
            // The current page may veto the cancel by answering nonzero. After that, each page
            // gets PSN_RESET to drop its edits before the sheet ends.
            if (page && notify_page(sheet, page, PSN_QUERYCANCEL, 0)) return TRUE;
            std::vector<HWND> pages = s.page_windows;
            for (HWND p : pages)
                notify_page(sheet, p, PSN_RESET, 0);
            EndDialog(sheet, 0);
            return TRUE;
        }
        case IDAPPLY:
            apply_pages(sheet, false);
            return TRUE;
        case IDHELP:
            if (s.current >= 0)
                notify_page(sheet, s.page_windows[static_cast<std::size_t>(s.current)], PSN_HELP,
                            0);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // The tab has already changed its selection when this arrives; show_page follows it, or
        // puts it back if the old page refuses.
        if (n && n->code == TCN_SELCHANGE && n->hwndFrom == s.tab) {
            show_page(sheet, static_cast<int>(SendMessage(s.tab, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        return FALSE;
    }
    case PSM_SETCURSEL:
        show_page(sheet, static_cast<int>(wParam));
        return result(TRUE);
    // wParam is the page's window handle. Apply stays enabled while at least one page is marked:
    // with pages 0 and 2 changed, PSM_UNCHANGED for page 0 leaves it enabled.
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        for (std::size_t i = 0; i < s.page_windows.size(); ++i)
            if (s.page_windows[i] == reinterpret_cast<HWND>(wParam))
                s.changed[i] = message == PSM_CHANGED;
        if (s.apply)
            EnableWindow(s.apply,
                         std::find(s.changed.begin(), s.changed.end(), true) != s.changed.end());
        return result(0);
    case PSM_PRESSBUTTON: {
        // Maps the sheet's button codes to command ids. A code not listed gives 0, and then no
        // command is sent.
        int id = wParam == PSBTN_OK         ? IDOK
                 : wParam == PSBTN_CANCEL   ? IDCANCEL
                 : wParam == PSBTN_APPLYNOW ? IDAPPLY
                                            : 0;
        // Pressing Apply from code obeys the same rule as a click: while the button is disabled,
        // nothing happens.
        if (id == IDAPPLY && s.apply && !IsWindowEnabled(s.apply)) return result(0);
        if (id)
            SendMessage(sheet, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), 0);
        return result(0);
    }
    case PSM_GETCURRENTPAGEHWND:
        return result(s.current >= 0 ? reinterpret_cast<LONG_PTR>(
                                           s.page_windows[static_cast<std::size_t>(s.current)])
                                     : 0);
    case PSM_INDEXTOHWND: {
        // The unsigned conversion makes a negative index huge, so the single upper-bound test
        // rejects it as well and the answer is 0.
        auto i = static_cast<std::size_t>(wParam);
        return result(i < s.page_windows.size() ? reinterpret_cast<LONG_PTR>(s.page_windows[i])
                                                : 0);
    }
    default:
        return FALSE;
    }
}

} // namespace

// Gives the dialog procedure the first look at a message and falls back to DefDlgProc when it
// returns FALSE or there is none.
LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    if (!w) return 0;
    // Cleared for each message, so a procedure that returns TRUE without setting a result answers
    // 0 and not the value left by an earlier message.
    w->dialog.msg_result = 0;
    INT_PTR handled = w->dialog.proc ? w->dialog.proc(hwnd, message, wParam, lParam) : FALSE;
    // Here the procedure's own return value is the answer, because init_dialog uses it to decide
    // about the focus.
    if (message == WM_INITDIALOG) return handled;
    if (handled) {
        // The procedure may have destroyed the window, so w must not be used after the call.
        Window* again = find_quiet(hwnd);
        return again ? again->dialog.msg_result : 0;
    }
    return DefDlgProc(hwnd, message, wParam, lParam);
}

} // namespace win::detail

using namespace win::detail;
namespace backend = win::backend;

// Stores the pointer only, so the template must outlive its registration. Registering the same
// name or number again replaces the earlier entry.
void win::register_dialog_template(const char* name, const DialogTemplate* tmpl) {
    if (!name) return;
    // Small integers can be passed in place of a name pointer. This test has to come first, since
    // upper() would read such a value as an address.
    if (IS_INTRESOURCE(name))
        templates().by_number[static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name))] = tmpl;
    else
        templates().by_name[upper(name)] = tmpl;
}

// Returns null for an unknown name and sets no error; resolve() adds the error code for the dialog
// functions.
const win::DialogTemplate* win::find_dialog_template(const char* name) {
    if (!name) return nullptr;
    auto& t = templates();
    if (IS_INTRESOURCE(name)) {
        auto it = t.by_number.find(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
        return it == t.by_number.end() ? nullptr : it->second;
    }
    auto it = t.by_name.find(upper(name));
    return it == t.by_name.end() ? nullptr : it->second;
}

void win::dialog_base_units(int* base_x, int* base_y) {
    ensure_initialized();
    if (base_x) *base_x = backend::metrics().dialog_base_x;
    if (base_y) *base_y = backend::metrics().dialog_base_y;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE, const win::DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                               LPARAM param) {
    ensure_initialized();
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    HWND dlg = build(*tmpl, owner, proc, false, 0, 0);
    if (!dlg) return -1;
    // Set before WM_INITDIALOG, so that an EndDialog call in that handler records its result for
    // run_modal instead of merely hiding the window.
    find_quiet(dlg)->dialog.modal = true;
    init_dialog(dlg, param);
    // The handler may have destroyed the dialog outright, which leaves no result to return.
    if (!IsWindow(dlg)) return -1;
    return run_modal(dlg, owner);
}

INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param) {
    const win::DialogTemplate* t = resolve(name);
    return t ? DialogBoxIndirectParam(instance, t, owner, proc, param) : -1;
}

INT_PTR DialogBox(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}

HWND CreateDialogIndirectParam(HINSTANCE, const win::DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                               LPARAM param) {
    ensure_initialized();
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A WS_CHILD template is placed at 0, 0 in its parent, because build() ignores the template
    // position for children.
    bool child = tmpl->style & WS_CHILD;
    HWND dlg = build(*tmpl, owner, proc, child, 0, 0);
    if (!dlg) return nullptr;
    init_dialog(dlg, param);
    // Shown only after WM_INITDIALOG, so the user does not see the controls being filled. Without
    // WS_VISIBLE in the template, the caller has to show the dialog.
    if (IsWindow(dlg) && tmpl->style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param) {
    const win::DialogTemplate* t = resolve(name);
    return t ? CreateDialogIndirectParam(instance, t, owner, proc, param) : nullptr;
}

// For a modal dialog this only records the result; run_modal notices the flag and destroys the
// window, so the caller's handler can still use the controls. A modeless dialog is hidden, its
// result is dropped, and its owner still has to call DestroyWindow.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* w = find(dialog);
    if (!w || w->kind() != Kind::dialog) return FALSE;
    if (w->dialog.modal) {
        w->dialog.ended = true;
        w->dialog.result = result;
    } else {
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

// TRUE means the message has been dealt with, dispatching included, so the caller must not
// dispatch it again. FALSE leaves it untouched, as for a message with no window or one outside the
// dialog.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !msg->hwnd || !is_descendant(dialog, msg->hwnd)) return FALSE;
    Window* target = find_quiet(msg->hwnd);
    // Only a multi-line field with ES_WANTRETURN keeps Enter; Escape always cancels.
    bool wants_return = target && target->kind() == Kind::edit && target->style & ES_MULTILINE &&
                        target->style & ES_WANTRETURN;
    if (msg->message == WM_KEYDOWN) {
        // The sheet owning a page handles the page's keys.
        HWND owner = dialog;
        // The key is consumed even when the default button is disabled and press() sends nothing.
        if (msg->wParam == VK_RETURN && !wants_return) {
            press(owner, default_id(owner));
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            press(owner, IDCANCEL);
            return TRUE;
        }
    }
    // The characters belonging to Enter and Escape are swallowed too, so that a field does not
    // receive them as typed text.
    if (msg->message == WM_CHAR && ((msg->wParam == '\r' && !wants_return) || msg->wParam == 27))
        return TRUE;
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Closing counts as Cancel. Nothing is destroyed here; the dialog procedure has to answer the
    // IDCANCEL command, usually with EndDialog.
    case WM_CLOSE:
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_INITDIALOG:
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// Converts the rectangle in place from dialog units to pixels. Each edge is converted on its own,
// so right and bottom are edges and not sizes.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!IsWindow(dialog) || !rect) return FALSE;
    *rect = RECT{dlu_x(rect->left), dlu_y(rect->top), dlu_x(rect->right), dlu_y(rect->bottom)};
    return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control yields an empty string, so the caller does not read an uninitialised
        // buffer.
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    // The same bits can be shown in two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // when not.
    std::string text = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
    // Failure is the default, so each early return below reports it. Callers need ok to tell a
    // field holding 0 from an invalid one.
    if (ok) *ok = FALSE;
    HWND c = GetDlgItem(dialog, id);
    Window* w = find_quiet(c);
    if (!w) return 0;
    const char* p = w->text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    // A sign is accepted only for signed reads; otherwise "-5" fails the digit test below.
    if (is_signed && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
        // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
        // cannot overflow its 64 bits.
        if (v > 0xFFFFFFFFull) return 0;
    }
    // Text after the digits, even a trailing space, makes the whole field invalid.
    if (*p) return 0;
    if (ok) *ok = TRUE;
    // A negative value comes back in two's complement: "-5" gives 4294967291, which the caller
    // casts to int to get -5.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

INT_PTR PropertySheet(const PROPSHEETHEADER* header) {
    ensure_initialized();
    if (!header || !header->ppsp || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Templates are resolved and measured before any window exists, so a missing one fails with
    // nothing to undo. The sheet is sized for the widest and the tallest page, which may be
    // different pages.
    std::vector<const win::DialogTemplate*> tmpls;
    int pw = 0, ph = 0;
    for (UINT i = 0; i < header->nPages; ++i) {
        const PROPSHEETPAGE& p = header->ppsp[i];
        const win::DialogTemplate* t =
            (p.dwFlags & PSP_DLGINDIRECT) ? p.pResource : resolve(p.pszTemplate);
        if (!t) return -1;
        tmpls.push_back(t);
        pw = std::max(pw, dlu_x(t->cx));
        ph = std::max(ph, dlu_y(t->cy));
    }
    const auto& m = backend::metrics();
    bool help = false;
    for (UINT i = 0; i < header->nPages; ++i)
        help = help || (header->ppsp[i].dwFlags & PSP_HASHELP);
    bool apply = !(header->dwFlags & PSH_NOAPPLYNOW);
    // The tab control's frame takes inset on each side of a page.
    int margin = m.scaled(6), inset = m.scaled(2), bw = dlu_x(50), bh = dlu_y(14);
    int buttons = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
    // The wider of page area and button row wins. Three buttons of 100 pixels with a margin of 6
    // need 3 * 106 + 6 = 324.
    int width = std::max(pw + 2 * margin + 2 * inset, buttons * (bw + margin) + margin);
    int height = margin + m.tab_bar + ph + 2 * inset + margin + bh + margin;
    std::string caption = header->pszCaption ? header->pszCaption : "";
    if (header->dwFlags & PSH_PROPTITLE) caption = "Properties for " + caption;

    win::DialogTemplate frame;
    frame.caption = caption;
    // Converts pixels back to dialog units, adding one so that truncation cannot make the frame
    // too small: at base 8, 401 pixels become 201 units, which build() turns into 402.
    frame.cx = width * 4 / m.dialog_base_x + 1;
    frame.cy = height * 8 / m.dialog_base_y + 1;
    HWND sheet = build(frame, header->hwndParent, sheet_proc, false, 0, 0);
    if (!sheet) return -1;
    Window* w = find_quiet(sheet);
    w->dialog.modal = true;
    w->sheet = std::make_unique<SheetState>();
    SheetState& s = *w->sheet;
    // The page descriptions are copied into the sheet because each page receives a pointer to its
    // own in WM_INITDIALOG; the vector must not be resized after that.
    s.pages.assign(header->ppsp, header->ppsp + header->nPages);
    s.changed.assign(header->nPages, false);
    int cw = client_width(*w);
    s.tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, margin, margin,
                           cw - 2 * margin, m.tab_bar + ph + 2 * inset, sheet,
                           reinterpret_cast<HMENU>(std::intptr_t{0x3020}), nullptr, nullptr);
    int x = cw - margin - bw;
    int y = margin + m.tab_bar + ph + 2 * inset + margin;
    // Each button is placed to the left of the one before. Creating Help, Apply, Cancel and OK in
    // that order makes them read OK, Cancel, Apply, Help from left to right.
    auto button = [&](int id, const char* text, DWORD style) {
        HWND b = CreateWindowEx(
            0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, bw, bh, sheet,
            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        x -= bw + margin;
        return b;
    };
    if (help) button(IDHELP, "Help", BS_PUSHBUTTON);
    if (apply) {
        s.apply = button(IDAPPLY, "&Apply", BS_PUSHBUTTON);
        EnableWindow(s.apply, FALSE);
    }
    button(IDCANCEL, "Cancel", BS_PUSHBUTTON);
    button(IDOK, "OK", BS_DEFPUSHBUTTON);
    for (UINT i = 0; i < header->nPages; ++i) {
        const PROPSHEETPAGE& p = s.pages[i];
        std::string title =
            (p.dwFlags & PSP_USETITLE) && p.pszTitle ? p.pszTitle : tmpls[i]->caption;
        SendMessage(s.tab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(title.c_str()));
        // Pages are children of the sheet, not of the tab control, and all sit at the same spot
        // inside its frame. They start hidden, and show_page reveals one at a time.
        HWND page =
            build(*tmpls[i], sheet, p.pfnDlgProc, true, margin + inset, margin + m.tab_bar + inset);
        if (!page) {
            DestroyWindow(sheet);
            return -1;
        }
        if (!(w = find_quiet(sheet))) return -1;
        w->sheet->page_windows.push_back(page);
    }
    std::vector<HWND> pages = w->sheet->page_windows;
    // Pages are initialised only once all of them exist, so a handler can already send the sheet
    // messages about any page.
    for (UINT i = 0; i < header->nPages; ++i)
        init_dialog(pages[i], reinterpret_cast<LPARAM>(&find_quiet(sheet)->sheet->pages[i]));
    if (header->dwFlags & PSH_USECALLBACK && header->pfnCallback)
        header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
    if (!IsWindow(sheet)) return -1;
    // A start page beyond the end selects the last one: 9 with three pages gives 2. The
    // subtraction cannot wrap, since nPages == 0 was rejected above.
    int start = static_cast<int>(std::min(header->nStartPage, header->nPages - 1));
    show_page(sheet, start);
    return run_modal(sheet, header->hwndParent);
}
