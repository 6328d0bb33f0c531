// SPDX-License-Identifier: MIT
#include "viewer/sync/synctex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>

extern "C" {
#include <synctex_parser.h>
}

#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

namespace {

// How far (in big points, about a millimetre) a click may miss a box and still count: the
// gaps between lines of a paragraph are narrower than that, the margins far wider.
constexpr float click_tolerance = 3.0f;
// What a SyncTeX file may hold unpacked: a dense 2,800-page book writes about 128 MB, which the
// parser reads in two seconds into some 400 MB. More is refused before it is parsed (gzip packs
// gigabytes of nothing into a few megabytes), and the parse child may not grow beyond what such
// a file needs.
constexpr std::int64_t max_unpacked = std::int64_t{128} << 20;
constexpr std::int64_t parse_memory = std::int64_t{768} << 20;
// sync_parse_alone's exit code for a file over max_unpacked.
constexpr int too_large_exit = 5;

// Round letters overshoot the baseline and the x-height that TeX's boxes end at; a box handed
// out is widened by this (big points) so that it holds all of its line's ink.
constexpr float ink_margin = 1.0f;

// One candidate file's identity, to notice TeX rewriting it.
struct Stamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct Parsed {
    std::string dvi_path;
    Stamp gz, plain;
    std::string sync_path;
    synctex_scanner_p scanner = nullptr; // nullptr with a path: that version cannot be read
    bool too_large = false;              // ... because it is over max_unpacked
};
Parsed parsed;

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

std::string without_dvi(const std::string& path) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dvi") == 0)
        return path.substr(0, path.size() - 4);
    return path;
}

