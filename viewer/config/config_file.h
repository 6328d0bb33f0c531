// SPDX-License-Identifier: MIT
// The configuration file "ovelo.cnf" and the recent-file list.
//
// The store is an ordered list of sections, each an ordered list of key=value entries. Names
// and keys compare without regard to ASCII case; a new section or entry goes at the end, and
// setting an existing key replaces its value in place, so entries keep the order of their
// first occurrence. Nothing is trimmed: blanks around a key or value belong to it.
//
// load_configuration reads the site file (found by kpathsea in its configuration-file format)
// and then the user file (user_configuration_path) into the one store, so user keys replace site keys.
// option_table looks its rows up in [Display] through display_lookup. save_configuration writes
// [Display] from the live option_values, [Last Used Files] from recent_files and every other
// section as it was read; it replaces the file through a temporary file and a rename, so a
// failed save leaves the old file whole.
//
// This module owns the store and recent_files; the document side (opening a file) pushes onto
// recent_files, the rest only reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ConfigEntry {
    std::string key;
    std::string value;
};

struct ConfigSection {
    std::string name;
    std::vector<ConfigEntry> entries;
};

extern std::vector<ConfigSection> configuration_store;

// The recently opened DVI files, newest first; entries may be empty texts.
extern std::vector<std::string> recent_files;

// The section of that name, created at the end when `create` is set; nullptr otherwise.
// The pointer is valid until the next section is created.
ConfigSection* find_section(std::string_view name, bool create);

// Sets key=value in the named section, creating section and entry as needed.
void set_entry(std::string_view section, std::string_view key, std::string_view value);

// The value of key in the named section; nullopt when either is missing.
std::optional<std::string> get_entry(std::string_view section, std::string_view key);

// The value of key in [Display]; nullopt when missing or empty.
std::optional<std::string> display_lookup(std::string_view key);

// Builds the store from the site and the user file and then recent_files. A site file that
// is found but cannot be read is reported in a message box; a missing or unreadable user file
// is skipped silently. kpathsea must have its program name set.
void load_configuration();

// Reads one file's text into the store (the line rules of ovelo.cnf). Lines before the first
// section header go to no section and are dropped.
void read_configuration_text(std::string_view text);

// Fills recent_files from [Last Used Files] (numFiles and lastFile<i>).
void load_recent_files();

// The file as save_configuration writes it.
std::string configuration_text();

// $XDG_CONFIG_HOME/ovelo/ovelo.cnf, else $HOME/.config/ovelo/ovelo.cnf, or nullopt when
// neither is set. load_configuration first moves a $HOME/ovelo.cnf of earlier versions there
// (once, never over a file already there; where it cannot be moved it is read in place), and
// save_configuration makes the directory.
std::optional<std::string> user_configuration_path();

// Writes the configuration (see the header comment). Returns true when a file was written;
// on failure the reason has been shown in a message box and the old file is untouched.
bool save_configuration();

// Empties the store and recent_files (the viewer's clean-up).
void free_configuration();
