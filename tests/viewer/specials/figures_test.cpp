// SPDX-License-Identifier: MIT
// Figures drawn through Ghostscript: real LaTeX with graphicx (dvips driver) on an EPS that
// paints coloured shapes, the cache, the window's way of not waiting, and the failures.
#include "tests/viewer/specials/page_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/runtime/files.h"
#include "viewer/config/config_file.h"
#include "viewer/specials/figures/ghostscript.h"

namespace specials_test {
namespace {

constexpr COLORREF blue = 0xFF0000, yellow = 0x00FFFF;

// 100 x 50 big points: a red square on the left half, a blue strip on the lower right
// quarter; the upper right quarter is left unpainted.
const char* const shapes_eps = "%!PS-Adobe-3.0 EPSF-3.0\n"
                               "%%BoundingBox: 0 0 100 50\n"
                               "%%EndComments\n"
                               "1 0 0 setrgbcolor 0 0 50 50 rectfill\n"
                               "0 0 1 setrgbcolor 50 0 50 25 rectfill\n"
                               "showpage\n";

bool have_gs() {
    return !fixtures::find_tool("gs").empty();
}

class FigureTest : public LatexTest {
  protected:
    void SetUp() override {
        LatexTest::SetUp();
        if (!have_gs()) GTEST_SKIP() << "gs is not installed";
        set_figure_waiting(true);
        // The scratch directory (temporary rasters) inside the test's directory.
        setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
    }
    void TearDown() override {
        set_figure_waiting(false);
        set_figure_time_limit(figure_time_limit);
        LatexTest::TearDown();
    }

    // The small pages of write_dvi: no page offsets, a 300 x 200 paper.
    static void small_pages() {
        x_offset_pixels = y_offset_pixels = 0;
        paper_width_pixels = 300;
        paper_height_pixels = 200;
    }

