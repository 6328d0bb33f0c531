// SPDX-License-Identifier: MIT
// The services behind the backend: named locks, the file-open dialog and the shell.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace win::detail;

// A handle comes back even when the name is already taken, so callers tell the two cases apart by
// the last error. It is set to 0 for a new lock, otherwise a stale ERROR_ALREADY_EXISTS from an
// earlier call could be misread.
HANDLE CreateMutex(const void*, BOOL, const char* name) {
    ensure_initialized();
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    HANDLE h = win::backend::create_lock(name, &existed);
    if (h) SetLastError(existed ? DWORD{ERROR_ALREADY_EXISTS} : DWORD{0});
    return h;
}

// Gives up nothing: the name stays held until CloseHandle passes the handle to release_lock.
BOOL ReleaseMutex(HANDLE mutex) {
    return mutex ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return win::backend::release_lock(handle) ? TRUE : FALSE;
}

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    ensure_initialized();
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if (!win::backend::choose_open_file(*ofn, &path)) return FALSE;
    if (ofn->Flags & OFN_FILEMUSTEXIST && access(path.c_str(), F_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The extra byte is the terminating NUL: with nMaxFile 260 the longest accepted path is 259
    // bytes. A longer one fails instead of being cut, since a cut path would name another file.
    if (path.size() + 1 > ofn->nMaxFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.find_last_of('/');
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(name);
    // A dot counts only within the file name: "/d/a.txt" has name 3 and dot 4, giving 5, while
    // "/d.x/read" has name 5 and dot 2, giving 0 for no extension.
    ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : 0);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(name);
        std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && name > 0) {
        // Drops the trailing slash except for the root: "/d/a.txt" gives "/d", "/a.txt" gives "/".
        std::string dir = path.substr(0, name > 1 ? name - 1 : 1);
        if (chdir(dir.c_str()) != 0) { /* the file was chosen; the directory stays */
        }
    }
    return TRUE;
}

void set_clipboard_text(const std::string& text) {
    ensure_initialized();
    win::backend::set_clipboard_text(text);
}

HINSTANCE ShellExecute(HWND, const char*, const char* file, const char*, const char*, int) {
    ensure_initialized();
    if (!file || !*file) return reinterpret_cast<HINSTANCE>(std::uintptr_t{2});
    // Callers follow the Win32 convention that a result above 32 means success, so 42 reports
    // success and 31 failure.
    return reinterpret_cast<HINSTANCE>(std::uintptr_t{win::backend::shell_open(file) ? 42u : 31u});
}

namespace {
// Built on first use, so register_string works even when called from another source file's static
// initializer.
std::map<UINT, std::string>& strings() {
    static std::map<UINT, std::string> table;
    return table;
}
} // namespace

void win::register_string(UINT id, const char* text) {
    strings()[id] = text ? text : "";
}

// An entry registered with empty text also returns 0, but leaves the last error alone.
int LoadString(HINSTANCE, UINT id, char* buffer, int size) {
    auto it = strings().find(id);
    if (it == strings().end() || !buffer || size <= 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    // The size check above keeps size - 1 from going negative and turning into a huge count here.
    // With size 4, "Hello" becomes "Hel".
    std::size_t n = std::min(it->second.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL GetVersionEx(OSVERSIONINFO* info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = OSVERSIONINFO{sizeof(OSVERSIONINFO), 3, 0, 0, VER_PLATFORM_WIN32_CE, ""};
    return TRUE;
}
