// SPDX-License-Identifier: MIT
// A SyncTeX file beside doc.dvi, asked what the viewer asks from both sides
// (fuzz::ask_everything).
//
// The viewer parses each file first alone in a forked child, and asks each question in
// another, because the parser and its queries crash on some damaged files. Forks of this
// process cost milliseconds (the sanitizers' memory, libFuzzer's tables), so the children
// come from synctex_parse_children, a small program beside this one started once: it first
// asks everything in a child of its own, and a file that survives that is asked again here,
// the queries answered in this process, so that their code is covered and checked. A file
// that crashed there is asked once more the viewer's way (its guard answers no data).
// Without the helper the viewer forks its own children for every question.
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
#include "fuzz/socket_io.h"
#include "fuzz/synctex_queries.h"
#include "viewer/sync/synctex.h"

namespace {

int parser_socket = -1; // to synctex_parse_children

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
    if (pid > 0 && fuzz::read_all(ends[0], &ready, 1) && ready == 1)
        parser_socket = ends[0];
    else
        close(ends[0]);
}

// The wait status of a helper's child doing `what` (see synctex_parse_children.cpp).
int in_a_small_child(char what, const std::string& path) {
    std::size_t length = path.size();
    int status = -1;
    if (!fuzz::write_all(parser_socket, &what, 1) ||
        !fuzz::write_all(parser_socket, &length, sizeof length) ||
        !fuzz::write_all(parser_socket, path.data(), length) ||
        !fuzz::read_all(parser_socket, &status, sizeof status)) {
        static const char text[] = "==fuzz== synctex_parse_children is gone\n";
        [[maybe_unused]] auto ignored = write(2, text, sizeof text - 1);
        std::abort();
    }
    return status;
}

bool ended_well(int status) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool parses_in_a_small_child(const std::string& path) {
    return ended_well(in_a_small_child('p', path));
}

bool parses(const std::string&) {
    return true;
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
        return kept;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    const std::string& dir = work_dir();
    FILE* f = std::fopen((dir + "/doc.synctex").c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sync_forget();
    if (parser_socket < 0) {
        fuzz::ask_everything(dir);
        return 0;
    }
    if (ended_well(in_a_small_child('q', dir + "/doc.dvi"))) {
        sync_set_parse_check(parses);
        sync_set_queries_in_process(true);
        fuzz::ask_everything(dir);
    } else {
        sync_set_parse_check(parses_in_a_small_child);
        sync_set_queries_in_process(false);
        SyncFrame frame;
        SourceLine place;
        std::vector<SyncBox> boxes;
        sync_source_at(dir + "/doc.dvi", 0, 1200, 1130, frame, place);
        sync_boxes_of(dir + "/doc.dvi", dir + "/doc.tex", 4, -1, frame, boxes);
        sync_forget();
    }
    return 0;
}
