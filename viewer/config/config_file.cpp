// SPDX-License-Identifier: MIT
// The configuration store, ovelo.cnf's reader and writer, and the recent-file list.
#include "viewer/config/config_file.h"

#include "platform/runtime/env.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Last: its macros (fopen, isblank, ...) must not reach the C++ headers.
#include <kpathsea/kpathsea.h>

std::vector<ConfigSection> configuration_store;
std::vector<std::string> recent_files;

namespace {

constexpr const char* display_section = "Display";
constexpr const char* files_section = "Last Used Files";

// The boxes of this module have no title of their own; this is what the system shows then.
constexpr const char* default_caption = "Error";

// A count in numFiles beyond this is a damaged file, not a list; it is cut here so a stray
// number cannot make the viewer allocate without bound.
constexpr int max_recent_files = 100;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void set_in_section(ConfigSection& section, std::string_view key, std::string_view value) {
    for (ConfigEntry& e : section.entries)
        if (same_name(e.key, key)) {
            e.value = value;
            return;
        }
    section.entries.push_back({std::string(key), std::string(value)});
}

// The index of the named section, appended when missing.
std::size_t section_index(std::string_view name) {
    for (std::size_t i = 0; i < configuration_store.size(); ++i)
        if (same_name(configuration_store[i].name, name)) return i;
    configuration_store.push_back({std::string(name), {}});
    return configuration_store.size() - 1;
}

bool read_file(const char* path, std::string& text) {
    std::FILE* f = runtime::fopen_regular_file(path);
    if (!f) return false;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool ok = !std::ferror(f);
    fclose(f);
    return ok;
}

// The site file as kpathsea finds it, or empty.
std::string site_configuration_path() {
    char* found = kpse_find_file("ovelo.cnf", kpse_cnf_format, true);
    if (!found) return {};
    std::string path = found;
    std::free(found);
    return path;
}

std::string value_text(const OptionRow& r) {
    switch (r.value_kind) {
    case KIND_BOOL:
        return *std::get<bool*>(r.target) ? "true" : "false";
    case KIND_BOOL3: {
        const std::uint8_t b3 = *std::get<std::uint8_t*>(r.target);
        return b3 == BOOL3_MAYBE ? "maybe" : (b3 ? "true" : "false");
    }
    case KIND_STRING: {
        const std::optional<std::string>& s = *std::get<std::optional<std::string>*>(r.target);
        return s ? *s : std::string();
    }
    case KIND_NUMBER:
        return std::to_string(*std::get<std::int32_t*>(r.target));
    case KIND_FLOAT: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f",
                      static_cast<double>(*std::get<float*>(r.target)));
        return buffer;
    }
    }
    return {};
}

// Where the file goes when it replaces `path`: a symbolic link is written through, so a
// user's linked configuration stays a link.
std::string replacement_target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) return resolved;
    }
    return path;
}

// Writes `text` to a fresh file next to `path` and renames it over `path`, so the old file
// stays whole until the new one is complete. False when any step fails (nothing replaced).
bool replace_file(const std::string& path, const std::string& text) {
    const std::string target = replacement_target(path);
    std::string temp;
    const int fd = runtime::make_replacement_temporary(target, temp);
    if (fd < 0) return false;

    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;

    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    // Renamed while still open: the open temporary's lock tells the next save it is in use.
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    if (close(fd) != 0) ok = false;
    return ok;
}

} // namespace

ConfigSection* find_section(std::string_view name, bool create) {
    for (ConfigSection& s : configuration_store)
        if (same_name(s.name, name)) return &s;
    if (!create) return nullptr;
    return &configuration_store[section_index(name)];
}

void set_entry(std::string_view section, std::string_view key, std::string_view value) {
    set_in_section(*find_section(section, true), key, value);
}

std::optional<std::string> get_entry(std::string_view section, std::string_view key) {
    const ConfigSection* s = find_section(section, false);
    if (!s) return std::nullopt;
    for (const ConfigEntry& e : s->entries)
        if (same_name(e.key, key)) return e.value;
    return std::nullopt;
}

std::optional<std::string> display_lookup(std::string_view key) {
    std::optional<std::string> value = get_entry(display_section, key);
    if (value && value->empty()) return std::nullopt;
    return value;
}

void read_configuration_text(std::string_view text) {
    // An index, not a pointer: creating a section may move the others.
    std::optional<std::size_t> current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        // A last line without a line end is read too; dropping it would lose that setting
        // and, on the next save, that entry of a carried-along section.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
                pos += 2;
            else
                pos += 1;
        }

        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                current = section_index(line.substr(1, close - 1));
                continue;
            }
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // An entry before any section header has nowhere to go; it is dropped.
        if (!current) continue;
        set_in_section(configuration_store[*current], line.substr(0, equals),
                       line.substr(equals + 1));
    }
}

