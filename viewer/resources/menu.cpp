// SPDX-License-Identifier: MIT
#include "viewer/resources/resources.h"

#include <iterator>

namespace resources {

namespace {

// In text, & marks the access letter and a tab sets off the shortcut, which is display only:
// writing it here binds no key.
struct MenuItem {
    UINT id; // 0: separator
    const char* text;
    bool grayed;
};

// Adds after whatever the menu already holds; emptying it first is up to the caller.
void append_items(HMENU menu, const MenuItem* items, int count) {
    for (int i = 0; i < count; ++i) {
        if (items[i].id == 0)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenu(menu,
                       static_cast<UINT>(MF_STRING) |
                           (items[i].grayed ? static_cast<UINT>(MF_GRAYED) : 0u),
                       items[i].id, items[i].text);
    }
}

// Exit is not in this table because fill_file_menu puts it after the recent files.
constexpr MenuItem file_items[] = {
    {2004, "&Open...", false},      {2003, "&Close", false},
    {2006, "&Print", false},        {2007, "Print through &Dvips", true},
    {2005, "Page Se&tup...", true}, {2008, "P&rint Setup...", true},
};
constexpr MenuItem move_items[] = {
    {2015, "&Next Page\tEnter", false},
    {2018, "&Previous Page\tBack", false},
    {2014, "Page +5", false},
    {2017, "Page-5", false},
    {2013, "Page +10", false},
    {2016, "Page -10", false},
    {2009, "First Page\tCtrl+Home", false},
    {2012, "Last Page\tCtrl+End", false},
    {2010, "Goto Page", false},
    {40049, "URL &Back\tAlt+Left", false},
};
constexpr MenuItem view_items[] = {
    // Only the numeric pad's keys zoom: "-" on the main keyboard starts a negative prefix.
    {2020, "Zoom In\tNum +", false}, {2021, "Zoom Out\tNum -", false},
    {2011, "&Keep Position", false}, {40040, "Redraw Page\tCtrl+L", false},
    {40039, "Toggle &Grid", false},  {40050, "T&wo Pages", false},
    {2019, "Toggle PS", false},      {40047, "&Options", false},
};
constexpr MenuItem help_items[] = {
    {304, "&Topics", false},
    {40043, "View Log File", false},
    {2001, "&About...", false},
};

// N is deduced from the array itself, so the count follows the table when rows are added.
template <int N> HMENU popup(const MenuItem (&items)[N]) {
    HMENU menu = CreatePopupMenu();
    append_items(menu, items, N);
    return menu;
}

} // namespace

void fill_file_menu(HMENU file, const std::vector<std::string>& recent) {
    // Each deletion moves the remaining items up, so position 0 is removed until none is left. The
    // menu handle itself stays the same, so a bar holding it needs no change.
    while (GetMenuItemCount(file) > 0)
        DeleteMenu(file, 0, MF_BYPOSITION);
    append_items(file, file_items, static_cast<int>(std::size(file_items)));
    bool first = true;
    // Label and command both come from the index in recent, so empty entries leave gaps: {"a.dvi",
    // "", "c.dvi"} gives "&1 a.dvi" with command 2100 and "&3 c.dvi" with 2102. Only the first 10
    // entries are looked at, empty ones included.
    for (std::size_t i = 0; i < recent.size() && i < 10; ++i) {
        if (recent[i].empty()) continue;
        // Added only with the first entry shown, so an empty list does not leave two separators in
        // a row.
        if (first) AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        first = false;
        std::string text = "&";
        text += std::to_string(i + 1);
        text += ' ';
        text += recent[i];
        AppendMenu(file, MF_STRING, recent_file_command + i, text.c_str());
    }
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, 2002, "E&xit");
}

HMENU create_ovelo_menu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    fill_file_menu(file, {});
    // File must be appended first to match file_menu_position (0). With MF_POPUP the identifier
    // argument carries the submenu's handle, hence the cast.
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup(move_items)), "&Move");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup(view_items)), "&View");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup(help_items)), "&Help");
    return bar;
}

} // namespace resources
