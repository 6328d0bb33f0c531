// SPDX-License-Identifier: MIT
// The viewer's resources: the string table, the menu OVELO, the dialog templates and the
// tool bar's image strip (toolbar_strip.h). On the device these were compiled into the
// program; here they are data in code, registered with the window layer at start-up.
#pragma once

#include "platform/win/controls.h"
#include "platform/win/win.h"

#include <string>
#include <vector>

namespace resources {

// Resource numbers.
enum : unsigned {
    IDS_TITLE = 1, // "Ovelo"
    IDS_HELP_FAILED = 504,
    IDI_OVELO = 101,
    IDB_TOOLBAR = 113,
    IDD_ABOUT = 208,
};

// Control identifiers of the dialogs.
enum : int {
    IDC_GOTO_PAGE = 1027,
    IDC_GOTO_SPIN = 1028,
    IDC_GOTO_LABEL = 1029,
    IDC_FIND_TEXT = 1101,
    IDC_LOG_TEXT = 1026,
    IDC_CONF_GREY = 1001,
    IDC_CONF_MAKEPK = 1009,
    IDC_CONF_REVERSE = 1011,
    IDC_CONF_MFMODE = 1015,
    IDC_CONF_PAPER = 1016,
    IDC_CONF_BACK = 1017,
    IDC_CONF_FORE = 1018,
    IDC_CONF_ALTFONT = 1019,
    IDC_CONF_PPI = 1020,
    IDC_CONF_DENSITY = 1021,
    IDC_CONF_GAMMA = 1022,
};

// The string table as LoadStringW would read it: copies at most capacity - 1 wide
// characters and a NUL, returns the count, 0 for a missing string.
int load_string_resource(void* instance, unsigned id, wchar_t* buffer, int capacity);

// Registers the dialog templates (DLGGOTOPAGE, 208, DLGCONFIGDVI, DLGCONFIGVIEW, DLGVIEWLOG,
// DLGKEYHELP)
// with the window layer. Safe to call more than once.
void register_dialogs();

// The menu OVELO as a menu bar: File (with the recent files after a separator), Move, View,
// Help. The caller owns it until it is set on a window.
HMENU create_ovelo_menu();
// Position of the File drop-down in that menu bar.
inline constexpr int file_menu_position = 0;
// The recent files' commands are recent_file_command + their index.
inline constexpr UINT recent_file_command = 2100;
// Refills the File drop-down: its fixed items, then "&%d %s" for each non-empty recent file,
// then Exit.
void fill_file_menu(HMENU file, const std::vector<std::string>& recent);

} // namespace resources
