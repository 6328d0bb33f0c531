// SPDX-License-Identifier: MIT
// Specials in DVI pages drawn through the page display's two passes into the page bitmap.
//
// The DVI files use num/den so that one DVI unit is one pixel at 600 pixels per inch; with
// the offsets at 0 a page's origin sits at pixel (1, 1) at shrink 1 (the 1.5-pixel start).

#include "tests/viewer/specials/page_support.h"

namespace specials_test {
namespace {

using PageTest = PageFixture;

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(PageTest, MessagesOfTheClassificationInBothPasses) {
    write_dvi({{{"src:1 doc.tex", "landscape", "pos:x", "xtex:y", "\"literal", "!header",
                 "header=a.pro", "em:moveto", "unknown thing", "Pa 1 2"}}});
    special_warnings_on = true;
    std::string err = render(0);
    // The always-messages come in each pass.
    EXPECT_EQ(occurrences(err, "special not handled: src:1 doc.tex\n"), 2);
    EXPECT_EQ(occurrences(err, "special not handled: landscape\n"), 2);
    EXPECT_EQ(occurrences(err, "emspecial not handled: moveto\n"), 2);
    // Warnings follow warnSpecials for the page's first drawing, then stay quiet.
    EXPECT_EQ(occurrences(err, "ovelo:  special \"unknown thing\" not implemented\n"), 1);
    EXPECT_EQ(occurrences(err, "ovelo:  special \"Pa 1 2\" not implemented\n"), 1);
    EXPECT_EQ(occurrences(err, "not implemented"), 2);
    std::string again = render(0);
    EXPECT_EQ(occurrences(again, "not implemented"), 0);
    EXPECT_EQ(occurrences(again, "special not handled: landscape\n"), 2);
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
