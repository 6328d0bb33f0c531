// SPDX-License-Identifier: MIT
#include "editor/recovery.h"

#include "editor/text_file.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor {

namespace {

// recovery_file_for builds names with this prefix and find_recoveries selects by it; files written
// under another prefix are no longer found.
constexpr const char* prefix = "quillet-recover-";

std::string key_of(const std::string& document_path) {
    // FNV-1a: a stable name from the path; the source record says which path it was.
    std::uint64_t h = 1469598103934665603ull;
    // The unsigned type keeps bytes from 0x80 up in the range 128 to 255; as negative chars they
    // would also flip the high bits of h.
    for (unsigned char c : document_path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits, zero-padded, and the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Swaps the last four characters, taken to be ".tex", for ".source": "a.tex" gives "a.source". The
// name must have at least four characters, or the subtraction wraps round.
std::string source_record_of(const std::string& recovery_file) {
    return recovery_file.substr(0, recovery_file.size() - 4) + ".source";
}

} // namespace

// The slot counts only for an unnamed document; with a path it is ignored.
std::string recovery_file_for(const std::string& document_path, int unnamed_slot) {
    std::string dir = runtime::output_directory();
    if (dir.empty()) return {};
    // The first unnamed document keeps the key an unnamed document always had; no path holds a
    // NUL, so the others cannot meet a named one.
    std::string key = document_path.empty() && unnamed_slot > 0
                          ? key_of(std::string(1, '\0') + std::to_string(unnamed_slot))
                          : key_of(document_path);
    return dir + "/" + prefix + key + ".tex";
}

bool write_recovery(const std::string& document_path, const std::string& bytes, std::string* error,
                    int unnamed_slot) {
    std::string why;
    // Asked here first because recovery_file_for returns just an empty name and drops the reason.
    if (runtime::output_directory(&why).empty()) {
        if (error) *error = why;
        return false;
    }
    std::string file = recovery_file_for(document_path, unnamed_slot);
    // The text is the user's alone, whatever the umask says.
    if (save_file_atomically(source_record_of(file), document_path, true) &&
        save_file_atomically(file, bytes, true))
        return true;
    if (error) *error = "cannot write " + file + ": " + std::strerror(errno);
    return false;
}

void remove_recovery(const std::string& document_path, int unnamed_slot) {
    remove_recovery_file(recovery_file_for(document_path, unnamed_slot));
}

void remove_recovery_file(const std::string& file) {
    // Stops the empty name that recovery_file_for gives without an output directory, and keeps
    // source_record_of's subtraction from wrapping.
    if (file.size() < 4) return;
    // The results are ignored: a file that is already gone is no error here.
    unlink(file.c_str());
    unlink(source_record_of(file).c_str());
}

std::vector<Recovery> find_recoveries() {
    std::vector<Recovery> found;
    std::string dir = runtime::output_directory();
    if (dir.empty()) return found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        // rfind from position 0 can match only at the start, so this is a "starts with" test; the
        // ".source" files drop out at the ending.
        if (name.rfind(prefix, 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".tex") != 0)
            continue;
        Recovery r;
        r.file = dir + "/" + name;
        auto source = runtime::read_whole_file(source_record_of(r.file));
        struct stat st {};
        // Tests whether the record could be read, not whether it holds text: an empty one belongs
        // to an unnamed document and is kept.
        if (!source || stat(r.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        r.document_path = *source;
        r.written = st.st_mtime;
        found.push_back(std::move(r));
    }
    closedir(d);
    // Files with the same modification time come in no particular order.
    std::sort(found.begin(), found.end(),
              [](const Recovery& a, const Recovery& b) { return a.written > b.written; });
    return found;
}

} // namespace editor
