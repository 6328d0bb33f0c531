// SPDX-License-Identifier: MIT
#include "viewer/ui/dialogs.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/win/controls.h"
#include "viewer/config/options.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/util/util.h"
#include "viewer/resources/resources.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/log_capture.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

namespace {

// Runs the viewer's modal boxes and locates and opens its help page. A public function calls
// register_dialogs and then DialogBoxParam, whose dialog procedure hands each message to a
// constant dispatch table. The WM_INITDIALOG handler centres the box and fills it, and the
// WM_COMMAND handler closes it with EndDialog. The Goto Page box also moves the document, by a
// step relative to current_page. The text array below serves the help window, the printout on
// standard output and the line accessors alike, so an edit shows in all of them.
constexpr const char* key_help_text[] = {
    "----------------------------Help and Exiting----------------------------",
    "",
    "h or H or ?",
    "     Displays this help text.",
    "",
    "q",
    "     Quits the program.",
    "     The settings of this session are not saved.",
    "",
    "------------------------------Page Motion-------------------------------",
    "",
    "n or f or Space or Return or PgDn",
    "     Moves to the next page (or to the nth next page if a number",
    "     is given).",
    "     At the bottom of a page it shows the top of the next one.",
    "",
    "p or b or BackSpace or PgUp",
    "     Moves to the previous page (or back n pages).",
    "",
    "u or Up-arrow",
    "     Moves up two thirds of a window.",
    "     At the top of a page it shows the bottom of the previous one.",
    "",
    "d or Down-arrow",
    "     Moves down two thirds of a window.",
    "     At the bottom of a page it shows the top of the next one.",
    "",
    "l or Left-arrow",
    "     Moves left two thirds of a window.",
    "     A number before the key is ignored.",
    "",
    "r or Right-arrow",
    "     Moves right two thirds of a window.",
    "     A number before the key is ignored.",
    "",
    "g or j",
    "     Moves to the page with the given number (the first page is 1);",
    "     without a number, the Goto Page box asks.  End shows the bottom",
    "     of the page; Control-Home and Control-End the first and last page.",
    "",
    "<    Move to first page in document.",
    "",
    ">    Move to last page in document.",
    "",
    "Alt+Left-arrow",
    "     Goes back to where the last link followed was clicked.  A click",
    "     on a link goes to its target, or opens a URL with xdg-open.",
    "",
    "-----------------------------Other Commands-----------------------------",
    "",
    "Control-L",
    "     Redisplays the current page.",
    "     Ctrl+L as a key redraws it as well.",
    "",
    "^ or Home",
    "     Move to the \"home\" position of the page.  This is normally",
    "     the upper left-hand corner of the page, depending on the",
    "     margins as described in the -margin option, above.",
    "",
    "G    This key toggles the use of greyscale anti-aliasing for",
    "     displaying shrunken bitmaps.  In addition, the key sequences",
    "     \"0G\" and \"1G\" clear and set this flag, respectively.",
    "",
    "k    Normally when ovelo switches pages, it moves to the home",
    "     position as well.  The \"k\" key toggles this behaviour; \"0k\"",
    "     and \"1k\" clear and set it.",
    "",
    "M    Sets the margins so that the point currently under the",
    "     cursor is the upper left-hand corner of the text in the page.",
    "",
    "P    \"This is page number n.\"  This can be used to make the \"g\"",
    "     command refer to actual page numbers instead of absolute",
    "     page numbers.",
    "",
    "R    Forces the dvi file to be reread.  This allows you to",
    "     preview many versions of the same file while running the",
    "     viewer only once.",
    "",
    "s    Changes the shrink factor to the given number.  If no",
    "     number is given, the smallest factor that makes the entire",
    "     page fit in the window will be used.",
    "",
    "S    Sets the density factor to be used when shrinking",
    "     bitmaps.  This should be a number between 0 and 100; higher",
    "     numbers produce darker pages.  With greyscale on, the number",
    "     divided by 100 is the gamma value instead.",
    "",
    "t    Toggles to the next unit in a sorted list of TeX dimension",
    "     units, for the cursor position shown in the status bar.",
    "     The order is bp, cc, cm, dd, in, mm, pc, pt, sp.",
    "",
    "Control-F     Find another DVI file.",
    "",
    "/ or Control-Shift-F   Find text in the document: the matches show",
    "     inverted; F3 goes to the next, Shift-F3 to the previous one.",
    "",
    "Shift + left button    Drag to select text; Control-C copies the",
    "     selection (else the match found last).",
    "",
    "------------------------------------------------------------------------",
};
// Counted by the compiler, so lines can be added to or taken from the array freely; key_help_line
// uses it as its bound.
constexpr int key_help_lines = static_cast<int>(sizeof key_help_text / sizeof key_help_text[0]);

// --- Goto Page ---------------------------------------------------------------------------------

LRESULT goto_init(HWND dialog, UINT, WPARAM, LPARAM) {
    center_on_owner(dialog, GetParent(dialog));
    // What may be typed, so that nobody has to guess the document's length.
    char label[64];
    // With no pages the label would read "1 to 0", so that case gets a text of its own.
    if (dvi_file.total_pages > 0)
        std::snprintf(label, sizeof label,
                      "Page number (1 to %d):", static_cast<int>(dvi_file.total_pages));
    else
        std::snprintf(label, sizeof label, "No document is open.");
    SetDlgItemText(dialog, resources::IDC_GOTO_LABEL, label);
    // The range first, so the position is not clamped to the control's initial range.
    SendDlgItemMessage(dialog, resources::IDC_GOTO_SPIN, UDM_SETRANGE, 0,
                       MAKELPARAM(static_cast<unsigned>(dvi_file.total_pages), 1));
    // Both messages pack 16-bit values: the range above has the maximum in the low word and the
    // minimum in the high word, and the position goes in the low word. current_page counts from 0
    // and the box from 1, so the third page (current_page 2) shows as 3.
    SendDlgItemMessage(dialog, resources::IDC_GOTO_SPIN, UDM_SETPOS, 0,
                       MAKELPARAM(current_page + 1, 0));
    // From 0 to -1 selects the whole number, so that typing replaces it.
    SendDlgItemMessage(dialog, resources::IDC_GOTO_PAGE, EM_SETSEL, 0, -1);
    SetFocus(GetDlgItem(dialog, resources::IDC_GOTO_PAGE));
    // The focus was set by hand, so the handler returns 0; a nonzero result would let the dialog
    // manager move it to its default control.
    return 0;
}

// Jumps first and closes the box afterwards. Text that does not start with a number makes atoi
// return 0, which goto_page_number turns into a step to before the first page. Returns 1 for the
// two buttons and 0 for other commands, such as notifications from the edit field.
LRESULT goto_command(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case IDOK: {
        // Zero-filled so that the second byte is 0: storing 80 in the first then makes the size
        // word 80 on a little-endian machine. The array is longer than 80 so that index 80 can
        // still take the terminator.
        char line[82] = {};
        // EM_GETLINE: the buffer's first word holds its size.
        line[0] = 80;
        LRESULT n = SendDlgItemMessage(dialog, resources::IDC_GOTO_PAGE, EM_GETLINE, 0,
                                       reinterpret_cast<LPARAM>(line));
        // EM_GETLINE returns the number of characters copied and does not terminate them. For "12"
        // n is 2 and line[2] ends the string; a count outside 0 to 80 is taken as an empty line,
        // which keeps the index inside the buffer.
        line[n >= 0 && n <= 80 ? n : 0] = '\0';
        goto_page_number(std::atoi(line));
        EndDialog(dialog, IDOK);
        return 1;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

constexpr MessageEntry goto_entries[] = {{WM_INITDIALOG, goto_init}, {WM_COMMAND, goto_command}};
// A dialog procedure returns 0 for a message it did not handle, and the dialog manager then does
// its default work. DEFAULT_DIALOG would be wrong here, because DefDlgProc calls the dialog
// procedure itself.
constexpr DispatchTable goto_table = make_table(goto_entries, DEFAULT_RETURN_ZERO);

INT_PTR goto_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(goto_table, dialog, message, wParam, lParam);
}

// --- About ------------------------------------------------------------------------------------

LRESULT about_init(HWND dialog, UINT, WPARAM, LPARAM) {
    center_on_owner(dialog, GetParent(dialog));
    // Returning 1 leaves the first focus to the dialog manager, unlike goto_init, which sets its
    // own.
    return 1;
}

// The key help and log windows use this handler too, so a change here affects three boxes. The
// button's identifier becomes the result of DialogBoxParam.
LRESULT about_command(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return 1;
    }
    return 0;
}

constexpr MessageEntry about_entries[] = {{WM_INITDIALOG, about_init}, {WM_COMMAND, about_command}};
constexpr DispatchTable about_table = make_table(about_entries, DEFAULT_RETURN_ZERO);

INT_PTR about_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(about_table, dialog, message, wParam, lParam);
}

