// SPDX-License-Identifier: MIT
#include "viewer/ui/magnifier.h"

#include <algorithm>

#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/ui/cursor_pos.h"
#include "viewer/ui/find.h"
#include "viewer/ui/links_ui.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/source_sync.h"
#include "viewer/ui/winmain.h"

namespace {

bool shown = false;
int size_index = 0;
int page = 0;
POINT centre{}; // unshrunk page pixels

int button_of(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return 1;
    default:
        return 2;
    }
}

// Puts the glass, centred on client position (x, y), over the page point there.
void place_glass(int x, int y) {
    const MagnifierSize& size = magnifier_sizes[static_cast<std::size_t>(size_index)];
    POINT in{};
    page = page_under(x, y, &in);
    int s = std::max(1, mane.shrink);
    centre = POINT{in.x * s + s / 2, in.y * s + s / 2};
    POINT at{x, y};
    ClientToScreen(client_window, &at);
    SetWindowPos(magnifier_window, HWND_TOP, at.x - size.width / 2, at.y - size.height / 2,
                 size.width, size.height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(magnifier_window, nullptr, TRUE);
    UpdateWindow(magnifier_window);
}

void hide_glass() {
    if (!shown) return;
    shown = false;
    ShowWindow(magnifier_window, SW_HIDE);
}

} // namespace

bool magnifier_shown() {
    return shown;
}
int magnified_page() {
    return page;
}
POINT magnified_point() {
    return centre;
}

LRESULT on_client_button_down(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ctrl + left click is the search in the source.
    if (message == WM_LBUTTONDOWN && (wParam & MK_CONTROL))
        return on_client_lbuttondown(hwnd, message, wParam, lParam);
    end_sync_mark();
    // Shift + left button drags a selection of the text.
    if (message == WM_LBUTTONDOWN &&
        selection_button_down(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam))
        return 0;
    // A press on a link is a click on it, not the magnifier.
    if (message == WM_LBUTTONDOWN && link_button_down(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        return 0;
    if (magnifier_window == nullptr || dvi_file.name.empty() || dvi_file.total_pages == 0) return 0;
    size_index = button_of(message);
    if (magnifier_sizes[static_cast<std::size_t>(size_index)].width < 1 ||
        magnifier_sizes[static_cast<std::size_t>(size_index)].height < 1)
        return 0;
    shown = true;
    place_glass(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT on_client_button_up(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_LBUTTONUP && selection_button_up(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        return 0;
    if (message == WM_LBUTTONUP && link_button_up(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        return 0;
    if (shown && button_of(message) == size_index) hide_glass();
    return 0;
}

LRESULT on_client_pointer_move(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    on_mouse_move(hwnd, message, wParam, lParam);
    if (selection_pointer_move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam)) return 0;
    if (!shown) {
        link_pointer_move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    // A release outside the window may not have reached us: no button held, no glass.
    if ((wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0) {
        hide_glass();
        return 0;
    }
    place_glass(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT on_magnifier_paint(HWND hwnd, UINT, WPARAM, LPARAM) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (shown && !dvi_file.name.empty()) {
        // The page at shrink factor 1 with the centre point in the middle of the glass, drawn
        // straight into the glass (the page bitmap holds the view).
        DrawWindow record = mane;
        record.window = hwnd;
        record.shrink = 1;
        record.base_x = centre.x - client.right / 2;
        record.base_y = centre.y - client.bottom / 2;
        RECT frame{-record.base_x, -record.base_y, -record.base_x + dvi_file.page_width + 2,
                   -record.base_y + dvi_file.page_height + 2};
        RECT r{};
        if (IntersectRect(&r, &client, &frame)) {
            set_region(record, r);
            draw_page_into(dc, record, page);
        }
    }
    EndPaint(hwnd, &ps);
    return 0;
}
