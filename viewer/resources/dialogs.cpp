// SPDX-License-Identifier: MIT
#include "viewer/resources/resources.h"

namespace resources {

namespace {

using win::DialogItem;
using win::DialogTemplate;

// Styles come from several flag enumerations; combine them as plain words.
template <typename... T> constexpr DWORD flags(T... bits) {
    // Casting each flag first keeps the result a DWORD whichever enumeration it comes from. The
    // fold has no initial value, so a call without flags does not compile.
    return (static_cast<DWORD>(bits) | ...);
}

// Takes the control's fields in table order: class, identifier, text, left, top, width, height,
// style. Labels with fixed text pass -1; the label of the Goto box has its own identifier because
// its text is set when the box opens.
DialogItem item(const char* cls, int id, const char* text, int x, int y, int cx, int cy,
                DWORD style) {
    DialogItem it;
    it.window_class = cls;
    it.id = id;
    it.text = text;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.style = style;
    return it;
}

// The Find box: the text, then Find or Cancel.
DialogTemplate make_find() {
    DialogTemplate t;
    t.caption = "Find";
    t.cx = 160;
    t.cy = 58;
    // DS_SETFONT says that the template names its own font, so it belongs with font_name below.
    t.style = flags(DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_SETFONT);
    t.font_name = "MS Sans Serif";
    t.items = {
        item(WC_STATIC, -1, "Text to find:", 5, 4, 150, 8, SS_LEFT),
        item(WC_EDIT, IDC_FIND_TEXT, "", 5, 15, 150, 14,
             flags(ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(WC_BUTTON, IDOK, "Find", 70, 37, 40, 14, flags(BS_DEFPUSHBUTTON, WS_TABSTOP)),
        item(WC_BUTTON, IDCANCEL, "Cancel", 115, 37, 40, 14, flags(BS_PUSHBUTTON, WS_TABSTOP)),
    };
    return t;
}

// The up-down control must directly follow the page field: UDS_AUTOBUDDY pairs it with the control
// before it, and UDS_SETBUDDYINT then writes its position there. An item put between them would
// become the buddy instead. UDS_NOTHOUSANDS keeps separators out of the number. The arrows start
// at x 80, the field's right edge (5 + 75).
DialogTemplate make_goto_page() {
    DialogTemplate t;
    t.caption = "Goto Page";
    t.cx = 97;
    t.cy = 58;
    t.style = flags(DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_SETFONT);
    t.font_name = "MS Sans Serif";
    // The label above the field names the pages there are (set when the box opens).
    t.items = {
        item(WC_STATIC, IDC_GOTO_LABEL, "Page number:", 5, 4, 90, 8, SS_LEFT),
        item(WC_EDIT, IDC_GOTO_PAGE, "", 5, 15, 75, 14,
             flags(ES_NUMBER, ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(UPDOWN_CLASS, IDC_GOTO_SPIN, "", 80, 15, 11, 14,
             flags(UDS_SETBUDDYINT, UDS_ALIGNRIGHT, UDS_AUTOBUDDY, UDS_ARROWKEYS, UDS_NOTHOUSANDS)),
        item(WC_BUTTON, IDOK, "OK", 5, 37, 40, 14, flags(BS_DEFPUSHBUTTON, WS_TABSTOP)),
        item(WC_BUTTON, IDCANCEL, "Cancel", 50, 37, 40, 14, flags(BS_PUSHBUTTON, WS_TABSTOP)),
    };
    return t;
}

// The first two text lines end at x 110 (10 + 100), where the OK button begins. The third starts
// at y 32, below the button's bottom edge at 26, so it can run on to x 150. OVELO_VERSION must be
// a string literal, as it is joined to its neighbours at compile time.
DialogTemplate make_about() {
    DialogTemplate t;
    t.caption = "About Ovelo";
    t.cx = 157;
    t.cy = 64;
    t.style = flags(DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_SETFONT);
    t.font_name = "System";
    t.items = {
        item(WC_BUTTON, IDOK, "OK", 110, 12, 32, 14, flags(BS_DEFPUSHBUTTON, WS_TABSTOP)),
        item(WC_STATIC, -1, "Ovelo " OVELO_VERSION " for Linux", 10, 12, 100, 8, SS_LEFT),
        item(WC_STATIC, -1, "A DVI previewer for TeX", 10, 22, 100, 8, SS_LEFT),
        item(WC_STATIC, -1, "on X11 and Wayland, with kpathsea and Qt", 10, 32, 140, 8, SS_LEFT),
    };
    return t;
}

// A WS_CHILD page to be placed inside another window, so it has no OK or Cancel of its own. Rows
// are 17 units apart, with fields 2 units above their labels. A combo box's height includes its
// dropped list. CBS_SORT orders the entries by text, so an entry's index need not be its insertion
// order.
DialogTemplate make_config_dvi() {
    DialogTemplate t;
    t.caption = "DVI File Configuration";
    t.cx = 180;
    t.cy = 110;
    t.style = flags(WS_CHILD, WS_CAPTION, DS_SETFONT);
    t.font_name = "MS Sans Serif";
    t.items = {
        item(WC_STATIC, -1, "Pixels/Inch", 7, 9, 50, 8, SS_LEFT),
        item(WC_EDIT, IDC_CONF_PPI, "", 62, 7, 40, 12,
             flags(ES_NUMBER, ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(WC_STATIC, -1, "Alt Font", 7, 26, 50, 8, SS_LEFT),
        item(WC_EDIT, IDC_CONF_ALTFONT, "", 62, 24, 60, 12,
             flags(ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(WC_STATIC, -1, "MF mode", 7, 43, 50, 8, SS_LEFT),
        item(WC_COMBOBOX, IDC_CONF_MFMODE, "", 62, 41, 110, 60,
             flags(CBS_DROPDOWNLIST, CBS_SORT, WS_TABSTOP)),
        item(WC_STATIC, -1, "Paper type", 7, 60, 50, 8, SS_LEFT),
        item(WC_COMBOBOX, IDC_CONF_PAPER, "", 62, 58, 110, 80,
             flags(CBS_DROPDOWN, CBS_SORT, CBS_AUTOHSCROLL, WS_TABSTOP)),
        item(WC_BUTTON, IDC_CONF_MAKEPK, "Make PKFonts", 7, 78, 80, 10,
             flags(BS_AUTOCHECKBOX, WS_TABSTOP)),
    };
    return t;
}

// Has the size and row grid of the DVI page. Density and gamma go without ES_NUMBER, which admits
// digits only: a gamma can be fractional, and grey_levels also has a branch for negative ones.
DialogTemplate make_config_view() {
    DialogTemplate t;
    t.caption = "View Configuration";
    t.cx = 180;
    t.cy = 110;
    t.style = flags(WS_CHILD, WS_CAPTION, DS_SETFONT);
    t.font_name = "MS Sans Serif";
    t.items = {
        item(WC_STATIC, -1, "Density", 7, 9, 50, 8, SS_LEFT),
        item(WC_EDIT, IDC_CONF_DENSITY, "", 62, 7, 40, 12,
             flags(ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(WC_STATIC, -1, "Gamma", 7, 26, 50, 8, SS_LEFT),
        item(WC_EDIT, IDC_CONF_GAMMA, "", 62, 24, 40, 12,
             flags(ES_AUTOHSCROLL, WS_TABSTOP, WS_BORDER)),
        item(WC_STATIC, -1, "Fore Color", 7, 43, 50, 8, SS_LEFT),
        item(WC_COMBOBOX, IDC_CONF_FORE, "", 62, 41, 110, 80,
             flags(CBS_DROPDOWN, CBS_SORT, CBS_AUTOHSCROLL, WS_TABSTOP)),
        item(WC_STATIC, -1, "Back Color", 7, 60, 50, 8, SS_LEFT),
        item(WC_COMBOBOX, IDC_CONF_BACK, "", 62, 58, 110, 80,
             flags(CBS_DROPDOWN, CBS_SORT, CBS_AUTOHSCROLL, WS_TABSTOP)),
        item(WC_BUTTON, IDC_CONF_GREY, "Antialiasing", 7, 78, 70, 10,
             flags(BS_AUTOCHECKBOX, WS_TABSTOP)),
        item(WC_BUTTON, IDC_CONF_REVERSE, "Reverse Video", 90, 78, 70, 10,
             flags(BS_AUTOCHECKBOX, WS_TABSTOP)),
    };
    return t;
}

// make_key_help edits a copy of this template by position, so the text box must stay item 0 and
// the button item 1.
DialogTemplate make_view_log() {
    DialogTemplate t;
    t.caption = "Log File";
    t.cx = 260;
    t.cy = 170;
    t.style = flags(DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_SETFONT);
    t.font_name = "MS Sans Serif";
    t.items = {
        item(WC_EDIT, IDC_LOG_TEXT, "", 5, 5, 250, 140,
             flags(ES_MULTILINE, ES_READONLY, ES_AUTOVSCROLL, WS_VSCROLL, WS_BORDER, WS_TABSTOP)),
        item(WC_BUTTON, IDOK, "Dismiss", 105, 150, 50, 14, flags(BS_DEFPUSHBUTTON, WS_TABSTOP)),
    };
    return t;
}

// The key help for a viewer without a terminal: the log window's shape.
DialogTemplate make_key_help() {
    // The copy keeps the identifiers IDC_LOG_TEXT and IDOK, so the text and the button are
    // addressed as in the log window.
    DialogTemplate t = make_view_log();
    t.caption = "Keys";
    t.cx = 300;
    t.cy = 220;
    // The sizes follow from the box of 300 x 220: 290 leaves 5 units on either side, the text ends
    // at y 195, 5 above the button, and a button 50 wide is centred at (300 - 50) / 2 = 125.
    t.items[0].cx = 290;
    t.items[0].cy = 190;
    t.items[1].text = "OK";
    t.items[1].x = 125;
    t.items[1].y = 200;
    return t;
}

} // namespace

// The templates are registered by address, so they are static: each is built on the first call,
// and later calls pass the same addresses.
void register_dialogs() {
    static const DialogTemplate goto_page = make_goto_page();
    static const DialogTemplate about = make_about();
    static const DialogTemplate config_dvi = make_config_dvi();
    static const DialogTemplate config_view = make_config_view();
    static const DialogTemplate view_log = make_view_log();
    win::register_dialog_template("DLGGOTOPAGE", &goto_page);
    // This one is registered under a number packed into the pointer, not a readable name, so it
    // must be looked up through MAKEINTRESOURCE too.
    win::register_dialog_template(MAKEINTRESOURCE(IDD_ABOUT), &about);
    win::register_dialog_template("DLGCONFIGDVI", &config_dvi);
    win::register_dialog_template("DLGCONFIGVIEW", &config_view);
    win::register_dialog_template("DLGVIEWLOG", &view_log);
    static const DialogTemplate key_help = make_key_help();
    win::register_dialog_template("DLGKEYHELP", &key_help);
    static const DialogTemplate find = make_find();
    win::register_dialog_template("DLGFIND", &find);
}

} // namespace resources
