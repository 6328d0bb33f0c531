// SPDX-License-Identifier: MIT
// Surfaces and painting: each window's 32-bit surface with its one drawing context, the
// invalid rectangle, BeginPaint/EndPaint, scrolling the surface, scroll bars, the default
// window procedure, and the small system services (colours, cursors, metrics, beeps).
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cstring>

namespace win::detail {
namespace {

// Creates or resizes the surface before handing out its context, so a caller never draws at an
// outdated size. Every call for a window returns the same context, so clipping or selected objects
// left in it carry over to the next user. Proxy windows have no surface and get null.
HDC provider_get_dc(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w || w->kind() == Kind::proxy) return nullptr;
    ensure_surface(*w);
    return w->dc;
}

// Drawing between get and release is not tracked, so the whole surface is reported as changed. A
// context that is not this window's own returns 0 and reports nothing.
int provider_release_dc(HWND hwnd, HDC dc) {
    Window* w = find_quiet(hwnd);
    if (!w || !dc || w->dc != dc) return 0;
    backend::surface_changed(hwnd, RECT{0, 0, w->surface_width, w->surface_height});
    return 1;
}

BOOL provider_erase_and_repaint(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    if (!w) return FALSE;
    ensure_surface(*w);
    SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(w->dc), 0);
    // The erase handler is program code and may have destroyed the window, so the handle is looked
    // up again before the old pointer could be used.
    if ((w = find_quiet(hwnd))) {
        backend::surface_changed(hwnd, RECT{0, 0, w->surface_width, w->surface_height});
        UpdateWindow(hwnd);
    }
    return TRUE;
}

// gdi is given the address of this table, which therefore has to outlive every window; being a
// namespace-scope constant, it does.
const gdi::WindowDcProvider provider{provider_get_dc, provider_release_dc,
                                     provider_erase_and_repaint};

HCURSOR current_cursor = nullptr;

COLORREF sys_colour(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(212, 208, 200);
    case COLOR_SCROLLBAR:
        return RGB(212, 208, 200);
    case COLOR_BACKGROUND:
        return RGB(58, 110, 165);
    default:
        return RGB(192, 192, 192);
    }
}

// Erases with the class background: a brush, or a system colour given as COLOR_* + 1 (filled
// with a brush made for the occasion, so that erasing leaves no drawing object behind).
bool erase_background(const Window& w, HDC dc) {
    HBRUSH b = w.cls ? w.cls->background : nullptr;
    auto value = reinterpret_cast<std::uintptr_t>(b);
    int system = -1;
    // Small values cannot be real brush handles here: 6, for example, means system colour 5, while
    // 0 stays "no brush".
    if (value > 0 && value <= 32) system = static_cast<int>(value - 1);
    // A dialog without a class brush gets the button face colour. Other windows without one make
    // this function return false, which DefWindowProc passes on as 0 and BeginPaint turns into
    // fErase, leaving the erasing to the painter.
    if (w.kind() == Kind::dialog && !b) system = COLOR_BTNFACE;
    RECT r = RECT{0, 0, client_width(w), client_height(w)};
    if (system >= 0) {
        HBRUSH temporary = CreateSolidBrush(sys_colour(system));
        FillRect(dc, &r, temporary);
        DeleteObject(temporary);
        return true;
    }
    if (!b) return false;
    FillRect(dc, &r, b);
    return true;
}

RECT client_rect(const Window& w) {
    return RECT{0, 0, client_width(w), client_height(w)};
}

ScrollBar* bar_of(Window& w, int bar) {
    if (bar == SB_HORZ) return &w.hbar;
    if (bar == SB_VERT) return &w.vbar;
    return nullptr;
}

// The last position at which a full page still fits: with max 99 and a page of 10 it is 90, so the
// page shows 90 to 99. Pages of 0 and 1 both allow max itself.
int max_position(const ScrollBar& b) {
    int page = static_cast<int>(b.page);
    return b.max - std::max(page - 1, 0);
}

// The page is limited first because max_position depends on it. With range 0 to 99 and page 150,
// the page becomes 100 and the only position left is 0. The outer max keeps the upper bound from
// falling below min, which std::clamp requires.
void clamp(ScrollBar& b) {
    UINT span = static_cast<UINT>(std::max(0, b.max - b.min + 1));
    b.page = std::min(b.page, span);
    b.pos = std::clamp(b.pos, b.min, std::max(b.min, max_position(b)));
}

} // namespace

