// SPDX-License-Identifier: MIT
#include "viewer/ui/page_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "platform/runtime/exit.h"
#include "platform/win/controls.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font_generation.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/cursor_pos.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/find.h"
#include "viewer/ui/links_ui.h"
#include "viewer/ui/magnifier.h"
#include "viewer/ui/source_sync.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

// Scroll positions count shrunk pixels, as shown on the screen. The home point below counts
// unshrunk pixels, so it stays at the same place on the page when the shrink factor changes.
int scroll_x = 0;
int scroll_y = 0;
int home_left = 0;
int home_top = 0;

namespace {

// The shrink factor the grey palette was last built for here (0: never).
int grey_palette_shrink = 0;

// The scroll geometry of one direction. The highest position is maximum - reach: a page of 1000 in
// a client of 400 gives 999 - 399 = 600. A page of 300 in the same client gives 399 - 399 = 0, so
// it cannot scroll.
struct Axis {
    int maximum;
    int reach;
    int client;
};

Axis axis(int bar) {
    RECT client{};
    GetClientRect(client_window, &client);
    int extent = bar == SB_HORZ ? client.right - client.left : client.bottom - client.top;
    int page = bar == SB_HORZ ? view_width() : view_height();
    Axis a;
    a.client = extent;
    a.maximum = std::max(page, extent) - 1;
    a.reach = extent >= 1 ? extent - 1 : 0;
    return a;
}

void push_position(int bar, int pos) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(client_window, bar, &info, TRUE);
}

// The new position for a scroll request; none for requests that change nothing.
std::optional<int> requested_position(WORD request, int pos, const Axis& a, WPARAM wParam) {
    // The results may lie outside the page; scroll_to clamps them. Dragging the thumb sends
    // SB_THUMBTRACK, which falls to the default, so the view moves when the thumb is released.
    switch (request) {
    case SB_LINEUP:
        return pos - 5;
    case SB_LINEDOWN:
        return pos + 5;
    case SB_PAGEUP:
        // Two thirds of the window, leaving a third in view for orientation: a client of 400 moves
        // by 266.
        return pos - 2 * a.client / 3;
    case SB_PAGEDOWN:
        return pos + 2 * a.client / 3;
    case SB_THUMBPOSITION:
        return HIWORD(wParam);
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        // This is beyond the highest position on purpose; clamping turns it into maximum - reach.
        return a.maximum;
    default:
        return std::nullopt;
    }
}

// Clamps and applies; true when the position moved.
bool scroll_to(int bar, int& position, int wanted, const Axis& a) {
    wanted = std::min(wanted, a.maximum - a.reach);
    // The lower bound is applied last, so 0 wins when page and client are both empty and the upper
    // bound is -1.
    wanted = std::max(wanted, 0);
    if (wanted == position) return false;
    int old = position;
    // Stored before scrolling, because painting the uncovered strip reads scroll_x and scroll_y.
    position = wanted;
    if (bar == SB_HORZ)
        ScrollWindowEx(client_window, old - wanted, 0, nullptr, nullptr, nullptr, nullptr,
                       SW_INVALIDATE | SW_ERASE);
    else
        ScrollWindowEx(client_window, 0, old - wanted, nullptr, nullptr, nullptr, nullptr,
                       SW_INVALIDATE | SW_ERASE);
    // The scroll bar does not follow ScrollWindowEx by itself, so its thumb is set to the clamped
    // position.
    push_position(bar, wanted);
    return true;
}

LRESULT on_client_create(HWND, UINT, WPARAM, LPARAM) {
    scroll_x = scroll_y = 0;
    return 0;
}

