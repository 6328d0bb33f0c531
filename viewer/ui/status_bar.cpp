// SPDX-License-Identifier: MIT
#include "viewer/ui/status_bar.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/controls.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/resources/resources.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/winmain.h"

HWND status_window = nullptr;

namespace {
std::string title_text = "Ovelo";
constexpr int status_gap = 8;
} // namespace

void set_status_text(const char* text, int field, UINT flags) {
    if (status_window == nullptr) return;
    // The part number sits in the low byte and the drawing flag above it, so the two combine
    // without clashing: part 1 without borders is 0x101.
    SendMessage(status_window, SB_SETTEXT, static_cast<WPARAM>(field) | flags,
                reinterpret_cast<LPARAM>(text));
}

const char* idle_status_text() {
    static const std::string text =
        std::string("Ovelo ") + ovelo_version + ", DVI viewer for Linux";
    return text.c_str();
}

void layout_status_bar(HWND main) {
    if (status_window == nullptr) return;
    RECT client{};
    GetClientRect(main, &client);
    // Measured in the status bar's own context (its font), each whole sample plus the part's
    // insets, so that no label and no value the field can show is cut.
    HDC dc = GetDC(status_window);
    int borders[3] = {0, 0, 0};
    SendMessage(status_window, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    int inset = 2 * borders[0] + borders[2];
    auto extent = [dc](const char* text) {
        SIZE size{};
        if (!GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size)) return -1;
        return static_cast<int>(size.cx);
    };
    int edges[7];
    edges[6] = client.right;
    // A failed measurement makes that edge 0; the next ones follow from it.
    auto next_edge = [&](int from, const char* text) {
        int w = extent(text);
        return w < 0 ? 0 : from - w - inset - status_gap;
    };
    // The widest readout: scaled points reach eight digits on a large page.
    edges[5] = next_edge(edges[6], "99999999.999sp x 99999999.999sp");
    edges[4] = next_edge(edges[5], "Cursor Pos:");
    edges[3] = next_edge(edges[4], "999");
    edges[2] = next_edge(edges[3], "Scaling:");
    edges[1] = next_edge(edges[2], "99999-99999 of 99999");
    edges[0] = next_edge(edges[1], "Page:");
    if (dc != nullptr) ReleaseDC(status_window, dc);
    SendMessage(status_window, SB_SETPARTS, 7, reinterpret_cast<LPARAM>(edges));

    char text[64];
    // A message about the page shown outlasts the new layout.
    set_status_text(page_message().empty() ? idle_status_text() : page_message().c_str(), 0);
    set_status_text("Page:", 1, SBT_NOBORDERS);
    set_status_text(page_field_text().c_str(), 2);
    set_status_text("Scaling:", 3, SBT_NOBORDERS);
    std::snprintf(text, sizeof text, "%2d", mane.shrink);
    set_status_text(text, 4);
    set_status_text("Cursor Pos:", 5, SBT_NOBORDERS);
}

// The text returned belongs to title_text and holds only until the next call. "/tex/thesis.dvi"
// gives "Ovelo:  thesis"; the ending is matched in lower case only, and a file named just ".dvi"
// keeps its name.
const char* set_file_title(const char* name, bool set) {
    const char* file = name != nullptr ? name : "";
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    std::string title = file;
    std::size_t n = title.size();
    if (n > 4 && title.compare(n - 4, 4, ".dvi") == 0) title.resize(n - 4);
    title_text = "Ovelo:  " + title;
    if (set && main_window != nullptr) SetWindowText(main_window, title_text.c_str());
    return title_text.c_str();
}

void rebuild_recent_files_menu() {
    if (main_window == nullptr) return;
    HMENU bar = GetMenu(main_window);
    // The File menu is found by its place in the bar, so the position constant must follow any
    // change in the menu's order.
    HMENU file = bar != nullptr ? GetSubMenu(bar, resources::file_menu_position) : nullptr;
    if (file == nullptr) return;
    resources::fill_file_menu(file, recent_files);
    DrawMenuBar(main_window);
}
