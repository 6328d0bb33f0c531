// SPDX-License-Identifier: MIT
// A figure in the window: the page shows at once with the outline and the status line, the
// window's timer polls Ghostscript, and the figure appears without a key being pressed.
#include <chrono>
#include <thread>

#include "tests/viewer/ui/ui_support.h"
#include "viewer/specials/figures/figures.h"

using namespace ui_test;

namespace {

class FigureWindow : public UiTest {};

TEST_F(FigureWindow, FigureAppearsWhenGhostscriptIsDone) {
    if (fixtures::find_tool("gs").empty()) GTEST_SKIP() << "gs is not installed";
    setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                            "1 0 0 setrgbcolor 0 0 72 72 rectfill\n";
    write("red.eps", fixtures::Bytes(eps.begin(), eps.end()));
    // One inch square standing on (600, 1200) unshrunk: at shrink 4, 150 pixels from (151, 301).
    fixtures::DviWriter dvi;
    dvi.pre(pixel_num, pixel_den, 1000);
    dvi.bop().down(600).xxx("psfile=red.eps llx=0 lly=0 urx=72 ury=72 rwi=720").eop();
    fixtures::DviPost post;
    post.u = 2000;
    post.l = 2000;
    write("figure.dvi", dvi.finish(post));
    ASSERT_TRUE(start("figure.dvi"));
    EXPECT_EQ(status(0), "Rendering figure red.eps");
    EXPECT_NE(page_pixel(151 + 75, 301 - 75), RGB(255, 0, 0)); // not yet: the outline
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (page_pixel(151 + 75, 301 - 75) != RGB(255, 0, 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pump();
    }
    EXPECT_FALSE(figures_pending());
    EXPECT_EQ(page_pixel(151 + 75, 301 - 75), RGB(255, 0, 0));
    EXPECT_EQ(status(0), "");
    release_figures();
}

// A figure that cannot be drawn says why in the message field until the page is left, whether
// Ghostscript failed on it (after a while) or the file is not there (at once); the window's
// own texts (a new size lays the fields out again) do not take its place.
TEST_F(FigureWindow, AFigureThatCannotBeDrawnSaysWhyUntilThePageIsLeft) {
    if (fixtures::find_tool("gs").empty()) GTEST_SKIP() << "gs is not installed";
    const std::string broken = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                               "0 0 72 72 rectfill nosuchoperator\n";
    const std::string red = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                            "1 0 0 setrgbcolor 0 0 72 72 rectfill\n";
    struct Case {
        std::vector<const char*> files;
        const char* message;
    } cases[] = {
        {{"broken.eps"}, "Cannot draw figure broken.eps: Ghostscript failed"},
        {{"missing.eps"}, "Cannot draw figure missing.eps: file not found"},
        // The good one arrives after the failure was told.
        {{"broken.eps", "red.eps"}, "Cannot draw figure broken.eps: Ghostscript failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        release_figures();
        setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
        write("broken.eps", fixtures::Bytes(broken.begin(), broken.end()));
        write("red.eps", fixtures::Bytes(red.begin(), red.end()));
        fixtures::DviWriter dvi;
        dvi.pre(pixel_num, pixel_den, 1000);
        dvi.bop().down(600);
        for (const char* file : c.files)
            dvi.xxx(std::string("psfile=") + file + " llx=0 lly=0 urx=72 ury=72 rwi=720");
        dvi.eop();
        dvi.bop().eop();
        fixtures::DviPost post;
        post.u = 2000;
        post.l = 2000;
        write("figure.dvi", dvi.finish(post));
        ASSERT_TRUE(start("figure.dvi"));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (figures_pending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pump();
        }
        ASSERT_FALSE(figures_pending());
        // The window's other timers and repaints come and go meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pump();
        command(40040); // Redraw Page
        win::input::resize(main_window, 800, 600);
        pump();
        EXPECT_EQ(status(0).rfind(c.message, 0), 0u) << status(0);
        type(" ");
        EXPECT_EQ(status(0).find("Cannot draw figure"), std::string::npos) << status(0);
    }
    release_figures();
}

} // namespace
