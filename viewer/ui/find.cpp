// SPDX-License-Identifier: MIT
#include "viewer/ui/find.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/text/page_text.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/dialogs.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

namespace {

// A run of the page's chars: [first, end).
struct Match {
    int page = -1;
    // These are indexes into PageText::chars, not byte offsets into the folded text; match_at
    // converts from one to the other.
    std::size_t first = 0, end = 0;
};

std::string needle; // as compared: folded, blanks as single spaces
std::string asked;  // as the user typed it, for the status bar
Match current;      // the match shown last; page -1: none
Match selection;    // the dragged selection; page -1: none
// True from a Shift press on text until the button comes up or a move arrives without it.
bool selecting = false;
// The char where the drag began. It stays put while the other end moves, so a drag can run either
// way.
std::size_t selection_anchor = 0;

// The document the matches and the selection are of: when it changes they are gone.
std::int64_t shown_stamp = -1;
std::string shown_name;

// Char indexes mean nothing in another text, so a new name or recorded time drops the match, the
// selection and a drag under way. The needle stays, so the same search can go on in the reread
// document.
void forget_if_document_changed() {
    if (shown_stamp == dvi_file.recorded_mtime && shown_name == dvi_file.name) return;
    shown_stamp = dvi_file.recorded_mtime;
    shown_name = dvi_file.name;
    current = selection = Match{};
    selecting = false;
}

const std::string& folded_page(int page) {
    forget_if_document_changed();
    return page_text(page).folded;
}

// Brings the typed text into the form of the folded page text, since search compares bytes
// exactly. "  Foo \t Bar " becomes "foo bar": leading blanks are dropped, inner runs become one
// space, and the loop at the end removes a trailing one. Text of blanks alone gives an empty
// string, which callers take as nothing to find.
std::string normalised(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        bool blank = std::isspace(static_cast<unsigned char>(*p)) != 0;
        if (blank) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            continue;
        }
        // The cast matters: a negative char passed to tolower or isspace is undefined behaviour.
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Needs a needle that is not empty, or size() - 1 would wrap round; search and paint_text_marks
// check this first.
Match match_at(int page, std::size_t offset) {
    const PageText& text = page_text(page);
    Match m;
    m.page = page;
    m.first = char_at_offset(text, offset);
    // Looks up the char holding the match's last byte, then adds 1 because end is exclusive. A
    // needle of 5 bytes at offset 10 ends in the char that holds byte 14.
    m.end = char_at_offset(text, offset + needle.size() - 1) + 1;
    return m;
}

// The match after (direction +1) or before (-1) byte offset `from` of page `page`, going on
// to the other pages round the document.
bool search(int page, long from, int direction, Match* found) {
    int pages = static_cast<int>(dvi_file.page_offsets.size());
    if (pages == 0 || needle.empty()) return false;
    // Runs one step more than there are pages, so the starting page is visited twice: first from
    // the given offset, and last as a whole. That way a match on the other side of the offset, or
    // the only match in the document, is still found.
    for (int step = 0; step <= pages; ++step) {
        // The second modulo is for going backwards, where % can give a negative result: with 5
        // pages, page 0 and direction -1, step 1 gives (-1 + 5) % 5 = 4.
        int p = ((page + direction * step) % pages + pages) % pages;
        const std::string& text = folded_page(p);
        std::size_t at = std::string::npos;
        if (direction > 0) {
            std::size_t start = step == 0 ? static_cast<std::size_t>(std::max(0L, from)) : 0;
            at = start <= text.size() ? text.find(needle, start) : std::string::npos;
        } else if (step > 0 || from > 0) {
            // rfind accepts a match that starts at its argument, so from - 1 keeps to those
            // starting before from. With from 0 the first visit is skipped, since -1 would turn
            // into npos and search the whole page.
            std::size_t start = step == 0 ? static_cast<std::size_t>(from - 1) : std::string::npos;
            at = text.rfind(needle, start);
        }
        if (at != std::string::npos) {
            *found = match_at(p, at);
            return true;
        }
    }
    return false;
}

bool page_shown(int page) {
    int first = spread_first(current_page);
    return page >= first && page < first + spread_pages();
}

// Maps a char's box to client coordinates at the present shrink factor and page origin. The result
// goes stale when the view scrolls or the page changes, so it is computed anew for each use.
RECT client_rect(int page, const TextBox& box) {
    int s = mane.shrink > 0 ? mane.shrink : 1;
    POINT o = page_origin(page);
    RECT r;
    r.left = text_view_x(box.left, s) + o.x;
    r.top = text_view_y(box.top, s) + o.y;
    // At high shrink factors a box can collapse to nothing; at least one pixel is kept in each
    // direction so that it can still be painted.
    r.right = std::max(text_view_x(box.right, s) + o.x, r.left + 1);
    r.bottom = std::max(text_view_y(box.bottom, s) + o.y, r.top + 1);
    return r;
}

// The rectangles of chars [first, end): one for the part on each line, from the top of its
// tallest character to the bottom of its deepest.
std::vector<RECT> rects_of(const Match& m) {
    std::vector<RECT> rects;
    if (m.page < 0) return rects;
    const PageText& text = page_text(m.page);
    bool open = false;
    for (std::size_t i = m.first; i < m.end && i < text.chars.size(); ++i) {
        // A newline char ends the line's rectangle and adds none itself; the next char then starts
        // a new one.
        if (char_text(text, text.chars[i]) == "\n") {
            open = false;
            continue;
        }
        RECT r = client_rect(m.page, text.chars[i].box);
        if (!open) {
            rects.push_back(r);
            open = true;
            continue;
        }
        RECT& line = rects.back();
        line.left = std::min(line.left, r.left);
        line.top = std::min(line.top, r.top);
        line.right = std::max(line.right, r.right);
        line.bottom = std::max(line.bottom, r.bottom);
    }
    return rects;
}

void invalidate(const Match& m) {
    if (client_window == nullptr || m.page < 0 || !page_shown(m.page)) return;
    for (const RECT& r : rects_of(m))
        InvalidateRect(client_window, &r, FALSE);
}

void invalidate_page_matches() {
    if (client_window != nullptr) InvalidateRect(client_window, nullptr, FALSE);
}

// Scrolls only in a direction where the match's first line sticks out of the window, so a match
// already in view does not make the page jump.
void scroll_to_match(const Match& m) {
    std::vector<RECT> rects = rects_of(m);
    if (rects.empty() || client_window == nullptr) return;
    RECT client{};
    GetClientRect(client_window, &client);
    const RECT& r = rects.front();
    int cw = client.right - client.left, ch = client.bottom - client.top;
    if (r.left < 0 || r.right > cw) {
        // Puts the left edge a quarter of the window in: scroll_x 0, r.left 900 and cw 800 give
        // 700, which leaves the match at 200. The clamp is needed because the position travels in
        // the high word of wParam, 16 bits.
        int x = std::clamp(scroll_x + r.left - cw / 4, 0, 0xFFFF);
        SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, x), 0);
    }
    if (r.top < 0 || r.bottom > ch) {
        // Brings the middle of the line to the middle of the window: scroll_y 100, a line from 700
        // to 720 and ch 600 give 100 + 710 - 300 = 510.
        int y = std::clamp(scroll_y + (r.top + r.bottom) / 2 - ch / 2, 0, 0xFFFF);
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, y), 0);
    }
}

