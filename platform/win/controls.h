// SPDX-License-Identifier: MIT
// The common controls, dialogs, property sheets and the file-open dialog of the window layer.
//
// Controls are windows of predefined classes ("Button", "Edit", "Static", "ComboBox",
// TOOLBARCLASSNAME, STATUSCLASSNAME, UPDOWN_CLASS, WC_TABCONTROL) that keep their state
// (texts, parts, items, checks, positions) in this layer and tell their parent what the user
// did with WM_COMMAND and WM_NOTIFY, as in Win32. Create them with CreateWindowEx, or with the
// CreateToolbarEx / CreateStatusWindow helpers, or from a dialog template.
//
// Dialogs are built from a DialogTemplate record (the programs' own resources provide them;
// positions and sizes in dialog units, converted with the backend's font). Register a template
// under a name or number to use DialogBoxParam / CreateDialogParam / property sheet pages by
// name, as resources are used on the device. Modal dialogs and sheets run a nested message
// loop until EndDialog; the headless backend instead runs the next dialog script
// (headless/headless.h) and cancels the dialog if the script left it open.
#pragma once

#include "platform/win/win.h"

#include <string>
#include <vector>

// ---- Dialog templates ----------------------------------------------------------------------

namespace win {

struct DialogItem {
    std::string window_class; // "Button", "Edit", "Static", "ComboBox", UPDOWN_CLASS, ...
    int id = 0;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;                  // WS_CHILD | WS_VISIBLE are implied
    DWORD ex_style = 0;
};

struct DialogTemplate {
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units; cx, cy the client area
    DWORD style = 0;
    std::string font_name; // accepted for shape: the backend's font is used
    int point_size = 8;
    std::vector<DialogItem> items;
};

// Makes the template known under name (compared without case) or under a number given with
// MAKEINTRESOURCE. The record must outlive its use.
void register_dialog_template(const char* name, const DialogTemplate* tmpl);
const DialogTemplate* find_dialog_template(const char* name);

// Pixels of a dialog unit: x * base_x / 4, y * base_y / 8.
void dialog_base_units(int* base_x, int* base_y);

} // namespace win

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CENTER = 0x800;

// Creates the dialog and its controls (in template order, which is also the tab order),
// sends WM_INITDIALOG (wParam: the first WS_TABSTOP control, lParam: param; a TRUE answer
// gives that control the focus), disables the owner, shows the dialog and runs it until
// EndDialog; returns EndDialog's result, -1 when the dialog cannot be made. A dialog
// procedure answers TRUE for what it handled; for WM_NOTIFY and the like it puts its result in
// DWLP_MSGRESULT (cleared before every message). What it does not handle the dialog default
// does: WM_CLOSE and Escape give WM_COMMAND IDCANCEL, Enter WM_COMMAND with the default push
// button's id (IDOK when there is none).
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const win::DialogTemplate* tmpl, HWND owner,
                               DLGPROC proc, LPARAM param);
// By a registered template name or number.
INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param);
INT_PTR DialogBox(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc);
// Modeless: returns the dialog at once (shown when the template has WS_VISIBLE); pass its
// messages to IsDialogMessage in the loop.
HWND CreateDialogIndirectParam(HINSTANCE instance, const win::DialogTemplate* tmpl, HWND owner,
                               DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc,
                       LPARAM param);
// Ends a modal dialog's loop with result (the dialog is destroyed when the loop returns);
// hides a modeless one.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog keys (Enter, Escape) for msg when it is for dialog or one of its controls;
// TRUE when it dealt with the message.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MapDialogRect(HWND dialog, RECT* rect);

BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// Leading blanks, an optional sign when is_signed, decimal digits to the end; *ok FALSE and 0
// otherwise.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// ---- Notifications -------------------------------------------------------------------------

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// ---- Buttons (class "Button") --------------------------------------------------------------

inline constexpr const char* WC_BUTTON = "Button";
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK =
    0x00F5; // what a user's click does: auto boxes toggle, then BN_CLICKED
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// ---- Edit fields (class "Edit") ------------------------------------------------------------

inline constexpr const char* WC_EDIT = "Edit";
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
// A multi-line field takes Enter as a new line; without it Enter presses the default button.
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000; // typing accepts digits only (WM_SETTEXT takes anything)
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1; // (start, end); (0, -1) selects all
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
// wParam the line, lParam the buffer whose first WORD holds its size in characters; copies
// at most that many, without a terminating NUL, and returns the count.
inline constexpr UINT EM_GETLINE = 0x00C4;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;

// ---- Static texts (class "Static") ---------------------------------------------------------

inline constexpr const char* WC_STATIC = "Static";
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;

// ---- Combo boxes (class "ComboBox") --------------------------------------------------------

inline constexpr const char* WC_COMBOBOX = "ComboBox";
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;     // editable
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003; // choice only
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100; // items kept in order, case ignored
inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_ADDSTRING = 0x0143; // returns the index it landed at
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING =
    0x014C; // first item after wParam (-1: from the start) beginning with the
