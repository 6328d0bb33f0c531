// SPDX-License-Identifier: MIT
#include "viewer/ui/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/exit.h"
#include "platform/win/controls.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font_generation.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"
#include "viewer/ui/config_sheet.h"
#include "viewer/ui/cursor_pos.h"
#include "viewer/ui/dialogs.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/find.h"
#include "viewer/ui/links_ui.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/print.h"
#include "viewer/ui/source_sync.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

// Turns menu commands, typed characters and key presses into page steps, zooming, scrolling and
// changes of document. Menu ids go through a constant table to small handlers, while HandleKey and
// on_main_keydown choose by key; many of them end in step_page, which moves current_page, redraws
// and renews the page field. Digits typed before a letter gather in key_prefix, which the next
// command key uses up. Opening a document releases the old one first, then rebuilds the bitmap and
// redraws.
KeyPrefix key_prefix;

namespace {

void beep() {
    if (!MessageBeep(MB_DEFAULT_BEEP)) report_system_error("HandleKey/MessageBeep");
}

// Signed, so that page_count() - 1 is -1 when no document is open; step_page relies on that when
// it limits its target.
int page_count() {
    return static_cast<int>(dvi_file.total_pages);
}

void check_menu_item(UINT id, bool on) {
    if (HMENU menu = GetMenu(main_window))
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Rebuilds the page bitmap after a file change; a page too large for memory gets a factor
// three steps larger, and the viewer gives up when even that fails.
void reconfig_after_open() {
    if (reconfig()) return;
    mane.shrink += 3;
    char text[64];
    std::snprintf(text, sizeof text, "New shrink factor : %d\n", mane.shrink);
    set_status_text(text, STATUS_MESSAGE);
    // The page size follows from the factor, so it is computed again before the second try.
    compute_shrunk_page_size();
    if (!reconfig()) {
        MessageBox(nullptr, "Can't allocate page bitmap !\r\nPlease report this error.", nullptr,
                   MB_ICONSTOP);
        runtime::exit_program(1);
    }
}

// The fit of the "s" key without a number: the factor at which the whole page fits the client
// area.
int fit_page_to_window() {
    RECT client{};
    GetClientRect(client_window, &client);
    unsigned w = static_cast<unsigned>(client.right - client.left);
    unsigned h = static_cast<unsigned>(client.bottom - client.top);
    // Two pixels are taken off each side below, so a smaller area would make the unsigned divisor
    // zero or wrap round. The result 0 tells the "s" key that there is no fit, and it beeps.
    if (w <= 2 || h <= 2) return 0;
    unsigned pw = static_cast<unsigned>(dvi_file.page_width),
             ph = static_cast<unsigned>(dvi_file.page_height);
    // Both divisions round up, and the larger factor wins so that both sides fit. A page of 5100
    // by 6600 in a client area of 1022 by 802 gives 5100/1020 = 5 and 6600/800 = 8.25, rounded up
    // to 9, so the factor is 9.
    unsigned sx = (pw + (w - 2) - 1) / (w - 2), sy = (ph + (h - 2) - 1) / (h - 2);
    return static_cast<int>(sx > sy ? sx : sy);
}

void not_yet_implemented(WORD id) {
    char text[51];
    if (load_string(app_instance, id, text, sizeof text) > 0) {
        set_status_text(text, STATUS_MESSAGE);
        MessageBox(main_window, "Command Not Yet Implemented.\r\n", "Ovelo", MB_ICONEXCLAMATION);
    } else {
        set_status_text("Unknown Command", STATUS_MESSAGE);
    }
    // MessageBox returns once the user has closed it, so the text of a known command stays in the
    // status bar until then.
    set_status_text(idle_status_text(), STATUS_MESSAGE);
}

LRESULT cmd_url_back(HWND, WORD, WORD, LPARAM) {
    url_back_command();
    return 0;
}

LRESULT cmd_about(HWND hwnd, WORD, WORD, LPARAM) {
    about_box(hwnd);
    return 0;
}
LRESULT cmd_exit(HWND, WORD, WORD, LPARAM) {
    // Saved before the quit message is posted, while the message loop is still running.
    save_configuration();
    PostQuitMessage(0);
    return 0;
}
LRESULT cmd_close(HWND, WORD, WORD, LPARAM) {
    close_command();
    return 0;
}
LRESULT cmd_open(HWND, WORD, WORD, LPARAM) {
    open_command();
    return 0;
}
LRESULT cmd_not_implemented(HWND, WORD id, WORD, LPARAM) {
    not_yet_implemented(id);
    return 0;
}
LRESULT cmd_first(HWND, WORD, WORD, LPARAM) {
    // The delta leads back to index 0. On the first page it is 0, which step_page takes as a plain
    // redraw.
    step_page(-current_page);
    return 0;
}
LRESULT cmd_goto(HWND hwnd, WORD, WORD, LPARAM) {
    goto_page_dialog(hwnd);
    return 0;
}
LRESULT cmd_keep_position(HWND, WORD, WORD, LPARAM) {
    option_values.keepPosition = !option_values.keepPosition;
    char text[64];
    std::snprintf(text, sizeof text, "Home position %s kept.",
                  option_values.keepPosition ? "" : "not");
    set_status_text(text, STATUS_MESSAGE);
    check_menu_item(2011, option_values.keepPosition);
    return 0;
}
LRESULT cmd_last(HWND, WORD, WORD, LPARAM) {
    // With 10 pages and index 3 in force the delta is 6, which lands on index 9. In book mode
    // step_page then goes back to the first page of that spread.
    step_page(page_count() - current_page - 1);
    return 0;
}
LRESULT cmd_step(HWND, WORD id, WORD, LPARAM) {
    // One handler serves six menu ids, told apart by this table. In book mode +1 and -1 mean a
    // whole spread, while 5 and 10 still count pages.
    static constexpr struct {
        WORD id;
        int delta;
    } steps[] = {{2013, +10}, {2014, +5}, {2015, +1}, {2016, -10}, {2017, -5}, {2018, -1}};
    for (const auto& s : steps)
        if (s.id == id) step_page(s.delta);
    return 0;
}
LRESULT cmd_print(HWND hwnd, WORD, WORD, LPARAM) {
    print_command(hwnd);
    return 0;
}
LRESULT cmd_two_pages(HWND, WORD, WORD, LPARAM) {
    // The toolbar button and the menu mark are set by set_book_mode, so nothing needs updating
    // here.
    set_book_mode(!option_values.bookMode);
    return 0;
}
LRESULT cmd_nothing(HWND, WORD, WORD, LPARAM) {
    return 0;
}
LRESULT cmd_zoom_in(HWND, WORD, WORD, LPARAM) {
    // The factor divides the page, so a smaller one shows it larger.
    zoom_keeping_centre(mane.shrink - 1);
    return 0;
}
LRESULT cmd_zoom_out(HWND, WORD, WORD, LPARAM) {
    zoom_keeping_centre(mane.shrink + 1);
    return 0;
}
LRESULT cmd_recent(HWND, WORD id, WORD, LPARAM) {
    // Ids 2100 to 2109 become list positions 0 to 9. The list may be shorter, which
    // recent_file_command checks.
    recent_file_command(id - 2100);
    return 0;
}
LRESULT cmd_help_topics(HWND hwnd, WORD, WORD, LPARAM) {
    show_help_topics(hwnd);
    return 0;
}
LRESULT cmd_toggle_grid(HWND, WORD, WORD, LPARAM) {
    toggle_grid();
    // Read after the toggle, so that the mark shows the new mode; the "D" key does the same.
    check_menu_item(40039, grid_mode != 0);
    return 0;
}
LRESULT cmd_redraw(HWND, WORD, WORD, LPARAM) {
    // Set again from the option before the redraw, as step_page does when it turns to another
    // page.
    special_warnings_on = option_values.warnSpecials;
    refresh_page();
    return 0;
}
LRESULT cmd_view_log(HWND hwnd, WORD, WORD, LPARAM) {
    view_log_dialog(hwnd);
    return 0;
}
LRESULT cmd_40046(HWND hwnd, WORD, WORD, LPARAM) {
    MessageBox(hwnd, "Command Not Yet Implemented.\r\n", "Ovelo", MB_ICONEXCLAMATION);
    return 0;
}
LRESULT cmd_options(HWND hwnd, WORD, WORD, LPARAM) {
    show_configuration(hwnd);
    return 0;
}

// Ids may share a handler, which then works from the id it is given: cmd_step looks up its delta
// and cmd_recent subtracts 2100. A new id for either needs both a row here and a value the handler
// understands.
constexpr CommandEntry command_entries[] = {
    {2001, cmd_about},
    {2002, cmd_exit},
    {2003, cmd_close},
    {2004, cmd_open},
    {2005, cmd_not_implemented},
    {2006, cmd_print},
    {2009, cmd_first},
    {2010, cmd_goto},
    {2011, cmd_keep_position},
    {2012, cmd_last},
    {2013, cmd_step},
    {2014, cmd_step},
    {2015, cmd_step},
    {2016, cmd_step},
    {2017, cmd_step},
    {2018, cmd_step},
    {2019, cmd_nothing},
    {2020, cmd_zoom_in},
    {2021, cmd_zoom_out},
    {2100, cmd_recent},
    {2101, cmd_recent},
    {2102, cmd_recent},
    {2103, cmd_recent},
    {2104, cmd_recent},
    {2105, cmd_recent},
    {2106, cmd_recent},
    {2107, cmd_recent},
    {2108, cmd_recent},
    {2109, cmd_recent},
    {304, cmd_help_topics},
    {40039, cmd_toggle_grid},
    {40040, cmd_redraw},
    {40043, cmd_view_log},
    {40046, cmd_40046},
    {40047, cmd_options},
    {40049, cmd_url_back},
    {40050, cmd_two_pages},
    {40051, cmd_nothing},
};
constexpr CommandTable command_table = make_commands(command_entries);

// The factor at which the view (both pages of a spread) fits the client window: the smallest
// not below `at_least`.
int fit_view_shrink(int at_least) {
    RECT client{};
    GetClientRect(client_window, &client);
    // The bars go once all fits.
    int cw = client.right + ((GetWindowLong(client_window, GWL_STYLE) & WS_VSCROLL)
                                 ? GetSystemMetrics(SM_CXVSCROLL)
                                 : 0);
    // A vertical bar takes width from the client area and a horizontal one height, so each is
    // added back to the other side's measure if it is showing now.
    int ch = client.bottom + ((GetWindowLong(client_window, GWL_STYLE) & WS_HSCROLL)
                                  ? GetSystemMetrics(SM_CYHSCROLL)
                                  : 0);
    int pages = option_values.bookMode && page_count() > 1 ? 2 : 1;
    // Tries each factor in turn, with sizes rounded up and two pixels added to each page. For one
    // page of 5100 by 6600 in 1280 by 900, factor 7 needs a height of 943 + 2 and fails; factor 8
    // needs 640 by 827 and is returned.
    for (int s = std::max(at_least, 1); s < 256; ++s) {
        int w = pages * ((dvi_file.page_width + s - 1) / s + 2) + (pages - 1) * book_gap;
        int h = (dvi_file.page_height + s - 1) / s + 2;
        if (w <= cw && h <= ch) return s;
    }
    // The upper limit, returned untested when no smaller factor fits.
    return 256;
}

void send_scroll(UINT message, WORD request) {
    // Sent rather than posted, so the client window has scrolled before the key handler goes on.
    SendMessage(client_window, message, request, 0);
}

} // namespace

std::string page_field_text() {
    // No pages to count (no document, or one still being read): nothing rather than "1 of 0".
    if (page_count() <= 0) return "";
    char text[64];
    // current_page counts from 0 and the field from 1: with index 1 in force, a spread in a file
    // of 10 pages reads 2-3 of 10, each number padded to five places.
    if (spread_pages() == 2)
        std::snprintf(text, sizeof text, "%5d-%5d of %5d", current_page + 1, current_page + 2,
                      page_count());
    else
        std::snprintf(text, sizeof text, "%5d of %5d", current_page + 1, page_count());
    return text;
}

void show_page_field() {
    set_status_text(page_field_text().c_str(), STATUS_PAGE);
}

void step_page(int d) {
    // In book mode the page in force is the first of its spread; page keys step by spreads.
    current_page = spread_first(current_page);
    if (d == 0) {
        // A step of 0 is how other commands ask for a redraw of the page in force.
        refresh_page();
    } else {
        int t;
        if (option_values.bookMode) {
            // The first page stands alone in book mode and pairs follow it. One step forward goes
            // from index 0 to 1 and then to 3; one step back goes from 3 to 1 and then to 0.
            if (d == 1)
                t = current_page == 0 ? 1 : current_page + 2;
            else if (d == -1)
                t = current_page <= 1 ? 0 : current_page - 2;
            else
                t = current_page + d;
        } else {
            t = current_page + d;
        }
        // The upper limit comes first and the lower one second: without pages the first gives -1
        // and the second brings it back to 0. In the other order the index would stay at -1.
        if (t > page_count() - 1) t = page_count() - 1;
        if (t < 0) t = 0;
        // A step of 5 or 10, or the limit just applied, can land on the second page of a pair, so
        // the target is brought back to the first.
        t = spread_first(t);
        // At either end of the document the target equals the page in force, and nothing is
        // redrawn.
        if (t != current_page) {
            current_page = t;
            special_warnings_on = option_values.warnSpecials;
            refresh_page();
        }
    }
    show_page_field();
}

void set_book_mode(bool on) {
    // Set first, because fit_view_shrink and step_page below read the mode from here.
    option_values.bookMode = on;
    if (toolbar_window != nullptr) SendMessage(toolbar_window, TB_CHECKBUTTON, 40050, on);
    check_menu_item(40050, on);
    current_page = spread_first(current_page);
    scroll_x = scroll_y = 0;
    // Both pages in the window: a larger factor when they do not fit at the one in force.
    if (on && page_count() > 0) {
        // The search starts at the factor in force, so it can only keep it or raise it. Leaving
        // book mode does not bring the earlier factor back.
        int fit = fit_view_shrink(mane.shrink);
        if (fit != mane.shrink) apply_shrink_factor(fit);
    }
    compute_shrunk_page_size();
    update_scroll_ranges();
    // Redraws, and renews the page field, which changes between its one-page and two-page forms.
    step_page(0);
}

LRESULT on_main_command(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
    if (generating_fonts()) return 0; // nothing to act on until the document is read
    return dispatch_command(command_table, hwnd, wParam, lParam);
}

LRESULT HandleKey(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
    int c = LOBYTE(wParam);
    // While the document's fonts are made only q acts (at once; Escape is a key-down).
    if (generating_fonts() && c != 'q') return 0;
    if (c >= '0' && c <= '9') {
        key_prefix.given = true;
        // The sign goes into each digit, so the value is right after every key: "-12" runs through
        // 0, -1 and -12.
        key_prefix.value = key_prefix.value * 10 + (c - '0') * key_prefix.sign;
        return 0;
    }
    // A minus starts the number afresh: after "3-4" the value is -4.
    if (c == '-') {
        key_prefix.given = true;
        key_prefix.sign = -1;
        key_prefix.value = 0;
        return 0;
    }
    int n = key_prefix.value;
    bool given = key_prefix.given;
    // Copied and cleared before the command runs, so a number serves one key only. A key without a
    // command uses it up too.
    key_prefix = KeyPrefix{};
    end_sync_mark();

    switch (c) {
    case 6: // Ctrl+F; with Shift, Find
        // Ctrl+F gives character 6 with or without Shift, so the state of Shift has to be asked
        // for.
        if (GetKeyState(VK_SHIFT) & 0x8000) {
            find_dialog(main_window);
            break;
        }
        request_other_file();
        step_page(0);
        break;
    case '/':
        find_dialog(main_window);
        break;
    case 3: // Ctrl+C
        copy_text();
        break;
    case 12: // Ctrl+L
        step_page(0);
        break;
    case ' ':
    case 'f':
    case 'n':
        // "5n" goes five pages on, "-3n" three back, and "0n" just redraws.
        step_page(given ? n : 1);
        break;
    case 'b':
    case 'p':
        step_page(-(given ? n : 1));
        break;
    case '<': // as the key help says: the first and the last page
        step_page(-current_page);
        break;
    case '>':
        step_page(page_count() - current_page - 1);
        break;
    case '?':
    case 'H':
    case 'h':
        print_key_help();
        // Started from a desktop, nobody reads standard output: show the keys in a window.
        if (!isatty(STDOUT_FILENO)) key_help_window(hwnd);
        break;
    case 'D':
        // "2D" sets mode 2. Without a number the key switches the grid off if any mode is on, else
        // sets mode 1.
        grid_mode = given ? n : (grid_mode == 0 ? 1 : 0);
        check_menu_item(40039, grid_mode != 0);
        compute_shrunk_page_size();
        reconfig();
        step_page(0);
        break;
    case 'G':
        // Only the low byte of a number counts: "1G" turns grey on, while "0G" and "256G" turn it
        // off. Without a number the setting is reversed.
        option_values.grey = given ? (n & 0xFF) != 0 : !option_values.grey;
        if (option_values.grey) init_page_colors();
        // Copies shrunk under the old setting must go before the redraw, or they could be shown
        // again.
        discard_shrunk_copies();
        step_page(0);
        break;
    case 'M':
        set_home_from_mouse();
        break;
    case 'R':
        request_reload();
        step_page(0);
        break;
    case 'S':
        // One key, two settings: with grey on the number is a gamma in hundredths ("150S" gives
        // 1.5, "0S" gives 1.0), otherwise a density in percent that may not be negative. A value
        // already in force causes no redraw.
        if (!given) {
            beep();
        } else if (option_values.grey) {
            float gamma = n == 0 ? 1.0f : static_cast<float>(n / 100.0);
            if (gamma != option_values.gamma) {
                option_values.gamma = gamma;
                init_page_colors();
                step_page(0);
            }
        } else if (n < 0) {
            beep();
        } else if (n != option_values.densityPercent) {
            option_values.densityPercent = n;
            discard_shrunk_copies();
            // At factor 1 the page is shown unshrunk, so the density changes nothing on it.
            if (mane.shrink != 1) step_page(0);
        }
        break;
    case 'Z':
        // Without a number, -1 sets every bit and so turns on all the flags.
        debug_flags = given ? n : -1;
        break;
    case '^':
        scroll_home();
        break;
    case 'a':
        about_box(hwnd);
        break;
    case 'c':
        show_configuration(hwnd);
        break;
    case 'd':
        send_scroll(WM_VSCROLL, SB_PAGEDOWN);
        break;
    case 'u':
        send_scroll(WM_VSCROLL, SB_PAGEUP);
        break;
    case 'l':
        send_scroll(WM_HSCROLL, SB_PAGELEFT);
        break;
    case 'r':
        send_scroll(WM_HSCROLL, SB_PAGERIGHT);
        break;
    case 'g':
    case 'j':
        // "12g" goes to page 12 at once; without a number the Goto Page box asks.
        if (given)
            goto_page_number(n);
        else
            goto_page_dialog(hwnd);
        break;
    case 'k': {
        // Takes its number as "G" does: the low byte decides, and no number reverses the setting.
        option_values.keepPosition = given ? (n & 0xFF) != 0 : !option_values.keepPosition;
        char text[64];
        std::snprintf(text, sizeof text, "Home position %skept.",
                      option_values.keepPosition ? "" : "not ");
        set_status_text(text, STATUS_MESSAGE);
        check_menu_item(2011, option_values.keepPosition);
        break;
    }
    case 'q':
        quit_at_once();
        break;
    case 's':
        if (given) {
            if (n < 1)
                beep();
            else if (n != mane.shrink)
                apply_shrink_factor(n);
        } else {
            int fit = fit_page_to_window();
            // 0 means that the client area is too small or that the page has no size, as when no
            // document has been read.
            if (fit < 1)
                beep();
            else
                apply_shrink_factor(fit);
        }
        break;
    case 't':
        next_ruler_unit();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT on_main_keydown(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    if (generating_fonts()) {
        // Escape stops making fonts: the document is read with what exists.
        if (wParam == VK_ESCAPE) generation_escape = true;
        return 0;
    }
    // The low bits of lParam hold the repeat count of a held key. Taking four of them limits one
    // message to 15 steps.
    int c = static_cast<int>(lParam & 0xF);
    // The mark of a forward search has been seen once the user acts (not for Ctrl or Shift
    // alone, which start a gesture).
    if (wParam != VK_CONTROL && wParam != VK_SHIFT) end_sync_mark();
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    UINT scroll_message = WM_VSCROLL;
    // -1 stands for no scrolling. 0 would not do, because SB_LINEUP and SB_LINELEFT are 0.
    int request = -1;
    int new_shrink = mane.shrink;
    int delta = 0;

    switch (static_cast<int>(wParam)) {
    case VK_LEFT:
        scroll_message = WM_HSCROLL;
        // Ctrl goes to the end of the range, Shift moves by a page and neither by a line; Ctrl
        // wins when both are down. The other arrows follow the same order.
        request = ctrl ? SB_LEFT : shift ? SB_PAGELEFT : SB_LINELEFT;
        break;
    case VK_RIGHT:
        scroll_message = WM_HSCROLL;
        request = ctrl ? SB_RIGHT : shift ? SB_PAGERIGHT : SB_LINERIGHT;
        break;
    case VK_UP:
        request = ctrl ? SB_TOP : shift ? SB_PAGEUP : SB_LINEUP;
        break;
    case VK_DOWN:
        request = ctrl ? SB_BOTTOM : shift ? SB_PAGEDOWN : SB_LINEDOWN;
        break;
    case VK_PRIOR:
        if (ctrl) step_page(-current_page);
        request = SB_PAGEUP;
        break;
    case VK_NEXT:
        if (ctrl) step_page(page_count() - current_page - 1);
        request = SB_PAGEDOWN;
        break;
    // End shows the bottom of this page (it never turns the page, unlike Down at the bottom);
    // with Ctrl, End and Home go to the last and the first page, as the Move menu says.
    case VK_END:
        if (ctrl) step_page(page_count() - current_page - 1);
        scroll_to_bottom();
        break;
    case VK_HOME:
        if (ctrl) {
            step_page(-current_page);
            scroll_to_top();
        } else {
            scroll_home();
        }
        break;
    case VK_ADD:
        new_shrink = mane.shrink - c;
        break;
    case VK_SUBTRACT:
        new_shrink = mane.shrink + c;
        break;
    case VK_RETURN:
        // Repeats are joined into one step made after the switch, so four waiting presses of
        // Return give step_page(4) and a single redraw.
        delta = +c;
        break;
    case VK_BACK:
        delta = -c;
        break;
    case 'L':
        if (ctrl) step_page(0);
        break;
    case VK_F1 + 2: // F3
        find_again(main_window, shift ? -1 : +1);
        break;
    default:
        break;
    }
    // Only the plus and minus keys of the number pad change new_shrink, so other keys pass by
    // here.
    if (new_shrink != mane.shrink) zoom_keeping_centre(new_shrink);
    if (delta != 0) step_page(delta);
    // The scroll request, by contrast, is sent once for each repeat.
    if (request >= 0)
        for (int i = 0; i < c; ++i)
            SendMessage(client_window, scroll_message, static_cast<WPARAM>(request), 0);
    return 0;
}

void open_command() {
    // Not keep_open: a cancelled dialog leaves the document shown as it is.
    if (!choose_document(false, true)) return;
    // The chosen file replaces the open one: its stream and page index go first.
    std::string chosen = dvi_file.name;
    release_document();
    // Put back from the copy taken before the release, so open_document finds the chosen name
    // whatever the release did to the record.
    dvi_file.name = chosen;
    open_document();
    set_file_title(dvi_file.name.c_str(), true);
    reconfig_after_open();
    // The configured factor is applied here, after the bitmap exists; reconfig_after_open may have
    // raised the one in force.
    apply_shrink_factor(option_values.shrinkFactor);
    step_page(0);
    SetForegroundWindow(main_window);
}

void recent_file_command(int index) {
    // Only the entries the list holds have commands.
    if (index < 0 || index >= static_cast<int>(recent_files.size()) || recent_files[index].empty())
        return;
    // A copy, not a reference: the erase below moves or destroys the element. Choosing index 2 of
    // A, B, C leaves C, A, B.
    std::string path = recent_files[index];
    recent_files.erase(recent_files.begin() + index);
    recent_files.insert(recent_files.begin(), path);
    rebuild_recent_files_menu();

    std::size_t cut = path.rfind('/');
    // A backslash counts as a separator only in a path without any slash. A name with neither has
    // no directory to change to, and the command ends.
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return;
    // For "/a.dvi" the cut is at 0 and the part before it is empty, so the root is named outright.
    std::string directory = cut == 0 ? std::string("/") : path.substr(0, cut);
    std::string file = path.substr(cut + 1);

    // Kept so that the working directory can be restored if the file turns out to be missing. If
    // getcwd fails, there is nothing to go back to.
    char previous[4096];
    bool have_previous = getcwd(previous, sizeof previous) != nullptr;
    // The working directory belongs to the whole process. It stays changed after a successful
    // open, since the file is opened by its bare name.
    if (chdir(directory.c_str()) != 0) {
        MessageBox(main_window, "Can't find file !", file.c_str(), MB_ICONSTOP);
        return;
    }
    struct stat st {};
    // Tested before release_document, so a missing file or a directory leaves the open document in
    // view.
    if (stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        MessageBox(main_window, "Can't find file !", file.c_str(), MB_ICONSTOP);
        if (have_previous && chdir(previous) != 0) std::perror("ovelo: chdir");
        return;
    }
    release_document();
    // The index belonged to the old document and might lie past the end of the new one, so it is
    // reset before anything is opened.
    current_page = 0;
    with_document_error_context([&] {
        open_document_path(file.c_str());
        reconfig_after_open();
    });
    step_page(0);
    SetForegroundWindow(main_window);
}

void close_command() {
    release_document();
    // Not suspended: the file is gone from the view, so activation must not reopen it.
    dvi_file.suspend_state = 0;
    dvi_file.name.clear();
    // With a count of 0 page_field_text gives an empty field, and step_page holds every target at
    // index 0.
    dvi_file.total_pages = 0;
    current_page = 0;
    set_file_title("", true);
    // Comes after the record is cleared, so that the redraw and the page field see no document.
    refresh_page();
    show_page_field();
}