// The page must be turned before scrolling, because the match's rectangles depend on the origin of
// a shown page.
void show_match(const Match& m) {
    current = m;
    if (!page_shown(m.page)) step_page(m.page - current_page);
    scroll_to_match(m);
    invalidate_page_matches();
    char text[300];
    // The precision cuts a long query to 200 bytes, which leaves room in the buffer for the rest
    // of the message.
    std::snprintf(text, sizeof text, "\"%.200s\" on page %d", asked.c_str(), m.page + 1);
    set_status_text(text, STATUS_MESSAGE);
}

bool find_from(int page, long from, int direction) {
    Match m;
    if (!search(page, from, direction, &m)) {
        char text[300];
        std::snprintf(text, sizeof text, "\"%.200s\" not found", asked.c_str());
        set_status_text(text, STATUS_MESSAGE);
        MessageBeep(MB_DEFAULT_BEEP);
        return false;
    }
    show_match(m);
    return true;
}

// --- The Find box ------------------------------------------------------------------------

LRESULT find_init(HWND dialog, UINT, WPARAM, LPARAM) {
    center_on_owner(dialog, GetParent(dialog));
    SetDlgItemText(dialog, IDC_FIND_TEXT, asked.c_str());
    // The last query is offered again, selected so that typing replaces it.
    SendDlgItemMessage(dialog, IDC_FIND_TEXT, EM_SETSEL, 0, -1);
    SetFocus(GetDlgItem(dialog, IDC_FIND_TEXT));
    // Zero, because the focus has just been set here.
    return 0;
}