    // The box (right and bottom inclusive) of one colour around the text's corner.
    RECT colour_box(COLORREF colour, int shrink) const {
        return box_of(colour, 0, 0, 3000 / shrink, 3000 / shrink);
    }
};

TEST_F(FigureTest, GraphicxFiguresAtTheirPlaceAndSize) {
    write_text("shapes.eps", shapes_eps);
    // One figure per page, its top at the text's top (taller than \topskip), text below it,
    // a yellow page that the unpainted quarter must leave showing.
    latex("figures",
          "\\pagecolor{yellow}\n"
          "\\noindent\\includegraphics{shapes.eps}\\par Text below.\\newpage\n"
          "\\noindent\\includegraphics[width=2in]{shapes.eps}\\par Text below.\\newpage\n"
          "\\noindent\\includegraphics[angle=90]{shapes.eps}\\par Text below.\n",
          "\\usepackage[dvips]{graphicx,color}\n");
    struct Case {
        int page;
        double width_bp; // of the unturned figure
        bool turned;
    };
    for (int shrink : {1, 3}) {
        const double px = 600.0 / 72 / shrink; // pixels per big point
        const int x0 = 600 / shrink + 1, y0 = x0;
        const int slack = shrink == 1 ? 2 : 1;
        for (Case c : {Case{0, 100, false}, Case{1, 144, false}, Case{2, 100, true}}) {
            SCOPED_TRACE("shrink " + std::to_string(shrink) + " page " + std::to_string(c.page));
            std::string err = render(c.page, shrink);
            EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
            double w = c.width_bp * px, h = w / 2;
            auto at_px = [](double v) { return static_cast<int>(std::lround(v)); };
            if (!c.turned) {
                expect_box(colour_box(red, shrink),
                           RECT{x0, y0, at_px(x0 + w / 2) - 1, at_px(y0 + h) - 1}, slack, "red");
                expect_box(colour_box(blue, shrink),
                           RECT{at_px(x0 + w / 2), at_px(y0 + h / 2), at_px(x0 + w) - 1,
                                at_px(y0 + h) - 1},
                           slack, "blue");
                // The unpainted quarter shows the page.
                EXPECT_EQ(at(at_px(x0 + 3 * w / 4), at_px(y0 + h / 4)), yellow);
            } else {
                // A quarter turn counter-clockwise about its corner, set on the baseline:
                // the red square below, the blue strip above it on the right.
                expect_box(colour_box(red, shrink),
                           RECT{x0, at_px(y0 + h), at_px(x0 + h) - 1, at_px(y0 + w) - 1}, slack,
                           "turned red");
                expect_box(colour_box(blue, shrink),
                           RECT{at_px(x0 + h / 2), y0, at_px(x0 + h) - 1, at_px(y0 + h) - 1}, slack,
                           "turned blue");
                EXPECT_EQ(at(at_px(x0 + h / 4), at_px(y0 + h / 2)), yellow);
            }
            // The text below the figure is drawn.
            int bottom = at_px(y0 + (c.turned ? w : h));
            EXPECT_NE(box_of(black, x0, bottom, x0 + 400 / shrink, bottom + 100 / shrink).left, -1);
        }
    }
}

// A figure over another: where the upper one is unpainted (here the narrow gap between its
// two blue squares and the band between them and its white strip) the lower one shows, and
// what it paints white is white, not the page.
TEST_F(FigureTest, FigureOverFigureKeepsWhatIsBeneath) {
    write_text("red.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n"
                          "1 0 0 setrgbcolor 0 0 50 50 rectfill showpage\n");
    write_text("over.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n"
                           "1 setgray 0 0 50 10 rectfill\n"
                           "0 0 1 setrgbcolor 0 30 20 20 rectfill 21.8 30 28.2 20 rectfill\n"
                           "showpage\n");
    latex("overlap",
          "\\pagecolor{yellow}\n"
          "\\noindent\\rlap{\\includegraphics{red.eps}}\\includegraphics{over.eps}\\par\n",
          "\\usepackage[dvips]{graphicx,color}\n");
    for (int shrink : {1, 3}) {
        SCOPED_TRACE("shrink " + std::to_string(shrink));
        std::string err = render(0, shrink);
        EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
        const double px = 600.0 / 72 / shrink;
        const int x0 = 600 / shrink + 1, y0 = x0;
        auto point = [&](double x_bp, double y_bp) { // y_bp from the figure's top
            return at(x0 + static_cast<int>(std::lround(x_bp * px)),
                      y0 + static_cast<int>(std::lround(y_bp * px)));
        };
        EXPECT_EQ(point(10, 10), blue);
        EXPECT_EQ(point(20.9, 10), red) << "the gap between the blue squares";
        EXPECT_EQ(point(25, 25), red) << "the unpainted band";
        EXPECT_EQ(point(25, 45), white) << "the white strip";
    }
}

TEST_F(FigureTest, RasterComesFromTheCacheUntilTheFileChanges) {
    write_text("shapes.eps", shapes_eps);
    latex("cached", "\\noindent\\includegraphics{shapes.eps}\n", "\\usepackage[dvips]{graphicx}\n");
    render(0, 3);
    ASSERT_NE(colour_box(red, 3).left, -1);
    // Without gs the figure still shows: drawn from the cache.
    std::string path = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    render(0, 3);
    EXPECT_NE(colour_box(red, 3).left, -1);
    // A changed file is drawn again: now gs is missing, so the outline and the message.
    struct utimbuf later {
        2000000000, 2000000000
    };
    utime("shapes.eps", &later);
    std::string err = render(0, 3);
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(err.find("Cannot draw figure shapes.eps: Ghostscript (gs) was not found"),
              std::string::npos)
        << err;
    EXPECT_EQ(colour_box(red, 3).left, -1);
    EXPECT_NE(colour_box(black, 3).left, -1);
}

TEST_F(FigureTest, WindowDoesNotWaitForGhostscript) {
    write_text("shapes.eps", shapes_eps);
    latex("async", "\\noindent\\includegraphics{shapes.eps}\n", "\\usepackage[dvips]{graphicx}\n");
    set_figure_waiting(false);
    static int started, finished;
    static std::string status;
    started = finished = 0;
    document_hooks.figure_started = [] { ++started; };
    document_hooks.figure_finished = [] { ++finished; };
    document_hooks.status_text = [](const char* text, int) { status = text; };
    // First drawing: the outline, the status line, and the window asked to poll.
    render(0, 3);
    EXPECT_EQ(status, "Rendering figure shapes.eps");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(colour_box(red, 3).left, -1);
    EXPECT_NE(colour_box(black, 3).left, -1);
    // A redraw meanwhile starts nothing new.
    render(0, 3);
    EXPECT_TRUE(figures_pending());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (figures_pending() && std::chrono::steady_clock::now() < deadline)
        poll_figures();
    EXPECT_EQ(finished, 1);
    render(0, 3);
    EXPECT_NE(colour_box(red, 3).left, -1);
    document_hooks = DocumentHooks{};
}

TEST_F(FigureTest, FailuresGiveTheOutlineAndOneMessage) {
    write_text("loop.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{} loop\n");
    write_text("victim.txt", "keep me\n");
    write_text("delete.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                             "(victim.txt) deletefile\n");
    write_text("read.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                           "(victim.txt) (r) file pop 0 0 72 72 rectfill\n");
    write_text("damaged.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                              "1 0 0 setrgbcolor 0 0 moveto 72 0 lin");
    write_text("nobox.eps", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 72 72 rectfill\n");
    ASSERT_EQ(mkfifo((dir + "/fifo.eps").c_str(), 0600), 0);
    write_text("big.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n");
    ASSERT_EQ(truncate((dir + "/big.eps").c_str(), figure_file_bytes + 1), 0); // sparse
    ASSERT_EQ(mkdir((dir + "/directory.eps").c_str(), 0700), 0);
    set_figure_time_limit(1);
    small_pages();
    struct Case {
        const char* special;
        const char* message;
    };
    const Case cases[] = {
        {"psfile=loop.eps rwi=720", "Cannot draw figure loop.eps: Ghostscript ran longer than 1 "
                                    "seconds and was stopped"},
        {"psfile=delete.eps rwi=720", "Cannot draw figure delete.eps: Ghostscript failed (exit "
                                      "code 1): Error: /ioerror in --deletefile--"},
        {"psfile=read.eps rwi=720", "Cannot draw figure read.eps: Ghostscript failed (exit code "
                                    "1): Error: /invalidfileaccess in --file--"},
        {"psfile=damaged.eps rwi=720", "Cannot draw figure damaged.eps: Ghostscript failed"},
        {"psfile=missing.eps llx=0 lly=0 urx=72 ury=72 rwi=720",
         "Cannot draw figure missing.eps: file not found"},
        {"psfile=fifo.eps llx=0 lly=0 urx=72 ury=72 rwi=720",
         "Cannot draw figure fifo.eps: not a regular file"},
        {"psfile=directory.eps llx=0 lly=0 urx=72 ury=72 rwi=720",
         "Cannot draw figure directory.eps: not a regular file"},
        {"psfile=big.eps rwi=720", "Cannot draw figure big.eps: larger than 64 MB"},
        {"psfile=nobox.eps hscale=50", "Cannot draw figure nobox.eps: no bounding box"},
        {"psfile=loop.eps rwi=720000",
         "Cannot draw figure loop.eps: its raster would be too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.special);
        release_figures();
        write_dvi({{{c.special}, 20, 150}});
        auto start = std::chrono::steady_clock::now();
        std::string err = render(0, 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(err.find(std::string("ovelo: ") + c.message), std::string::npos) << err;
        // Only once: the next drawing says nothing and tries nothing.
        std::string again = render(0, 1);
        EXPECT_EQ(again.find("Cannot draw"), std::string::npos) << again;
    }
    EXPECT_TRUE(runtime::is_regular_file("victim.txt"));
    // The outline stands in: 10 big points square at shrink 1, 83 pixels, standing on the
    // reference point (21, 181).
    write_dvi({{{"psfile=damaged.eps llx=0 lly=0 urx=72 ury=72 rwi=100"}, 20, 180}});
    render(0, 1);
    EXPECT_EQ(at(21, 181), black);
    EXPECT_EQ(at(21 + 83, 181 - 83), black);
    EXPECT_EQ(at(60, 150), white);
}

// A figure's name comes from the document: whatever it holds, gs reads the file it names and
// never reads the name (a name beginning with '%' is an I/O device to gs, %pipe% runs a shell
// command; '@' is a file of more arguments; '-' an option).
TEST_F(FigureTest, FigureNamesNeverReachGhostscript) {
    small_pages();
    const std::string marker = dir + "/PWNED";
    const char* const names[] = {
        "%pipe%touch PWNED", "%pipe%touch PWNED %", "@args.eps",
        "-dNOSAFER.eps",     "|touch PWNED",        "a b 'c'\n%pipe%touch PWNED.eps",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        release_figures();
        unlink(marker.c_str());
        write_text(name, shapes_eps);
        write_dvi({{{std::string("psfile=\"") + name + "\" rwi=720"}, 20, 150}});
        std::string err = render(0, 1);
        EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
        // Drawn: the red square's corner is red.
        EXPECT_EQ(at(25, 145), red);
        EXPECT_FALSE(runtime::is_regular_file(marker));
        unlink(name);
    }
}

// A figure that allocates without end meets gs's address-space limit, not the machine's.
TEST_F(FigureTest, AFigureThatWantsTooMuchMemoryIsStopped) {
    small_pages();
    write_text("hungry.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                             "/a [] def { /a [ a 65000 string ] def } loop\n");
    set_figure_address_space(160ull << 20);
    write_dvi({{{"psfile=hungry.eps rwi=720"}, 20, 150}});
    std::string err = render(0, 1);
    set_figure_address_space(ghostscript_address_space);
    EXPECT_NE(err.find("ovelo: figure hungry.eps needs too much memory"), std::string::npos) << err;
}

// gs's temporary directory is private to the run and goes with it: -dSAFER lets PostScript
// write, rename and delete files there, which must not be the shared /tmp.
TEST_F(FigureTest, GhostscriptsTemporaryDirectoryIsPrivate) {
    small_pages();
    const std::string shared = dir + "/shared-tmp";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    std::ofstream(shared + "/victim.txt") << "keep me\n";
    setenv("TMPDIR", shared.c_str(), 1);
    // Writes a file into the shared temporary directory and deletes one there, then draws.
    write_text("tmp.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                          "{ (" +
                              shared +
                              "/left-behind) (w) file dup (x) writestring closefile "
                              "} stopped pop\n"
                              "{ (" +
                              shared +
                              "/victim.txt) deletefile } stopped pop\n"
                              "1 0 0 setrgbcolor 0 0 50 50 rectfill showpage\n");
    write_dvi({{{"psfile=tmp.eps rwi=720"}, 20, 150}});
    std::string err = render(0, 1);
    unsetenv("TMPDIR");
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    EXPECT_EQ(at(25, 145), red);
    EXPECT_TRUE(runtime::is_regular_file(shared + "/victim.txt"));
    EXPECT_FALSE(runtime::is_regular_file(shared + "/left-behind"));
    release_figures();
    // Nothing of the runs is left in the scratch directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/scratch")) << dir + "/scratch";
}

TEST_F(FigureTest, PsfigBoxDrawnWhenPlotfileNamesTheFile) {
    write_text("shapes.eps", shapes_eps);
    small_pages();
    // One DVI unit is one pixel here: a box of 100 x 50 pixels hanging from (21, 31).
    write_dvi({{{"ps::[begin] 100 50 0 0 100 50 startTexFig", "ps: plotfile shapes.eps",
                 "ps::[end] endTexFig"},
                20,
                30}});
    std::string err = render(0, 1);
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    expect_box(box_of(red, 0, 0, 300, 200), RECT{21, 31, 70, 80}, 1, "red");
    expect_box(box_of(blue, 0, 0, 300, 200), RECT{71, 56, 120, 80}, 1, "blue");
}

// A stroke along the bounding box lies half outside it: whole unless the special clips.
TEST_F(FigureTest, OnlyClipCutsAtTheBox) {
    write_text("edge.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n"
                           "1 0 0 setrgbcolor 10 setlinewidth 0 0 100 50 rectstroke\n");
    small_pages();
    // 20 big points wide: the box 167 x 83 pixels standing on (21, 151), the stroke 17 wide.
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "clip" : "no clip");
        release_figures();
        std::string special = "psfile=edge.eps llx=0 lly=0 urx=100 ury=50 rwi=200";
        if (clip) special += " clip";
        write_dvi({{{special}, 20, 150}});
        render(0, 1);
        RECT box = box_of(red, 0, 0, 300, 200);
        int outside = clip ? 0 : 8;
        expect_box(box, RECT{21 - outside, 151 - 83 - outside, 21 + 166 + outside, 150 + outside},
                   1, "red");
    }
}

TEST_F(FigureTest, SiteCanTurnFiguresOff) {
    write_text("shapes.eps", shapes_eps);
    small_pages();
    write_dvi({{{"psfile=shapes.eps llx=0 lly=0 urx=100 ury=50 rwi=200"}, 20, 180}});
    read_configuration_text("[Figures]\ndraw=false\n");
    render(0, 1);
    EXPECT_FALSE(figures_enabled());
    EXPECT_EQ(box_of(red, 0, 0, 300, 200).left, -1);
    EXPECT_EQ(at(21, 181), black); // the outline
    set_entry("Figures", "draw", "true");
    render(0, 1);
    EXPECT_NE(box_of(red, 0, 0, 300, 200).left, -1);
}

} // namespace
} // namespace specials_test