// A wheel notch scrolls three lines of text (12 points each, on the page as shown), as
// desktop viewers do; with Ctrl held it changes the shrink factor, away from the user to a
// larger page. Parts of a notch (high-resolution wheels) add up.
LRESULT on_client_wheel(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    static int pending = 0;
    pending += static_cast<short>(HIWORD(wParam));
    int notches = pending / WHEEL_DELTA;
    pending -= notches * WHEEL_DELTA;
    if (notches == 0) return 0;
    end_sync_mark();
    if (LOWORD(wParam) & MK_CONTROL) {
        apply_shrink_factor_at(std::max(1, mane.shrink - notches), GET_X_LPARAM(lParam),
                               GET_Y_LPARAM(lParam));
        return 0;
    }
    int ppi = option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600;
    int shrink = mane.shrink > 0 ? mane.shrink : 1;
    int line = std::max(1, static_cast<int>(std::lround(12.0 / 72.27 * ppi / shrink)));
    Axis a = axis(SB_VERT);
    scroll_to(SB_VERT, scroll_y, scroll_y - notches * 3 * line, a);
    return 0;
}

constexpr MessageEntry client_entries[] = {
    {WM_CREATE, on_client_create},           {WM_HSCROLL, on_client_hscroll},
    {WM_VSCROLL, on_client_vscroll},         {WM_PAINT, on_client_paint},
    {WM_MOUSEMOVE, on_client_pointer_move},  {WM_LBUTTONDOWN, on_client_button_down},
    {WM_MBUTTONDOWN, on_client_button_down}, {WM_RBUTTONDOWN, on_client_button_down},
    {WM_LBUTTONUP, on_client_button_up},     {WM_MBUTTONUP, on_client_button_up},
    {WM_RBUTTONUP, on_client_button_up},     {WM_MOUSEWHEEL, on_client_wheel},
    {WM_MOUSELEAVE, on_link_pointer_left},
};
constexpr DispatchTable client_table = make_table(client_entries, DEFAULT_WINDOW);

// The DVI file as the last look at it found it.
struct FileStamp {
    bool present = false;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const FileStamp&) const = default;
};

constexpr UINT_PTR rewrite_timer = 0x5D;
bool rewrite_watched = false;
FileStamp last_stamp;  // what the last look found
FileStamp tried_stamp; // the version last let through to a drawing

FileStamp stamp_of(const std::string& name) {
    struct stat st;
    // A missing file gives a stamp with present false. Times are kept in nanoseconds, so two
    // writes within one second can still be told apart.
    if (stat(name.c_str(), &st) != 0) return {};
    return {true, static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void stop_watching() {
    rewrite_watched = false;
    KillTimer(client_window, rewrite_timer);
}

// A file that kept its size and time for one look is complete as far as can be told: the next
// drawing reads it again. A version that does not read (TeX stopped half-way) is not tried
// again; the look goes on until a version reads, so the next run of TeX shows by itself.
void look_at_rewritten_file(HWND, UINT, UINT_PTR, DWORD) {
    // The watch ends when no file is named, or when the file is open with no rewrite pending,
    // which means a drawing has read it.
    if (dvi_file.name.empty() || (!dvi_file.rewrite_pending && dvi_file.stream != nullptr)) {
        stop_watching();
        return;
    }
    FileStamp now = stamp_of(dvi_file.name);
    // Suppose the first look finds a new stamp A: it is only remembered. If the second look finds
    // A again, A is released for drawing. If A cannot be read, later looks stop at the tried_stamp
    // test until a stamp B appears, which goes through the same two looks.
    if (!now.present || now != last_stamp) {
        last_stamp = now;
        return;
    }
    if (now == tried_stamp) return;
    tried_stamp = now;
    dvi_file.rewrite_pending = false;
    if (client_window != nullptr) InvalidateRect(client_window, nullptr, TRUE);
}

} // namespace

bool watch_rewritten_file() {
    FileStamp now = stamp_of(dvi_file.name);
    // The version the look let through does not read either: that is the file as TeX left it.
    // The look goes on, for the next run of TeX.
    if (rewrite_watched && now == tried_stamp) return false;
    if (client_window == nullptr) return false;
    last_stamp = now;
    tried_stamp = {};
    rewrite_watched = true;
    SetTimer(client_window, rewrite_timer, rewrite_poll_ms, look_at_rewritten_file);
    return true;
}

bool waiting_for_rewrite() {
    return rewrite_watched;
}

LRESULT client_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(client_table, hwnd, message, wParam, lParam);
}