LRESULT find_command(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case IDOK: {
        char text[512] = {};
        GetDlgItemText(dialog, IDC_FIND_TEXT, text, sizeof text);
        EndDialog(dialog, IDOK);
        // The query is already in the local buffer, so the search can run after EndDialog.
        find_text(text);
        return 1;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

constexpr MessageEntry find_entries[] = {{WM_INITDIALOG, find_init}, {WM_COMMAND, find_command}};
constexpr DispatchTable find_table = make_table(find_entries, DEFAULT_RETURN_ZERO);

INT_PTR find_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(find_table, dialog, message, wParam, lParam);
}

// The char of shown page `page` nearest client point (x, y): on the line under it, else the
// nearest line.
std::size_t char_near(int page, int x, int y) {
    const PageText& text = page_text(page);
    std::size_t best = 0;
    long best_distance = -1;
    for (std::size_t i = 0; i < text.chars.size(); ++i) {
        RECT r = client_rect(page, text.chars[i].box);
        // The bottom and right edges lie outside the box, so a point on the bottom edge counts as
        // 1 pixel away, not 0.
        long dy = y < r.top ? r.top - y : y >= r.bottom ? y - r.bottom + 1 : 0;
        long dx = x < r.left ? r.left - x : x >= r.right ? x - r.right + 1 : 0;
        // Vertical distance weighs 4096 times as much as horizontal: a char 300 pixels aside on
        // the pointer's line scores 300 and beats one directly below but 1 pixel off, which scores
        // 4096. On a tie the earlier char is kept.
        long distance = dy * 4096 + dx;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace

// Starts a new search at the top of the current page. An empty query removes the old marks and
// returns false without a message.
bool find_text(const char* text) {
    invalidate_page_matches();
    asked = text;
    needle = normalised(text);
    current = Match{};
    if (needle.empty()) return false;
    // Without a document (or pages) it is not found, and said so.
    return find_from(current_page, 0, +1);
}

void find_dialog(HWND owner) {
    resources::register_dialogs();
    DialogBoxParam(app_instance, "DLGFIND", owner, find_proc, 0);
}

void find_again(HWND owner, int direction) {
    if (needle.empty()) {
        find_dialog(owner);
        return;
    }
    // With no usable last match the search starts at the edge of the current page: offset 0 going
    // forward, or one past the text's size going backward, since search subtracts 1.
    if (current.page < 0 || current.page >= static_cast<int>(dvi_file.page_offsets.size())) {
        find_from(current_page,
                  direction > 0 ? 0 : static_cast<long>(folded_page(current_page).size()) + 1,
                  direction);
        return;
    }
    const PageText& text = page_text(current.page);
    // The match is kept as a char index but search wants a byte offset. For a match at byte 120,
    // forward starts at 121 and backward takes starts up to 119.
    long at =
        current.first < text.chars.size() ? static_cast<long>(text.chars[current.first].offset) : 0;
    // The match itself is not found again.
    find_from(current.page, direction > 0 ? at + 1 : at, direction);
}

// Marks are made by inverting the pixels already there, so the page must be drawn into dc before
// this is called.
void paint_text_marks(HDC dc) {
    if (dc == nullptr || dvi_file.page_offsets.empty()) return;
    forget_if_document_changed();
    int first = spread_first(current_page);
    for (int page = first; page < first + spread_pages(); ++page) {
        // A spread can reach past either end of the document; such places have no text.
        if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) continue;
        std::vector<Match> marks;
        if (!needle.empty()) {
            const std::string& text = folded_page(page);
            for (std::size_t at = text.find(needle); at != std::string::npos;
                 at = text.find(needle, at + 1))
                marks.push_back(match_at(page, at));
        }
        if (selection.page == page && selection.end > selection.first) marks.push_back(selection);
        for (const Match& m : marks)
            for (const RECT& r : rects_of(m))
                PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
    }
}

// Returns true when the click is used up here. A plain click returns false and leaves the
// selection as it was; a Shift click where there is no text clears it.
bool selection_button_down(int x, int y, WPARAM keys) {
    if (!(keys & MK_SHIFT) || dvi_file.page_offsets.empty()) return false;
    // The old selection's area is invalidated while its indexes are still known.
    invalidate(selection);
    POINT in_page{};
    int page = page_under(x, y, &in_page);
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size()) ||
        page_text(page).chars.empty()) {
        selection = Match{};
        return true;
    }
    selecting = true;
    selection_anchor = char_near(page, x, y);
    // Starts with the one char nearest the pointer, so even a click without a drag selects
    // something.
    selection = Match{page, selection_anchor, selection_anchor + 1};
    invalidate(selection);
    return true;
}

