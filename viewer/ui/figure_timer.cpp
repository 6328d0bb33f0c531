// SPDX-License-Identifier: MIT
#include "viewer/ui/figure_timer.h"

#include "platform/win/win.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/ui/magnifier.h"
#include "viewer/ui/winmain.h"

namespace {

constexpr UINT_PTR figure_timer = 0x4F46; // "OF"
constexpr UINT figure_poll_ms = 40;
bool timer_running = false;

void on_figure_timer(HWND, UINT, UINT_PTR, DWORD) {
    poll_figures();
    poll_postscript();
    if (!figures_pending() && !postscript_pending() && timer_running) {
        KillTimer(client_window, figure_timer);
        timer_running = false;
    }
}

} // namespace

void figure_started_hook() {
    if (timer_running || client_window == nullptr) return;
    timer_running = SetTimer(client_window, figure_timer, figure_poll_ms, on_figure_timer) != 0;
}

void figure_finished_hook() {
    // Not refresh_page: the view stays where the user scrolled it, and nothing is erased first.
    if (client_window != nullptr) InvalidateRect(client_window, nullptr, FALSE);
    // The glass may be waiting for its page too.
    if (magnifier_window != nullptr && magnifier_shown())
        InvalidateRect(magnifier_window, nullptr, FALSE);
}