// Replaces the surface when the client size has changed, keeping the device context itself, so
// that a handle the program holds stays valid across a resize. The bitmap and its pixel pointer do
// change, so neither may be kept over a call. If the new bitmap cannot be created, the old state
// stays untouched.
void ensure_surface(Window& w) {
    // An empty client area still gets a 1 x 1 surface, because a bitmap with a zero side cannot be
    // created.
    int cw = std::max(1, client_width(w)), ch = std::max(1, client_height(w));
    if (w.surface && w.surface_width == cw && w.surface_height == ch) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cw;
    // A negative height makes the rows run top down, so row y starts at y * width * 4 bytes; at 32
    // bits a pixel, rows need no padding. The copy below and ScrollWindowEx rely on both.
    info.bmiHeader.biHeight = -ch;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!surface) return;
    if (w.surface) {
        // Keep what was shown where the sizes overlap.
        int rows = std::min(ch, w.surface_height);
        // Growing from 800 x 600 to 1000 x 500 copies 500 rows of 800 pixels; each side steps by
        // its own width.
        int cols = std::min(cw, w.surface_width);
        for (int y = 0; y < rows; ++y)
            std::memcpy(static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * cw * 4,
                        static_cast<std::uint8_t*>(w.surface_bits) +
                            static_cast<std::size_t>(y) * w.surface_width * 4,
                        static_cast<std::size_t>(cols) * 4);
    }
    // The context must let go of the old bitmap before it is deleted, since GDI does not delete a
    // bitmap that is still selected. The old pixels were copied above, while they still existed.
    HBITMAP old = w.surface;
    if (w.dc) {
        gdi::set_window_dc_surface(w.dc, surface);
    } else {
        w.dc = gdi::create_window_dc(w.handle, surface);
    }
    if (old) DeleteObject(old);
    w.surface = surface;
    w.surface_bits = bits;
    w.surface_width = cw;
    w.surface_height = ch;
}

void install_dc_provider() {
    gdi::set_window_dc_provider(&provider);
}

void reset_cursor() {
    current_cursor = nullptr;
}

} // namespace win::detail

using namespace win::detail;

// Brings the surface up to the current client size first, so the handle returned may differ from
// that of an earlier call. The window keeps ownership of it.
HBITMAP win::window_surface(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    if (!w || w->kind() == Kind::proxy) return nullptr;
    ensure_surface(*w);
    return w->surface;
}