namespace {

// The scroll bars show only for a view larger than the window in their direction (a bar
// shown for one direction may make the other one needed).
void fit_scroll_bars() {
    RECT client{};
    GetClientRect(client_window, &client);
    LONG style = GetWindowLong(client_window, GWL_STYLE);
    int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    int full_w = client.right + ((style & WS_VSCROLL) ? bar_w : 0);
    int full_h = client.bottom + ((style & WS_HSCROLL) ? bar_h : 0);
    bool wide = !dvi_file.name.empty() && view_width() > full_w;
    bool tall = !dvi_file.name.empty() && view_height() > full_h;
    if (wide && !tall) tall = view_height() > full_h - bar_h;
    if (tall && !wide) wide = view_width() > full_w - bar_w;
    if (wide != ((style & WS_HSCROLL) != 0)) ShowScrollBar(client_window, SB_HORZ, wide);
    if (tall != ((style & WS_VSCROLL) != 0)) ShowScrollBar(client_window, SB_VERT, tall);
}

// Where the view's top-left corner shows when the scroll position is 0: centred in a window
// larger than the view.
POINT view_offset() {
    RECT client{};
    if (client_window != nullptr) GetClientRect(client_window, &client);
    return POINT{std::max(0, static_cast<int>(client.right - view_width()) / 2),
                 std::max(0, static_cast<int>(client.bottom - view_height()) / 2)};
}

} // namespace

int spread_first(int index) {
    if (!option_values.bookMode || index <= 0) return std::max(index, 0);
    return index % 2 != 0 ? index : index - 1;
}

int spread_pages() {
    int first = spread_first(current_page);
    return option_values.bookMode && first > 0 && first + 1 < static_cast<int>(dvi_file.total_pages)
               ? 2
               : 1;
}

int view_width() {
    int n = spread_pages();
    return n * dvi_file.shrunk_page_width + (n - 1) * book_gap;
}

int view_height() {
    return dvi_file.shrunk_page_height;
}

POINT page_origin(int page) {
    POINT o = view_offset();
    int k = page - spread_first(current_page);
    if (k < 0 || k >= spread_pages()) k = 0;
    return POINT{o.x - scroll_x + k * (dvi_file.shrunk_page_width + book_gap), o.y - scroll_y};
}

int page_under(int x, int y, POINT* in_page) {
    int first = spread_first(current_page), page = first;
    for (int k = spread_pages() - 1; k > 0; --k)
        if (x >= page_origin(first + k).x - book_gap / 2) {
            page = first + k;
            break;
        }
    POINT o = page_origin(page);
    if (in_page != nullptr) *in_page = POINT{x - o.x, y - o.y};
    return page;
}

void update_scroll_ranges() {
    if (client_window == nullptr) return;
    fit_scroll_bars();
    for (int bar : {SB_HORZ, SB_VERT}) {
        Axis a = axis(bar);
        int& pos = bar == SB_HORZ ? scroll_x : scroll_y;
        if (pos >= a.maximum - a.reach) pos = a.maximum - a.reach;
        if (pos < 0) pos = 0;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = a.maximum;
        info.nPage = static_cast<UINT>(std::max(a.client, 0));
        info.nPos = pos;
        SetScrollInfo(client_window, bar, &info, TRUE);
    }
}

void page_size_changed() {
    update_scroll_ranges();
}

void apply_shrink_factor(int n) {
    // Asking for the factor already in use does nothing, so holding Ctrl and turning the wheel at
    // factor 1 causes no redraw.
    if (n < 1 || n == mane.shrink) return;
    mane.shrink = n;
    compute_shrunk_page_size();
    // Unshrunk pages need no grey levels. Otherwise the palette is rebuilt only when the factor
    // differs from the one it was last built for.
    if (n != 1 && n != grey_palette_shrink && option_values.grey) {
        grey_palette_shrink = n;
        build_grey_palette(parse_color(shown_background()), parse_color(shown_foreground()));
    }
    // When the bitmap cannot be had, the next larger factor is tried once, since it makes a
    // smaller page. If that fails too, the program ends.
    if (!reconfig()) {
        mane.shrink = n + 1;
        set_status_text("Can't allocate bitmap for this shrink factor.", STATUS_MESSAGE);
        compute_shrunk_page_size();
        if (!reconfig()) {
            MessageBox(nullptr, "Not enough storage for page bitmap\r\n", nullptr, MB_ICONSTOP);
            runtime::exit_program(1);
        }
    }
    discard_shrunk_copies();
    update_scroll_ranges();
    refresh_page();
    // Takes mane.shrink and not n, because the fallback above may have raised it.
    option_values.shrinkFactor = mane.shrink;
    char text[16];
    std::snprintf(text, sizeof text, "%2d", mane.shrink);
    set_status_text(text, STATUS_SHRINK);
}

