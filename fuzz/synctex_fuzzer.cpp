// A SyncTeX file beside doc.dvi, asked what the viewer asks from both sides: the source line
// under points of the first pages and the boxes of the first lines of doc.tex.
//
// The viewer parses each file first in a forked child, because the parser crashes on some
// damaged files. That child dies of such a crash here as it does in the viewer: the
// sanitizers' and libFuzzer's handlers are reset in it, or each crash would be reported,
// symbolised (most of the target's time) and saved as a crash-* file while this process
// carries on.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "viewer/sync/synctex.h"

namespace {

void as_the_viewers_child() {
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(signal_number, SIG_DFL);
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
        if (pthread_atfork(nullptr, nullptr, as_the_viewers_child) != 0) std::abort();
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
