// SPDX-License-Identifier: MIT
#include "editor/macros.h"

#include "editor/profile.h"

#include <algorithm>
#include <cctype>

namespace editor {

// The cast keeps bytes above 127 from reaching tolower as negative values where char is signed,
// which is undefined behavior.
static char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool name_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

bool begins_with_ignoring_case(const std::string& name, const std::string& prefix) {
    if (prefix.size() > name.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(name[i]) != lower(prefix[i])) return false;
    return true;
}

size_t add_macro_entry(MacroList& list, MacroEntry entry) {
    // The binary search relies on the list already being sorted by name_less. It stops behind
    // equal names, so names differing only in case keep the order they were added in.
    auto at = std::upper_bound(
        list.entries.begin(), list.entries.end(), entry.name,
        [](const std::string& name, const MacroEntry& e) { return name_less(name, e.name); });
    // Taken before the insert, which invalidates the iterator.
    size_t index = static_cast<size_t>(at - list.entries.begin());
    list.entries.insert(at, std::move(entry));
    return index;
}

int find_macro(const MacroList& list, const std::string& prefix) {
    // Every name begins with the empty text: matching it would let an unnamed Insert or Delete
    // overwrite or remove whichever macro happens to sort first.
    if (prefix.empty()) return -1;
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (begins_with_ignoring_case(list.entries[i].name, prefix)) return static_cast<int>(i);
    return -1;
}

int find_macro_named(const MacroList& list, const std::string& name) {
    if (name.empty()) return -1;
    // Equal length plus a matching prefix means the whole name matches: "f" fails against "fig" on
    // size, while "FIG" matches it.
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].name.size() == name.size() &&
            begins_with_ignoring_case(list.entries[i].name, name))
            return static_cast<int>(i);
    return -1;
}

MacroList load_macros() {
    MacroList list;
    std::string names = get_profile_string("Macros", "MacroNames", "");
    size_t start = 0;
    // With "a,b" (size 3) start goes 0, 2, 4 and the loop ends. The step past the final piece is
    // what makes start exceed the size.
    while (start <= names.size()) {
        size_t end = names.find(',', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        // Inserting through add_macro_entry sorts the list again, so the order stored in
        // MacroNames need not be trusted.
        if (!name.empty()) add_macro_entry(list, {name, get_profile_string("Macros", name, "")});
        start = end + 1;
    }
    return list;
}

std::string last_macro_name() {
    return get_profile_string("Macros", "LastMacro", "");
}

void save_macros(const MacroList& list) {
    std::string names;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        set_profile_string("Macros", list.entries[i].name, list.entries[i].text);
        if (i > 0) names += ',';
        names += list.entries[i].name;
    }
    set_profile_string("Macros", "MacroNames", names);
}

size_t store_macro(MacroList& list, const std::string& name, const std::string& text) {
    int found = find_macro_named(list, name);
    // A nameless macro would need an empty key, which a settings file cannot hold: its text
    // is inserted but not kept.
    if (name.empty()) {
        set_profile_string("Macros", "LastMacro", name);
        save_macros(list);
        return list.entries.size();
    }
    // An existing entry keeps its stored spelling: storing "FIG" over "fig" changes only the text,
    // while LastMacro becomes "FIG". Opening the dialog still finds the entry because find_macro
    // ignores case.
    size_t index = found >= 0 ? static_cast<size_t>(found) : add_macro_entry(list, {name, ""});
    list.entries[index].text = text;
    set_profile_string("Macros", "LastMacro", name);
    save_macros(list);
    return index;
}

// The macro disappears for load_macros because save_macros rewrites MacroNames without it; that
// list alone decides which keys are read back. The save also happens when nothing was found.
bool delete_macro(MacroList& list, const std::string& name) {
    int found = find_macro_named(list, name);
    if (found >= 0) list.entries.erase(list.entries.begin() + found);
    save_macros(list);
    return found >= 0;
}

} // namespace editor
