// SPDX-License-Identifier: MIT
// Inverse and forward search on a generated 50-page latex -synctex=1 document (see
// bench/README.md): the SyncTeX queries in process (the first one parses the file), and the
// two hand-overs as whole programs: "ovelo --source LINE:FILE doc.dvi" to a running viewer
// (what Show in Ovelo starts) and "quillet +LINE doc.tex" to a running Quillet (what the
// viewer's Ctrl + click starts). Both hand-overs answer once the work is done: the viewer has
// turned to the page and set the mark, Quillet has taken the request (the caret moves from its
// event loop right after).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "viewer/sync/synctex.h"

namespace {

const std::string bench_dir = std::string(BENCH_DIR) + "/sync";
const std::string tex = bench_dir + "/doc.tex";
const std::string dvi = bench_dir + "/doc.dvi";
constexpr int page_count = 50;
// The source line of each page's first paragraph, as written.
std::vector<int> page_lines;

const char* const words[] = {"source", "line",  "page",  "box",  "search", "caret", "editor",
                             "viewer", "click", "mark",  "file", "point",  "word",  "text",
                             "hand",   "over",  "turns", "to",   "the",    "and"};

std::string paragraph(unsigned seed, int length) {
    return bench::paragraph(words, seed, length, 13);
}

// In a forked child: becomes args[0] (looked up on PATH) in dir, output thrown away.
[[noreturn]] void become(std::vector<std::string> args, const std::string& dir) {
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool run(std::vector<std::string> args, const std::string& dir) {
    pid_t child = fork();
    if (child == 0) become(args, dir);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool prepare_document() {
    static int state = 0; // 0 not yet, 1 ready, 2 failed
    if (state != 0) return state == 1;
    mkdir(BENCH_DIR, 0700);
    mkdir(bench_dir.c_str(), 0700);
    std::ofstream out(tex);
    out << "\\documentclass{article}\n\\begin{document}\n";
    int line = 3;
    for (int page = 0; page < page_count; ++page) {
        out << "\\section{Part " << page + 1 << "}\n";
        ++line;
        page_lines.push_back(line);
        for (int p = 0; p < 5; ++p) {
            out << paragraph(page * 11 + p, 60) << "\n\n";
            line += 2;
        }
        out << "\\newpage\n";
        ++line;
    }
    out << "\\end{document}\n";
    out.close();
    bool ok = run({"latex", "-synctex=1", "-interaction=batchmode", "doc.tex"}, bench_dir);
    state = ok ? 1 : 2;
    return ok;
}

// A point inside the first box of a page's first paragraph.
bool point_on_page(int page, int* x, int* y) {
    std::vector<SyncBox> boxes;
    if (sync_boxes_of(dvi, tex, page_lines[page], page, SyncFrame{}, boxes) != SyncAnswer::found)
        return false;
    *x = (boxes[0].left + boxes[0].right) / 2;
    *y = (boxes[0].top + boxes[0].bottom) / 2;
    return true;
}

void BM_InverseQuery(benchmark::State& state, bool cold) {
    int x = 0, y = 0;
    if (!prepare_document() || !point_on_page(39, &x, &y)) {
        state.SkipWithError("latex -synctex=1 failed");
        return;
    }
    SourceLine place;
    for (auto _ : state) {
        if (cold) sync_forget();
        if (sync_source_at(dvi, 39, x, y, SyncFrame{}, place) != SyncAnswer::found)
            state.SkipWithError("no line");
    }
}
void BM_InverseQueryFirst(benchmark::State& state) {
    BM_InverseQuery(state, true);
}
void BM_InverseQueryAgain(benchmark::State& state) {
    BM_InverseQuery(state, false);
}

void BM_ForwardQuery(benchmark::State& state, bool cold) {
    if (!prepare_document()) {
        state.SkipWithError("latex -synctex=1 failed");
        return;
    }
    std::vector<SyncBox> boxes;
    for (auto _ : state) {
        if (cold) sync_forget();
        if (sync_boxes_of(dvi, tex, page_lines[44], 0, SyncFrame{}, boxes) != SyncAnswer::found)
            state.SkipWithError("no box");
    }
}
void BM_ForwardQueryFirst(benchmark::State& state) {
    BM_ForwardQuery(state, true);
}
void BM_ForwardQueryAgain(benchmark::State& state) {
    BM_ForwardQuery(state, false);
}

// A program that stays running (the viewer or Quillet the hand-overs go to), in a private
// runtime directory, without a display when none is set.
struct Holder {
    pid_t pid = -1;
    std::string runtime;
    ~Holder() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts args and waits until the file that says it listens appears (ready_file, relative to
// the runtime directory; "%p" stands for the process id).
bool start_holder(Holder& holder, std::vector<std::string> args, std::string ready_file) {
    char pattern[] = "/tmp/sync-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    holder.runtime = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    setenv("HOME", pattern, 1);
    if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    holder.pid = fork();
    if (holder.pid == 0) become(args, bench_dir);
    std::size_t at = ready_file.find("%p");
    if (at != std::string::npos) ready_file.replace(at, 2, std::to_string(holder.pid));
    std::string ready = holder.runtime + "/" + ready_file;
    struct stat st;
    for (int i = 0; i < 2000 && stat(ready.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The window's first page is still being drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return stat(ready.c_str(), &st) == 0;
}

std::string program(const char* name) {
    return std::string(OVELO_TREE) + "/bin/" + name;
}

void timed_hand_overs(benchmark::State& state, const std::vector<std::vector<std::string>>& runs) {
    double seconds = 0;
    long peak = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        if (!bench::run_child(runs[i++ % runs.size()], &seconds, &peak)) {
            state.SkipWithError("the hand-over failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_ShowInOveloHandOver(benchmark::State& state) {
    if (!prepare_document()) {
        state.SkipWithError("latex -synctex=1 failed");
        return;
    }
    Holder viewer;
    if (!start_holder(viewer, {program("ovelo"), "-single", "-s", "3", dvi},
                      "ovelo-win-" + std::to_string(getuid()) + "/win-%p.sock")) {
        state.SkipWithError("the viewer did not start");
        return;
    }
    std::vector<std::vector<std::string>> runs;
    for (int page : {9, 24, 39, 49})
        runs.push_back({program("ovelo"), "--source", std::to_string(page_lines[page]) + ":" + tex,
                        "-single", dvi});
    timed_hand_overs(state, runs);
}

void BM_EditorHandOver(benchmark::State& state) {
    if (!prepare_document()) {
        state.SkipWithError("latex -synctex=1 failed");
        return;
    }
    Holder editor;
    if (!start_holder(editor, {program("quillet"), tex},
                      "quillet-" + std::to_string(getuid()) + "/instance")) {
        state.SkipWithError("Quillet did not start");
        return;
    }
    std::vector<std::vector<std::string>> runs;
    for (int page : {9, 24, 39, 49})
        runs.push_back({program("quillet"), "+" + std::to_string(page_lines[page]), tex});
    timed_hand_overs(state, runs);
}

} // namespace

BENCHMARK(BM_InverseQueryFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseQueryAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardQueryFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardQueryAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowInOveloHandOver)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorHandOver)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::main(argc, argv, OVELO_TREE, BENCH_TEXMFVAR);
}
