// A SyncTeX file beside doc.dvi, asked what the viewer asks from both sides: the source line
// under points of the first pages and the boxes of the first lines of doc.tex.
//
// The viewer parses each file first alone in a forked child, because the parser crashes on
// some damaged files. Here those children come from synctex_parse_children, a small program
// beside this one started once (a fork of this process and the end of that child cost
// milliseconds: the sanitizers' memory, libFuzzer's tables); without it the viewer forks its
// own.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "viewer/sync/synctex.h"

namespace {

int parser_socket = -1; // to synctex_parse_children

bool read_all(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Started before libFuzzer sets anything up, so the fork that starts it is cheap.
__attribute__((constructor)) void start_parse_children() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    std::string program = self;
    program = program.substr(0, program.rfind('/') + 1) + "synctex_parse_children";
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        std::string fd = std::to_string(ends[1]);
        execl(program.c_str(), program.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    char ready = 0;
    if (pid > 0 && read_all(ends[0], &ready, 1) && ready == 1)
        parser_socket = ends[0];
    else
        close(ends[0]);
}

bool parses_in_a_small_child(const std::string& path) {
    std::size_t length = path.size();
    int status = -1;
    if (!write_all(parser_socket, &length, sizeof length) ||
        !write_all(parser_socket, path.data(), length) ||
        !read_all(parser_socket, &status, sizeof status)) {
        static const char text[] = "==fuzz== synctex_parse_children is gone\n";
        [[maybe_unused]] auto ignored = write(2, text, sizeof text - 1);
        std::abort();
    }
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string& work_dir() {
    static std::string dir = [] {
        char in_memory[] = "/dev/shm/synctex-fuzz-XXXXXX", on_disk[] = "/tmp/synctex-fuzz-XXXXXX";
        const char* made = mkdtemp(in_memory);
        if (made == nullptr) made = mkdtemp(on_disk);
        if (made == nullptr || chdir(made) != 0) std::abort();
        static std::string kept = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(kept, ignored);
        });
        if (parser_socket >= 0) sync_set_parse_check(parses_in_a_small_child);
        return kept;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    const std::string dvi = work_dir() + "/doc.dvi";
    FILE* f = std::fopen((work_dir() + "/doc.synctex").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sync_forget();
    SyncFrame frame;
    SourceLine place;
    for (int page = 0; page < 3; ++page)
        for (int y = 0; y < 7000; y += 700)
            for (int x = 0; x < 5000; x += 1000)
                sync_source_at(dvi, page, x, y, frame, place);
    std::vector<SyncBox> boxes;
    for (int line = 1; line < 20; ++line) {
        sync_boxes_of(dvi, work_dir() + "/doc.tex", line, -1, frame, boxes);
        sync_boxes_of(dvi, "doc.tex", line, 1, frame, boxes);
    }
    sync_forget();
    return 0;
}
