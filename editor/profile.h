// SPDX-License-Identifier: MIT
// The editor's per-user profile: sections of named string and integer values.
//
// The storage is behind a record of procedures: the window program fills it with its settings
// file, tests with a map. This module owns the profile in force (set once at start-up) and the
// key names and defaults of the "Options" section. Values are read each time they are needed,
// never cached.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace editor {

struct Profile {
    void* context = nullptr;
    std::string (*get_string)(void* context, const std::string& section, const std::string& key,
                              const std::string& fallback) = nullptr;
    void (*set_string)(void* context, const std::string& section, const std::string& key,
                       const std::string& value) = nullptr;
    int (*get_int)(void* context, const std::string& section, const std::string& key,
                   int fallback) = nullptr;
    void (*set_int)(void* context, const std::string& section, const std::string& key,
                    int value) = nullptr;
};

// The profile in force; before set_profile, a process-wide in-memory one.
const Profile& profile();
void set_profile(const Profile& p);

std::string get_profile_string(const std::string& section, const std::string& key,
                               const std::string& fallback);
void set_profile_string(const std::string& section, const std::string& key,
                        const std::string& value);
int get_profile_int(const std::string& section, const std::string& key, int fallback);
void set_profile_int(const std::string& section, const std::string& key, int value);

// A profile held in memory (tests, and the default before start-up). Integers are kept as
// their decimal text, as a settings file keeps them.
struct MemoryProfile {
    std::map<std::pair<std::string, std::string>, std::string> values;
    Profile profile();
};

// The "Options" keys.
struct EditorFont {
    std::string name; // FontName, empty: the default font stays
    int size = 0;     // FontSize; the character height is size + 3
};
EditorFont read_editor_font();
void write_editor_font(const EditorFont& font);

struct TeXSettings {
    std::string program = "latex.exe"; // TeXProg
    std::string options;               // TeXOptions
    std::string args;                  // TeXArgs
    bool run_ovelo = false;            // RunOvelo
    bool synctex = true;               // SyncTeX: TeX writes NAME.synctex.gz for the viewer
    // TeX runs on to the end and names every error's file and line, unless the options say how
    // it is to interact or report (no profile key: the options are the user's say).
    bool list_every_error = true;
};
TeXSettings read_tex_settings();
void write_tex_settings(const TeXSettings& settings);

} // namespace editor
