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
    EXPECT_NE(pixel(151 + 75, 301 - 75), RGB(255, 0, 0)); // not yet: the outline
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pixel(151 + 75, 301 - 75) != RGB(255, 0, 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pump();
    }
    EXPECT_FALSE(figures_pending());
    EXPECT_EQ(pixel(151 + 75, 301 - 75), RGB(255, 0, 0));
    EXPECT_EQ(status(0), "");
    release_figures();
}

} // namespace
