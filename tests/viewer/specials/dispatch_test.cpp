// SPDX-License-Identifier: MIT
// Classification of specials and the PostScript figure outlines.

#include "tests/viewer/specials/canvas.h"
#include "viewer/config/config_file.h"

namespace specials_test {
namespace {

// Feeds special texts to the dispatcher and checks the outcome from outside: the standard error
// text that dispatch_err returns, the shared colour and TPIC state, and the pixels inked on a
// Canvas. The first tests cover which handler a text reaches and whether it is reported. The later
// ones cover figure outlines, where a FigureCanvas prepares the pass and the reference point, and
// expect_outline compares the ink with a rectangle. The pass, page, warning flag and target window
// are globals, so a test sets them after building its canvas and before dispatching.
struct MessageCase {
    const char* text;
    bool warnings;
    const char* expected; // standard error
};

TEST(Dispatch, WhatEachRuleSays) {
    // The expected text is the whole of standard error, so an extra message fails a row as surely
    // as a missing one. Rows that repeat a text with warnings off show that the report depends on
    // the flag while the special is still passed over without an error.
    const MessageCase cases[] = {
        {"\" 0 0 moveto", true, ""},
        {"ps: 1 0 0 setrgbcolor", true, ""},
        // Specials taken without drawing anything say nothing, with warnings or without.
        {"src:12 doc.tex", true, ""},
        {"  \tsrc:3", true, ""}, // leading blanks skipped
        {"ps:SDict begin H.S end", true, ""},
        {"ps:SDict begin [/Subtype /Link /A <</S /URI /URI (x)>> /ANN pdfmark end", true, ""},
        {"html:<a href=\"x\">", true, ""},
        {"html:</a>", true, ""},
        {"psfile=fig.eps llx=0", true, ""},
        {"psfile fig.eps", true, "ovelo:  special \"psfile fig.eps\" not implemented\n"},
        {"psfile fig.eps", false, ""},
        {"!/dict 10 def", true, ""},
        {"header=color.pro", true, ""},
        {"header = color.pro", true, ""},
        {"header color.pro", true, "ovelo:  special \"header color.pro\" not implemented\n"},
        {"landscape", true, ""},
        {"papersize=210mm,297mm", true, ""},
        {"papersize=614.295pt,794.96999pt", true, ""},
        {"pos:pagebox", true, ""},
        {"xtex:whatever", true, ""},
        {"em:moveto", true, "emspecial not handled: moveto\n"},
        {"em: linewidth 1pt", true, "emspecial not handled: linewidth 1pt\n"},
        {"em:moveto", false, ""},
        {"ip", true, ""},
        {"path 1 2", true, "ovelo:  special \"path 1 2\" not implemented\n"},
        {"Pa 1 2", true, "ovelo:  special \"Pa 1 2\" not implemented\n"},
        {"zz 1", true, "ovelo:  special \"zz 1\" not implemented\n"},
        {"p", true, "ovelo:  special \"p\" not implemented\n"},
        {" \t \t", true, "ovelo:  special \"\" not implemented\n"},
        {"htmlx:<a>", true, "ovelo:  special \"htmlx:<a>\" not implemented\n"},
        {"htmlx:<a>", false, ""},
    };
    for (const MessageCase& c : cases) {
        // A canvas built inside the loop keeps ink from one row out of the emptiness check of the
        // next.
        Canvas canvas(16, 16);
        special_warnings_on = c.warnings;
        EXPECT_EQ(dispatch_err(c.text), c.expected) << c.text;
        EXPECT_TRUE(canvas.inked().empty()) << c.text;
    }
}

// Pixels read as blue, green, red from the high byte down, so "rgb 1 0 0" gives 0x0000FF and "rgb
// 0 0 1" gives 0xFF0000. The stack starts with one entry, which is why one push makes 2 and its
// pop makes 1 again.
TEST(Dispatch, HandsColourTpicAndBackgroundOn) {
    Canvas canvas(16, 16);
    dispatch_special("color push rgb 1 0 0");
    EXPECT_EQ(colour_state().fore_pixel, 0x0000FFu);
    EXPECT_EQ(colour_state().color_stack.count, 2);
    dispatch_special("color pop");
    EXPECT_EQ(colour_state().color_stack.count, 1);
    dispatch_special("color rgb 0 1 0");
    EXPECT_EQ(colour_state().fore_pixel, 0x00FF00u);
    dispatch_special("color\trgb 0 0 1"); // any one character separates
    EXPECT_EQ(colour_state().fore_pixel, 0xFF0000u);

    // The two pa commands, one with a blank and one with a tab, add a point apiece to the shared
    // path. The ip then consumes both, leaving the count at 0.
    dispatch_special("pa 0 0");
    dispatch_special("pa\t10 20");
    EXPECT_EQ(tpic_state().tpic_path.count, 2);
    dispatch_special("ip");
    EXPECT_EQ(tpic_state().tpic_path.count, 0);

    // Background colours are recorded against current_page, so the page has to be chosen before
    // the special is dispatched.
    current_page = 1;
    dispatch_err("background rgb 0 0 1");
    EXPECT_EQ(colour_state().back_pixel, 0xFF0000u);
}

TEST(Dispatch, BareTwoLettersAreTpic) {
    Canvas canvas(16, 16);
    // "pa" with nothing after it is the TPIC command (and malformed: fatal).
    testing::internal::CaptureStderr();
    // A fatal error surfaces here as a ProgramExit exception. Control comes back through the
    // throw, and the capture opened above must still be closed by hand, because googletest aborts
    // if a second stderr capture starts while one is open.
    EXPECT_THROW(dispatch_special("pa"), runtime::ProgramExit);
    testing::internal::GetCapturedStderr();
    // This has to be an ASSERT: back() on an empty list is undefined, so the test must stop before
    // the two lines that use it.
    ASSERT_FALSE(runtime::recorded_message_boxes().empty());
    EXPECT_EQ(runtime::recorded_message_boxes().back().text, "Malformed path command");
    EXPECT_EQ(runtime::recorded_message_boxes().back().caption, "Fatal Error");
    // The TPIC state is shared by the tests of this process and the throw cut the command short,
    // so the count is put back to 0 to keep a partial path from reaching a later test.
    tpic_state().tpic_path.count = 0;
}

TEST(Dispatch, EmOnlyInTheMainView) {
    Canvas canvas(16, 16);
    // The handle is compared, not used as a real window: a value different from the main view's is
    // enough to make the target another view.
    target_window.window = reinterpret_cast<HWND>(std::uintptr_t{0x99});
    EXPECT_EQ(dispatch_err("em:moveto"), "");
}

// --- Figure outlines -------------------------------------------------------------------------

// A canvas in the background pass of the main view at shrink 2, reference point (10, 300),
// figure drawing off (the outline is what these tests look at).
struct FigureCanvas : Canvas {
    // 480 by 320 pixels hold the usual 417 by 208 outline, which rises from y = 300 to 92 and runs
    // right from x = 10 to 427.
    explicit FigureCanvas(int shrink = 2) : Canvas(480, 320, shrink) {
        foreground_pass = false;
        at_pixel(10, 300);
        set_entry("Figures", "draw", "false");
    }
    // The figure setting is not part of the canvas, so without this reset it would stay off for
    // whatever test runs next.
    ~FigureCanvas() { set_entry("Figures", "draw", "true"); }
};

// The box is inclusive: right and bottom name the last inked column and row, not the ones after
// them. Failures are reported with EXPECT, so all four edges are shown for a bad case, labelled
// with its text.
void expect_outline(const Canvas& canvas, RECT box, const char* what) {
    RECT got = canvas.ink_box();
    EXPECT_EQ(got.left, box.left) << what;
    EXPECT_EQ(got.top, box.top) << what;
    EXPECT_EQ(got.right, box.right) << what;
    EXPECT_EQ(got.bottom, box.bottom) << what;
    // A one-pixel frame, black whatever the text colour.
    int perimeter = 2 * ((box.right - box.left) + (box.bottom - box.top));
    // For {10, 92, 427, 300} the perimeter is 2 * (417 + 208) = 1250, with the corners counted
    // once because the edges are inclusive. Equal counts of black and of all inked pixels rule out
    // both a filled box and stray ink in another colour.
    EXPECT_EQ(canvas.count(black), perimeter) << what;
    EXPECT_EQ(static_cast<int>(canvas.inked().size()), perimeter) << what;
}

// All spellings must give one rectangle. When a single size is given, the other follows from the
// proportions of the bounding box: rwi=1000 with a 100 by 50 box yields a height of 500. From (10,
// 300) the outline then reaches right to 10 + 417 = 427 and up to 300 - 208 = 92.
TEST(Psfile, OutlineFromTheBoundingBoxAndOneSize) {
    // 100 x 50 big points: 1000 tenths * 0.1 * c * 72.27 / 72 / 2 + 0.5 = 417, 500 -> 208.
    const char* cases[] = {
        "psfile=fig.eps llx=0 lly=0 urx=100 ury=50 rwi=1000",
        "psfile=fig.eps llx=0 lly=0 urx=100 ury=50 rhi=500",
        "psfile = fig.eps llx 0 lly 0 urx 100 ury 50 rw 1000", // no '=', abbreviation
        "psfile=\"my fig.eps\" rw=1000 rh=500",                // quoted name with a blank
        "psfile='fig.eps' rwi=1000 rhi=500 clip",
        "PSfile=\"fig.eps\" llx=0 lly=0 urx=100 ury=50 rwi=1000", // graphicx's dvips driver
        "psfile=fig.eps hsize=72 vsize=72 hoffset=1 voffset=2 hscale=50 vscale=50 angle=0 "
        "rwi=1000 rhi=500",
    };
    for (const char* text : cases) {
        FigureCanvas canvas;
        colour_state().fore_pixel = 0x0000FF; // the outline does not follow the text colour
        EXPECT_EQ(dispatch_err(text), "") << text;
        expect_outline(canvas, RECT{10, 92, 427, 300}, text);
    }
}

// A lone size needs a box with two nonzero sides to supply the ratio; llx=5 with urx=5, for
// example, leaves a width of 0 to divide by. Sizes that are negative, infinite or too large for
// pixel coordinates are dropped too, and silently in all these cases.
TEST(Psfile, NoOutline) {
    const char* cases[] = {
        "psfile=fig.eps rwi=1000",                           // one size, no box
        "psfile=fig.eps llx=0 lly=0 urx=100 rwi=1000",       // incomplete box
        "psfile=fig.eps llx=0 lly=0 urx=100 ury=0 rwi=1000", // zero height
        "psfile=fig.eps llx=5 lly=0 urx=5 ury=50 rhi=1000",  // zero width
        "psfile=fig.eps rwi=-1000 rhi=500",                  // negative size
        "psfile=fig.eps rwi=inf rhi=500",
        "psfile=fig.eps rwi=1e300 rhi=500",
        "psfile=fig.eps",
        "psfile=",
    };
    for (const char* text : cases) {
        FigureCanvas canvas;
        EXPECT_EQ(dispatch_err(text), "") << text;
        EXPECT_TRUE(canvas.inked().empty()) << text;
    }
}

TEST(Psfile, UnknownKeywordsWarnOnlyWhenAsked) {
    // The unknown word sits between the two sizes, so the outline appears only if reading goes on
    // after it. rwidth also tests the direction of abbreviation: rw is accepted for rwi, but a
    // longer word is not, and its 3 must not replace the 1000.
    const char* text = "psfile=fig.eps rwi=1000 bogus=5 rhi=500 rwidth=3";
    for (bool warnings : {false, true}) {
        FigureCanvas canvas;
        special_warnings_on = warnings;
        std::string expected =
            warnings ? "ovelo: unknown keyword (bogus) in \\special will be ignored\n"
                       "ovelo: unknown keyword (rwidth) in \\special will be ignored\n"
                     : "";
        EXPECT_EQ(dispatch_err(text), expected);
        expect_outline(canvas, RECT{10, 92, 427, 300}, "unknown keywords");
    }
}

TEST(Psfile, OnlyInTheBackgroundPassOfTheMainView) {
    const char* text = "psfile=fig.eps rwi=1000 rhi=500";
    {
        FigureCanvas canvas;
        // This must follow the construction of the canvas, whose constructor selects the
        // background pass.
        foreground_pass = true;
        dispatch_special(text);
        EXPECT_TRUE(canvas.inked().empty());
    }
    {
        // Shrink 1 as well: 40 x 20 big points are 333 x 167 pixels.
        FigureCanvas canvas(1);
        dispatch_special("psfile=fig.eps rwi=400 rhi=200");
        expect_outline(canvas, RECT{10, 133, 343, 300}, "shrink 1");
    }
    {
        FigureCanvas canvas;
        target_window.window = reinterpret_cast<HWND>(std::uintptr_t{0x99});
        dispatch_special(text);
        EXPECT_TRUE(canvas.inked().empty());
    }
}

TEST(Psfile, AngleTurnsTheOutlineAboutTheReferencePoint) {
    // 50 x 25 big points (209 x 104 at shrink 2) turned a quarter counter-clockwise: its
    // width rises from the reference point and its height reaches to the left.
    FigureCanvas canvas;
    // Turned a quarter, the outline extends about 104 pixels to the left, so from the usual x = 10
    // it would run off the canvas.
    canvas.at_pixel(300, 300);
    dispatch_special("psfile=fig.eps rwi=500 rhi=250 angle=90");
    RECT got = canvas.ink_box();
    // The far edges depend on rounding after the rotation and get one pixel of slack. The right
    // and bottom edges pass through the pivot itself and must be exact.
    EXPECT_NEAR(got.left, 300 - 104, 1);
    EXPECT_NEAR(got.top, 300 - 209, 1);
    EXPECT_EQ(got.right, 300);
    EXPECT_EQ(got.bottom, 300);
}

TEST(Psfile, OutlineFollowsTheOrigin) {
    FigureCanvas canvas;
    // The base is subtracted from the reference point: (10, 300) becomes (5, 250), so the box
    // spans 5 to 5 + 417 = 422 and 250 - 208 = 42 to 250.
    target_window.base_x = 5;
    target_window.base_y = 50;
    target_window.min_x = 0;
    dispatch_special("psfile=fig.eps rwi=1000 rhi=500");
    expect_outline(canvas, RECT{5, 42, 422, 250}, "shifted origin");
}

TEST(PsBegin, OutlineHangsBelowTheReferencePoint) {
    // (trunc(1000000 c) / 2) >> 16 = 63, (trunc(2000000 c) / 2) >> 16 = 126.
    {
        FigureCanvas canvas;
        // This outline grows downwards, so the point is moved near the top; 126 rows below the
        // usual y = 300 would not fit in 320. Here the box ends at 10 + 63 = 73 and 20 + 126 =
        // 146.
        canvas.at_pixel(10, 20);
        dispatch_special("ps::[begin] 1000000 2000000 0 0 0 0 startTexFig");
        expect_outline(canvas, RECT{10, 20, 73, 146}, ":[begin]");
    }
    // The first text is a begin with a width but no height, which is not enough for an outline.
    // The others are PostScript forms that carry no figure size.
    const char* nothing[] = {"ps::[begin] 1000000", "ps::[end]", "ps: plotfile fig.ps",
                             "ps:SDict begin"};
    for (const char* text : nothing) {
        FigureCanvas canvas;
        dispatch_special(text);
        EXPECT_TRUE(canvas.inked().empty()) << text;
    }
    {
        // Not in the foreground pass.
        FigureCanvas canvas;
        canvas.at_pixel(10, 20);
        foreground_pass = true;
        dispatch_special("ps::[begin] 1000000 2000000");
        EXPECT_TRUE(canvas.inked().empty());
    }
}

} // namespace
} // namespace specials_test
