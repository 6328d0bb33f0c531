// SPDX-License-Identifier: MIT
#include "platform/runtime/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/env.h"

namespace runtime {

namespace {
// Opens, reads, writes and examines files by path, and makes paths absolute. Reading passes from
// read_whole_file through fopen_regular_file to open_regular_file, where refuse_kind picks the
// errno for anything but a regular file. make_replacement_temporary first sweeps away abandoned
// temporaries, using file locks to tell them from those in use. Clean-up calls such as close may
// change errno, so the error paths save it first. GetFullPathName puts full_path into Win32 form.
int refuse_kind(mode_t mode) {
    errno = S_ISDIR(mode) ? EISDIR : ENXIO;
    return -1;
}
} // namespace

int open_regular_file(const char* path) {
    // Looked at before opening, so a device is not even opened (opening a tape or a terminal
    // has effects of its own); checked again on the descriptor against a swap in between.
    struct stat st;
    // stat follows links, so a link to a regular file is accepted.
    if (stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return refuse_kind(st.st_mode);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (flags = fcntl(fd, F_GETFL)) < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        // If the file was swapped for another kind, no call failed and errno means nothing, so the
        // kind decides. Otherwise the saved errno of the failed call is restored.
        if (!S_ISREG(st.st_mode)) return refuse_kind(st.st_mode);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* fopen_regular_file(const char* path, const char* mode) {
    int fd = open_regular_file(path);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, mode);
    // On success the stream owns the descriptor and fclose closes it; on failure it still belongs
    // to this function.
    if (f == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return f;
}

namespace {
constexpr std::string_view temporary_suffix = ".tmp-";

// Removes "<target>.tmp-??????" files whose writer is gone: the writer holds a lock for the
// file's whole life, so a lock that can be taken belongs to nobody.
void remove_stale_temporaries(const std::string& target) {
    // "/a/b.pk" gives the directory "/a/" and the prefix "b.pk.tmp-"; a bare "b.pk" is looked for
    // in ".".
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string prefix =
        std::string(slash == std::string::npos ? target : target.substr(slash + 1)) +
        std::string(temporary_suffix);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = readdir(d)) {
        std::string_view name = entry->d_name;
        // The 6 matches the six X's in make_replacement_temporary's pattern; the two must change
        // together.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        std::string path = (slash == std::string::npos ? std::string() : dir) + std::string(name);
        struct stat st;
        // lstat looks at the entry itself, so a link is skipped, as are other users' files.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // LOCK_NB makes the attempt fail at once while a writer holds the lock, so its file stays
        // and the sweep does not wait.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}
} // namespace

int make_replacement_temporary(const std::string& target, std::string& temp_name) {
    remove_stale_temporaries(target);
    std::string pattern = target + std::string(temporary_suffix) + "XXXXXX";
    // mkostemp writes the chosen letters over the X's, so pattern holds the real name from here
    // on. temp_name is set only on success.
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX) != 0) {
        int error = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = error;
        return -1;
    }
    temp_name = pattern;
    return fd;
}

std::optional<std::string> read_whole_file(const std::string& path) {
    std::FILE* f = fopen_regular_file(path.c_str());
    if (!f) return std::nullopt;
    std::string data;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.append(chunk, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    bool failed = std::ferror(f);
    int saved = errno;
    std::fclose(f);
    if (failed) {
        // EIO stands in when errno is 0, so a failed read always carries a reason.
        errno = saved ? saved : EIO;
        return std::nullopt;
    }
    return data;
}

bool write_whole_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int saved = errno;
    // fclose comes first so that the stream is released even after a short write. It also flushes
    // the buffer, so a full disk may show only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && saved) errno = saved;
    return ok;
}

std::int64_t file_size(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// From "/a/x", the path "../b/./c/" is joined to "/a/x/../b/./c/" and comes out as "/a/b/c/": ".."
// drops "x", "." goes, and the final slash is kept.
std::string full_path(std::string_view path) {
    std::string whole;
    if (path.empty() || path.front() != '/') {
        whole = current_directory();
        whole += '/';
    }
    whole += path;
    bool trailing_slash = !whole.empty() && whole.back() == '/';

    // The parts are views into whole, which must not change until result is built.
    std::vector<std::string_view> parts;
    std::string_view rest = whole;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to drop and is ignored, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    // With no parts left, as for "/a/..", the result is the root rather than "".
    if (result.empty() || trailing_slash) result += '/';
    return result;
}

} // namespace runtime

DWORD GetFullPathName(const char* name, DWORD size, char* buffer, char** file_part) {
    if (!name || !*name) {
        errno = ENOENT;
        SetLastError(ENOENT);
        return 0;
    }
    std::string full = runtime::full_path(name);
    // For "/a/b", a size of 4 returns 5 and leaves both buffer and *file_part untouched; a size of
    // 5 copies and returns 4.
    if (!buffer || size < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (file_part) {
        char* slash = std::strrchr(buffer, '/');
        *file_part = (slash && slash[1]) ? slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

DWORD GetFileAttributes(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        // With a null path stat is not called, so errno must be set here before it is copied.
        if (!path) errno = ENOENT;
        SetLastError(static_cast<DWORD>(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // access judges by the real user ID, and a read-only file system also gives READONLY.
    return access(path, W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
