// SPDX-License-Identifier: MIT
#include "platform/runtime/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace runtime {

// Reads and changes the process's environment and current directory, first as functions in the
// runtime namespace, then in Win32 form. The state is the process's own, so a change here is seen
// by later calls and inherited by programs started with this environment. GetCurrentDirectory
// builds on current_directory, and the Win32 forms copy errno into SetLastError when they fail.
std::optional<std::string> get_env(const char* name) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) return std::nullopt;
    return std::string(v);
}

// Only an unset variable gives the fallback; one that is set but empty gives "".
std::string get_env_or(const char* name, const std::string& fallback) {
    return get_env(name).value_or(fallback);
}

bool set_env(const char* name, const std::string& value) {
    if (!name) {
        errno = EINVAL;
        return false;
    }
    return setenv(name, value.c_str(), 1) == 0;
}

bool unset_env(const char* name) {
    if (!name) {
        errno = EINVAL;
        return false;
    }
    return unsetenv(name) == 0;
}

// For example, "/usr/bin::bin:/usr/local/bin" becomes "/usr/bin:/usr/local/bin". The views point
// into the environment's own text, so PATH is replaced only after the scan.
void keep_absolute_path_directories() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return;
    std::string kept;
    std::string_view rest = path;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view element = rest.substr(0, colon);
        if (!element.empty() && element.front() == '/') {
            if (!kept.empty()) kept += ':';
            kept += element;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (kept.empty()) {
        // The first confstr call returns the size needed, counting the NUL, or 0 when there is no
        // value. The resize below drops that NUL; an empty result leads to the fixed list.
        std::size_t n = confstr(_CS_PATH, nullptr, 0);
        std::string fallback(n > 0 ? n : 1, '\0');
        if (n > 0) confstr(_CS_PATH, fallback.data(), n);
        fallback.resize(std::strlen(fallback.c_str()));
        kept = fallback.empty() ? "/usr/bin:/bin" : fallback;
    }
    if (kept != path) setenv("PATH", kept.c_str(), 1);
}

std::string current_directory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        // ERANGE alone means that the buffer was too small, so it is doubled (256, 512, ...);
        // other errors end the loop.
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace runtime

DWORD GetCurrentDirectory(DWORD size, char* buffer) {
    std::string dir = runtime::current_directory();
    if (dir.empty()) {
        SetLastError(static_cast<DWORD>(errno));
        return 0;
    }
    // For "/tmp", a size of 4 returns 5 and copies nothing; a size of 5 copies and returns 4. A
    // result not below size therefore means that the buffer was too small.
    if (!buffer || size < dir.size() + 1) return static_cast<DWORD>(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

bool SetCurrentDirectory(const char* path) {
    if (!path || !*path) {
        errno = ENOENT;
        SetLastError(ENOENT);
        return false;
    }
    if (chdir(path) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    return true;
}
