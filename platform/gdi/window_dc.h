// SPDX-License-Identifier: MIT
// Drawing contexts of windows: the seam between the software GDI and the window layer.
//
// Windows belong to platform/win, which installs a WindowDcProvider at start-up. Drawing code
// (which never includes platform/win) reaches a window only through GetDC/ReleaseDC and
// erase_and_repaint_window below. Without a provider GetDC fails with nullptr and
// ERROR_INVALID_WINDOW_HANDLE, and erase_and_repaint_window returns FALSE.
//
// A window's pixels live in a surface bitmap that the window layer owns (a 32-bit top-down
// DIB section is the natural choice; any format works). create_window_dc makes a context
// that draws onto it: it behaves like a memory context except that no bitmap can be selected
// into it and DeleteDC refuses it; the surface counts as selected (it cannot be deleted while
// the context draws on it). The window layer hands these out from its get_dc procedure and
// frees them with destroy_window_dc.
#pragma once

#include "platform/gdi/gdi.h"

namespace gdi {

struct WindowDcProvider {
    // The window's drawing context; nullptr (with SetLastError) when it has none.
    HDC (*get_dc)(HWND window);
    // 1 when released, 0 when dc is not that window's context.
    int (*release_dc)(HWND window, HDC dc);
    // Sends the window WM_ERASEBKGND with its drawing context, then has it repaint at once
    // (what clear_window needs). FALSE for an unknown window.
    BOOL (*erase_and_repaint)(HWND window);
};

// nullptr restores the default (every call fails). The record must outlive its use.
void set_window_dc_provider(const WindowDcProvider* provider);

// Through the provider.
BOOL erase_and_repaint_window(HWND window);

// A context drawing onto surface for window (see above). nullptr on failure (bad or
// already selected surface).
HDC create_window_dc(HWND window, HBITMAP surface);
// Points the context at another surface (after a resize); the old one is released and may be
// deleted. The clip rectangle, pen, brush and colours stay.
BOOL set_window_dc_surface(HDC dc, HBITMAP surface);
BOOL destroy_window_dc(HDC dc);

} // namespace gdi

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The window of a context from create_window_dc, nullptr for other contexts.
HWND WindowFromDC(HDC dc);