// "/a/./b" and "./b" lose their "." steps; nothing else changes (".." may cross a link).
std::string without_dot_steps(std::string path) {
    for (std::size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
    while (path.size() > 2 && path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    return path;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A file name as TeX recorded it, made absolute from the SyncTeX file's directory.
std::string resolved_name(const char* name) {
    if (name == nullptr) return {};
    std::string file = name;
    if (file.empty()) return file;
    if (file[0] != '/') file = directory_of(parsed.sync_path) + "/" + file;
    return without_dot_steps(file);
}

// A child that parses or asks: its output silenced, and a time limit (a damaged file can send
// the parser round in circles; real ones take milliseconds).
void quiet_and_limited() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
    }
    std::signal(SIGALRM, SIG_DFL);
    alarm(3);
}

// Waits for a child; true when it exited with 0.
bool ended_well(pid_t pid) {
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for a child; its exit code, -1 when it did not exit.
int exit_code_of(pid_t pid) {
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each version of a file is parsed first in a forked child (sync_parse_alone); the viewer
// parses the file itself only when that child ended normally (exit code 0).
int parse_in_child(const std::string& path) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(sync_parse_alone(path));
    return exit_code_of(pid);
}

// The bytes the file holds unpacked (gzread reads a plain file as it is), up to just over
// max_unpacked; -1 when it cannot be read.
std::int64_t unpacked_size(const std::string& file) {
    gzFile in = gzopen(file.c_str(), "rb");
    if (in == nullptr) return -1;
    gzbuffer(in, 1 << 17);
    std::vector<char> chunk(1 << 17);
    std::int64_t total = 0;
    int n;
    while (total <= max_unpacked && (n = gzread(in, chunk.data(), chunk.size())) > 0)
        total += n;
    gzclose(in);
    return total;
}

// The parse child's address space: what it has from the viewer, and parse_memory more. (The
// sanitizers reserve their shadow memory in ways that such a limit breaks.)
#if defined(__SANITIZE_ADDRESS__)
#define OVELO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVELO_ADDRESS_SANITIZER 1
#endif
#endif
void limit_memory() {
#if !defined(OVELO_ADDRESS_SANITIZER)
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0) return;
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                   static_cast<rlim_t>(parse_memory);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
#endif
}

SyncParseCheck parse_check = nullptr;

// One version of the SyncTeX files of a DVI file.
struct Version {
    std::string path; // the DVI file's, absolute
    Stamp gz, plain;
    bool same_as(const Parsed& p) const {
        return !p.dvi_path.empty() && p.dvi_path == path && p.gz == gz && p.plain == plain;
    }
};

Version version_of(const std::string& dvi_path) {
    Version v;
    v.path = absolute(dvi_path);
    std::string base = without_dvi(v.path);
    v.gz = stamp_of(base + ".synctex.gz");
    v.plain = stamp_of(base + ".synctex");
    return v;
}

// Reads a version: the check in a child, then the parse here. Touches no state of the module,
// so that it may run on a thread of its own (sync_prepare).
Parsed read_version(const Version& v, SyncParseCheck check) {
    Parsed p;
    p.dvi_path = v.path;
    p.gz = v.gz;
    p.plain = v.plain;
    if (!v.gz.exists && !v.plain.exists) return p;
    if (check != nullptr) {
        if (!check(v.path)) return p;
    } else if (int code = parse_in_child(v.path); code != 0) {
        p.too_large = code == too_large_exit;
        return p;
    }
    // The parser picks the file itself from the output's name (the same two candidates).
    synctex_scanner_p scanner = synctex_scanner_new_with_output_file(v.path.c_str(), nullptr, 1);
    if (scanner == nullptr) return p;
    const char* file = synctex_scanner_get_synctex(scanner);
    std::string base = without_dvi(v.path);
    p.sync_path = file != nullptr ? file : base + (v.gz.exists ? ".synctex.gz" : ".synctex");
    p.scanner = scanner;
    return p;
}

// A read that sync_prepare started and nobody has taken yet.
std::future<Parsed> pending;
Version pending_version;

// The read in the background, waited for; a version other than `wanted` is dropped.
void take_pending(const Version* wanted) {
    if (!pending.valid()) return;
    Parsed p = pending.get();
    if (wanted != nullptr && wanted->same_as(p)) {
        sync_forget();
        parsed = std::move(p);
    } else if (p.scanner != nullptr) {
        synctex_scanner_free(p.scanner);
    }
}

// The scanner for dvi_path, parsed again when the SyncTeX file changed; nullptr: no data.
synctex_scanner_p scanner_for(const std::string& dvi_path) {
    Version v = version_of(dvi_path);
    if (v.same_as(parsed)) return parsed.scanner;
    take_pending(&v);
    if (v.same_as(parsed)) return parsed.scanner;
    sync_forget();
    if (!v.gz.exists && !v.plain.exists) return nullptr;
    // A version that cannot be read is not tried again until TeX writes the next one.
    parsed = read_version(v, parse_check);
    return parsed.scanner;
}

// Page pixels <-> the parser's page coordinates (big points from the page's top left corner,
// where the DVI origin sits at the file's offset, one inch).
struct Mapping {
    double scale;    // pixels per big point
    double px0, py0; // the pixel of the parser's (0, 0)
};

Mapping mapping(synctex_scanner_p scanner, const SyncFrame& frame) {
    double ppi = frame.pixels_per_inch > 0 ? frame.pixels_per_inch : 600;
    Mapping m;
    m.scale = ppi / 72.0;
    m.px0 = frame.origin_x - synctex_scanner_x_offset(scanner) * m.scale;
    m.py0 = frame.origin_y - synctex_scanner_y_offset(scanner) * m.scale;
    return m;
}

struct BoxBp {
    float left, top, right, bottom;
};

BoxBp box_of(synctex_node_p node) {
    float h = synctex_node_box_visible_h(node), v = synctex_node_box_visible_v(node);
    float w = synctex_node_box_visible_width(node);
    float up = synctex_node_box_visible_height(node), down = synctex_node_box_visible_depth(node);
    return {std::min(h, h + w), std::min(v - up, v + down), std::max(h, h + w),
            std::max(v - up, v + down)};
}

bool finite(const BoxBp& b) {
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) &&
           std::isfinite(b.bottom);
}

int to_pixel(double value) {
    if (!(value > -1e9 && value < 1e9)) return value > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(std::floor(value));
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The name under which TeX recorded `source_file`; "" when it read no such file.
std::string recorded_name(synctex_scanner_p scanner, const std::string& source_file) {
    std::string wanted = without_dot_steps(absolute(source_file));
    for (synctex_node_p input = synctex_scanner_input(scanner); input != nullptr;
         input = synctex_node_sibling(input)) {
        const char* name = synctex_scanner_get_name(scanner, synctex_node_tag(input));
        if (name != nullptr && same_file(resolved_name(name), wanted)) return name;
    }
    return {};
}

} // namespace

std::int64_t sync_max_unpacked() {
    return max_unpacked;
}

std::string sync_file_of(const std::string& dvi_path) {
    std::string base = without_dvi(dvi_path);
    for (const char* extension : {".synctex.gz", ".synctex"})
        if (stamp_of(base + extension).exists) return base + extension;
    return {};
}

