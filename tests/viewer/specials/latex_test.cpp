// SPDX-License-Identifier: MIT
// Real LaTeX documents whose specials the viewer honours: colour and page colour (dvips
// driver), epic/eepic line graphics, a BMP picture (graphicx, emtex). Each is run through
// latex and drawn as the page window draws it (figures: figures_test.cpp).

#include "tests/viewer/specials/page_support.h"

#include <cstdlib>
#include <fstream>

namespace specials_test {
namespace {

constexpr COLORREF yellow = 0x00FFFF, blue = 0xFF0000, magenta = 0xFF00FF;

TEST_F(LatexTest, ColourPackageWithPageColour) {
    latex("colour",
          "\\pagecolor{yellow}\n"
          "\\noindent\\textcolor{red}{\\rule{1in}{0.5in}}\\par\n"
          "\\noindent\\rule{1in}{0.5in}\\par\n"
          "\\noindent{\\color{blue}\\rule{1in}{0.5in}\\color[cmyk]{0,1,0,0}\\rule{0.5in}{0.5in}}\n"
          "\\newpage\n"
          "\\pagecolor{white}\n"
          "\\noindent\\rule{1in}{0.5in}\n",
          "\\usepackage[dvips]{color}\n");
    // Shrink 3: the text starts at (201, 201); rules are 200 by 100 pixels.
    std::string err = render(0, 3);
    // The dvips driver's papersize= is taken without a word.
    EXPECT_EQ(err.find("special"), std::string::npos) << err;
    // The page colour shows on the first drawing, around and between the rules.
    EXPECT_EQ(at(1000, 1500), yellow);
    EXPECT_EQ(at(150, 150), yellow);
    const int x0 = 600 / 3 + 1;
    expect_box(box_of(red, 0, 0, 1000, 1000), RECT{x0, x0, x0 + 199, x0 + 99}, 1, "red rule");
    RECT black_rule = box_of(black, 100, 100, 1000, 1000);
    EXPECT_NEAR(black_rule.left, x0, 1);
    EXPECT_NEAR(black_rule.right - black_rule.left, 199, 1);
    EXPECT_NEAR(black_rule.bottom - black_rule.top, 99, 1);
    EXPECT_GT(black_rule.top, x0 + 100); // below the red one, after the paragraph skip
    RECT blue_rule = box_of(blue, 0, 0, 1000, 1000);
    EXPECT_NEAR(blue_rule.left, x0, 1);
    EXPECT_GT(blue_rule.top, black_rule.bottom);
    RECT magenta_rule = box_of(magenta, 0, 0, 1000, 1000);
    EXPECT_NEAR(magenta_rule.left, blue_rule.right + 1, 1);
    EXPECT_NEAR(magenta_rule.right - magenta_rule.left, 99, 1);
    EXPECT_EQ(magenta_rule.top, blue_rule.top);

    // Page 2 sets white again; its rule is black (no colour carries over).
    render(1, 3);
    EXPECT_EQ(at(1000, 1500), white);
    expect_box(box_of(black, 100, 100, 1000, 1000), RECT{x0, x0, x0 + 199, x0 + 99}, 1,
               "page 2 rule");
    // Back to page 1: its recorded colour.
    render(0, 3);
    EXPECT_EQ(at(1000, 1500), yellow);
}

// Channels within the 5-bit steps of the 16-bit page bitmap.
bool close_colour(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 &&
           std::abs(GetGValue(a) - GetGValue(b)) <= 8 && std::abs(GetBValue(a) - GetBValue(b)) <= 8;
}

TEST_F(LatexTest, XcolorWithDvipsNamesAndMixes) {
    latex("xcolour",
          "\\pagecolor{Goldenrod!30}\n"
          "\\noindent\\textcolor{RoyalPurple}{\\rule{1in}{0.5in}}\\par\n"
          "\\noindent\\textcolor{red!50!blue}{\\rule{1in}{0.5in}}\n",
          "\\usepackage[dvips,dvipsnames]{xcolor}\n");
    render(0, 3);
    // "background cmyk 0 0.03 0.252 0", "color push  RoyalPurple", "color push rgb 0.5 0 0.5".
    EXPECT_TRUE(close_colour(at(1000, 1500), RGB(255, 247, 190))) << std::hex << at(1000, 1500);
    const int x0 = 600 / 3 + 1;
    EXPECT_TRUE(close_colour(at(x0 + 100, x0 + 50), RGB(63, 25, 255)))
        << std::hex << at(x0 + 100, x0 + 50);
    // The second rule, somewhere below the first in the same column.
    int mixed_rows = 0;
    for (int y = x0 + 100; y < x0 + 500; ++y)
        mixed_rows += close_colour(at(x0 + 100, y), RGB(127, 0, 127));
    EXPECT_NEAR(mixed_rows, 100, 1);
}

TEST_F(LatexTest, EpicAndEepicPictures) {
    latex("picture",
          "\\setlength{\\unitlength}{1mm}\n"
          "\\noindent\\begin{picture}(100,100)(0,0)\n"
          "\\put(0,0){\\line(1,0){100}}\n"
          "\\dashline{4}(0,20)(100,20)\n"
          "\\dottedline{5}(0,40)(100,40)\n"
          "\\put(50,70){\\circle{20}}\n"
          "\\put(20,70){\\circle*{10}}\n"
          "\\put(80,70){\\ellipse{20}{10}}\n"
          "\\filltype{shade}\\put(50,90){\\ellipse*{20}{6}}\n"
          "\\end{picture}\n",
          "\\usepackage{epic,eepic}\n");
    render(0, 2);
    // The picture is 100 mm square, its bottom-left corner on the baseline 100 mm below the
    // text's top. One millimetre is 600 / 25.4 / 2 = 11.81 pixels at shrink 2.
    const double mm = 600 / 25.4 / 2;
    const int x0 = 301, bottom = 301 + static_cast<int>(100 * mm);
    auto row_of = [&](double y_mm) { return bottom - static_cast<int>(y_mm * mm + 0.5); };
    auto column_of = [&](double x_mm) { return x0 + static_cast<int>(x_mm * mm + 0.5); };
    auto runs = [&](int y) {
        int n = 0;
        bool inside = false;
        for (int x = x0 - 5; x < column_of(105); ++x) {
            bool ink = at(x, y) != white;
            n += ink && !inside;
            inside = ink;
        }
        return n;
    };
    auto runs_near = [&](double y_mm) {
        int most = 0;
        for (int dy = -3; dy <= 3; ++dy)
            most = std::max(most, runs(row_of(y_mm) + dy));
        return most;
    };
    EXPECT_EQ(runs_near(0), 1);   // the solid line
    EXPECT_GE(runs_near(20), 12); // 13 dashes of 4 mm with gaps
    EXPECT_LE(runs_near(20), 13);
    EXPECT_GE(runs_near(40), 20); // dots every 5 mm
    EXPECT_LE(runs_near(40), 21);
    auto ink_near = [&](double x_mm, double y_mm) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (at(column_of(x_mm) + dx, row_of(y_mm) + dy) != white) return true;
        return false;
    };
    // The circle of diameter 20 mm: ink 10 mm from its centre, none inside.
    EXPECT_TRUE(ink_near(60, 70));
    EXPECT_TRUE(ink_near(40, 70));
    EXPECT_TRUE(ink_near(50, 80));
    EXPECT_TRUE(ink_near(50, 60));
    EXPECT_FALSE(ink_near(50, 70));
    EXPECT_FALSE(ink_near(55, 75));
    // \circle* fills with black; the shaded ellipse with grey.
    EXPECT_EQ(at(column_of(20), row_of(70)), black);
    EXPECT_EQ(at(column_of(80), row_of(70)), white);
    EXPECT_TRUE(ink_near(90, 70));
    EXPECT_TRUE(ink_near(80, 75));
    EXPECT_FALSE(ink_near(80, 80));
    COLORREF shade = at(column_of(50), row_of(90));
    EXPECT_NE(shade, white);
    EXPECT_NE(shade, black);
    EXPECT_EQ(GetRValue(shade), GetGValue(shade));
}

TEST_F(LatexTest, BmpPictureFromGraphicxEmtex) {
    fixtures::BmpImage image;
    image.width = 40;
    image.height = 20;
    image.bits = 24;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            image.pixels.push_back(x < 20 ? red : blue);
    ASSERT_TRUE(fixtures::write_file(dir + "/pic.bmp", fixtures::bmp_file(image)));
    latex("bitmap", "\\noindent\\includegraphics[bb=0 0 40 20]{pic.bmp}\n",
          "\\usepackage[emtex]{graphicx}\n");
    // "em:graph pic.bmp" gives no size: the picture's own 40 x 20 pixels, its top-left corner
    // at the text's top-left corner (the driver raises it by its height).
    render(0, 1);
    const int x0 = 601;
    expect_box(box_of(red, 0, 0, 1000, 1000), RECT{x0, x0, x0 + 19, x0 + 19}, 0, "red half");
    expect_box(box_of(blue, 0, 0, 1000, 1000), RECT{x0 + 20, x0, x0 + 39, x0 + 19}, 0, "blue half");
    render(0, 2);
    expect_box(box_of(red, 0, 0, 1000, 1000), RECT{301, 301, 310, 310}, 0, "shrunk");
}

} // namespace
} // namespace specials_test