void set_region(DrawWindow& record, const RECT& r) {
    record.min_x = r.left;
    record.min_y = r.top;
    record.max_x = r.right;
    record.max_y = r.bottom;
    record.width = r.right - r.left;
    record.height = r.bottom - r.top;
}

bool draw_page_into(HDC dc, DrawWindow& record, int page) {
    HDC before_dc = draw_dc;
    bool before_mode = off_screen_mode;
    int before_page = current_page;
    draw_dc = dc;
    off_screen_mode = false;
    current_page = page;
    bool ok = with_document_error_context([&] { redraw_both_passes(record); });
    draw_dc = before_dc;
    off_screen_mode = before_mode;
    current_page = before_page;
    return ok;
}

void apply_shrink_factor_at(int n, int x, int y) {
    if (n < 1 || n == mane.shrink) return;
    // The point under (x, y) in unshrunk pixels of the view, before and after.
    int old_shrink = mane.shrink;
    POINT o = view_offset();
    double vx = (x - o.x + scroll_x) * static_cast<double>(old_shrink);
    double vy = (y - o.y + scroll_y) * static_cast<double>(old_shrink);
    apply_shrink_factor(n);
    if (mane.shrink == old_shrink) return;
    POINT now = view_offset();
    scroll_x = static_cast<int>(std::lround(vx / mane.shrink)) - x + now.x;
    scroll_y = static_cast<int>(std::lround(vy / mane.shrink)) - y + now.y;
    // Clamped to the new ranges; the whole window is drawn again anyway.
    update_scroll_ranges();
}

void zoom_keeping_centre(int n) {
    RECT client{};
    GetClientRect(client_window, &client);
    apply_shrink_factor_at(n, client.right / 2, client.bottom / 2);
}

int fit_shrink_factor() {
    RECT client{}, main{};
    GetWindowRect(client_window, &client);
    GetWindowRect(main_window, &main);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    int mw = main.right - main.left, mh = main.bottom - main.top;
    if (cw < 1 || ch < 1) return 1;
    int sx = (dvi_file.page_width + cw - 1) / cw;
    int sy = (dvi_file.page_height + ch - 1) / ch;
    int result = std::max(std::min(sx, sy), 1);
    char text[96];
    std::snprintf(text, sizeof text, "Shrink chosen %d (%d x %d)", result,
                  (dvi_file.page_width + result - 1) / result + (mw - cw) + 1,
                  (dvi_file.page_height + result - 1) / result + (mh - ch) + 1);
    set_status_text(text, STATUS_MESSAGE);
    return result;
}

LRESULT on_client_hscroll(HWND, UINT, WPARAM wParam, LPARAM) {
    Axis a = axis(SB_HORZ);
    std::optional<int> wanted = requested_position(LOWORD(wParam), scroll_x, a, wParam);
    if (!wanted) return 0;
    // Paints the uncovered strip at once instead of waiting for the next WM_PAINT.
    if (scroll_to(SB_HORZ, scroll_x, *wanted, a)) UpdateWindow(client_window);
    return 0;
}

