// SPDX-License-Identifier: MIT
#include "viewer/ui/config_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/win/controls.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/raster/colour_names.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"
#include "viewer/resources/resources.h"
#include "viewer/specials/color.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/winmain.h"

// Runs a modal two-page property sheet over a shared set of options. When a page is created, its
// init handler copies options into the controls; a user's edit then enables Apply, and PSN_APPLY
// runs the page's apply function, which reads the controls back. A page that is accepted goes on
// to a common refresh of colours, cached glyphs and window, while a refused one keeps the sheet
// open. Both pages share the flag that tells program-made changes from the user's, and the sheet's
// handle is published only while the sheet runs.
HWND configuration_sheet = nullptr;

// The description serves as list text and as lookup key: dvi_apply compares the control's text
// with it in full and stores the matching name. The name is what goes into the option and into
// MODE.
const MfMode mf_modes[3] = {
    {"cx", 300, "Canon CX, SX, LBP-LX LaserJet (300dpi)"},
    {"deskjet", 300, "HP DeskJet 500 (300dpi)"},
    {"ljfour", 600, "HP LaserJet 4 (600dpi)"},
};

namespace {

using namespace resources;

// Set while a page fills its controls.
bool filling_pages = false;
// Scope guard for filling_pages. Setting a control's text sends EN_CHANGE at once, inside the init
// handler, so the flag must be up before the first control is filled; the destructor lowers it on
// leaving. It clears the flag rather than restoring an earlier value, so guards must not be
// nested.
struct Filling {
    Filling() { filling_pages = true; }
    ~Filling() { filling_pages = false; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;
};

// Reads at most 255 characters; longer text is cut to fit the buffer with its terminating zero.
std::string item_text(HWND page, int id) {
    char buffer[256];
    GetDlgItemText(page, id, buffer, sizeof buffer);
    return buffer;
}

// Selects the first entry that begins with text, ignoring case.
void select_prefix(HWND page, int id, const std::optional<std::string>& text) {
    // An unset option leaves the selection alone. The start index -1 makes the search cover the
    // list from its first entry.
    if (text)
        SendDlgItemMessage(page, id, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text->c_str()));
}

// A dialog procedure's own return value only says whether the message was handled; the sheet reads
// the real answer to a notification from DWLP_MSGRESULT. Callers therefore set it here and then
// return 1.
void set_answer(HWND page, LONG_PTR value) {
    SetWindowLongPtr(page, DWLP_MSGRESULT, value);
}

// After a page was applied: colours, glyph copies and the page bitmap follow the new options.
void applied(HWND page) {
    // Expects the apply function to have stored the new options already. This call greys the Apply
    // button again until the next edit.
    PropSheet_UnChanged(GetParent(page), page);
    set_answer(page, PSNRET_NOERROR);
    init_colors();
    discard_shrunk_copies();
    invalidate_grey_palette();
    reconfig();
    if (client_window != nullptr) clear_window(nullptr, client_window);
    // The redraw comes last, after the colours and cached copies have been renewed, so that the
    // page is not drawn from the old ones.
    step_page(0);
}

// --- DVI File Configuration ---------------------------------------------------------------

LRESULT dvi_init(HWND page, UINT, WPARAM, LPARAM) {
    Filling filling;
    SetDlgItemInt(page, IDC_CONF_PPI, static_cast<UINT>(option_values.pixelsPerInch), FALSE);
    SetDlgItemText(page, IDC_CONF_ALTFONT,
                   option_values.altFont ? option_values.altFont->c_str() : "");
    for (const MfMode& mode : mf_modes)
        SendDlgItemMessage(page, IDC_CONF_MFMODE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(mode.description));
    // The option holds the short name, the list the descriptions, so the name is translated first:
    // "ljfour" selects "HP LaserJet 4 (600dpi)". An unset or unlisted mode selects nothing.
    if (option_values.mfMode)
        for (const MfMode& mode : mf_modes)
            if (*option_values.mfMode == mode.name)
                SendDlgItemMessage(page, IDC_CONF_MFMODE, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(mode.description));
    for (const PaperEntry& paper : paper_table) {
        char text[128];
        // The name comes first, padded to ten columns, because dvi_apply recovers it by cutting
        // the entry at its first blank. A name containing a blank would not survive that.
        std::snprintf(text, sizeof text, "%-10s%s", paper.name, paper.size);
        SendDlgItemMessage(page, IDC_CONF_PAPER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    select_prefix(page, IDC_CONF_PAPER, option_values.paper);
    CheckDlgButton(page, IDC_CONF_MAKEPK, option_values.makePk ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

// Stores the DVI page's controls in the options. It has no check that refuses, so page_notify goes
// on to the refresh each time.
bool dvi_apply(HWND page) {
    std::string ppi = item_text(page, IDC_CONF_PPI);
    option_values.pixelsPerInch = std::atoi(ppi.c_str());
    // A field that reads as 0, such as an empty one, leaves BDPI as it was.
    if (option_values.pixelsPerInch != 0) setenv("BDPI", ppi.c_str(), 1);
    option_values.altFont = item_text(page, IDC_CONF_ALTFONT);
    // Cleared first, so text that equals none of the descriptions leaves the mode unset.
    option_values.mfMode.reset();
    std::string mode_text = item_text(page, IDC_CONF_MFMODE);
    for (const MfMode& mode : mf_modes)
        if (mode_text == mode.description) {
            option_values.mfMode = std::string(mode.name);
            setenv("MODE", mode.name, 1);
        }
    option_values.paper.reset();
    std::string paper = item_text(page, IDC_CONF_PAPER);
    if (!paper.empty()) {
        std::size_t blank = paper.find(' ');
        // Keeps the paper's name alone: an entry starting "a4" and eight blanks becomes "a4". Text
        // without a blank is taken whole.
        if (blank != std::string::npos) paper.resize(blank);
        option_values.paper = paper;
        set_paper();
        compute_shrunk_page_size();
    }
    option_values.makePk = IsDlgButtonChecked(page, IDC_CONF_MAKEPK) == BST_CHECKED;
    return true;
}

// --- View Configuration -------------------------------------------------------------------

// The colour texts the View page showed when it was filled.
std::string shown_fore, shown_back;

// Shows the option's colour (the default's name when unset), typed in when the list lacks it,
// and remembers the text shown.
void shown_colour(HWND page, int id, const std::optional<std::string>& option, const char* fallback,
                  std::string& shown) {
    // An option set to empty text counts as unset here, so the fallback name is shown.
    std::optional<std::string> text = option && !option->empty() ? option : std::string(fallback);
    select_prefix(page, id, text);
    // A failed search in the newly filled list leaves no selection, which CB_GETCURSEL reports as
    // CB_ERR. That is how a colour given as numbers gets into the edit field.
    if (SendDlgItemMessage(page, id, CB_GETCURSEL, 0, 0) == CB_ERR)
        SetDlgItemText(page, id, text->c_str());
    // Read back from the control instead of copied from the option: the list's spelling may differ
    // in case, and that difference must not look like an edit in view_apply.
    shown = item_text(page, id);
}

LRESULT view_init(HWND page, UINT, WPARAM, LPARAM) {
    Filling filling;
    char text[64];
    std::snprintf(text, sizeof text, "%2.4f", static_cast<double>(option_values.gamma));
    SetDlgItemText(page, IDC_CONF_GAMMA, text);
    // Signed, unlike the resolution on the other page, so a negative density would show its minus
    // sign.
    SetDlgItemInt(page, IDC_CONF_DENSITY, static_cast<UINT>(option_values.densityPercent), TRUE);
    CheckDlgButton(page, IDC_CONF_GREY, option_values.grey ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_CONF_REVERSE,
                   option_values.reverseVideo ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < colour_name_count; ++i) {
        LPARAM name = reinterpret_cast<LPARAM>(colour_name_table[i].name);
        SendDlgItemMessage(page, IDC_CONF_FORE, CB_ADDSTRING, 0, name);
        SendDlgItemMessage(page, IDC_CONF_BACK, CB_ADDSTRING, 0, name);
    }
    shown_colour(page, IDC_CONF_FORE, option_values.foreground, "black", shown_fore);
    shown_colour(page, IDC_CONF_BACK, option_values.background, "white", shown_back);
    return 1;
}

// A colour as the options take it: a colour name or one of its forms, or the "rgb", "gray" and
// "cmyk" forms of the colour specials. Anything else would be drawn as black without a word.
bool known_colour(const std::string& text) {
    // Leading blanks are skipped, and text that is empty or all blanks is refused. For the three
    // special forms the keyword and its following blank decide; the numbers after it are not
    // examined here.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    std::string t = text.substr(start);
    for (const char* form : {"rgb ", "gray ", "cmyk "})
        if (t.compare(0, std::strlen(form), form) == 0) return true;
    return colour_name_known(t.c_str());
}

// Checks both colours before it writes any option, so a refusal leaves every option as it was. The
// order of the two parts must stay.
bool view_apply(HWND page) {
    for (auto [id, shown] :
         {std::pair{IDC_CONF_FORE, &shown_fore}, std::pair{IDC_CONF_BACK, &shown_back}}) {
        std::string text = item_text(page, id);
        // Text equal to what the page showed passes unchecked, so a colour that was already in the
        // options cannot block changes to the other fields.
        if (text == *shown || known_colour(text)) continue;
        std::string message = "Unknown colour \"" + text + "\".";
        MessageBox(page, message.c_str(), "View Configuration", MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(page, id));
        return false;
    }
    option_values.gamma = static_cast<float>(std::atof(item_text(page, IDC_CONF_GAMMA).c_str()));
    option_values.densityPercent = std::atoi(item_text(page, IDC_CONF_DENSITY).c_str());
    option_values.grey = IsDlgButtonChecked(page, IDC_CONF_GREY) == BST_CHECKED;
    option_values.reverseVideo = IsDlgButtonChecked(page, IDC_CONF_REVERSE) == BST_CHECKED;
    // Only a colour the user changed becomes an option (and so reaches ovelo.cnf).
    if (std::string text = item_text(page, IDC_CONF_FORE); text != shown_fore)
        option_values.foreground = text;
    if (std::string text = item_text(page, IDC_CONF_BACK); text != shown_back)
        option_values.background = text;
    return true;
}

// Shared PSN handling for both pages, which differ in the apply function and in whether they
// answer Help. Apply and leaving the page put their result in DWLP_MSGRESULT; notifications not
// listed return 0, as unhandled.
LRESULT page_notify(HWND page, LPARAM lParam, bool (*apply)(HWND), bool answers_help) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    switch (header->code) {
    case PSN_APPLY:
        // A page that cannot be taken as it is stays open, its options unchanged.
        if (!apply(page)) {
            set_answer(page, PSNRET_INVALID);
            return 1;
        }
        applied(page);
        return 1;
    case PSN_KILLACTIVE:
        set_answer(page, FALSE); // leaving is always allowed
        return 1;
    case PSN_HELP:
        return answers_help ? 1 : 0;
    default:
        return 0;
    }
}

LRESULT dvi_notify(HWND page, UINT, WPARAM, LPARAM lParam) {
    return page_notify(page, lParam, dvi_apply, true);
}
LRESULT view_notify(HWND page, UINT, WPARAM, LPARAM lParam) {
    return page_notify(page, lParam, view_apply, false);
}

// A user's edit enables the sheet's Apply button; the texts the pages are filled with at
// WM_INITDIALOG do not count.
LRESULT page_command(HWND page, UINT, WPARAM wParam, LPARAM) {
    // Without this test, filling a page would enable Apply before the user had touched anything.
    if (filling_pages) return 0;
    WORD code = HIWORD(wParam);
    if (code == EN_CHANGE || code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == BN_CLICKED)
        PropSheet_Changed(GetParent(page), page);
    return 0;
}

constexpr MessageEntry dvi_entries[] = {
    {WM_INITDIALOG, dvi_init}, {WM_NOTIFY, dvi_notify}, {WM_COMMAND, page_command}};
constexpr DispatchTable dvi_table = make_table(dvi_entries, DEFAULT_RETURN_ZERO);
constexpr MessageEntry view_entries[] = {
    {WM_INITDIALOG, view_init}, {WM_NOTIFY, view_notify}, {WM_COMMAND, page_command}};
constexpr DispatchTable view_table = make_table(view_entries, DEFAULT_RETURN_ZERO);

INT_PTR dvi_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(dvi_table, page, message, wParam, lParam);
}
INT_PTR view_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(view_table, page, message, wParam, lParam);
}

// PropertySheet does not return until a modal sheet closes, so the handle has to be caught here.
// The callback is also called before the window exists, hence the test for PSCB_INITIALIZED.
int sheet_callback(HWND sheet, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED) configuration_sheet = sheet;
    return 0;
}

} // namespace

void show_configuration(HWND owner) {
    register_dialogs();
    PROPSHEETPAGE pages[2]{};
    pages[0].dwSize = sizeof pages[0];
    pages[0].hInstance = app_instance;
    pages[0].pszTemplate = "DLGCONFIGDVI";
    pages[0].pfnDlgProc = dvi_proc;
    // Enables the Help button for this page only, matching the answers_help argument that
    // dvi_notify passes.
    pages[0].dwFlags = PSP_HASHELP;
    pages[1].dwSize = sizeof pages[1];
    pages[1].hInstance = app_instance;
    pages[1].pszTemplate = "DLGCONFIGVIEW";
    pages[1].pfnDlgProc = view_proc;
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp points to an array of page structures, not page handles.
    // Without PSH_USECALLBACK, sheet_callback would not be called and configuration_sheet would
    // stay null.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hwndParent = owner;
    header.hInstance = app_instance;
    header.pszCaption = "Ovelo Configuration";
    header.nPages = 2;
    header.nStartPage = 0;
    header.ppsp = pages;
    header.pfnCallback = sheet_callback;
    PropertySheet(&header);
    // The sheet's window is gone once the modal call returns, so the handle must not be left for
    // the main loop to use.
    configuration_sheet = nullptr;
}