// --- Key help window --------------------------------------------------------------------------

LRESULT key_help_init(HWND dialog, UINT, WPARAM, LPARAM) {
    center_on_owner(dialog, GetParent(dialog));
    std::string shown;
    for (const char* line : key_help_text) {
        shown += line;
        // The edit field breaks lines at CR LF, and the array holds its lines without any ending.
        shown += "\r\n";
    }
    SetDlgItemText(dialog, resources::IDC_LOG_TEXT, shown.c_str());
    return 1;
}

constexpr MessageEntry key_help_entries[] = {{WM_INITDIALOG, key_help_init},
                                             {WM_COMMAND, about_command}};
constexpr DispatchTable key_help_table = make_table(key_help_entries, DEFAULT_RETURN_ZERO);

INT_PTR key_help_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(key_help_table, dialog, message, wParam, lParam);
}

// --- Log window -------------------------------------------------------------------------------

LRESULT log_init(HWND dialog, UINT, WPARAM, LPARAM) {
    center_on_owner(dialog, GetParent(dialog));
    // The log is copied once, when the window opens; what is written later shows only after it is
    // opened again.
    std::string text = captured_log();
    // The edit field wants line ends as the platform's.
    std::string shown;
    // An estimate of one line end in 16 characters: 1600 characters reserve 1700. Shorter lines
    // only cost a reallocation.
    shown.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    if (shown.empty()) shown = "(nothing written yet)";
    SetDlgItemText(dialog, resources::IDC_LOG_TEXT, shown.c_str());
    return 1;
}