LRESULT on_client_vscroll(HWND, UINT, WPARAM wParam, LPARAM) {
    WORD request = LOWORD(wParam);
    Axis a = axis(SB_VERT);
    // Only page and end requests turn the page; line steps and thumb positions stop at its edge.
    // So the WM_VSCROLL that scroll_home sends cannot turn a page. Going back shows the bottom of
    // the previous page, going forward the top of the next. When the whole page fits, both edge
    // conditions hold and the request decides the direction.
    if (scroll_y == 0 && current_page >= 1 && (request == SB_PAGEUP || request == SB_TOP)) {
        step_page(-1);
        request = SB_BOTTOM;
        // The new page may have another size, so the geometry is read again before clamping.
        a = axis(SB_VERT);
    } else if (scroll_y == a.maximum - a.reach &&
               current_page + 1 < static_cast<int>(dvi_file.total_pages) &&
               (request == SB_PAGEDOWN || request == SB_BOTTOM)) {
        step_page(+1);
        request = SB_TOP;
        a = axis(SB_VERT);
    }
    std::optional<int> wanted = requested_position(request, scroll_y, a, wParam);
    if (wanted) scroll_to(SB_VERT, scroll_y, *wanted, a);
    return 0;
}

namespace {

// Paints the part of page index `page` (shown with its frame corner at client position o)
// that lies in the update rectangle. `always`: draw even when nothing of it is exposed (the
// drawing also looks at the file, which may have been rewritten).
void paint_one_page(HDC dc, const RECT& update, POINT o, bool always) {
    RECT page{o.x, o.y, o.x + dvi_file.shrunk_page_width, o.y + dvi_file.shrunk_page_height};
    RECT r{};
    if (!IntersectRect(&r, &update, &page)) SetRectEmpty(&r);
    if (IsRectEmpty(&r) && !always) return;
    // The page position shown at the window's origin.
    mane.base_x = -o.x;
    mane.base_y = -o.y;
    set_region(mane, r);
    if (!off_screen_mode) {
        // Reverse video is already in the colours (start-up swaps the default foreground
        // and background); inverting the drawn page as well would undo it.
        redraw_both_passes(mane);
        return;
    }
    FillRect(dc, &r, colour_state().backBrush);
    redraw_both_passes(mane);
    if (!IsRectEmpty(&r) && maneDrawMemDC != nullptr &&
        !BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, maneDrawMemDC, r.left - o.x,
                r.top - o.y, SRCCOPY)) {
        std::fprintf(stderr,
                     "BitBlt page failed\nRectangle to be painted : l = %d t = %d r = %d b = %d\n",
                     static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                     static_cast<int>(r.bottom));
        std::fprintf(stderr, "Rectangle to be updated : l = %d t = %d r = %d b = %d\n",
                     static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                     static_cast<int>(r.bottom));
        std::fprintf(stderr, "Rectangle for page : l = %d t = %d r = %d b = %d\n",
                     static_cast<int>(page.left), static_cast<int>(page.top),
                     static_cast<int>(page.right), static_cast<int>(page.bottom));
        std::fprintf(stderr, "Page width = %d\nPage height = %d\nScroll %d %d\n",
                     dvi_file.shrunk_page_width, dvi_file.shrunk_page_height, scroll_x, scroll_y);
        report_system_error("Draw Page/BitBlt");
    }
}

} // namespace

