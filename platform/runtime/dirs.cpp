// SPDX-License-Identifier: MIT
#include "platform/runtime/dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

// Works out where the user's directories lie from environment variables and, for some callers,
// creates and checks them. env_value folds an unset variable and an empty one into "", so the
// fallbacks in directory_path and cache_home need a single test. The path functions only build
// text; output_directory and scratch_directory hand that text to ensure_private_directory, while
// runtime_directory makes its own checks on an opened descriptor. These three report failure as ""
// with errno set. Nothing is cached between calls, and export_font_directory is the one function
// here that changes the environment.
std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// XDG_CACHE_HOME is returned as it stands, while a home directory gets "/.cache" appended:
// HOME=/home/a gives /home/a/.cache.
std::string cache_home() {
    std::string xdg = env_value("XDG_CACHE_HOME");
    if (!xdg.empty()) return xdg;
    std::string home = env_value("HOME");
    if (home.empty()) {
        // A service or a stripped environment: the password entry still knows the home.
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    // The result is never empty, so directory_path does not build a path from nothing.
    if (home.empty()) home = "/tmp";
    return home + "/.cache";
}

// The size test keeps the root: "/a//" becomes "/a", but "//" stops at "/" instead of becoming
// empty.
std::string strip_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A value from the variable is the whole path, and leaf is used only for the default: "/x/" in the
// variable gives "/x", not "/x/output".
std::string directory_path(const char* variable, const char* leaf) {
    std::string dir = env_value(variable);
    if (dir.empty()) dir = cache_home() + "/ovelo/" + leaf;
    return strip_trailing_slashes(dir);
}

// mkdir -p with mode 0700 for every part it creates.
bool make_directories(const std::string& path) {
    // Starting at 1 skips the leading slash, so mkdir never gets an empty name. For "/a/b",
    // position 2 makes "/a" and position 4, the end, makes "/a/b".
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // EEXIST also comes back for a plain file, so success does not prove that the path is a
        // directory; the caller's stat settles that.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The checks follow the creation, so a directory that was already there is judged like a fresh
// one. A wrong mode is refused, not corrected.
std::string ensure_private_directory(const std::string& path, const char* what, bool keep_unread,
                                     std::string* error) {
    // Building the message may change errno, so it is saved first and put back for the caller.
    auto fail = [&](const char* reason) {
        int saved = errno;
        if (error) *error = std::string("cannot create ") + what + " " + path + ": " + reason;
        errno = saved;
        return std::string();
    };
    if (!make_directories(path)) return fail(std::strerror(errno));
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    // stat succeeded here, so errno says nothing about the refusal and is set by hand, as in the
    // checks below.
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return fail(std::strerror(ENOTDIR));
    }
    // Files in it are truncated by name: a directory others can write to (or own) would let
    // them plant links there.
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        return fail("owned by another user");
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        errno = EPERM;
        return fail("writable by other users");
    }
    // Only the read bits count, not the search bits: with keep_unread 0711 passes and 0755 is
    // refused. Without it, as for the scratch directory, 0755 passes too.
    if (keep_unread && (st.st_mode & (S_IRGRP | S_IROTH))) {
        errno = EPERM;
        return fail("readable by other users");
    }
    return path;
}

} // namespace

// Unlike make_directories, this creates only the last part, so the base directory must already
// exist.
std::string runtime_directory(const std::string& name, const char* what, std::string* error) {
    std::string base = env_value("XDG_RUNTIME_DIR");
    if (base.empty()) base = env_value("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string path = strip_trailing_slashes(base) + "/" + name + "-" + std::to_string(getuid());
    auto fail = [&](int code, const char* reason) {
        if (error) *error = std::string("cannot use ") + what + " " + path + ": " + reason;
        errno = code;
        return std::string();
    };
    // EEXIST is no failure yet: what is there goes through the same checks as a new directory.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno, std::strerror(errno));
    // Whatever is there now: opened without following a link, and judged by what was opened.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        // With O_DIRECTORY and O_NOFOLLOW together, open can answer ENOTDIR for a link. This lstat
        // only picks the clearer message and code; the path is refused either way.
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail(ELOOP, "a symbolic link, not a directory");
        return fail(code, std::strerror(code));
    }
    struct stat st {};
    bool known = fstat(fd, &st) == 0;
    // Taken before close, which may overwrite the errno of a failed fstat.
    int code = errno;
    close(fd);
    if (!known) return fail(code, std::strerror(code));
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR, std::strerror(ENOTDIR));
    if (st.st_uid != geteuid()) return fail(EPERM, "owned by another user");
    // 077 covers read, write and search for group and others, so even 0711 is refused here, though
    // ensure_private_directory accepts it.
    if (st.st_mode & 077) return fail(EPERM, "open to other users");
    return path;
}

std::string output_directory_path() {
    return directory_path("OVELO_OUTPUT_DIR", "output");
}
std::string scratch_directory_path() {
    return directory_path("OVELO_SCRATCH_DIR", "scratch");
}

std::string font_directory_path() {
    return directory_path("OVELO_FONT_DIR", "fonts");
}

void export_font_directory() {
    const char* set = std::getenv("OVELO_FONT_DIR");
    // An empty value counts as unset, as in env_value. The overwrite flag must be 1, or setenv
    // would leave that empty value in place.
    if (set == nullptr || *set == '\0') setenv("OVELO_FONT_DIR", font_directory_path().c_str(), 1);
}

std::string output_directory(std::string* error) {
    return ensure_private_directory(output_directory_path(), "output directory", true, error);
}

std::string scratch_directory(std::string* error) {
    return ensure_private_directory(scratch_directory_path(), "scratch directory", false, error);
}

// The directory is cut off before the dot is sought, so "/opt/v1.2/latex" gives "latex". Only the
// last extension goes ("a.tar.gz" gives "a.tar"), and ".profile" stays whole because its dot is at
// 0.
std::string program_base_name(std::string_view program) {
    std::size_t slash = program.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

// Programs with the same base name share a file: "/usr/bin/latex" and "/opt/latex.exe" both map to
// latex-stdout.txt.
std::string stdout_file_for(std::string_view program) {
    return output_directory_path() + "/" + program_base_name(program) + "-stdout.txt";
}

std::string stderr_file_for(std::string_view program) {
    return output_directory_path() + "/" + program_base_name(program) + "-stderr.txt";
}

} // namespace runtime