// ---- Invalidation and painting -------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // Only records what needs painting; nothing is drawn until a WM_PAINT is handled. A null
    // rectangle means the whole client area, and one entirely outside it succeeds without effect.
    Window* w = find(hwnd);
    if (!w) return FALSE;
    RECT all = client_rect(*w);
    RECT r = all;
    if (rect && !IntersectRect(&r, rect, &all)) return TRUE;
    if (IsRectEmpty(&r)) return TRUE;
    if (w->invalid) {
        // A single rectangle is kept, so separate areas grow into their bounding box: (0,0,10,10)
        // and (90,90,100,100) become (0,0,100,100).
        UnionRect(&w->invalid_rect, &w->invalid_rect, &r);
    } else {
        w->invalid_rect = r;
        w->invalid = true;
    }
    // The request to erase is sticky: a later call with erase FALSE does not withdraw it.
    if (erase) w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        w->invalid = false;
        w->erase = false;
        return TRUE;
    }
    // One rectangle: validating all of it clears it; a part that spans it trims it.
    RECT r = w->invalid_rect;
    // Only a rectangle covering the full width can trim: with rows 0 to 100 invalid, validating
    // rows 0 to 40 leaves 40 to 100. A narrower one, or a band in the middle, changes nothing, so
    // too much may be repainted but never too little.
    if (rect->left <= r.left && rect->right >= r.right) {
        if (rect->top <= r.top && rect->bottom >= r.bottom) {
            w->invalid = false;
            w->erase = false;
        } else if (rect->top <= r.top && rect->bottom > r.top) {
            r.top = rect->bottom;
        } else if (rect->bottom >= r.bottom && rect->top < r.bottom) {
            r.bottom = rect->top;
        }
    }
    if (w->invalid) w->invalid_rect = r;
    if (IsRectEmpty(&w->invalid_rect)) w->invalid = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
    return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    // WM_PAINT is dispatched directly rather than queued, so the painting is finished when this
    // call returns. Hidden windows keep their invalid rectangle for later.
    if (w->invalid && IsWindowVisible(hwnd)) {
        MSG m{hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}, 0};
        DispatchMessage(&m);
    }
    // Children with something to paint too, as Win32 paints them along.
    if ((w = find_quiet(hwnd))) {
        // Works on a copy of the list, and looks each handle up again, because a child's painting
        // may create or destroy windows.
        std::vector<HWND> kids = w->children;
        for (HWND c : kids)
            if (Window* k = find_quiet(c); k && k->invalid) UpdateWindow(c);
    }
    win::backend::show_now(hwnd);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = find(hwnd);
    if (!w || !ps) return nullptr;
    ensure_surface(*w);
    *ps = PAINTSTRUCT{};
    ps->hdc = w->dc;
    // Taken before the invalid state is cleared below. With nothing invalid the rectangle is
    // empty, and so is the clip.
    ps->rcPaint = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    // Cleared before any program code runs, so whatever the erase handler or the painter
    // invalidates stays pending for another WM_PAINT instead of being lost.
    w->invalid = false;
    w->erase = false;
    w->painting = true;
    ++w->paints;
    SelectClipRgn(w->dc, nullptr);
    // Limits both the erasing and the program's drawing to the rectangle, which is why EndPaint
    // needs to report only that part as changed.
    IntersectClipRect(w->dc, ps->rcPaint.left, ps->rcPaint.top, ps->rcPaint.right,
                      ps->rcPaint.bottom);
    if (erase)
        ps->fErase =
            SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(w->dc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    Window* w = find(hwnd);
    if (!w || !ps) return FALSE;
    w->painting = false;
    // The context is shared with GetDC, so a clip left behind would cut off later drawing outside
    // a paint.
    if (w->dc) SelectClipRgn(w->dc, nullptr);
    win::backend::surface_changed(hwnd, ps->rcPaint);
    return TRUE;
}