void load_recent_files() {
    recent_files.clear();
    const std::optional<std::string> count_text = get_entry(files_section, "numFiles");
    if (!count_text) {
        recent_files.assign(4, std::string());
        return;
    }
    int count = std::atoi(count_text->c_str());
    if (count < 0) count = 0;
    if (count > max_recent_files) count = max_recent_files;
    for (int i = 0; i < count; ++i)
        recent_files.push_back(
            get_entry(files_section, "lastFile" + std::to_string(i)).value_or(std::string()));
}

namespace {

std::optional<std::string> non_empty_env(const char* name) {
    std::optional<std::string> value = runtime::get_env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::string joined(std::string dir, const char* leaf) {
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    return dir + leaf;
}

// The user file's directory, made with the missing parts up to the base directory
// (XDG_CONFIG_HOME itself may be made; HOME must exist). Private, as the base directories are.
bool make_user_configuration_directory(const std::string& file) {
    const std::string dir = file.substr(0, file.rfind('/'));
    const std::optional<std::string> xdg = non_empty_env("XDG_CONFIG_HOME");
    const std::string base = xdg ? *xdg : runtime::get_env("HOME").value_or("");
    std::size_t pos = xdg ? 1 : base.size() + (base.empty() || base.back() != '/');
    for (; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The file earlier versions kept in the home directory moves, once, to where the user file is
// now; until it can be moved it is read where it is. Never replaces a file already there.
std::optional<std::string> move_legacy_configuration(const std::string& user) {
    const std::optional<std::string> home = non_empty_env("HOME");
    if (!home) return std::nullopt;
    const std::string legacy = joined(*home, "ovelo.cnf");
    struct stat st;
    if (legacy == user || lstat(user.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    if (stat(legacy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (make_user_configuration_directory(user) && std::rename(legacy.c_str(), user.c_str()) == 0)
        return std::nullopt;
    std::string text;
    if (errno == EXDEV && read_file(legacy.c_str(), text) && replace_file(user, text) &&
        unlink(legacy.c_str()) == 0)
        return std::nullopt;
    return legacy;
}

} // namespace

std::optional<std::string> user_configuration_path() {
    if (const std::optional<std::string> xdg = non_empty_env("XDG_CONFIG_HOME"))
        return joined(*xdg, "ovelo/ovelo.cnf");
    const std::optional<std::string> home = runtime::get_env("HOME");
    if (!home) return std::nullopt;
    return joined(*home, ".config/ovelo/ovelo.cnf");
}

void load_configuration() {
    configuration_store.clear();

    const std::string site = site_configuration_path();
    if (!site.empty()) {
        std::string text;
        if (read_file(site.c_str(), text))
            read_configuration_text(text);
        else
            MessageBox(nullptr, "Fail reading site configuration file.", default_caption,
                       MB_ICONERROR);
    }

    if (const std::optional<std::string> user = user_configuration_path()) {
        const std::string file = move_legacy_configuration(*user).value_or(*user);
        std::string text;
        if (read_file(file.c_str(), text)) read_configuration_text(text);
    }

    if (configuration_store.empty()) {
        find_section(display_section, true);
        set_entry(files_section, "numFiles", "0");
    }
    load_recent_files();
}

std::string configuration_text() {
    std::string out = "[Display]\n";
    for (const OptionRow& r : option_table) {
        if (!r.resource || !r.saved) continue;
        out += r.resource;
        out += '=';
        out += value_text(r);
        out += '\n';
    }
    out += "[Last Used Files]\n";
    out += "numFiles=" + std::to_string(recent_files.size()) + "\n";
    for (std::size_t i = 0; i < recent_files.size(); ++i)
        out += "lastFile" + std::to_string(i) + "=" + recent_files[i] + "\n";
    for (const ConfigSection& s : configuration_store) {
        if (same_name(s.name, display_section) || same_name(s.name, files_section)) continue;
        out += "[" + s.name + "]\n";
        for (const ConfigEntry& e : s.entries)
            out += e.key + "=" + e.value + "\n";
    }
    return out;
}

bool save_configuration() {
    const std::string text = configuration_text();
    char message[PATH_MAX + 64];

    if (const std::optional<std::string> user = user_configuration_path()) {
        if (make_user_configuration_directory(*user) && replace_file(*user, text)) return true;
        std::snprintf(message, sizeof message, "%s not writable !", user->c_str());
        MessageBox(nullptr, message, default_caption, MB_ICONERROR);
        return false;
    }

    // Neither XDG_CONFIG_HOME nor HOME: the tree's local web2c directory, else the site file.
    if (char* expanded = kpse_path_expand("$TEXMFLOCAL/web2c")) {
        std::string dir = expanded;
        std::free(expanded);
        // Only the first directory of a path list; an empty expansion names none (never "/").
        dir = dir.substr(0, dir.find(':'));
        if (!dir.empty() && replace_file(dir + "/ovelo.cnf", text)) return true;
    }
    const std::string site = site_configuration_path();
    if (!site.empty() && replace_file(site, text)) return true;
    MessageBox(nullptr, "No place in $TEXMFCNF to save options.", default_caption, MB_ICONERROR);
    return false;
}

void free_configuration() {
    configuration_store.clear();
    recent_files.clear();
}
