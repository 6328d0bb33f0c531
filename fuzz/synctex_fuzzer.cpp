// A SyncTeX file beside doc.dvi, asked what the viewer asks from both sides: the source line
// under points of the first pages and the boxes of the first lines of doc.tex.
//
// The viewer parses each file first in a forked child, because the parser crashes on some
// damaged files. Such an input crashes that child, and libFuzzer's handler, inherited by the
// child, saves it as a crash-* file although this process carries on: only a run that stops
// is a finding (run the saved input alone to tell).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "viewer/sync/synctex.h"

namespace {

const std::string& work_dir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/synctex-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        // The parse is tried in a child first; its sanitizer reports land here, not where the
        // run was started.
        if (made == nullptr || chdir(made) != 0) std::abort();
        return std::string(made);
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