constexpr MessageEntry log_entries[] = {{WM_INITDIALOG, log_init}, {WM_COMMAND, about_command}};
constexpr DispatchTable log_table = make_table(log_entries, DEFAULT_RETURN_ZERO);

INT_PTR log_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(log_table, dialog, message, wParam, lParam);
}

} // namespace

void goto_page_dialog(HWND owner) {
    resources::register_dialogs();
    DialogBoxParam(app_instance, "DlgGotoPage", owner, goto_proc, 0);
}

// Turns a page number counted from 1 into the relative step that step_page takes. With
// current_page 4 (the fifth page), number 8 gives 8 - 1 - 4 = 3 and number 5 gives 0. The status
// text names the number asked for, even when the document has no such page.
void goto_page_number(int number) {
    char text[48];
    std::snprintf(text, sizeof text, "Goto page %d", number);
    set_status_text(text, STATUS_MESSAGE);
    step_page(number - 1 - current_page);
}

void key_help_window(HWND owner) {
    resources::register_dialogs();
    DialogBoxParam(app_instance, "DLGKEYHELP", owner, key_help_proc, 0);
}

void about_box(HWND owner) {
    resources::register_dialogs();
    // A result of -1 means that the box could not be created; any other value came from EndDialog.
    // The error code is fetched before MessageBox, which could replace it.
    if (DialogBoxParam(app_instance, MAKEINTRESOURCE(resources::IDD_ABOUT), owner, about_proc, 0) ==
        -1) {
        char text[32];
        std::snprintf(text, sizeof text, "Error %d", static_cast<int>(GetLastError()));
        MessageBox(owner, text, nullptr, MB_OK);
    }
    if (debug_flags & DBG_EVENT) std::puts("Dialog done");
}

