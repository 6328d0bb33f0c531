// SPDX-License-Identifier: MIT
// A page with a TikZ picture (pgf's dvips driver: the page is drawn from dvips and Ghostscript)
// against the same text without it: the page's redraw from the cache, its first drawing (dvips
// and gs included), and dvips and gs alone on that page, so that what is ours in the first
// drawing shows.
//
// The document (a page with the picture, the same text around a blank box, that with a colour
// special, and the picture page again) is written and run through latex once into BENCH_DIR.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/runtime/child.h"
#include "platform/runtime/process.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/ghostscript.h"
#include "viewer/specials/postscript/postscript.h"

namespace {

const std::string bench_dir = std::string(BENCH_DIR) + "/postscript";

const char* const picture = R"(\begin{tikzpicture}
\draw[thick] (0,0) rectangle (3,2);
\fill[blue!40] (4,1) circle (1);
\shade[left color=red,right color=yellow] (0,-2) rectangle (3,-1);
\draw[domain=0:3,smooth] plot (\x,{sin(\x r)});
\node[rotate=30,draw,fill=green!20] at (5,-1.5) {rotated node};
\end{tikzpicture})";

const char* const body = R"(\section{Results}
The picture below shows the measured values. Text before it fills a few lines so that the page
has the usual mixture of glyphs around a picture, as a paper has it; more text follows it.

\begin{center}
PICTURE
\end{center}

After the picture the text goes on for a paragraph or two. The previewer draws the page again
whenever the window is exposed, scrolled or the page is turned back to, and a picture on the
page must not make that noticeably slower once its raster is in the cache.
)";

bool prepare() {
    std::string dvi = bench_dir + "/tikz4.dvi";
    struct stat status;
    if (stat(dvi.c_str(), &status) == 0) return true;
    mkdir(BENCH_DIR, 0700);
    mkdir(bench_dir.c_str(), 0700);
    std::string with = body, without = body, coloured = body;
    with.replace(with.find("PICTURE"), 7, picture);
    without.replace(without.find("PICTURE"), 7, "\\rule{0pt}{2in}\\hspace{3in}");
    coloured.replace(coloured.find("PICTURE"), 7,
                     "\\special{color push Black}\\rule{0pt}{2in}\\hspace{3in}"
                     "\\special{color pop}");
    std::ofstream(bench_dir + "/tikz4.tex")
        << "\\documentclass{article}\n\\usepackage{tikz}\n\\usetikzlibrary{shadings}\n"
        << "\\begin{document}\n"
        << with << "\\newpage\n"
        << without << "\\newpage\n"
        << coloured << "\\newpage\n"
        << with << "\\end{document}\n";
    std::string command =
        "cd '" + bench_dir + "' && latex -interaction=batchmode tikz4.tex >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && stat(dvi.c_str(), &status) == 0;
}

bool set_up(int shrink) {
    static int ready = -1;
    if (ready < 0) {
        ready = 0;
        if (!prepare()) return false;
        char a0[] = "ovelo";
        char* argv[] = {a0, nullptr};
        parse_options(1, argv);
        off_screen_mode = true;
        set_postscript_waiting(true);
        init_colors();
        init_drawing_surface();
        dvi_file.name = bench_dir + "/tikz4.dvi";
        set_directory_dvifile();
        open_document();
        ready = dvi_file.total_pages == 4 ? 1 : 0;
    }
    if (ready != 1) return false;
    if (mane.shrink != shrink || maneDIB == nullptr) {
        mane.shrink = shrink;
        discard_shrunk_copies();
        compute_shrunk_page_size();
        reconfig();
    }
    return true;
}

void draw(int page) {
    current_page = page;
    redraw_whole_page();
}

// Page 0 holds the picture, page 1 the same text around a blank box, page 2 that with a colour
// special (the picture page's bitmap depth without the picture), page 3 the picture again.
enum class Drawing {
    cached,   // from the cache
    first,    // the document's first picture page: dvips on that page, then gs
    turned_to // a page turned to once the window's dvips run over the pages around it is done
};