// text, case ignored, wrapping around
inline constexpr UINT CB_SELECTSTRING = 0x014D; // the same, and selects it
inline constexpr UINT CB_SETCURSEL = 0x014E;    // also sets the edit text; -1 clears the selection
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_EDITCHANGE = 5;

// ---- Up-down control -----------------------------------------------------------------------

inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002; // the buddy's text shows the position
inline constexpr DWORD UDS_ALIGNRIGHT =
    0x0004; // placed inside the buddy's right edge (the buddy narrows)
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010; // the buddy is the control created just before
inline constexpr DWORD UDS_ARROWKEYS = 0x0020; // Up and Down in the buddy step the position
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
inline constexpr UINT UDM_SETRANGE =
    WM_USER + 101; // lParam MAKELONG(upper, lower); upper < lower is allowed
inline constexpr UINT UDM_GETRANGE = WM_USER + 102; // MAKELONG(upper, lower)
inline constexpr UINT UDM_SETPOS =
    WM_USER + 103; // LOWORD(lParam), clamped to the range; returns the old one
inline constexpr UINT UDM_GETPOS =
    WM_USER + 104; // MAKELONG(pos, error): with a buddy int, read from its text
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112; // wParam int* lower, lParam int* upper
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114; // lParam BOOL* error (may be nullptr)

// ---- Tool bar ------------------------------------------------------------------------------

inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE TBSTYLE_BUTTON = 0x00;
inline constexpr BYTE TBSTYLE_SEP = 0x01;
inline constexpr BYTE TBSTYLE_CHECK = 0x02;
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD CCS_TOP = 0x1;
inline constexpr DWORD CCS_BOTTOM = 0x3;
struct TBBUTTON {
    int iBitmap; // image index in the strip (separators: ignored)
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    DWORD_PTR dwData;
    INT_PTR iString; // the button's name (a const char*, copied), shown as its tool tip; or 0
};
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
inline constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
inline constexpr UINT TB_SETSTATE = WM_USER + 17;
inline constexpr UINT TB_GETSTATE = WM_USER + 18; // -1 for an unknown command
inline constexpr UINT TB_ADDBUTTONS = WM_USER + 20;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23; // wParam position, lParam TBBUTTON*
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
// wParam command, lParam char* (nullptr: only the length); the button's name, its length.
inline constexpr UINT TB_GETBUTTONTEXT = WM_USER + 45;
// WM_NOTIFY from a tool bar when the pointer reaches a button (idNew its command) or leaves
// the buttons (idNew 0).
inline constexpr UINT TBN_HOTITEMCHANGE = static_cast<UINT>(-713);
struct NMTBHOTITEM {
    NMHDR hdr;
    int idOld;
    int idNew;
    DWORD dwFlags;
};
// A tool bar at the top of parent: buttons in order, images taken from bitmap (a strip of
// image_count images of image_width by image_height pixels; pass it as hBMInst nullptr and
// wBMID (UINT_PTR) HBITMAP, as Win32 allows; the tool bar copies it). Pressing a button sends
// WM_COMMAND (idCommand, BN_CLICKED, the tool bar) to parent; a TBSTYLE_CHECK button toggles
// TBSTATE_CHECKED first. button_width/height 0: image size plus 7 by 6. Height: the button
// height plus 4 pixels; on WM_SIZE (forwarded by the parent) or TB_AUTOSIZE it spans the
// parent's client width at its top.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int image_count, HINSTANCE bitmap_instance,
                     UINT_PTR bitmap_id, const TBBUTTON* buttons, int button_count,
                     int button_width, int button_height, int image_width, int image_height,
                     UINT struct_size);

// ---- Status bar ----------------------------------------------------------------------------

inline constexpr const char* STATUSCLASSNAME = "msctls_statusbar32";
inline constexpr UINT SB_SETTEXT =
    WM_USER + 1; // wParam part | SBT_* flags, lParam the text (copied)
inline constexpr UINT SB_GETTEXT = WM_USER + 2; // returns MAKELONG(length, flags)
inline constexpr UINT SB_GETTEXTLENGTH = WM_USER + 3;
inline constexpr UINT SB_SETPARTS =
    WM_USER + 4; // wParam count (at most 256), lParam int* right edges (-1: to
// the end)
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
// lParam int[3]: the text's inset from a part's sides, 0, the space between parts.
inline constexpr UINT SB_GETBORDERS = WM_USER + 7;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SBT_NOBORDERS = 0x0100;
inline constexpr UINT SBT_POPOUT = 0x0200;
inline constexpr UINT SBT_OWNERDRAW = 0x1000;
// A status bar at the bottom of parent with one part showing text. On WM_SIZE (forwarded by
// the parent) it spans the parent's client width at its bottom; its height follows the font.
HWND CreateStatusWindow(LONG style, const char* text, HWND parent, UINT id);

// ---- Tab control (used by property sheets) -------------------------------------------------

inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_INSERTITEM =
    0x1307; // wParam index, lParam const char* label (not a TCITEM)
inline constexpr UINT TCN_SELCHANGE = 0u - 551u;

// ---- Property sheets -----------------------------------------------------------------------