// Moves pixels within the surface itself and returns the kind of region uncovered, or RGN_ERROR
// for an unknown window. Pixels are taken only from the scroll rectangle and written only inside
// the clip; either one, when null, imposes no limit of its own beyond the client area.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                   RECT* updated, UINT flags) {
    Window* w = find(hwnd);
    if (!w) return RGN_ERROR;
    ensure_surface(*w);
    RECT all = client_rect(*w);
    RECT area = all;
    if (scroll) IntersectRect(&area, scroll, &all);
    RECT limit = area;
    if (clip) IntersectRect(&limit, clip, &area);
    if (updated) *updated = RECT{0, 0, 0, 0};
    if (IsRectEmpty(&limit) || (dx == 0 && dy == 0)) return NULLREGION;

    // Move the pixels inside limit (source within area), row by row.
    auto* bits = static_cast<std::uint32_t*>(w->surface_bits);
    int stride = w->surface_width;
    int width = static_cast<int>(limit.right - limit.left);
    auto row = [&](int y) {
        // Works backwards from the destination: row y receives row y - dy, so with dy = 10 row 30
        // is filled from row 20.
        int sy = y - dy;
        int x0 = limit.left, x1 = limit.right;
        // Destination columns whose source lies inside area.
        int sx0 = std::max(x0, static_cast<int>(area.left) + dx);
        int sx1 = std::min(x1, static_cast<int>(area.right) + dx);
        // Rows or columns whose source lies outside the scroll area are left alone; they belong to
        // the uncovered part.
        if (sy < area.top || sy >= area.bottom || sx0 >= sx1) return;
        // With dy = 0 source and destination share a row and may overlap, which memmove allows and
        // memcpy does not.
        std::memmove(bits + static_cast<std::ptrdiff_t>(y) * stride + sx0,
                     bits + static_cast<std::ptrdiff_t>(sy) * stride + (sx0 - dx),
                     static_cast<std::size_t>(sx1 - sx0) * 4);
    };
    (void)width;
    // Moving down, the rows are done from the bottom up, so that each source row is read before it
    // is overwritten; moving up needs the opposite order.
    if (dy > 0) {
        for (int y = limit.bottom - 1; y >= limit.top; --y)
            row(y);
    } else {
        for (int y = limit.top; y < limit.bottom; ++y)
            row(y);
    }
    // Invalid parts move along with the pixels.
    if (w->invalid) {
        OffsetRect(&w->invalid_rect, dx, dy);
        if (!IntersectRect(&w->invalid_rect, &w->invalid_rect, &all)) w->invalid = false;
    }

    // The uncovered strip (one rectangle: the bounding box of what did not receive pixels).
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    RECT kept{};
    IntersectRect(&kept, &moved, &limit);
    // The whole limit stays the answer for a diagonal scroll, whose uncovered part is L-shaped and
    // does not fit one strip.
    RECT uncovered = limit;
    if (IsRectEmpty(&kept)) {
        uncovered = limit;
    } else if (dx == 0) {
        // Scrolling rows 0 to 100 down by 10 gives kept.top = 10, so rows 0 to 10 are uncovered;
        // scrolling up by 10 leaves rows 90 to 100.
        uncovered = dy > 0 ? RECT{limit.left, limit.top, limit.right, kept.top}
                           : RECT{limit.left, kept.bottom, limit.right, limit.bottom};
    } else if (dy == 0) {
        uncovered = dx > 0 ? RECT{limit.left, limit.top, kept.left, limit.bottom}
                           : RECT{kept.right, limit.top, limit.right, limit.bottom};
    }
    if (updated) *updated = uncovered;
    // The strip still shows old pixels; invalidating it is what gets the program to draw it.
    // Without SW_INVALIDATE the caller must do so from the updated rectangle.
    if (flags & SW_INVALIDATE && !IsRectEmpty(&uncovered))
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) ? TRUE : FALSE);
    win::backend::surface_changed(hwnd, limit);
    return IsRectEmpty(&uncovered) ? NULLREGION : SIMPLEREGION;
}

DWORD GetSysColor(int index) {
    return sys_colour(index);
}

// Each brush is made on first use and then shared by all callers, so a caller must not delete it:
// the cached handle would go on being handed out.
HBRUSH GetSysColorBrush(int index) {
    static HBRUSH brushes[32] = {};
    if (index < 0 || index >= 32) return nullptr;
    if (!brushes[index]) brushes[index] = CreateSolidBrush(sys_colour(index));
    return brushes[index];
}

// The device context is not consulted: the backend measures with its own font, whatever font is
// selected.
BOOL GetTextExtentPoint32(HDC, const char* text, int count, SIZE* size) {
    if (!text || count < 0 || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ensure_initialized();
    *size = win::backend::text_extent(text, count);
    return TRUE;
}

// ---- Scroll bars ---------------------------------------------------------------------------

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    // Fields not named in the mask keep their values, but the position is always fitted again: at
    // position 80, reducing the range to 0 to 49 with a page of 10 moves it to 40. The position
    // returned is the fitted one, not the one requested.
    Window* w = find(hwnd);
    if (!w || !info) return 0;
    ScrollBar* b = bar_of(*w, bar);
    if (!b) return 0;
    if (info->fMask & SIF_RANGE) {
        b->min = info->nMin;
        b->max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) b->page = info->nPage;
    if (info->fMask & SIF_POS) b->pos = info->nPos;
    clamp(*b);
    b->track = b->pos;
    win::backend::window_changed(hwnd, win::backend::scroll);
    return b->pos;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Window* w = find(hwnd);
    if (!w || bar == SB_CTL) return FALSE;
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                                  : WS_HSCROLL | WS_VSCROLL;
    // A bar can be shown only if the window was created with it: the Qt backend makes its scroll
    // bar widgets just once, from the style at creation. Hiding has no such condition.
    if (show && (w->created_bars & bits) != bits) return FALSE;
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    if (style == w->style) return TRUE;
    // Measured before the style changes, because the bars take their space from the client area;
    // only a real change of size is worth a repaint and a WM_SIZE.
    int cw = client_width(*w), ch = client_height(*w);
    w->style = style;
    win::backend::window_changed(hwnd, win::backend::geometry | win::backend::scroll);
    if (client_width(*w) != cw || client_height(*w) != ch) {
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<unsigned>(client_width(*w)),
                               static_cast<unsigned>(client_height(*w))));
    }
    return TRUE;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    Window* w = find(hwnd);
    if (!w || !info) return FALSE;
    ScrollBar* b = bar_of(*w, bar);
    if (!b) return FALSE;
    // Only the fields the mask asks for are written; the others keep what the caller had in them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = b->min;
        info->nMax = b->max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = b->page;
    if (info->fMask & SIF_POS) info->nPos = b->pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->track;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    Window* w = find(hwnd);
    if (!w) return 0;
    ScrollBar* b = bar_of(*w, bar);
    if (!b) return 0;
    int old = b->pos;
    // Goes through SetScrollInfo so that the position is fitted to the range and the backend is
    // told; the caller gets the position from before.
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    return find(hwnd) && SetScrollInfo(hwnd, bar, &si, redraw) >= 0;
}

