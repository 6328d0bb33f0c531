// SPDX-License-Identifier: MIT
// The page pipeline on a 50-page LaTeX document of text and mathematics: milliseconds per
// page drawn and written as PNG, and the peak memory of a whole ovelo-render run.
//
// The document is generated and run through latex once into BENCH_DIR; its fonts are made
// by mktexpk into the build tree's TEXMFVAR on the first run, so every later run measures
// drawing only. In-process cases draw one page per iteration (glyphs decoded and shrunk on
// the first pass over the document, then cached); the whole-program cases run ovelo-render
// over all 50 pages and report its time per page and its peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/gdi/png_export.h"
#include "platform/runtime/exit.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"

namespace {

const std::string bench_dir = BENCH_DIR;
constexpr int page_count = 50;

const char* const words[] = {
    "the",      "previewer", "draws",    "every",  "glyph",   "once",  "and",    "keeps",
    "its",      "shrunk",    "copy",     "for",    "later",   "pages", "while",  "rules",
    "are",      "filled",    "directly", "into",   "bitmap",  "fonts", "come",   "from",
    "packed",   "pixel",     "files",    "found",  "through", "path",  "search", "with",
    "fallback", "sizes",     "virtual",  "macros", "run",     "from",  "memory", "interpreter"};

std::string paragraph(unsigned seed, int length) {
    return bench::paragraph(words, seed, length);
}

// Writes and typesets the document once; returns false when latex is missing or fails.
bool prepare_document() {
    std::string dvi = bench_dir + "/doc.dvi";
    struct stat status;
    if (stat(dvi.c_str(), &status) == 0) return true;
    mkdir(bench_dir.c_str(), 0700);
    std::ofstream tex(bench_dir + "/doc.tex");
    tex << "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n";
    for (int page = 0; page < page_count; ++page) {
        tex << "\\section{Part " << page + 1 << "}\n" << paragraph(page * 7 + 1, 90) << "\n\n";
        tex << "\\[ \\int_0^{\\infty} e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}, \\qquad "
               "\\sum_{k=1}^{n} k^"
            << (page % 3 + 1) << " \\le \\binom{n+1}{2}^{2} \\]\n";
        tex << paragraph(page * 7 + 2, 80) << " $a_{ij} = \\alpha\\beta + \\gamma^{2}$ "
            << paragraph(page * 7 + 3, 70) << "\n\n";
        tex << "\\begin{align} f(x) &= \\sum_{n=0}^{\\infty} \\frac{f^{(n)}(0)}{n!} x^n \\\\ "
               "g(y) &= \\prod_{i=1}^{m} (1 - y_i) \\end{align}\n";
        tex << paragraph(page * 7 + 4, 60) << "\n\\newpage\n";
    }
    tex << "\\end{document}\n";
    tex.close();
    std::string command =
        "cd '" + bench_dir + "' && latex -interaction=batchmode doc.tex >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && stat(dvi.c_str(), &status) == 0;
}

std::string render_program() {
    return std::string(OVELO_TREE) + "/bin/ovelo-render";
}

void whole_program(benchmark::State& state, std::vector<std::string> options) {
    if (!prepare_document()) {
        state.SkipWithError("latex failed");
        return;
    }
    std::vector<std::string> args{render_program(), "--output", bench_dir + "/whole-%d.png"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(bench_dir + "/doc.dvi");
    bench::whole_run_case(state, args, page_count);
}

// The machine's floor for as many pages (render_floor.cpp), beside the whole runs.
void floor_program(benchmark::State& state, const char* kind) {
    bench::whole_run_case(
        state,
        {std::string(BENCH_BIN) + "/render_floor", kind, bench_dir, std::to_string(page_count)},
        page_count);
}

// In-process: the viewer's state set up once, as ovelo-render sets it up.
bool set_up_viewer() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    if (!prepare_document()) return false;
    char a0[] = "ovelo";
    char* argv[] = {a0, nullptr};
    parse_options(1, argv);
    off_screen_mode = true;
    mane.shrink = 3;
    init_colors();
    init_drawing_surface();
    dvi_file.name = bench_dir + "/doc.dvi";
    set_directory_dvifile();
    open_document();
    ready = dvi_file.total_pages == page_count ? 1 : 0;
    return ready == 1;
}

void configure(int shrink, bool grey) {
    if (mane.shrink == shrink && option_values.grey == grey && maneDIB != nullptr) return;
    mane.shrink = shrink;
    option_values.grey = grey;
    discard_shrunk_copies();
    compute_shrunk_page_size();
    reconfig();
}

void draw_page(int page) {
    current_page = page;
    redraw_whole_page();
}

void page_case(benchmark::State& state, int shrink, bool grey, bool write_png,
               gdi::PngOptions png = {}) {
    if (!set_up_viewer()) {
        state.SkipWithError("no document");
        return;
    }
    configure(shrink, grey);
    // One pass over the document first: every glyph decoded and shrunk once.
    for (int p = 0; p < page_count; ++p)
        draw_page(p);
    std::string out = bench_dir + "/page.png";
    int page = 0;
    for (auto _ : state) {
        draw_page(page);
        if (write_png) gdi::write_png(maneDIB, out, nullptr, png);
        page = (page + 1) % page_count;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rss_MiB"] = usage.ru_maxrss / 1024.0;
}

void BM_PageGreyShrink3(benchmark::State& state) {
    page_case(state, 3, true, true);
}
void BM_PageMonoShrink1(benchmark::State& state) {
    page_case(state, 1, false, true);
}
void BM_DrawOnlyGreyShrink3(benchmark::State& state) {
    page_case(state, 3, true, false);
}
void BM_DrawOnlyMonoShrink1(benchmark::State& state) {
    page_case(state, 1, false, false);
}
void BM_WholeRunGreyShrink3(benchmark::State& state) {
    whole_program(state, {"--jobs", "1", "-s", "3"});
}
void BM_WholeRunMonoShrink1(benchmark::State& state) {
    whole_program(state, {"--jobs", "1", "-s", "1", "-nogrey"});
}
void BM_WholeRunGreyShrink1(benchmark::State& state) {
    whole_program(state, {"--jobs", "1", "-s", "1"});
}
void BM_WholeRunGreyShrink3AllCores(benchmark::State& state) {
    whole_program(state, {"-s", "3"});
}
void BM_FloorGrey(benchmark::State& state) {
    floor_program(state, "grey");
}
void BM_FloorMono(benchmark::State& state) {
    floor_program(state, "mono");
}

BENCHMARK(BM_PageGreyShrink3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageMonoShrink1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnlyGreyShrink3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnlyMonoShrink1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunGreyShrink3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunMonoShrink1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunGreyShrink1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunGreyShrink3AllCores)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorGrey)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMono)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::main(argc, argv, OVELO_TREE, BENCH_TEXMFVAR);
}