LRESULT on_client_paint(HWND hwnd, UINT, WPARAM, LPARAM) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    if (generating_fonts()) {
        // The document is half read: the background only, the page comes afterwards.
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (!dvi_file.name.empty()) {
        // Fonts that a page's virtual fonts name are looked for while it is drawn; their
        // "Finding font" says nothing once the page shows: what was there before comes back.
        char before[512] = "";
        if (status_window != nullptr)
            SendMessage(status_window, SB_GETTEXT, STATUS_MESSAGE,
                        reinterpret_cast<LPARAM>(before));
        // Each page of the spread in turn is the page the drawing reads.
        int shown = current_page, first = spread_first(current_page), pages = spread_pages();
        for (int k = 0; k < pages; ++k) {
            POINT o = page_origin(first + k);
            current_page = first + k;
            paint_one_page(dc, ps.rcPaint, o, k == 0);
        }
        current_page = shown;
        paint_link_borders(dc, ps.rcPaint);
        paint_sync_mark(dc);
        paint_text_marks(dc);
        char after[512] = "";
        if (status_window != nullptr)
            SendMessage(status_window, SB_GETTEXT, STATUS_MESSAGE, reinterpret_cast<LPARAM>(after));
        if (std::strncmp(after, "Finding font ", 13) == 0 &&
            std::strncmp(before, "Finding font ", 13) != 0)
            set_status_text(before, STATUS_MESSAGE);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

void layout_client() {
    if (main_window == nullptr || client_window == nullptr) return;
    RECT main{}, tool{}, status{};
    GetClientRect(main_window, &main);
    if (toolbar_window != nullptr) GetClientRect(toolbar_window, &tool);
    if (status_window != nullptr) GetClientRect(status_window, &status);
    int t = tool.bottom - tool.top, s = status.bottom - status.top;
    SetWindowPos(client_window, HWND_TOP, 0, t + 1, main.right - main.left,
                 main.bottom - main.top - s - t, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    update_scroll_ranges();
    keep_sync_mark_in_view();
}

void refresh_page() {
    RECT client{};
    if (mane.window != client_window || !GetClientRect(mane.window, &client))
        report_system_error("MsgDrawPaint/GetClientRect(hwnd)");
    if (debug_flags & DBG_EVENT) std::fputs("Redraw page:  ", stdout);
    // With keepPosition set, each refresh returns to the home point; otherwise the view stays
    // where it is.
    if (option_values.keepPosition) scroll_home();
    clear_sync_mark();
    InvalidateRect(client_window, nullptr, TRUE);
}

void scroll_home() {
    int shrink = mane.shrink > 0 ? mane.shrink : 1;
    int x = option_values.keepPosition ? home_left / shrink : 0;
    int y = option_values.keepPosition ? home_top / shrink : 0;
    // Sending scroll messages reuses the clamping and scroll bar update of the handlers.
    // SendMessage returns only when they have finished, so the positions are valid afterwards.
    SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(x)), 0);
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(y)), 0);
}

void scroll_to_bottom() {
    Axis a = axis(SB_VERT);
    scroll_to(SB_VERT, scroll_y, a.maximum, a);
}

void scroll_to_top() {
    Axis a = axis(SB_VERT);
    scroll_to(SB_VERT, scroll_y, 0, a);
}

void set_home_from_mouse() {
    POINT at{};
    page_under(static_cast<int>(mouse_x), static_cast<int>(mouse_y), &at);
    int x = std::clamp(static_cast<int>(at.x), 0, dvi_file.shrunk_page_width);
    int y = std::clamp(static_cast<int>(at.y), 0, dvi_file.shrunk_page_height);
    home_left = x * mane.shrink;
    home_top = y * mane.shrink;
    char text[64];
    double ppi = option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600;
    std::snprintf(text, sizeof text, "%.2fcm", home_left * 2.54 / ppi);
    option_values.sideMargin = std::string(text);
    std::snprintf(text, sizeof text, "%.2fcm", home_top * 2.54 / ppi);
    option_values.topMargin = std::string(text);
    std::snprintf(text, sizeof text, "Setting home to %5d, %5d", home_left, home_top);
    set_status_text(text, STATUS_MESSAGE);
}

void toggle_grid() {
    // Cycles through off, full, half and quarter spacing. A grid_unit of 600 at shrink 4 reports
    // 150, 75 and 37.5 pixels in turn.
    grid_mode = (grid_mode + 1) % 4;
    if (grid_mode == 0) {
        set_status_text("Grid mode off", STATUS_MESSAGE);
    } else {
        int shrink = target_window.shrink > 0 ? target_window.shrink : 1;
        float unit = static_cast<float>((grid_unit + shrink - 1) / shrink);
        float spacing = grid_mode == 1 ? unit : grid_mode == 2 ? unit / 2 : unit / 4;
        char text[64];
        std::snprintf(text, sizeof text, "Grid mode %4.2f pixels", static_cast<double>(spacing));
        set_status_text(text, STATUS_MESSAGE);
    }
    compute_shrunk_page_size();
    refresh_page();
}
