// SPDX-License-Identifier: MIT
// A page with one EPS figure (graphicx, dvips driver) against the same page without it:
// the figure's second drawing (from the cache), its first drawing (Ghostscript included), and
// Ghostscript alone on the same raster, so that what is ours in the first drawing shows.
//
// The document (three pages of the same text: with a 3 x 2 inch figure, with a blank box of
// that size, and with the box and a colour special) is written and run through latex once
// into BENCH_DIR.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/figures/ghostscript.h"

namespace {

const std::string bench_dir = std::string(BENCH_DIR) + "/figure";

// Coloured shapes with curves and text, as a plot would have.
const char* const figure_eps = R"(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 216 144
%%EndComments
/Helvetica findfont 12 scalefont setfont
0 1 20 { /i exch def
  i 20 div 0 1 i 20 div sub setrgbcolor
  i 10 mul 10 add 20 moveto 0 i 5 mul rlineto 6 0 rlineto 0 i 5 mul neg rlineto fill
} for
0 0 0 setrgbcolor 1 setlinewidth 10 20 moveto 206 20 lineto stroke
1 0 0 setrgbcolor 2 setlinewidth
10 120 moveto 0 1 196 { dup 10 add exch 10 div sin 15 mul 110 add lineto } for stroke
0 0 0 setrgbcolor 20 130 moveto (A plot of something) show
showpage
)";

const char* const body = R"(\section{Results}
The figure below shows the measured values. Text before it fills a few lines so that the page
has the usual mixture of glyphs around a figure, as a paper has it; more text follows it.

\begin{center}
FIGURE
\end{center}

After the figure the text goes on for a paragraph or two. The previewer draws the page again
whenever the window is exposed, scrolled or the page is turned back to, and a figure on the
page must not make that noticeably slower once its raster is in the cache.
)";

bool prepare() {
    std::string dvi = bench_dir + "/figure.dvi";
    struct stat status;
    if (stat(dvi.c_str(), &status) == 0) return true;
    mkdir(BENCH_DIR, 0700);
    mkdir(bench_dir.c_str(), 0700);
    std::ofstream(bench_dir + "/plot.eps") << figure_eps;
    std::string with = body, without = body, coloured = body;
    with.replace(with.find("FIGURE"), 6, "\\includegraphics[width=3in]{plot.eps}");
    without.replace(without.find("FIGURE"), 6, "\\rule{0pt}{2in}\\hspace{3in}");
    // A colour special that changes nothing: the page gets the colour page bitmap.
    coloured.replace(coloured.find("FIGURE"), 6,
                     "\\special{color push Black}\\rule{0pt}{2in}\\hspace{3in}"
                     "\\special{color pop}");
    std::ofstream(bench_dir + "/figure.tex")
        << "\\documentclass{article}\n\\usepackage[dvips]{graphicx}\n\\begin{document}\n"
        << with << "\\newpage\n"
        << without << "\\newpage\n"
        << coloured << "\\end{document}\n";
    std::string command =
        "cd '" + bench_dir + "' && latex -interaction=batchmode figure.tex >/dev/null 2>&1";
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
        set_figure_waiting(true);
        init_colors();
        init_drawing_surface();
        dvi_file.name = bench_dir + "/figure.dvi";
        set_directory_dvifile();
        open_document();
        ready = dvi_file.total_pages == 3 ? 1 : 0;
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

// Page 0 holds the figure, page 1 the same text around a blank box, page 2 that with a colour
// special (the figure page's bitmap depth without the figure).
void page_case(benchmark::State& state, int page, bool cached) {
    int shrink = static_cast<int>(state.range(0));
    if (!set_up(shrink)) {
        state.SkipWithError("no document");
        return;
    }
    for (int p = 0; p < 3; ++p)
        draw(p); // glyphs decoded and shrunk, the figure's raster made
    for (auto _ : state) {
        if (!cached) {
            // Emptying the cache (freeing the last raster, waiting for its files' removal) is
            // not part of a first drawing.
            state.PauseTiming();
            release_figures();
            state.ResumeTiming();
        }
        draw(page);
    }
}

void BM_PageWithoutFigure(benchmark::State& state) {
    page_case(state, 1, true);
}
void BM_ColourPageWithoutFigure(benchmark::State& state) {
    page_case(state, 2, true);
}
void BM_PageWithCachedFigure(benchmark::State& state) {
    page_case(state, 0, true);
}
void BM_PageWithFigureFirstDrawing(benchmark::State& state) {
    page_case(state, 0, false);
}

// gs alone, on the raster the first drawing asks for (3 x 2 inches at the view's resolution).
void BM_GhostscriptAlone(benchmark::State& state) {
    int shrink = static_cast<int>(state.range(0));
    if (!prepare()) {
        state.SkipWithError("no document");
        return;
    }
    FigureRequest request;
    request.rwi = 2160;
    FigureBox box{0, 0, 216, 144};
    FigurePlace place;
    place.pixels_per_bp = 600.0 / 72 / shrink;
    FigureFrame frame;
    figure_frame(request, box, place, frame);
    // The two renders (on white and on black) run side by side, as the viewer runs them.
    std::vector<std::string> commands[2];
    std::string directories[2];
    for (int i = 0; i < 2; ++i) {
        directories[i] = make_ghostscript_directory();
        commands[i] = figure_command(ghostscript_program(), frame, false, box,
                                     directories[i] + "/page.ppm", static_cast<FigureBackdrop>(i));
    }
    for (auto _ : state) {
        runtime::Child gs[2];
        for (int i = 0; i < 2; ++i) {
            int input = open((bench_dir + "/plot.eps").c_str(), O_RDONLY | O_CLOEXEC);
            bool started =
                input >= 0 && start_ghostscript(gs[i], commands[i], input, directories[i],
                                                directories[i] + "/messages.txt");
            if (input >= 0) close(input);
            if (!started) {
                state.SkipWithError("gs failed");
                return;
            }
        }
        for (runtime::Child& child : gs)
            if (!child.wait_for(10, nullptr)) {
                state.SkipWithError("gs failed");
                return;
            }
    }
    for (const std::string& directory : directories)
        remove_ghostscript_directory(directory);
}

BENCHMARK(BM_PageWithoutFigure)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourPageWithoutFigure)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWithCachedFigure)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWithFigureFirstDrawing)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptAlone)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("TEXMFVAR", BENCH_TEXMFVAR, 0);
    std::string cnf = std::string(OVELO_TREE) + "/cfg:";
    setenv("TEXMFCNF", cnf.c_str(), 0);
    setenv("OVELO_SCRATCH_DIR", (std::string(BENCH_DIR) + "/figure-scratch").c_str(), 0);
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