void page_case(benchmark::State& state, int page, Drawing drawing) {
    int shrink = static_cast<int>(state.range(0));
    if (!set_up(shrink)) {
        state.SkipWithError("no document");
        return;
    }
    for (int p = 0; p < 4; ++p)
        draw(p); // glyphs decoded and shrunk, the page's raster made
    for (auto _ : state) {
        if (drawing != Drawing::cached) {
            state.PauseTiming();
            release_postscript();
            if (drawing == Drawing::turned_to) {
                // As the window draws the first page: without waiting, the pages' run started.
                set_postscript_waiting(false);
                draw(0);
                while (postscript_pending())
                    poll_postscript();
                set_postscript_waiting(true);
            }
            state.ResumeTiming();
        }
        draw(page);
    }
}

void BM_PageWithoutPicture(benchmark::State& state) {
    page_case(state, 1, Drawing::cached);
}
void BM_ColourPageWithoutPicture(benchmark::State& state) {
    page_case(state, 2, Drawing::cached);
}
void BM_TikzPageCached(benchmark::State& state) {
    page_case(state, 0, Drawing::cached);
}
void BM_TikzPageFirstDrawing(benchmark::State& state) {
    page_case(state, 0, Drawing::first);
}
void BM_TikzPageTurnedTo(benchmark::State& state) {
    page_case(state, 3, Drawing::turned_to);
}

// dvips alone on the first page (as the viewer runs it), then gs alone on what it wrote.
void programs_alone(benchmark::State& state, bool gs_only) {
    int shrink = static_cast<int>(state.range(0));
    if (!set_up(shrink)) {
        state.SkipWithError("no document");
        return;
    }
    char path[PATH_MAX];
    if (realpath(dvi_file.name.c_str(), path) == nullptr) return;
    PostscriptPage page;
    page.dvi_path = path;
    page.shrink = shrink;
    page.grey = option_values.grey && shrink > 1;
    page.width = dvi_file.shrunk_page_width;
    page.height = dvi_file.shrunk_page_height;
    page.x_offset = x_offset_pixels;
    page.y_offset = y_offset_pixels;
    std::string directory = make_ghostscript_directory();
    std::string ps = directory + "/page.ps";
    auto dvips_command = postscript_dvips_command(runtime::resolve_program("dvips"), page, ps);
    auto gs_command = postscript_gs_command(ghostscript_program(), page, directory + "/page.ppm");
    auto run_dvips = [&] {
        runtime::Child dvips;
        return dvips.start(dvips_command) && dvips.wait_for(10, nullptr);
    };
    if (!run_dvips()) {
        state.SkipWithError("dvips failed");
        return;
    }
    for (auto _ : state) {
        if (!gs_only && !run_dvips()) {
            state.SkipWithError("dvips failed");
            return;
        }
        if (!gs_only) continue;
        runtime::Child gs;
        int input = open(ps.c_str(), O_RDONLY | O_CLOEXEC);
        bool started = input >= 0 && start_ghostscript(gs, gs_command, input, directory,
                                                       directory + "/messages.txt");
        if (input >= 0) close(input);
        if (!started || !gs.wait_for(10, nullptr)) {
            state.SkipWithError("gs failed");
            return;
        }
    }
    remove_ghostscript_directory(directory);
}

void BM_DvipsAlone(benchmark::State& state) {
    programs_alone(state, false);
}
void BM_GhostscriptAlone(benchmark::State& state) {
    programs_alone(state, true);
}

BENCHMARK(BM_PageWithoutPicture)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourPageWithoutPicture)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TikzPageCached)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TikzPageFirstDrawing)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TikzPageTurnedTo)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvipsAlone)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptAlone)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("TEXMFVAR", BENCH_TEXMFVAR, 0);
    std::string cnf = std::string(OVELO_TREE) + "/cfg:";
    setenv("TEXMFCNF", cnf.c_str(), 0);
    setenv("OVELO_SCRATCH_DIR", (std::string(BENCH_DIR) + "/postscript-scratch").c_str(), 0);
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