// ---- The default window procedure ----------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_quiet(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are used by the system itself and must be masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_ERASEBKGND:
        return erase_background(*w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair is needed even though nothing is drawn: BeginPaint clears the invalid rectangle
        // and erases, and without it the window would stay in need of painting.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        win::backend::window_changed(hwnd, win::backend::text);
        return TRUE;
    case WM_GETTEXT: {
        if (!wParam || !lParam) return 0;
        auto* out = reinterpret_cast<char*>(lParam);
        // The buffer size counts the terminating zero: "Hello" into 4 bytes gives "Hel" and
        // returns 3. A size of 0 was turned away above, so the subtraction cannot wrap.
        std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(wParam - 1));
        std::memcpy(out, w->text.data(), n);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_ACTIVATE:
        // A descendant that already has the focus keeps it when the window is activated.
        if (LOWORD(wParam) != WA_INACTIVE && !is_descendant(hwnd, GetFocus())) SetFocus(hwnd);
        return 0;
    case WM_SETCURSOR:
        return 0;
    case WM_MOUSEWHEEL:
        if (w->style & WS_VSCROLL) {
            // The high word is signed, hence the cast to short. Two notches towards the user give
            // -240 / 120 = -2, which sends six SB_LINEDOWN requests, three lines to a notch.
            int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            WORD request = notches > 0 ? SB_LINEUP : SB_LINEDOWN;
            for (int i = 0; i < 3 * std::abs(notches); ++i)
                SendMessage(hwnd, WM_VSCROLL, MAKEWPARAM(request, 0), 0);
            return 0;
        }
        // A child without a vertical scroll bar passes the wheel on, so it climbs until a window
        // handles it or a top-level window is reached.
        if (w->is_child()) return SendMessage(w->parent, message, wParam, lParam);
        return 0;
    case WM_COPYDATA:
        return FALSE;
    default:
        return 0;
    }
}

// ---- Cursors, icons, sounds, metrics -------------------------------------------------------

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    // No cursor is loaded: the predefined number itself serves as the handle, and SetCursor turns
    // it back into that number for the backend. There is nothing to free.
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (!IS_INTRESOURCE(name) || id < 32512 || id > 32650) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(id);
}

HICON LoadIcon(HINSTANCE, const char*) {
    return reinterpret_cast<HICON>(std::uintptr_t{32512});
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = current_cursor;
    current_cursor = cursor;
    win::backend::set_cursor(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(cursor)));
    return old;
}

HCURSOR GetCursor() {
    return current_cursor;
}

BOOL MessageBeep(UINT) {
    win::backend::beep();
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Must come first: the Qt backend measures its fonts and widgets during initialisation, and
    // the metrics read below are the result, in device pixels.
    ensure_initialized();
    int w = 0, h = 0;
    win::backend::screen_size(&w, &h);
    const auto& m = win::backend::metrics();
    switch (index) {
    case SM_CXSCREEN:
        return w;
    case SM_CYSCREEN:
        return h;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return m.scroll_bar;
    case SM_CYMENU:
        return m.menu_bar;
    case SM_CYCAPTION:
        return m.scaled(20);
    default:
        return 0;
    }
}