inline constexpr DWORD PSP_DEFAULT = 0x0;
inline constexpr DWORD PSP_DLGINDIRECT = 0x1; // pResource instead of pszTemplate
inline constexpr DWORD PSP_USETITLE = 0x8;
inline constexpr DWORD PSP_HASHELP = 0x20;
struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    const char* pszTemplate;              // a registered template name or number
    const win::DialogTemplate* pResource; // with PSP_DLGINDIRECT
    const char* pszTitle;                 // with PSP_USETITLE; otherwise the template's caption
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);
inline constexpr UINT PSCB_INITIALIZED = 1;
inline constexpr DWORD PSH_DEFAULT = 0x0;
inline constexpr DWORD PSH_PROPTITLE = 0x1;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x8;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x80;
inline constexpr DWORD PSH_USECALLBACK = 0x100;
struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    const char* pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGE* ppsp;
    PFNPROPSHEETCALLBACK pfnCallback; // with PSH_USECALLBACK: (sheet, PSCB_INITIALIZED, 0)
};

// Notifications to a page (WM_NOTIFY, lParam PSHNOTIFY*; idFrom 0, hwndFrom the sheet). The
// page answers through DWLP_MSGRESULT.
inline constexpr UINT PSN_SETACTIVE = 0u - 200u; // the page is shown
inline constexpr UINT PSN_KILLACTIVE =
    0u - 201u; // the page is left: TRUE in DWLP_MSGRESULT keeps it
inline constexpr UINT PSN_APPLY =
    0u - 202u; // OK or Apply: PSNRET_NOERROR, or PSNRET_INVALID to stay open
inline constexpr UINT PSN_RESET = 0u - 203u; // Cancel
inline constexpr UINT PSN_HELP = 0u - 205u;
inline constexpr UINT PSN_QUERYCANCEL = 0u - 209u;
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam; // PSN_APPLY: TRUE when the OK button closes the sheet
};
inline constexpr LONG_PTR PSNRET_NOERROR = 0;
inline constexpr LONG_PTR PSNRET_INVALID = 1;
inline constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101; // wParam index, lParam ignored
inline constexpr UINT PSM_CHANGED = WM_USER + 104;   // wParam the page: enables Apply
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_OK = 1;
inline constexpr int PSBTN_CANCEL = 5;
// The sheet's buttons (children of the sheet).
inline constexpr int IDAPPLY = 0x3021;
inline constexpr int IDHELP = 9;

// Runs a modal sheet: every page is created at once (in order; each gets WM_INITDIALOG with
// lParam its PROPSHEETPAGE copy), the start page is shown and gets PSN_SETACTIVE. Changing
// pages sends PSN_KILLACTIVE to the old one and PSN_SETACTIVE to the new one. OK sends
// PSN_KILLACTIVE to the current page and PSN_APPLY (lParam TRUE) to every page, then closes;
// Apply does the same with lParam FALSE and stays; Cancel sends PSN_RESET to every page.
// Returns 1 after OK, 0 after Cancel, -1 when the sheet cannot be made.
INT_PTR PropertySheet(const PROPSHEETHEADER* header);

inline void PropSheet_Changed(HWND sheet, HWND page) {
    SendMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_UnChanged(HWND sheet, HWND page) {
    SendMessage(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline BOOL PropSheet_SetCurSel(HWND sheet, HWND /*page*/, int index) {
    return static_cast<BOOL>(SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}
inline void PropSheet_PressButton(HWND sheet, int button) {
    SendMessage(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}
inline HWND PropSheet_GetCurrentPageHwnd(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline HWND PropSheet_IndexToHwnd(HWND sheet, int index) {
    return reinterpret_cast<HWND>(
        SendMessage(sheet, PSM_INDEXTOHWND, static_cast<WPARAM>(index), 0));
}

// ---- File-open dialog ----------------------------------------------------------------------

inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of NUL-terminated texts, a description and its patterns ("*.dvi", or several
    // separated by ";"), ended by an empty text: "Dvi Files\0*.dvi\0All Files\0*.*\0".
    const char* lpstrFilter;
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based; in: the filter shown first, out: the one in use
    char* lpstrFile;    // in: initial name (may be empty), out: the chosen full path
    DWORD nMaxFile;
    char* lpstrFileTitle; // out (optional): the name without its directory
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;    // out: where the name starts in lpstrFile
    WORD nFileExtension; // out: where the extension starts (after the dot), 0 without one
    const char* lpstrDefExt;
};
// TRUE when a file was chosen (its path fits nMaxFile; with OFN_FILEMUSTEXIST it exists). The
// chosen file's directory becomes current unless OFN_NOCHANGEDIR. FALSE on cancel.
BOOL GetOpenFileName(OPENFILENAME* ofn);

// ---- Shell ---------------------------------------------------------------------------------

// Opens file (a path or URL) with the desktop's program for it (verb "open" or nullptr).
// Returns a value above 32 on success, as Win32 does. The headless backend only records it
// (headless::opened_documents).
HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int show);

// Puts UTF-8 text on the desktop's clipboard (the headless backend keeps it:
// headless::clipboard_text).
void set_clipboard_text(const std::string& text);
