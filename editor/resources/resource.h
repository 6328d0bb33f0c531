// SPDX-License-Identifier: MIT
// Quillet's resource numbers: commands, dialogs, controls and the string table.
//
// The numbers are those of the original resource script, so a command is known by the same
// number in the menu, the accelerators, the tool buttons and the tests. The window classes
// build their menus, dialogs and tool bar from these and the tables of resources.h.
#pragma once

namespace quillet_res {

// Document template, menu, accelerators, tool-button bitmap.
inline constexpr int IDR_MAINFRAME = 128;

// Commands.
enum Command : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_REPLACE = 57641,
    ID_EDIT_REPEAT = 57858, // Find Next
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_TEX_OPTIONS = 32771,
    ID_TEX_RUN = 32772,
    ID_TEX_OVELO = 32773,
    ID_TEX_GENERATE_FONT = 32774,
    ID_EDIT_FONT = 32776,
    ID_EDIT_FIND = 32775,
    ID_EDIT_GOTO = 32777,
    ID_TEX_SHOW_OUTPUT = 32778,
    ID_TEX_MACROS = 32779,
    ID_TEX_SYMBOLS = 32780,
    ID_TEX_STOP = 32781, // ends the tool the editor waits for
    ID_TEX_SHOW_IN_OVELO = 32790,
    ID_TEX_BUILD = 32791,       // TeX, the bibliography and the index until the document settles
    ID_TEX_SET_MAIN = 32792,    // the main document of the current file's folder
    ID_TEX_CLEAR_MAIN = 32793,  // back to the root line or the file itself
    ID_VIEW_ERROR_LIST = 32794, // shows or hides the error list pane
    ID_FILE_RELOAD = 32795,     // reads the document's file again
    ID_VIEW_STRUCTURE = 32796,  // shows or hides the structure pane
    ID_EDIT_COMPLETE = 32797,   // completes the command, environment, label or key typed
    ID_NEXT_DOCUMENT = 32798,   // the tab right of the current one (the first after the last)
    ID_PREV_DOCUMENT = 32799,   // the tab left of it
};

// Dialogs.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TEX_OPTIONS = 130;
inline constexpr int IDD_FONT = 131;
inline constexpr int IDD_OUTPUT = 132;
inline constexpr int IDD_GENERATE_FONTS = 133;
inline constexpr int IDD_TEXT_MACROS = 134;
inline constexpr int IDD_MATH_SYMBOLS = 135;
inline constexpr int IDD_GOTO_LINE = 142;

// String table entries used by the frame.
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

} // namespace quillet_res