void print_key_help() {
    for (const char* line : key_help_text)
        std::printf("%s\n", line);
    // Output to a pipe or file is buffered in blocks, so the flush makes the text arrive now and
    // not at exit.
    std::fflush(stdout);
}

int key_help_line_count() {
    return key_help_lines;
}
// The pointer is into the constant array: it stays valid for the whole run and must not be freed.
// Any index out of range, negative ones included, gives nullptr, so a caller can also loop until
// it gets one.
const char* key_help_line(int i) {
    return i >= 0 && i < key_help_lines ? key_help_text[i] : nullptr;
}

// Works in screen coordinates. An owner at left 100 and 800 wide with a dialog 300 wide gives x =
// 100 + (800 - 300) / 2 = 350. Without an owner, or when either rectangle cannot be read, the
// dialog stays where it is.
void center_on_owner(HWND dialog, HWND owner) {
    RECT self{}, parent{};
    if (!GetWindowRect(dialog, &self) || owner == nullptr || !GetWindowRect(owner, &parent)) return;
    int w = self.right - self.left, h = self.bottom - self.top;
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    int x = parent.left + (parent.right - parent.left - w) / 2;
    // An owner partly off the screen would take the dialog with it. On a screen 1024 wide, x = 900
    // with w = 300 would end at 1200, so x becomes 724.
    if (x < 0)
        x = 0;
    else if (x + w > screen_w)
        x = screen_w - w;
    int y = parent.top + (parent.bottom - parent.top - h) / 2;
    if (y < 0)
        y = 0;
    else if (y + h > screen_h)
        y = screen_h - h;
    // The flags make the call ignore the zero sizes and HWND_TOP, so only the position changes.
    SetWindowPos(dialog, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void view_log_dialog(HWND owner) {
    resources::register_dialogs();
    DialogBoxParam(app_instance, "DLGVIEWLOG", owner, log_proc, 0);
}

// Starts from the running program and not from the working directory, so the installed tree can be
// moved as a whole. For example /opt/v/bin/ovelo loses its last two parts and gives
// /opt/v/share/ovelo/Ovelo.html.
std::string help_page_path() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it. If the link cannot be read,
    // the bare file name is returned, relative to the working directory.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "Ovelo.html";
    exe[n] = '\0';
    std::string path = exe;
    // <tree>/bin/ovelo -> <tree>/share/ovelo/Ovelo.html
    for (int i = 0; i < 2; ++i) {
        std::size_t cut = path.rfind('/');
        // When no slash is left the path becomes ".", and a second round leaves it so.
        path = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    }
    return path + "/share/ovelo/Ovelo.html";
}

void show_help_topics(HWND owner) {
    std::string page = help_page_path();
    // ShellExecute reports success with a value above 32. The access test comes first, so an
    // unreadable page goes straight to the message.
    if (access(page.c_str(), R_OK) != 0 ||
        reinterpret_cast<std::intptr_t>(
            ShellExecute(owner, "open", page.c_str(), nullptr, nullptr, SW_SHOW)) <= 32) {
        char text[100];
        // The message must appear even when the string resource cannot be loaded, hence the
        // built-in text.
        if (load_string(app_instance, resources::IDS_HELP_FAILED, text, sizeof text) <= 0)
            std::snprintf(text, sizeof text, "Unable to activate help");
        set_status_text(text, STATUS_MESSAGE);
        // A status text alone is easily missed: say it, and where the page is to be read.
        std::string message = std::string(text) + "\r\n" + page;
        MessageBox(owner, message.c_str(), "Ovelo", MB_ICONEXCLAMATION);
    }
}
