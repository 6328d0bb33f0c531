// SPDX-License-Identifier: MIT
// TPIC geometry at exact pixels: 600 pixels per inch, no magnification (0.6 pixels per
// milli-inch), shrink 1 unless a case says otherwise.

#include "tests/viewer/specials/canvas.h"

#include <cmath>

namespace specials_test {
namespace {

// Specials are sent in order and share the global TPIC state, so points left by one call are still
// in the path at the next, even across calls of this helper.
void run(std::initializer_list<const char*> specials) {
    for (const char* s : specials)
        dispatch_special(s);
}

// Returns what the specials wrote to stderr. Google Test allows one stderr capture at a time and a
// throwing special would leave this one open, so tests of fatal errors capture around EXPECT_THROW
// themselves.
std::string run_err(std::initializer_list<const char*> specials) {
    testing::internal::CaptureStderr();
    run(specials);
    return testing::internal::GetCapturedStderr();
}

// Reads the colour back from the GDI brush itself. A COLORREF is 0x00BBGGRR: red is 0x0000FF and
// blue 0xFF0000.
COLORREF brush_colour(HBRUSH brush) {
    LOGBRUSH lb{};
    GetObject(brush, sizeof lb, &lb);
    return lb.lbColor;
}

// Columns of row y that are inked, as runs [first, last].
std::vector<std::pair<int, int>> runs_in_row(const Canvas& canvas, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < canvas.width(); ++x) {
        // Anything but white is ink, so neighbouring pixels of different colours fall into one
        // run.
        if (canvas.at(x, y) == white) continue;
        // A pixel next to the end of the last run extends it; a gap of even one white pixel starts
        // a new run. A row inked at 20, 21 and 23 gives {20, 21} and {23, 23}.
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

TEST(TpicPath, HorizontalLineFromTheReferencePoint) {
    Canvas canvas(700, 100);
    canvas.at_pixel(20, 50);
    EXPECT_EQ(run_err({"pa 0 0", "pa 1000 0", "fp"}), "");
    // 1000 milli-inches are 600 pixels; the last point of a one-pixel line is not drawn.
    EXPECT_EQ(runs_in_row(canvas, 50), (std::vector<std::pair<int, int>>{{20, 619}}));
    // As many inked pixels as the run has columns: no other row was touched.
    EXPECT_EQ(canvas.count(black), 600);
    EXPECT_EQ(tpic_state().tpic_path.count, 0);
}

TEST(TpicPath, OpenPolylineFollowsColourAndShrink) {
    Canvas canvas(400, 400, 2);
    canvas.at_pixel(10, 10);
    run({"color push rgb 1 0 0", "pa 0 0", "pa 1000 0", "pa 1000 1000", "fp"});
    // At shrink 2: 300 pixels per inch. Open: no line back from (1000,1000) to (0,0).
    EXPECT_EQ(canvas.at(10, 10), 0x0000FFu);
    EXPECT_EQ(canvas.at(309, 10), 0x0000FFu);
    EXPECT_EQ(canvas.at(310, 150), 0x0000FFu);
    // The middle of the diagonal that a closing line from (310, 310) to (10, 10) would take.
    EXPECT_EQ(canvas.at(160, 160), white);
    // Two sides of 300 pixels: the corner at (310, 10) counts once and the final point (310, 310)
    // is not drawn.
    EXPECT_EQ(canvas.count(0x0000FF), 600);
}

// Milli-inches become pixels at shrink 1, rounded, then are divided by the shrink factor and held
// within 1 to 72. At shrink 8, "pn 1" gives 1.1 / 8, which would be 0 without the lower limit; "pn
// 1000" gives 600, cut to 72.
TEST(TpicPen, WidthsFromMilliInches) {
    struct Case {
        const char* special;
        int shrink;
        int width;
    } cases[] = {
        {"pn 8", 1, 5},                                                  // 8 * 0.6 + 0.5 = 5.3
        {"pn 8", 2, 2},                                                  // 5.3 / 2
        {"pn 1", 8, 1},                                                  // clamped up
        {"pn 0", 1, 1},           {"pn -40", 1, 1},  {"pn 1000", 1, 72}, // clamped down
        {"pn 2147483647", 1, 72}, {"pn  12 ", 1, 7},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8, c.shrink);
        dispatch_special(c.special);
        EXPECT_EQ(tpic_state().tpic_pen_width, c.width) << c.special << " at shrink " << c.shrink;
        LOGPEN pen{};
        GetObject(colour_state().foreTPicPen, sizeof pen, &pen);
        EXPECT_EQ(static_cast<int>(pen.lopnWidth.x), c.width) << c.special;
        // The background pen stays a null pen whatever the width, so it draws no outline.
        GetObject(tpic_state().backTPicPen, sizeof pen, &pen);
        EXPECT_EQ(pen.lopnStyle, unsigned{PS_NULL});
    }
    Canvas canvas(8, 8);
    dispatch_special("pn 8");
    // A width that cannot be read is reported and the former one, 5 pixels, stays.
    EXPECT_EQ(dispatch_err("pn wide"), "ovelo: invalid .ps command format:  wide\n");
    EXPECT_EQ(tpic_state().tpic_pen_width, 5);
}

TEST(TpicPen, WidePenLine) {
    Canvas canvas(700, 100);
    canvas.at_pixel(20, 50);
    run({"pn 8", "pa 0 0", "pa 1000 0", "fp"});
    // Counts the inked rows in one column in the middle of the line, away from the shape of its
    // ends.
    int rows = 0;
    for (int y = 0; y < 100; ++y)
        rows += canvas.at(300, y) == black;
    EXPECT_EQ(rows, 5);
    // The width stays for later pages and drawings, and for a new colour's pen.
    dispatch_special("color push red");
    LOGPEN pen{};
    GetObject(colour_state().foreTPicPen, sizeof pen, &pen);
    EXPECT_EQ(pen.lopnWidth.x, 5);
}

TEST(TpicPath, BeginpathWarning) {
    Canvas canvas(8, 8);
    EXPECT_EQ(run_err({"fp"}), "ovelo: Tpic specials: no Beginpath encountered!\n\n");
    // The path still holds its point after ip, or fp would give the warning for an empty path.
    // That fp then uses the point up, which is why sp warns next.
    EXPECT_EQ(run_err({"pa 1 1", "ip", "fp"}), "");
    EXPECT_EQ(run_err({"sp"}), "ovelo: Tpic specials: no Beginpath encountered!\n\n");
}

TEST(TpicPath, PointLimits) {
    Canvas canvas(8, 8);
    testing::internal::CaptureStderr();
    // The path takes 299 points; the 300th ends the program, which the tests see as a ProgramExit
    // exception and a recorded message box.
    for (int i = 0; i < 299; ++i)
        dispatch_special("pa 0 0");
    EXPECT_EQ(tpic_state().tpic_path.count, 299);
    EXPECT_THROW(dispatch_special("pa 0 0"), runtime::ProgramExit);
    testing::internal::GetCapturedStderr();
    // Calling back() on an empty list is undefined, so the test stops here if no box was recorded.
    ASSERT_FALSE(runtime::recorded_message_boxes().empty());
    EXPECT_EQ(runtime::recorded_message_boxes().back().text, "Too many points");
    // The exception cuts the command short, so the path is emptied by hand to give the next case a
    // clean start.
    tpic_state().tpic_path.count = 0;

    testing::internal::CaptureStderr();
    // Unlike a bad pen width or arc, which is reported and skipped, a bad point is fatal.
    EXPECT_THROW(dispatch_special("pa 1 x"), runtime::ProgramExit);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(runtime::recorded_message_boxes().back().text, "Malformed path command");
    tpic_state().tpic_path.count = 0;

    // An arc that cannot end within the path's room.
    testing::internal::CaptureStderr();
    // The angles span 1e30 radians. In floating point, adding a small step to -1e30 does not even
    // change it, so the limit on points has to end the arc.
    EXPECT_THROW(dispatch_special("ar 0 0 1000 1000 -1e30 0"), runtime::ProgramExit);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(runtime::recorded_message_boxes().back().text, "Too many arc points");
    tpic_state().tpic_path.count = 0;
}

TEST(TpicDashes, ElevenDots) {
    Canvas canvas(700, 100);
    canvas.at_pixel(20, 50);
    // The spacing is in inches: 0.1 is 100 milli-inches or 60 pixels. Ten gaps fill the 600
    // pixels, and the eleventh dot sits on the end point, column 620, which a solid line leaves
    // out.
    run({"pa 0 0", "pa 1000 0", "dt 0.1"});
    std::vector<std::pair<int, int>> expected;
    for (int k = 0; k <= 10; ++k)
        expected.push_back({20 + 60 * k, 20 + 60 * k});
    EXPECT_EQ(runs_in_row(canvas, 50), expected);
    EXPECT_EQ(canvas.count(black), 11);
    EXPECT_EQ(tpic_state().tpic_path.count, 0);
}

TEST(TpicDashes, SixDashesWithEqualGaps) {
    Canvas canvas(700, 100);
    canvas.at_pixel(20, 50);
    // Six dashes and five gaps fill the line: 6 * 60 + 5 * 48 = 600 pixels. The dash keeps its
    // length and the gap gives way, from 60 to 48, so that the line also ends with a dash.
    run({"pa 0 0", "pa 1000 0", "da 0.1"});
    // Dashes of 100 milli-inches (60 pixels), gaps of 80 (48 pixels), both ends reached.
    std::vector<std::pair<int, int>> expected;
    for (int k = 0; k < 6; ++k)
        expected.push_back({20 + 108 * k, 20 + 108 * k + 59});
    EXPECT_EQ(runs_in_row(canvas, 50), expected);

    canvas.clear();
    // The line is 150 milli-inches, 90 pixels; two dashes of 100 do not fit.
    run({"pa 0 0", "pa 150 0", "da 0.1"}); // one dash only: drawn solid
    EXPECT_EQ(runs_in_row(canvas, 50), (std::vector<std::pair<int, int>>{{20, 109}}));
}

TEST(TpicDashes, InvalidConditionsKeepThePath) {
    Canvas canvas(8, 8);
    // A single point has no length to divide. The refused command keeps it, so the next pa makes a
    // path of two points, on which only the spacing is at fault.
    EXPECT_EQ(run_err({"pa 0 0", "da 0.1"}), "ovelo: invalid conditions for dotted/dashed line\n");
    EXPECT_EQ(tpic_state().tpic_path.count, 1);
    EXPECT_EQ(run_err({"pa 100 0", "dt 0"}), "ovelo: invalid conditions for dotted/dashed line\n");
    EXPECT_EQ(run_err({"dt -1"}), "ovelo: invalid conditions for dotted/dashed line\n");
    EXPECT_EQ(run_err({"da long"}), "ovelo: invalid format for dotted/dashed line:  long\n");
    EXPECT_EQ(tpic_state().tpic_path.count, 2);
    EXPECT_TRUE(canvas.inked().empty());
    tpic_state().tpic_path.count = 0;
}

TEST(TpicDashes, TinySpacingStaysBounded) {
    Canvas canvas(700, 100);
    canvas.at_pixel(0, 50);
    // Taken literally, a spacing of 1e-30 inches asks for some 1e30 dashes or dots. Both commands
    // must still finish, and what they draw merges into one solid run that includes the end point,
    // column 600.
    run({"pa 0 0", "pa 1000 0", "da 1e-30", "pa 0 0", "pa 1000 0", "dt 1e-30"});
    EXPECT_EQ(runs_in_row(canvas, 50), (std::vector<std::pair<int, int>>{{0, 600}}));
}

// Pixel of a TPIC point (milli-inches) around a centre, as the conversion rounds it.
POINT pixel(int cx, int cy, double x, double y) {
    // Rounds to whole milli-inches first, then to pixels, adding 0.5 and cutting toward zero both
    // times. The result is not symmetric: 1000 gives 600, but -1000 gives -999 and then -598.9, so
    // -598.
    auto px = [](double v) {
        return static_cast<int>(std::trunc(0.6 * std::trunc(v + 0.5) + 0.5));
    };
    return POINT{cx + px(x), cy + px(y)};
}

TEST(TpicArc, FullCircleOfFortySteps) {
    Canvas canvas(1300, 1300);
    canvas.at_pixel(650, 650);
    run({"ar 0 0 1000 1000 0 6.2832"});
    const double step = 6.28318530718 / 40;
    for (int k = 0; k < 40; ++k) {
        POINT p = pixel(650, 650, 1000 * std::cos(k * step), 1000 * std::sin(k * step));
        EXPECT_EQ(canvas.at(p.x, p.y), black) << "vertex " << k;
    }
    // Between two vertices the chord runs inside the circle (sag 1.85 pixels): a finer
    // polygon would ink the circle point instead.
    EXPECT_EQ(canvas.at(650 + 598, 650 + 47), white);
    EXPECT_LE(runs_in_row(canvas, 650 + 47).back().second, 650 + 597);
    // Every inked pixel must lie near the circle of 600 pixels, which also rules out lines to the
    // centre. The lower bound leaves room for the sag of the chords and for negative coordinates,
    // which round inwards.
    for (const POINT& p : canvas.inked()) {
        double r = std::hypot(p.x - 650, p.y - 650);
        EXPECT_GT(r, 594) << p.x << "," << p.y;
        EXPECT_LT(r, 601) << p.x << "," << p.y;
    }
    EXPECT_EQ(tpic_state().tpic_path.count, 0);
}

TEST(TpicArc, HalfCircleAndArcAcrossZero) {
    {
        Canvas canvas(1300, 1300);
        canvas.at_pixel(650, 650);
        EXPECT_EQ(run_err({"ar 0 0 1000 1000 0 3.14159"}), "");
        // Step 2 pi / 30: vertices on the lower half (y grows downwards); the open path's
        // very last pixel (the end point) is not drawn by a one-pixel pen.
        const double step = 6.28318530718 / 30;
        for (int k = 0; k <= 14; ++k) {
            POINT p = pixel(650, 650, 1000 * std::cos(k * step), 1000 * std::sin(k * step));
            EXPECT_EQ(canvas.at(p.x, p.y), black) << "vertex " << k;
        }
        RECT box = canvas.ink_box();
        // Truncation toward zero: -999 milli-inches (the end angle falls just short of pi)
        // are -598 pixels, 1000 are 600.
        EXPECT_EQ(box.top, 650);
        EXPECT_EQ(box.left, 650 - 598);
        EXPECT_EQ(box.right, 1250);
    }
    {
        Canvas canvas(1300, 1300);
        canvas.at_pixel(650, 650);
        // The arc runs from 5.5 through 2 pi to 0.5, about 1.28 radians on the right-hand side.
        // Its start lies near (425, -423) from the centre and its end near (527, 288), which the
        // bounds below allow for; the complementary arc would reach far to the left.
        run({"ar 0 0 1000 1000 5.5 0.5"}); // end below start: across the angle 0
        RECT box = canvas.ink_box();
        EXPECT_GT(box.left, 650 + 400);
        EXPECT_GE(box.right, 1248);
        EXPECT_LT(box.top, 650 - 400);
        EXPECT_GT(box.bottom, 650 + 250);
    }
}

TEST(TpicArc, InvisibleArcAndBadArcs) {
    Canvas canvas(200, 200);
    canvas.at_pixel(100, 100);
    // Without a shading mark the invisible arc inks nothing, and it leaves the pending point in
    // the path, whereas a visible arc draws the pending path first.
    EXPECT_EQ(run_err({"pa 0 0", "ia 0 0 100 100 0 6.2832"}), "");
    EXPECT_TRUE(canvas.inked().empty());
    EXPECT_EQ(tpic_state().tpic_path.count, 1);
    // The message repeats the arguments as they came, with their leading space; for a bare "ia"
    // nothing follows the colon but the message's own space.
    EXPECT_EQ(dispatch_err("ar 0 0 100"), "ovelo: invalid arc specification:  0 0 100\n");
    EXPECT_EQ(dispatch_err("ia"), "ovelo: invalid arc specification: \n");
    tpic_state().tpic_path.count = 0;
    // Degenerate radii draw a point-sized shape, not a failure.
    EXPECT_EQ(run_err({"ar 0 0 0 0 0 6.2832", "ar 0 0 -50 -50 0 1"}), "");
}

TEST(TpicArc, PendingPathIsDrawnFirst) {
    Canvas canvas(400, 400);
    canvas.at_pixel(200, 200);
    EXPECT_EQ(run_err({"pa -300 -300", "pa 300 -300", "ar 0 0 100 100 0 3.14159"}), "");
    EXPECT_EQ(canvas.at(200, 21), black);  // the path's line (-179.5 truncates to -179)
    EXPECT_EQ(canvas.at(260, 200), black); // the arc's start
    EXPECT_EQ(tpic_state().tpic_path.count, 0);
}

TEST(TpicSpline, SmoothCurveNearThePoints) {
    Canvas canvas(700, 400);
    canvas.at_pixel(20, 20);
    EXPECT_EQ(run_err({"pa 0 0", "pa 500 500", "pa 1000 0", "sp"}), "");
    RECT box = canvas.ink_box();
    // The apex is 3/4 of the way to the middle point: 375 milli-inches, 225 pixels.
    EXPECT_EQ(box.bottom, 20 + 225);
    EXPECT_LE(box.left, 20 + 4);
    EXPECT_GE(box.right, 620 - 4);
    EXPECT_LE(box.top, 20 + 4);
    // The apex itself: the middle column, 20 + 300, and the row 20 + 225.
    EXPECT_EQ(canvas.at(320, 245), black);
    EXPECT_EQ(tpic_state().tpic_path.count, 0);
}

TEST(TpicSpline, HugeCoordinatesDoNotWrap) {
    Canvas canvas(100, 100);
    canvas.at_pixel(0, 0);
    // Each coordinate fits in a 32-bit int, but the sum of two, 4000000000, does not, and a spline
    // has to combine neighbouring points.
    EXPECT_EQ(run_err({"pa 0 0", "pa 2000000000 2000000000", "pa -2000000000 0", "sp"}), "");
}

TEST(TpicShade, BrushesFromTheShadingCommands) {
    Canvas canvas(8, 8);
    struct Case {
        const char* special;
        COLORREF brush;
        const char* err;
    } cases[] = {
        {"sh", 0x7F7F7F, ""}, // 0.5 at start-up
        {"sh 0.25", 0xBFBFBF, ""},
        {"sh", 0xBFBFBF, ""},
        {"sh 1.5", 0xBFBFBF, "ovelo: Invalid shade level:  1.5\n"},
        {"sh -0.1", 0xBFBFBF, "ovelo: Invalid shade level:  -0.1\n"},
        {"sh   ", 0xBFBFBF, "ovelo: Illegal format for shade level:    \n"},
        {"sh 1", 0x000000, ""},
        {"tx 0F 0F", 0x7F7F7F, ""},
        {"tx FFFF 0000 0000 0000", 0xBFBFBF, ""},
        {"tx 0FG1", 0xBFBFBF, "ovelo: Invalid character in .tx patte: G1\n\n"},
        {"tx", 0xBFBFBF, ""}, // no bits: the grey stays
        {"wh", 0xFFFFFF, ""},
        {"bk", 0x000000, ""},
    };
    // The order of the cases matters, as a bare or refused command shows the brush left by the one
    // before. The grey is 255 * (1 - level), cut to a whole number: 0.25 gives 191, 0xBF. A
    // texture counts by its share of set bits: 16 of 64 in "tx FFFF 0000 0000 0000" is again 0.25.
    for (const Case& c : cases) {
        EXPECT_EQ(dispatch_err(c.special), c.err) << c.special;
        EXPECT_EQ(brush_colour(colour_state().foreTPicBrush), c.brush) << c.special;
    }
    // The marks replace one another: wh clears the shade mark and bk the whiten mark, so the last
    // command decides how the next shape is filled.
    dispatch_special("sh");
    EXPECT_TRUE(tpic_state().shade_pending);
    dispatch_special("wh");
    EXPECT_TRUE(tpic_state().whiten_pending);
    EXPECT_FALSE(tpic_state().shade_pending);
    dispatch_special("tx 00");
    EXPECT_TRUE(tpic_state().whiten_pending); // a texture leaves the marks alone
    dispatch_special("bk");
    EXPECT_TRUE(tpic_state().blacken_pending);
    EXPECT_FALSE(tpic_state().whiten_pending);
}

// The first point is repeated because fp draws an open line; without it the left side would be
// missing.
const char* square[] = {"pa 0 0", "pa 500 0", "pa 500 500", "pa 0 500", "pa 0 0"};

// Expects an empty path and leaves it empty, since fp uses the points up. Marks set before the
// call apply to this square.
void draw_square() {
    for (const char* s : square)
        dispatch_special(s);
    dispatch_special("fp");
}

TEST(TpicShade, ShadedPathsFillUnderTheOutline) {
    Canvas canvas(400, 400);
    canvas.at_pixel(50, 50);
    dispatch_special("sh 0.5");
    draw_square();
    // 500 milli-inches are 300 pixels: outline on 50 and 350, grey inside.
    EXPECT_EQ(canvas.at(200, 200), 0x7F7F7Fu);
    // The fill reaches right up to the outline, with no white seam between them.
    EXPECT_EQ(canvas.at(51, 51), 0x7F7F7Fu);
    EXPECT_EQ(canvas.at(50, 200), black);
    EXPECT_EQ(canvas.at(350, 200), black);
    EXPECT_EQ(canvas.at(200, 350), black);
    EXPECT_EQ(canvas.at(200, 351), white);
    EXPECT_FALSE(tpic_state().shade_pending);

    // The marks are used up: the next path is not filled.
    canvas.clear();
    draw_square();
    EXPECT_EQ(canvas.at(200, 200), white);
    EXPECT_EQ(canvas.at(50, 200), black);
}

TEST(TpicShade, WhitenBlackenAndColour) {
    Canvas canvas(400, 400);
    canvas.at_pixel(50, 50);
    // On the usual white canvas a white fill could not be told from no fill.
    PatBlt(canvas.dc(), 0, 0, 400, 400, BLACKNESS);
    dispatch_special("wh");
    draw_square();
    EXPECT_EQ(canvas.at(200, 200), white);
    canvas.clear();
    dispatch_special("color push rgb 0 0 1");
    dispatch_special("bk");
    draw_square();
    // "Black" means the full strength of the current colour: under a blue push both fill and
    // outline are blue.
    EXPECT_EQ(canvas.at(200, 200), 0xFF0000u);
    EXPECT_EQ(canvas.at(50, 200), 0xFF0000u);
}

TEST(TpicShade, FilledCircleArcAndDashedPath) {
    {
        Canvas canvas(400, 400);
        canvas.at_pixel(200, 200);
        run({"bk", "ar 0 0 250 250 0 6.2832"}); // eepic's \circle*
        // The radius is 150 pixels: (300, 230) lies about 104 from the centre, inside, while (200,
        // 360) lies 160 away, outside.
        EXPECT_EQ(canvas.at(200, 200), black);
        EXPECT_EQ(canvas.at(300, 230), black);
        EXPECT_EQ(canvas.at(200, 360), white);
        EXPECT_FALSE(tpic_state().blacken_pending);
    }
    {
        Canvas canvas(400, 400);
        canvas.at_pixel(200, 200);
        run({"sh 0.5", "ar 0 0 250 250 0 3.14159"}); // a half disc, closed by its chord
        EXPECT_EQ(canvas.at(200, 250), 0x7F7F7Fu);
        // The same distance above the centre, on the side the arc does not cover.
        EXPECT_EQ(canvas.at(200, 150), white);
    }
    {
        Canvas canvas(400, 400);
        canvas.at_pixel(50, 50);
        dispatch_special("sh 0.5");
        for (const char* s : square)
            dispatch_special(s);
        // A dashed path is filled like a solid one and uses up the mark too.
        dispatch_special("da 0.05");
        EXPECT_EQ(canvas.at(200, 200), 0x7F7F7Fu);
        EXPECT_FALSE(tpic_state().shade_pending);
    }
    {
        // Unshaded circles are outlines only.
        Canvas canvas(400, 400);
        canvas.at_pixel(200, 200);
        run({"ar 0 0 250 250 0 6.2832"});
        EXPECT_EQ(canvas.at(200, 200), white);
    }
}

TEST(TpicRegion, OnlyWhatCanTouchTheRegionIsDrawn) {
    Canvas canvas(700, 100);
    canvas.at_pixel(0, 50);
    target_window.max_x = 300;            // the left part is being redrawn
    run({"pa 600 0", "pa 1000 0", "fp"}); // pixels 360..600: outside
    EXPECT_TRUE(canvas.inked().empty());
    // The skipped path was still emptied; its points would otherwise lead into this line and ink
    // column 600 as well.
    run({"pa 0 0", "pa 1000 0", "fp"}); // crosses into it: drawn whole
    EXPECT_EQ(runs_in_row(canvas, 50), (std::vector<std::pair<int, int>>{{0, 599}}));
    canvas.clear();
    run({"pa 0 0", "pa 1000 0", "dt 0.1"}); // only the dots inside
    // Dots at 0, 60, 120, 180 and 240; the one at 300 is already outside, as max_x is not part of
    // the region.
    EXPECT_EQ(canvas.count(black), 5);
}

} // namespace
} // namespace specials_test