bool selection_pointer_move(int x, int y, WPARAM keys) {
    if (!selecting) return false;
    // The button may have been released where this window did not see it; a move without it ends
    // the drag and keeps the selection.
    if (!(keys & MK_LBUTTON)) {
        selecting = false;
        return true;
    }
    std::size_t at = char_near(selection.page, x, y);
    // The anchor's char stays in the run both ways: with anchor 10, moving to 7 gives [7, 11) and
    // moving to 12 gives [10, 13).
    Match next{selection.page, std::min(at, selection_anchor), std::max(at, selection_anchor) + 1};
    if (next.first != selection.first || next.end != selection.end) {
        invalidate(selection);
        selection = next;
        invalidate(selection);
    }
    return true;
}

bool selection_button_up(int x, int y) {
    if (!selecting) return false;
    // Takes in the final position. MK_LBUTTON is passed by hand, because without it the move would
    // only end the drag and ignore the point.
    selection_pointer_move(x, y, MK_LBUTTON);
    selecting = false;
    char text[64];
    std::snprintf(text, sizeof text, "%d characters selected: Ctrl+C copies them",
                  static_cast<int>(copied_text().size()));
    set_status_text(text, STATUS_MESSAGE);
    return true;
}

// A selection takes precedence over the match shown last, and with neither the result is empty.
std::string copied_text() {
    const Match& m = selection.page >= 0 ? selection : current;
    if (m.page < 0 || m.page >= static_cast<int>(dvi_file.page_offsets.size())) return {};
    return text_between(page_text(m.page), m.first, m.end);
}

// With nothing to copy it returns false and leaves the clipboard as it was.
bool copy_text() {
    std::string text = copied_text();
    if (text.empty()) return false;
    set_clipboard_text(text);
    set_status_text("Copied", STATUS_MESSAGE);
    return true;
}
