// SPDX-License-Identifier: MIT
#include "editor/profile.h"

#include <cstdlib>

namespace editor {

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// The context is the address of a MemoryProfile's values, put there by MemoryProfile::profile().
// The cast is unchecked, so Values must stay the same map type as that field.
Values& values_of(void* context) {
    return *static_cast<Values*>(context);
}

// Looks the pair up with find, since operator[] would add an empty entry for each key merely read.
// A stored empty text counts as present and is returned instead of the fallback.
std::string memory_get_string(void* context, const std::string& section, const std::string& key,
                              const std::string& fallback) {
    auto& values = values_of(context);
    auto it = values.find({section, key});
    return it == values.end() ? fallback : it->second;
}

void memory_set_string(void* context, const std::string& section, const std::string& key,
                       const std::string& value) {
    // Creates the entry or overwrites the one already there.
    values_of(context)[{section, key}] = value;
}

int memory_get_int(void* context, const std::string& section, const std::string& key,
                   int fallback) {
    auto& values = values_of(context);
    auto it = values.find({section, key});
    if (it == values.end()) return fallback;
    // The fallback serves absent keys only: a stored "12pt" reads as 12 and a stored "abc" as 0.
    return std::atoi(it->second.c_str());
}

// Stores decimal text in the same map as the strings, so memory_get_string on this key gives "12"
// for 12.
void memory_set_int(void* context, const std::string& section, const std::string& key, int value) {
    values_of(context)[{section, key}] = std::to_string(value);
}

// Must stay defined before `current`: objects in one source file are initialised in order of
// definition, and `current` takes the address of this store's map.
MemoryProfile default_store;
Profile current = default_store.profile();

} // namespace

// The record points into this object, so the object must outlive each copy of the record; all
// copies read and write the same map.
Profile MemoryProfile::profile() {
    Profile p;
    p.context = &values;
    p.get_string = memory_get_string;
    p.set_string = memory_set_string;
    p.get_int = memory_get_int;
    p.set_int = memory_set_int;
    return p;
}

const Profile& profile() {
    return current;
}
// Copies the record, not the storage behind it. The getters and setters below call its procedures
// without a null check, so all four must be filled in.
void set_profile(const Profile& p) {
    current = p;
}

std::string get_profile_string(const std::string& section, const std::string& key,
                               const std::string& fallback) {
    return current.get_string(current.context, section, key, fallback);
}
void set_profile_string(const std::string& section, const std::string& key,
                        const std::string& value) {
    current.set_string(current.context, section, key, value);
}
int get_profile_int(const std::string& section, const std::string& key, int fallback) {
    return current.get_int(current.context, section, key, fallback);
}
void set_profile_int(const std::string& section, const std::string& key, int value) {
    current.set_int(current.context, section, key, value);
}

// An absent key gives an empty name or size 0.
EditorFont read_editor_font() {
    EditorFont font;
    font.name = get_profile_string("Options", "FontName", "");
    font.size = get_profile_int("Options", "FontSize", 0);
    return font;
}

void write_editor_font(const EditorFont& font) {
    set_profile_string("Options", "FontName", font.name);
    set_profile_int("Options", "FontSize", font.size);
}

// Any non-zero integer counts as true for the two flags. list_every_error has no key and keeps the
// true of its initialiser.
TeXSettings read_tex_settings() {
    TeXSettings s;
    s.program = get_profile_string("Options", "TeXProg", "latex.exe");
    s.options = get_profile_string("Options", "TeXOptions", "");
    s.args = get_profile_string("Options", "TeXArgs", "");
    s.run_ovelo = get_profile_int("Options", "RunOvelo", 0) != 0;
    s.synctex = get_profile_int("Options", "SyncTeX", 1) != 0;
    return s;
}

// Flags are stored as 1 or 0; list_every_error is not written.
void write_tex_settings(const TeXSettings& s) {
    set_profile_string("Options", "TeXProg", s.program);
    set_profile_string("Options", "TeXOptions", s.options);
    set_profile_string("Options", "TeXArgs", s.args);
    set_profile_int("Options", "RunOvelo", s.run_ovelo ? 1 : 0);
    set_profile_int("Options", "SyncTeX", s.synctex ? 1 : 0);
}

} // namespace editor
