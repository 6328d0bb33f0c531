// SPDX-License-Identifier: MIT
#include "editor/environment.h"

#include "editor/messages.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/tree.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace editor {

namespace {
// Written through set_tex_root, which environment_setup calls first; read_texmf_cnf_value builds
// its file name from it, so a lookup needs the root set beforehand.
std::string the_tex_root;
}

const std::string& tex_root() {
    return the_tex_root;
}
void set_tex_root(const std::string& root) {
    the_tex_root = root;
}

std::string tex_root_from_program_path(const std::string& program_path) {
    std::string dir = program_path;
    for (int cut = 0; cut < 2; ++cut) {
        auto slash = dir.rfind('/');
        if (slash == std::string::npos) return "/";
        dir.erase(slash);
    }
    // "/opt/t/bin/prog" becomes "/opt/t/bin", then "/opt/t"; "/bin/prog" becomes "/bin", then an
    // empty string, which stands for the file-system root.
    return dir.empty() ? "/" : dir;
}

std::string own_program_path() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so the length has to come from its return value.
    return std::string(buffer.data(), static_cast<size_t>(n));
}

int read_env_value(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    if (!text) {
        value.clear();
        return -1;
    }
    value = text;
    // A value that is set but empty gives 0, which keeps it distinct from the -1 of an absent one;
    // environment_setup relies on this for PATH.
    return static_cast<int>(value.size());
}

int write_env_value(const std::string& name, const std::string& text) {
    return setenv(name.c_str(), text.c_str(), 1) == 0 ? 0 : -1;
}

// The root "/" already ends in a slash; joining it plainly would give "//bin", which would not
// match a "/bin" element in PATH.
static std::string join_dir(const std::string& root, const char* leaf) {
    return root == "/" ? std::string("/") + leaf : root + "/" + leaf;
}

std::string path_with_tree_bin(const std::string& path, bool had_path, const std::string& root) {
    std::string bin = join_dir(root, "bin");
    std::string result = path;
    if (!had_path) {
        size_t n = confstr(_CS_PATH, nullptr, 0);
        if (n > 0) {
            std::string def(n, '\0');
            confstr(_CS_PATH, def.data(), n);
            // confstr counts the terminating null in n. Left in, it would end the string early at
            // setenv and lose the bin directory appended after it.
            def.resize(n - 1);
            result = def;
        }
    }
    size_t start = 0;
    while (start <= result.size()) {
        size_t end = result.find(':', start);
        if (end == std::string::npos) end = result.size();
        // Whole elements are compared, so "/opt/t/bin2" does not pass for "/opt/t/bin".
        if (result.compare(start, end - start, bin) == 0) return result;
        start = end + 1;
    }
    // An empty PATH gets no colon, since a leading one would make an empty element, which means
    // the current directory.
    if (!result.empty()) result += ':';
    return result + bin;
}

void environment_setup(const std::string& program_path) {
    set_tex_root(tex_root_from_program_path(program_path));
    write_env_value("TEXMFCNF", runtime::texmfcnf_for(runtime::tree_layout(tex_root())));
    runtime::export_font_directory();
    std::string path;
    bool had_path = read_env_value("PATH", path) >= 0;
    std::string extended = path_with_tree_bin(path, had_path, tex_root());
    if (!had_path || extended != path) write_env_value("PATH", extended);
}

bool read_texmf_cnf_value(const std::string& name, std::string& result) {
    std::string file = runtime::tree_layout(tex_root()).data_dir + "/texmf.cnf";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        show_error("Cannot open %s", file.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        auto cr = line.rfind('\r');
        if (cr != std::string::npos) line.erase(cr);
        if (line.compare(0, name.size(), name) != 0) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) return false;
        size_t start = eq + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        size_t end = line.find_first_of(";:", start);
        // "PKFONTS = /a//;/b" gives "/a//"; without a separator, npos as the count takes the rest
        // of the line.
        std::string value = line.substr(start, end == std::string::npos ? end : end - start);
        if (value.empty()) return false;
        result = value;
        return true;
    }
    return false;
}

} // namespace editor
