// SPDX-License-Identifier: MIT
// Outline fonts on a 50-page LaTeX document set in six PostScript fonts (Times roman, bold and
// italic, Helvetica, Courier, Times mathematics through mathptmx), against the same text in
// Computer Modern PK fonts: a page drawn with every glyph rasterised (or decoded) afresh, a
// page drawn from cached glyphs, and the peak memory of whole ovelo-render runs; and plain TeX
// text in ptmr8r against cmr10, both loaded directly, for the cached glyph drawing alone.
//
// Both documents are generated and typeset once into BENCH_DIR/outline; the PK fonts are made
// by mktexpk into the build tree's TEXMFVAR on the first run, which is not measured.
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
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"

namespace {

const std::string bench_dir = std::string(BENCH_DIR) + "/outline";
constexpr int page_count = 50;

const char* const words[] = {
    "outline", "fonts", "are",    "drawn", "through", "the",  "same", "glyph",  "records", "as",
    "packed",  "pixel", "files",  "each",  "shape",   "is",   "made", "once",   "at",      "its",
    "size",    "and",   "kept",   "while", "widths",  "come", "from", "metric", "files",   "so",
    "every",   "line",  "stands", "where", "TeX",     "set",  "it",   "quickly"};

std::string paragraph(unsigned seed, int length) {
    return bench::paragraph(words, seed, length);
}

// The same pages with and without the PostScript font packages.
bool typeset(const std::string& name, const char* packages) {
    std::string dvi = bench_dir + "/" + name + ".dvi";
    struct stat status;
    if (stat(dvi.c_str(), &status) == 0) return true;
    mkdir(std::string(BENCH_DIR).c_str(), 0700);
    mkdir(bench_dir.c_str(), 0700);
    std::ofstream tex(bench_dir + "/" + name + ".tex");
    tex << "\\documentclass{article}\n" << packages << "\\begin{document}\n";
    for (int page = 0; page < page_count; ++page) {
        tex << "\\section{Part " << page + 1 << "}\n" << paragraph(page * 5 + 1, 120) << "\n\n";
        tex << "\\textit{" << paragraph(page * 5 + 2, 40) << "} \\textbf{"
            << paragraph(page * 5 + 3, 20) << "}\n\n";
        tex << "\\textsf{" << paragraph(page * 5 + 4, 50) << "}\n\n\\texttt{"
            << paragraph(page * 5 + 5, 30) << "}\n\n";
        tex << "Inline $a_{ij} = \\alpha\\beta + \\gamma^{2} - x_k y^{n}$ and $f(x) = (1 - t)^m$. "
            << paragraph(page * 5 + 6, 80) << "\n\\newpage\n";
    }
    tex << "\\end{document}\n";
    tex.close();
    std::string command =
        "cd '" + bench_dir + "' && latex -interaction=batchmode " + name + ".tex >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && stat(dvi.c_str(), &status) == 0;
}

// Plain TeX text in one font loaded directly, no virtual font in between: the glyph drawing
// alone, outline against PK.
bool typeset_plain(const std::string& name, const char* font) {
    std::string dvi = bench_dir + "/" + name + ".dvi";
    struct stat status;
    if (stat(dvi.c_str(), &status) == 0) return true;
    std::ofstream tex(bench_dir + "/" + name + ".tex");
    tex << "\\font\\f=" << font << " \\f\\nopagenumbers\n";
    for (int page = 0; page < page_count; ++page)
        tex << paragraph(page * 3 + 1, 150) << "\n\n"
            << paragraph(page * 3 + 2, 150) << "\n\n"
            << paragraph(page * 3 + 3, 100) << "\n\\vfill\\eject\n";
    tex << "\\bye\n";
    tex.close();
    std::string command =
        "cd '" + bench_dir + "' && tex -interaction=batchmode " + name + ".tex >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && stat(dvi.c_str(), &status) == 0;
}

bool prepare_documents() {
    static int ready = -1;
    if (ready < 0)
        ready = typeset("times", "\\usepackage{mathptmx}\n\\usepackage{helvet}\n"
                                 "\\usepackage{courier}\n") &&
                typeset("cm", "") && typeset_plain("plain-ptmr8r", "ptmr8r") &&
                typeset_plain("plain-cmr10", "cmr10");
    return ready == 1;
}

void whole_run(benchmark::State& state, const std::string& name) {
    if (!prepare_documents()) {
        state.SkipWithError("latex failed");
        return;
    }
    bench::whole_run_case(state,
                          {std::string(OVELO_TREE) + "/bin/ovelo-render", "--jobs", "1", "--output",
                           bench_dir + "/whole-%d.png", bench_dir + "/" + name + ".dvi"},
                          page_count);
}

// In process, as ovelo-render sets the viewer up: grey glyphs at shrink 3.
bool open(const std::string& name) {
    static bool options_parsed = false;
    if (!prepare_documents()) return false;
    if (!options_parsed) {
        char a0[] = "ovelo";
        char* argv[] = {a0, nullptr};
        parse_options(1, argv);
        off_screen_mode = true;
        mane.shrink = 3;
        init_colors();
        init_drawing_surface();
        options_parsed = true;
    }
    // Fresh fonts for every case: nothing decoded yet.
    std::string path = bench_dir + "/" + name + ".dvi";
    release_document();
    release_all_fonts();
    open_document_path(path.c_str());
    compute_shrunk_page_size();
    discard_shrunk_copies();
    reconfig();
    return dvi_file.total_pages == page_count;
}

void draw_page(int page) {
    current_page = page;
    redraw_whole_page();
}

// The PK flag byte of every glyph of the loaded PK fonts, taken before any is decoded (decoding
// overwrites it with the shrunk reference point), so that they can be decoded again.
std::vector<std::pair<Glyph*, std::int16_t>> pk_flags() {
    std::vector<std::pair<Glyph*, std::int16_t>> flags;
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        if (!f->outline)
            for (Glyph& g : f->glyphs)
                flags.emplace_back(&g, g.shrunk_ref_x);
    return flags;
}

// Every glyph of the outline fonts, and every PK glyph whose flag byte was kept, back to "not
// yet decoded".
void forget_glyphs(const std::vector<std::pair<Glyph*, std::int16_t>>& flags) {
    auto forget = [](Glyph& g) {
        g.raster = Bitmap{};
        g.shrunk_raster = Bitmap{};
        g.grey_image.reset();
        g.grey_pixels = nullptr;
    };
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        if (f->outline)
            for (Glyph& g : f->glyphs)
                forget(g);
    for (const auto& [g, flag] : flags) {
        forget(*g);
        g->shrunk_ref_x = flag;
    }
}

void page_case(benchmark::State& state, const std::string& name, bool fresh) {
    if (!open(name)) {
        state.SkipWithError("no document");
        return;
    }
    // The postamble's PK fonts are scanned and nothing is decoded yet.
    auto flags = pk_flags();
    for (int p = 0; p < page_count; ++p)
        draw_page(p);
    int page = 0;
    for (auto _ : state) {
        if (fresh) {
            // Forgetting is not part of the drawing.
            state.PauseTiming();
            forget_glyphs(flags);
            state.ResumeTiming();
        }
        draw_page(page);
        page = (page + 1) % page_count;
    }
}

// The argument: glyph worker threads (-1: the default for this machine).
void BM_OutlinePageFirstDraw(benchmark::State& state) {
    set_outline_workers(static_cast<int>(state.range(0)));
    page_case(state, "times", true);
    set_outline_workers(-1);
}
void BM_OutlinePageCached(benchmark::State& state) {
    page_case(state, "times", false);
}
void BM_PkPageFirstDraw(benchmark::State& state) {
    page_case(state, "cm", true);
}
void BM_PkPageCached(benchmark::State& state) {
    page_case(state, "cm", false);
}
void BM_PlainOutlinePageCached(benchmark::State& state) {
    page_case(state, "plain-ptmr8r", false);
}
void BM_PlainPkPageCached(benchmark::State& state) {
    page_case(state, "plain-cmr10", false);
}
// The glyph reader alone: the 26 lower-case letters of ptmr8r rasterised again and again.
void BM_OutlineGlyphReader(benchmark::State& state) {
    if (!open("times")) {
        state.SkipWithError("no document");
        return;
    }
    for (int p = 0; p < page_count; ++p)
        draw_page(p);
    Font* font = nullptr;
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
        if (f->outline && f->name == "ptmr8r") font = f;
    if (font == nullptr) {
        state.SkipWithError("no ptmr8r");
        return;
    }
    for (auto _ : state)
        for (int c = 'a'; c <= 'z'; ++c) {
            font->glyphs[c].raster = Bitmap{};
            font->glyph_reader(*font, c);
        }
    state.counters["us_per_glyph"] =
        benchmark::Counter(26.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_WholeRunOutline(benchmark::State& state) {
    whole_run(state, "times");
}
void BM_WholeRunPk(benchmark::State& state) {
    whole_run(state, "cm");
}

BENCHMARK(BM_OutlinePageFirstDraw)
    ->ArgName("workers")
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlinePageCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PkPageFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PkPageCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOutlinePageCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPkPageCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineGlyphReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeRunOutline)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunPk)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::main(argc, argv, OVELO_TREE, BENCH_TEXMFVAR);
}
