// SPDX-License-Identifier: MIT
// The synctex fuzz target's guard children. The viewer parses a SyncTeX file first alone in a
// forked child, and asks each question in another; forking the fuzzing process (the
// sanitizers' shadow and heap, libFuzzer's tables) and tearing such a child down again took
// most of the target's time. This small program, built without the sanitizers, makes children
// instead: for each request the target sends on the socket (its descriptor is the argument),
// a child does the work and its wait status goes back. A request is a letter and a path:
//   p  the viewer's own parse alone (sync_parse_alone) of the DVI file's SyncTeX file;
//   q  everything the target asks of it (fuzz::ask_everything), the queries answered in the
//      child itself, from the DVI file's directory.
// A crash kills its child as it would the viewer's. It ends when the target closes its end.
//   synctex_parse_children FD
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "fuzz/socket_io.h"
#include "fuzz/synctex_queries.h"
#include "viewer/sync/synctex.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int fd = std::atoi(argv[1]);
    const char ready = 1;
    if (!fuzz::write_all(fd, &ready, 1)) return 1;
    for (;;) {
        char what = 0;
        std::size_t length = 0;
        char path[PATH_MAX];
        if (!fuzz::read_all(fd, &what, 1) || !fuzz::read_all(fd, &length, sizeof length) ||
            length >= sizeof path || !fuzz::read_all(fd, path, length))
            return 0;
        path[length] = 0;
        int status = -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fd);
            if (what == 'p') _exit(sync_parse_alone(path));
            std::string dir = path;
            dir.erase(dir.rfind('/'));
            if (chdir(dir.c_str()) != 0) _exit(2);
            sync_set_parse_check([](const std::string&) { return true; });
            sync_set_queries_in_process(true);
            fuzz::ask_everything(dir);
            _exit(0);
        }
        if (pid > 0) {
            pid_t r;
            do
                r = waitpid(pid, &status, 0);
            while (r < 0 && errno == EINTR);
            if (r != pid) status = -1;
        }
        if (!fuzz::write_all(fd, &status, sizeof status)) return 0;
    }
}