int sync_parse_alone(const std::string& path) {
    quiet_and_limited();
    std::string base = without_dvi(absolute(path));
    for (const char* extension : {".synctex.gz", ".synctex"})
        if (stamp_of(base + extension).exists && unpacked_size(base + extension) > max_unpacked)
            return too_large_exit;
    limit_memory();
    synctex_scanner_p scanner = synctex_scanner_new_with_output_file(path.c_str(), nullptr, 1);
    if (scanner == nullptr) return 3;
    // Freeing what a damaged file made can crash too; the viewer frees it when TeX rewrites it.
    synctex_scanner_free(scanner);
    return 0;
}

void sync_set_parse_check(SyncParseCheck check) {
    parse_check = check;
}

void sync_prepare(const std::string& dvi_path) {
    Version v = version_of(dvi_path);
    if (v.same_as(parsed)) return;
    if (pending.valid()) {
        if (v.path == pending_version.path && v.gz == pending_version.gz &&
            v.plain == pending_version.plain)
            return;
        take_pending(nullptr);
    }
    if (!v.gz.exists && !v.plain.exists) return;
    // A thread of its own, left to end by itself: a viewer that quits does not wait for it.
    std::packaged_task<Parsed()> read([v, check = parse_check] { return read_version(v, check); });
    pending = read.get_future();
    pending_version = v;
    std::thread(std::move(read)).detach();
}

SyncAnswer sync_data(const std::string& dvi_path) {
    if (scanner_for(dvi_path) != nullptr) return SyncAnswer::found;
    return parsed.too_large ? SyncAnswer::too_large : SyncAnswer::no_data;
}

