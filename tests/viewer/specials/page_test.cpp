// SPDX-License-Identifier: MIT
// Specials in DVI pages drawn through the page display's two passes into the page bitmap.
//
// The DVI files use num/den so that one DVI unit is one pixel at 600 pixels per inch; with
// the offsets at 0 a page's origin sits at pixel (1, 1) at shrink 1 (the 1.5-pixel start).

#include "tests/viewer/specials/page_support.h"

namespace specials_test {
namespace {

using PageTest = PageFixture;

// The lines of a drawing's messages that speak of specials.
std::string special_lines(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.find("special") != std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

TEST_F(PageTest, WarningsComeOncePerDrawingOfAPage) {
    write_dvi({{{"src:1 doc.tex", "landscape", "papersize=8.5in,11in", "pos:x", "xtex:y",
                 "\"literal", "!header", "header=a.pro", "html:<a name=\"x\">", "em:moveto",
                 "unknown thing", "Pa 1 2", "unknown thing", "src:2 doc.tex"}},
               {{"unknown thing"}}});
    // Taken specials say nothing, and without warnings nothing else does either.
    EXPECT_EQ(special_lines(render(0)), "");

    special_warnings_on = true;
    std::string err = special_lines(render(0));
    EXPECT_EQ(err, "emspecial not handled: moveto\n"
                   "ovelo:  special \"unknown thing\" not implemented\n"
                   "ovelo:  special \"Pa 1 2\" not implemented\n");
    // Redraws of the same page (scrolling, exposure) stay quiet.
    EXPECT_EQ(special_lines(render(0)), "");
    // The next page gives its own, once.
    special_warnings_on = true;
    EXPECT_EQ(special_lines(render(1)), "ovelo:  special \"unknown thing\" not implemented\n");
}

// A special's errors are said with or without warnings, by each drawing, once: the passes
// after the first (the foreground pass, the background pass again for a new page colour) read
// the same specials.
TEST_F(PageTest, ErrorsOfSpecialsComeOncePerDrawing) {
    struct Case {
        std::vector<std::string> specials;
        const char* said;
    } cases[] = {
        {{"ar 1 2"}, "ovelo: invalid arc specification:  1 2\n"},
        {{"fp", "fp"},
         "ovelo: Tpic specials: no Beginpath encountered!\n\n"
         "ovelo: Tpic specials: no Beginpath encountered!\n\n"},
        {{"color pop", "color pop"},
         "Error : no top, stack is empty !\n"
         "Error : too many pop from the stack !\n"
         "Error: Popped too many colors from stack\n" // the message box
         "Error : no top, stack is empty !\n"},
        {{"em:graph pic.xyz"}, "emgraph: pic.xyz, unknown file type\n"},
        // A new page colour has the background pass run twice.
        {{"background rgb 1 0 0", "tx 12z"}, "ovelo: Invalid character in .tx patte: z\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specials.front());
        write_dvi({{{"tx 0"}}, {c.specials}});
        EXPECT_EQ(render(1), c.said);
        EXPECT_EQ(render(1), c.said); // a redraw is a drawing of its own
    }
}

// The paper option here is 300 x 200 pixels (600 per inch); the document may name its own.
TEST_F(PageTest, DocumentNamesItsPaperOnItsFirstPage) {
    struct Case {
        std::vector<Page> pages;
        bool paper_given; // -paper on the command line
        int width, height;
    } cases[] = {
        {{{{}}}, false, 300, 200},
        {{{{"papersize=1in,0.5in"}}}, false, 600, 300},
        {{{{"papersize=614.295pt,794.96999pt"}}}, false, 5100, 6600},
        {{{{" papersize = 2in , 2in", "papersize=1in,0.5in"}}}, false, 600, 300}, // the last
        {{{{"papersize=0.5in,1in", "landscape"}}}, false, 600, 300},
        {{{{"landscape"}}}, false, 200, 300},                 // the option's paper turned
        {{{{}}, {{"papersize=1in,0.5in"}}}, false, 300, 200}, // the first page's only
        {{{{"papersize=1in,0.5in"}}}, true, 300, 200},
        {{{{"papersize=1in"}}, {{"papersize=,1in"}}}, false, 300, 200}, // malformed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10000 + c.height);
        paper_from_command_line = c.paper_given;
        write_dvi(c.pages);
        EXPECT_EQ(dvi_file.paper_width, c.width);
        EXPECT_EQ(dvi_file.paper_height, c.height);
        EXPECT_EQ(dvi_file.page_width, std::max(300, c.width));
        EXPECT_EQ(dvi_file.page_height, std::max(200, c.height));
        // What the window scrolls over and the page frame drawn at the paper's edge.
        render(0, 2);
        EXPECT_EQ(dvi_file.shrunk_page_width, (std::max(300, c.width) + 1) / 2 + 2);
        EXPECT_EQ(at((c.width + 1) / 2 + 1, 10), black);
        EXPECT_EQ(paper_width_pixels, 300); // the option is not changed
    }
    paper_from_command_line = false;
}

TEST_F(PageTest, BackgroundShowsOnItsFirstDrawing) {
    write_dvi({{{}}, {{"background rgb 1 0 0"}}, {{}}, {{"background white"}}});
    render(0);
    EXPECT_EQ(at(100, 100), white);
    render(1);
    // The fill of the first pass used the old colour; the pass is run again.
    EXPECT_EQ(at(100, 100), red);
    EXPECT_EQ(at(0, 0), black); // the paper frame is drawn over the new fill
    EXPECT_EQ(render(2).find("adding"), std::string::npos);
    EXPECT_EQ(at(100, 100), red); // later pages inherit it
    render(3);
    EXPECT_EQ(at(100, 100), white);
    render(0);
    EXPECT_EQ(at(100, 100), white);
}

TEST_F(PageTest, ColourSpecialsPaintRulesAndTpicAndEndWithThePage) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop();
    dvi.xxx("color push rgb 1 0 0");
    dvi.down(50);
    dvi.put_rule(10, 20);                        // red rule at column 1, rows 42..51
    dvi.xxx("pa 0 0").xxx("pa 100 0").xxx("fp"); // 60 pixels of red line at row 51
    dvi.xxx("color pop");
    dvi.down(50);
    dvi.put_rule(10, 20); // black again
    dvi.eop();
    dvi.bop();
    dvi.down(50);
    dvi.put_rule(10, 20); // the next page starts black
    dvi.eop();
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    dvi.post(post);
    dvi.post_post();
    ASSERT_TRUE(fixtures::write_file("page.dvi", dvi.bytes()));
    open("page.dvi");

    render(0);
    EXPECT_EQ(at(5, 45), red);
    EXPECT_EQ(at(40, 51), red);
    EXPECT_EQ(at(61, 51), white);
    EXPECT_EQ(at(5, 95), black);
    render(1);
    EXPECT_EQ(at(5, 45), black);
}

TEST_F(PageTest, FigureOutlineAtEveryShrinkFactor) {
    // A psfig box whose file is never named: its outline shows at [end].
    write_dvi({{{"ps::[begin] 40 20 0 0 0 0 startTexFig", "ps::[end]"}, 20, 30}});
    // At shrink 2: the outline hangs from (11, 16), 20 by 10 pixels.
    render(0, 2);
    EXPECT_EQ(at(11, 16), black);
    EXPECT_EQ(at(31, 26), black);
    EXPECT_EQ(at(20, 20), white);
    render(0, 1);
    EXPECT_EQ(at(21, 31), black);
    EXPECT_EQ(at(61, 51), black);
    EXPECT_EQ(at(40, 40), white);
}

TEST_F(PageTest, PictureShowsInTheOffScreenPageBitmap) {
    fixtures::BmpImage image;
    image.width = 2;
    image.height = 2;
    image.bits = 24;
    image.pixels = {red, red, red, red};
    ASSERT_TRUE(fixtures::write_file("pic.bmp", fixtures::bmp_file(image)));
    write_dvi({{{"em:graph pic.bmp 0.1in 0.05in"}, 50, 60}});
    render(0, 2);
    // At (1 + 25, 1 + 30) on the shrunk page: 30 by 15 pixels.
    EXPECT_EQ(at(26, 31), red);
    EXPECT_EQ(at(55, 45), red);
    EXPECT_EQ(at(56, 45), white);
    EXPECT_EQ(at(55, 46), white);
}

} // namespace
} // namespace specials_test
