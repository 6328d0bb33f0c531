// SPDX-License-Identifier: MIT
// Pages drawn through the page display's two passes into the page bitmap, as the paint
// handler and ovelo-render draw them. The viewer is set up once per process (options,
// kpathsea); each test gets a fresh working directory.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/runtime/exit.h"
#include "tests/fixtures/builders/fixtures.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/interpreter.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"

namespace specials_test {

constexpr COLORREF white = 0xFFFFFF, black = 0, red = 0x0000FF;

class PageFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool initialised = false;
        if (initialised) return;
        initialised = true;
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        char a0[] = "ovelo", a1[] = "-nomakepk";
        char* argv[] = {a0, a1, nullptr};
        testing::internal::CaptureStderr();
        parse_options(2, argv);
        testing::internal::GetCapturedStderr();
        init_drawing_surface();
    }

    void SetUp() override {
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fixtures::fresh_test_dir(std::string("specials-page/") + info->name());
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_dir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        reset();
        // Grey display gives the 16-bit page bitmap, which holds colours.
        option_values.grey = true;
        option_values.foreground.reset();
        option_values.background.reset();
        init_colors();
    }

    void TearDown() override {
        reset();
        if (!old_dir.empty() && chdir(old_dir.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_dir;
    }

    static void reset() {
        release_page_bitmap();
        release_document();
        dvi_file = DviFile{};
        current_page = 0;
        grid_mode = 0;
        off_screen_mode = true;
        foreground_pass = true;
        draw_hooks = DrawHooks{};
        mane = DrawWindow{nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        target_window = mane;
        x_offset_pixels = y_offset_pixels = 0;
        paper_width_pixels = 300;
        paper_height_pixels = 200;
        reset_tpic();
        release_figures();
        special_warnings_on = false;
    }

    // A file of pages 300 x 200 pixels, each page the given specials at (x, y) from the origin.
    struct Page {
        std::vector<std::string> specials;
        int x = 0, y = 0;
    };

    void write_dvi(const std::vector<Page>& pages) {
        fixtures::DviWriter dvi;
        dvi.pre(254000, 600, 1000);
        for (const Page& page : pages) {
            dvi.bop();
            dvi.push();
            if (page.x) dvi.right(page.x);
            if (page.y) dvi.down(page.y);
            for (const std::string& s : page.specials)
                dvi.xxx(s);
            dvi.pop();
            dvi.eop();
        }
        fixtures::DviPost post;
        post.u = 300;
        post.l = 200;
        dvi.post(post);
        dvi.post_post();
        ASSERT_TRUE(fixtures::write_file("page.dvi", dvi.bytes()));
        open("page.dvi");
    }

    void open(const std::string& name) {
        dvi_file.name = name;
        testing::internal::CaptureStderr();
        open_document();
        testing::internal::GetCapturedStderr();
    }

    // Draws page index `page` as the paint handler does, both passes; returns standard error.
    std::string render(int page, int shrink = 1) {
        mane.shrink = shrink;
        compute_shrunk_page_size();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(reconfig());
        current_page = page;
        DrawWindow region = mane;
        region.min_x = region.min_y = 0;
        region.max_x = region.width = dvi_file.shrunk_page_width;
        region.max_y = region.height = dvi_file.shrunk_page_height;
        redraw_both_passes(region);
        return testing::internal::GetCapturedStderr();
    }

    COLORREF at(int x, int y) const { return gdi::bitmap_pixel(maneDIB, x, y); }

    // The bounding box (right and bottom inclusive) of the pixels of one colour in
    // [x0, x1) x [y0, y1) of the page bitmap; all -1 when there are none.
    RECT box_of(COLORREF colour, int x0, int y0, int x1, int y1) const {
        RECT box{-1, -1, -1, -1};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                if (at(x, y) != colour) continue;
                if (box.left < 0) {
                    box = RECT{x, y, x, y};
                    continue;
                }
                box.left = std::min<LONG>(box.left, x);
                box.right = std::max<LONG>(box.right, x);
                box.top = std::min<LONG>(box.top, y);
                box.bottom = std::max<LONG>(box.bottom, y);
            }
        return box;
    }

    std::string dir, old_dir;
};

// Real LaTeX documents, drawn as the page window draws them. The documents put the text
// area's corner one inch from the paper's left and top edges, so at 600 pixels per inch and
// shrink s its page pixel is 600 / s + 1 (the 1.5-pixel start).
inline const char* const preamble_margins =
    "\\pagestyle{empty}\n"
    "\\setlength{\\oddsidemargin}{0pt}\\setlength{\\topmargin}{0pt}\n"
    "\\setlength{\\headheight}{0pt}\\setlength{\\headsep}{0pt}\n";

class LatexTest : public PageFixture {
  protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The viewer's own page offsets (one inch) and letter paper, as the documents use.
        x_offset_pixels = y_offset_pixels = 600;
        paper_width_pixels = 5100;
        paper_height_pixels = 6600;
    }

    void write_text(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
    }

    // latex on name.tex in the test's directory, then the DVI file opened.
    void latex(const std::string& name, const std::string& body, const std::string& packages) {
        write_text(name + ".tex", "\\documentclass{article}\n" + packages + preamble_margins +
                                      "\\begin{document}\n" + body + "\\end{document}\n");
        std::string command =
            "cd '" + dir + "' && latex -interaction=nonstopmode " + name + ".tex > latex.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "see " << dir << "/latex.log";
        open(name + ".dvi");
    }

    static void expect_box(RECT got, RECT want, int slack, const char* what) {
        EXPECT_NEAR(got.left, want.left, slack) << what;
        EXPECT_NEAR(got.top, want.top, slack) << what;
        EXPECT_NEAR(got.right, want.right, slack) << what;
        EXPECT_NEAR(got.bottom, want.bottom, slack) << what;
    }
};

} // namespace specials_test