bool sync_ready() {
    return !pending.valid() ||
           pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void sync_forget() {
    take_pending(nullptr);
    if (parsed.scanner != nullptr) synctex_scanner_free(parsed.scanner);
    parsed = Parsed{};
}

namespace {

SyncAnswer source_at_here(synctex_scanner_p scanner, int page, int x, int y, const SyncFrame& frame,
                          SourceLine& out) {
    if (page < 0 || page >= INT_MAX) return SyncAnswer::no_match;
    Mapping m = mapping(scanner, frame);
    float h = static_cast<float>((x + 0.5 - m.px0) / m.scale);
    float v = static_cast<float>((y + 0.5 - m.py0) / m.scale);
    if (synctex_edit_query(scanner, page + 1, h, v) <= 0) return SyncAnswer::no_match;
    while (synctex_node_p node = synctex_scanner_next_result(scanner)) {
        BoxBp b = box_of(node);
        if (!finite(b) || h < b.left - click_tolerance || h > b.right + click_tolerance ||
            v < b.top - click_tolerance || v > b.bottom + click_tolerance)
            continue;
        std::string file = resolved_name(synctex_node_get_name(node));
        int line = synctex_node_line(node);
        if (file.empty() || line < 1) continue;
        out.file = file;
        out.line = line;
        return SyncAnswer::found;
    }
    return SyncAnswer::no_match;
}

SyncAnswer boxes_of_here(synctex_scanner_p scanner, const std::string& source_file, int line,
                         int page_hint, const SyncFrame& frame, std::vector<SyncBox>& out) {
    out.clear();
    if (source_file.empty() || line < 1) return SyncAnswer::no_match;
    int hint = page_hint >= 0 && page_hint < INT_MAX ? page_hint + 1 : -1;
    long found = synctex_display_query(scanner, source_file.c_str(), line, 0, hint);
    if (found <= 0) {
        // TeX may have named the file otherwise ("./doc.tex", a path through a link).
        std::string name = recorded_name(scanner, source_file);
        if (name.empty() || name == source_file) return SyncAnswer::no_match;
        found = synctex_display_query(scanner, name.c_str(), line, 0, hint);
        if (found <= 0) return SyncAnswer::no_match;
    }
    Mapping m = mapping(scanner, frame);
    int first_page = -1;
    while (synctex_node_p node = synctex_scanner_next_result(scanner)) {
        int page = synctex_node_page(node) - 1;
        if (page < 0) continue;
        if (first_page < 0) first_page = page;
        if (page != first_page) continue;
        BoxBp b = box_of(node);
        if (!finite(b)) continue;
        b = {b.left - ink_margin, b.top - ink_margin, b.right + ink_margin, b.bottom + ink_margin};
        SyncBox box;
        box.page = page;
        box.left = to_pixel(m.px0 + b.left * m.scale);
        box.top = to_pixel(m.py0 + b.top * m.scale);
        box.right = std::max(to_pixel(std::ceil(m.px0 + b.right * m.scale)), box.left + 1);
        box.bottom = std::max(to_pixel(std::ceil(m.py0 + b.bottom * m.scale)), box.top + 1);
        out.push_back(box);
    }
    return out.empty() ? SyncAnswer::no_match : SyncAnswer::found;
}

bool queries_in_process = false;

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A damaged file that the parser took can still crash a query (boxes outside any page make
// it read through a pointer it never set). So a query runs in a forked child on the parsed
// data, which writes its answer (`ask` fills the reply) to a pipe; false when the child died
// or sent nothing whole. Real queries take microseconds; the fork, a few milliseconds.
template <class Ask> bool answered_in_child(Ask ask, std::string& reply) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        quiet_and_limited();
        std::string answer;
        ask(answer);
        // The length first: a child that dies while writing leaves a reply too short.
        std::uint32_t length = static_cast<std::uint32_t>(answer.size());
        bool sent = write_all(ends[1], reinterpret_cast<const char*>(&length), sizeof length) &&
                    write_all(ends[1], answer.data(), answer.size());
        _exit(sent ? 0 : 4);
    }
    close(ends[1]);
    std::string got;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    std::uint32_t length = 0;
    if (!ended_well(pid) || got.size() < sizeof length) return false;
    std::memcpy(&length, got.data(), sizeof length);
    if (got.size() != sizeof length + length) return false;
    reply = got.substr(sizeof length);
    return true;
}

// After a query crashed on it, this version of the file has no data until TeX writes the next.
void drop_scanner() {
    if (parsed.scanner != nullptr) synctex_scanner_free(parsed.scanner);
    parsed.scanner = nullptr;
}

template <class T> void put(std::string& to, const T& value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> bool take(const std::string& from, std::size_t& at, T& value) {
    if (from.size() - at < sizeof value) return false;
    std::memcpy(&value, from.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

} // namespace

SyncAnswer sync_source_at(const std::string& dvi_path, int page, int x, int y,
                          const SyncFrame& frame, SourceLine& out) {
    synctex_scanner_p scanner = scanner_for(dvi_path);
    if (scanner == nullptr) return parsed.too_large ? SyncAnswer::too_large : SyncAnswer::no_data;
    if (queries_in_process) return source_at_here(scanner, page, x, y, frame, out);
    std::string reply;
    bool answered = answered_in_child(
        [&](std::string& answer) {
            SourceLine place;
            SyncAnswer a = source_at_here(scanner, page, x, y, frame, place);
            put(answer, a);
            put(answer, place.line);
            answer += place.file;
        },
        reply);
    SyncAnswer a = SyncAnswer::no_data;
    int line = 0;
    std::size_t at = 0;
    if (!answered || !take(reply, at, a) || !take(reply, at, line)) {
        drop_scanner();
        return SyncAnswer::no_data;
    }
    if (a == SyncAnswer::found) {
        out.line = line;
        out.file = reply.substr(at);
    }
    return a;
}

SyncAnswer sync_boxes_of(const std::string& dvi_path, const std::string& source_file, int line,
                         int page_hint, const SyncFrame& frame, std::vector<SyncBox>& out) {
    out.clear();
    synctex_scanner_p scanner = scanner_for(dvi_path);
    if (scanner == nullptr) return parsed.too_large ? SyncAnswer::too_large : SyncAnswer::no_data;
    if (queries_in_process) return boxes_of_here(scanner, source_file, line, page_hint, frame, out);
    std::string reply;
    bool answered = answered_in_child(
        [&](std::string& answer) {
            std::vector<SyncBox> boxes;
            SyncAnswer a = boxes_of_here(scanner, source_file, line, page_hint, frame, boxes);
            put(answer, a);
            for (const SyncBox& box : boxes)
                put(answer, box);
        },
        reply);
    SyncAnswer a = SyncAnswer::no_data;
    std::size_t at = 0;
    if (!answered || !take(reply, at, a) || (reply.size() - at) % sizeof(SyncBox) != 0) {
        drop_scanner();
        return SyncAnswer::no_data;
    }
    SyncBox box;
    while (take(reply, at, box))
        out.push_back(box);
    return a;
}

void sync_set_queries_in_process(bool in_process) {
    queries_in_process = in_process;
}
