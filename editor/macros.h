// SPDX-License-Identifier: MIT
// Text macros: named texts kept in the profile's "Macros" section.
//
// `MacroNames` lists the names joined by "," in list order; each name is also a key holding
// that macro's text (lines separated by carriage return and line feed); `LastMacro` names the
// macro inserted last. The list is kept sorted by name, ignoring case, as the dialog's sorted
// list shows it. Opening the dialog selects the first entry that begins with LastMacro
// (ignoring case); Insert and Delete act on the entry of that very name (ignoring case) only,
// so that "f" never replaces or removes "fig". The MacroList value owns its texts; nothing is
// cached between dialog openings.
#pragma once

#include <string>
#include <vector>

namespace editor {

struct MacroEntry {
    std::string name;
    std::string text;
};

struct MacroList {
    std::vector<MacroEntry> entries; // sorted by name, ignoring case
};

// Compares names ignoring (ASCII) case.
bool name_less(const std::string& a, const std::string& b);
bool begins_with_ignoring_case(const std::string& name, const std::string& prefix);

// Inserts an entry at its sorted place (after entries that compare equal); returns its index.
size_t add_macro_entry(MacroList& list, MacroEntry entry);

// The first entry whose name begins with `prefix`, ignoring case; -1 when none does, and for
// an empty prefix (an empty name field names no macro).
int find_macro(const MacroList& list, const std::string& prefix);
// The entry named `name`, ignoring case; -1 when none is (and for an empty name).
int find_macro_named(const MacroList& list, const std::string& name);

// Opening the dialog: MacroNames split at "," (empty pieces skipped), each with its text.
MacroList load_macros();
// The LastMacro value (empty when none).
std::string last_macro_name();

// Writes each entry's text under its name, then MacroNames.
void save_macros(const MacroList& list);

// Insert: the entry of that name (or a new one named `name`) gets `text`; LastMacro = name;
// all macros are saved. Returns the entry's index (the list's size when the name is empty:
// such a text is inserted but not kept, and no stored macro is touched).
size_t store_macro(MacroList& list, const std::string& name, const std::string& text);

// Delete: removes the entry of that name, if any, and saves all macros. Its own key stays
// in the profile. Returns whether an entry went.
bool delete_macro(MacroList& list, const std::string& name);

} // namespace editor
