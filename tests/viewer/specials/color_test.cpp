// SPDX-License-Identifier: MIT
// Colour specifications, the colour stack and the page background list.

#include "tests/viewer/specials/canvas.h"

#include "viewer/specials/color.h"

namespace specials_test {
namespace {

struct ColorCase {
    const char* text;
    std::uint32_t expected;
};

TEST(ParseColor, KeywordFormsAndNames) {
    Canvas canvas(8, 8);
    const ColorCase cases[] = {
        {"gray 0.5", 0x7F7F7F},
        {"rgb 1 0 0", 0x0000FF},
        {"rgb 0 0 1", 0xFF0000},
        {"rgb 0.999 0 0", 0x0000FE},
        {" \t\n rgb 0 1 0", 0x00FF00}, // leading controls skipped
        {"rgb 1", 0x0000FF},           // unread numbers count as 0
        {"rgb -0.5 0.5 0", 0x007F00},  // negative channels give 0
        {"rgb nan 0 0", 0x000000},
        {"rgb 1.5 0 0", 0x00007E}, // 382: low 8 bits kept
        {"cmyk 0 0 0 0", 0xFFFFFF},
        {"cmyk 1 0 0 0", 0xFFFF00}, // cyan
        {"cmyk 0 1 0 0", 0xFF00FF}, // magenta
        {"cmyk 0 0 1 0", 0x00FFFF}, // yellow
        {"cmyk 0 0 0 1", 0x000000},
        {"cmyk 0 0 0 0.5", 0x7F7F7F},
        {"cmyk 2 0 0 0", 0xFFFF00}, // more than full ink: red 0, not wrapped
        {"rgb:ff/00/00", 0x000000}, // "rgb" keyword: no numbers after it
        {"red", 0x0000FF},
        {"LightGrey", 0xD3D3D3},
        {"#00FF00", 0x00FF00},
        {"grey 0.5", 0x000000},    // not a keyword, not a name
        {"RoyalPurple", 0xFF193F}, // dvips names the X11 table lacks: cmyk .75 .9 0 0
        {"royalpurple ", 0xFF193F},
        {"ForestGreen", 0x228B22}, // in both tables: the X11 colour
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(parse_color(c.text), c.expected) << c.text;
}

TEST(ColorStack, PushesUpToCapacityThenReports) {
    Canvas canvas(8, 8);
    ASSERT_EQ(colour_state().color_stack.count, 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 255; ++i)
        dispatch_special("color push rgb 0 0 1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(colour_state().color_stack.count, 256);
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());

    std::string err = dispatch_err("color push rgb 1 0 0");
    EXPECT_EQ(err.rfind("Error: too many pushes into stack !\n", 0), 0u) << err;
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Max color stack depth reached");
    EXPECT_EQ(runtime::recorded_message_boxes()[0].type & 0xF0, unsigned{MB_ICONERROR});
    EXPECT_EQ(colour_state().color_stack.count, 256);
    EXPECT_EQ(colour_state().fore_pixel, 0x0000FFu); // the overflowing push still paints
}

TEST(ColorStack, PopsBelowTheStartingColour) {
    Canvas canvas(8, 8);
    dispatch_special("color push rgb 0 1 0");
    EXPECT_EQ(colour_state().fore_pixel, 0x00FF00u);
    EXPECT_EQ(dispatch_err("color pop"), "");
    EXPECT_EQ(colour_state().fore_pixel, 0x000000u);
    EXPECT_EQ(colour_state().color_stack.count, 1);

    dispatch_special("color push rgb 0 1 0");
    dispatch_special("color pop");
    // Popping the page's starting colour empties the stack and paints in black.
    set_fore_pixel(0x123456);
    EXPECT_EQ(dispatch_err("color pop"), "Error : no top, stack is empty !\n");
    EXPECT_EQ(colour_state().fore_pixel, 0u);
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
    // The default message box also leaves its line on standard error.
    EXPECT_EQ(dispatch_err("color pop"), "Error : too many pop from the stack !\n"
                                         "Error: Popped too many colors from stack\n"
                                         "Error : no top, stack is empty !\n");
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Popped too many colors from stack");
}

TEST(ColorStack, SetLeavesOneEntryAndPushPopNest) {
    Canvas canvas(8, 8);
    dispatch_special("color push rgb 1 0 0");
    dispatch_special("color push  gray 0.5");
    EXPECT_EQ(colour_state().fore_pixel, 0x7F7F7Fu);
    EXPECT_EQ(colour_state().color_stack.count, 3);
    dispatch_special("color pop");
    EXPECT_EQ(colour_state().fore_pixel, 0x0000FFu);
    dispatch_special("color rgb 0 0 1");
    EXPECT_EQ(colour_state().color_stack.count, 1);
    EXPECT_EQ(colour_state().fore_pixel, 0xFF0000u);
    dispatch_err("color pop");
    EXPECT_EQ(colour_state().color_stack.count, 0);
}

TEST(ColorStack, EveryPassStartsFromTheOptionColour) {
    Canvas canvas(8, 8);
    option_values.foreground = "rgb 0 0.5 0";
    init_colors();
    EXPECT_EQ(colour_state().fore_pixel, 0x007F00u);
    current_page = 3;
    dispatch_special("color push red");
    dispatch_special("color push blue");
    current_page = 4;
    init_page_colors();
    EXPECT_EQ(colour_state().color_stack.count, 1);
    EXPECT_EQ(colour_state().fore_pixel, 0x007F00u);
    // The glyph colour table follows: entry 0 background, entry 1 foreground (B, G, R).
    const DibHeader& table = glyph_colour_table();
    EXPECT_EQ(table.bmiColors[0].rgbRed, 0xFF);
    EXPECT_EQ(table.bmiColors[1].rgbGreen, 0x7F);
    EXPECT_EQ(table.bmiColors[1].rgbRed, 0);
}

TEST(ColorChanged, OnlyADifferentColourCounts) {
    Canvas canvas(8, 8);
    colour_state().colors_changed = false;
    dispatch_special("color black");
    EXPECT_FALSE(colour_state().colors_changed);
    HBRUSH before = colour_state().foreBrush;
    dispatch_special("color push black");
    EXPECT_FALSE(colour_state().colors_changed);
    EXPECT_NE(colour_state().foreBrush, nullptr);
    (void)before;
    dispatch_special("color push red");
    EXPECT_TRUE(colour_state().colors_changed);
    colour_state().colors_changed = false;
    dispatch_err("background white");
    EXPECT_FALSE(colour_state().colors_changed);
    dispatch_special("background gray 0.5");
    EXPECT_TRUE(colour_state().colors_changed);
}

TEST(PageBackground, RecordsChangesOnLaterPagesOnly) {
    Canvas canvas(8, 8);
    current_page = 5;
    EXPECT_EQ(dispatch_err("background rgb 1 0 0"), ""); // a change, said nothing of
    ASSERT_EQ(PageBackColor.size(), 2u);
    EXPECT_EQ(PageBackColor[1].color, 0x0000FFu);
    EXPECT_EQ(PageBackColor[1].first_page, 5);
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(page_back_pixel(page), white) << page;
    EXPECT_EQ(page_back_pixel(5), 0x0000FFu);
    EXPECT_EQ(page_back_pixel(6), 0x0000FFu);
    EXPECT_EQ(page_back_pixel(900), 0x0000FFu);

    // Before the last recorded page: only the drawing in progress changes.
    current_page = 3;
    EXPECT_EQ(dispatch_err("background rgb 0 0 1"), "");
    EXPECT_EQ(PageBackColor.size(), 2u);
    EXPECT_EQ(colour_state().back_pixel, 0xFF0000u);

    // A second background on the recorded page changes the brush, not the pair.
    current_page = 5;
    HBRUSH brush = colour_state().backBrush;
    EXPECT_EQ(dispatch_err("background rgb 0 1 0"), "");
    EXPECT_EQ(PageBackColor.size(), 2u);
    EXPECT_EQ(PageBackColor[1].color, 0x0000FFu);
    EXPECT_EQ(colour_state().back_pixel, 0x00FF00u);
    EXPECT_NE(colour_state().backBrush, nullptr);
    (void)brush;

    // The next pass of page 5 takes the recorded colour again.
    init_page_colors();
    EXPECT_EQ(colour_state().back_pixel, 0x0000FFu);
    // A reset forgets the list.
    init_colors();
    EXPECT_EQ(PageBackColor.size(), 1u);
    EXPECT_EQ(page_back_pixel(5), white);
}

TEST(PageBackground, SeparatorAndBlanksBeforeTheColour) {
    Canvas canvas(8, 8);
    current_page = 1;
    testing::internal::CaptureStderr();
    dispatch_special("background \t  gray 0");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(colour_state().back_pixel, 0u);
    current_page = 2;
    testing::internal::CaptureStderr();
    dispatch_special("background");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(colour_state().back_pixel, parse_color(""));
}

TEST(PageBackground, NoPageColourGoesBackToTheOption) {
    Canvas canvas(8, 8);
    option_values.background = "rgb 0 0 1";
    init_colors();
    current_page = 1;
    testing::internal::CaptureStderr();
    dispatch_special("background cmyk 0 0 1 0");
    current_page = 2;
    dispatch_special("background \"newpath clip"); // \nopagecolor of the dvips driver
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(page_back_pixel(1), 0x00FFFFu);
    EXPECT_EQ(page_back_pixel(2), 0xFF0000u);
}

// A scan of the pages learns a page's colour as its drawing would set it.
TEST(PageBackground, TheScanReadsWhatTheDrawingSets) {
    Canvas canvas(8, 8);
    option_values.background = "rgb 0 0 1";
    init_colors();
    for (const char* text : {"background rgb 1 0 0", "  background \t gray 0", "background",
                             "background \"newpath clip", "background cmyk 0 0 1 0"}) {
        std::uint32_t scanned = 0x123456;
        ASSERT_TRUE(background_special_colour(text, scanned)) << text;
        dispatch_err(text);
        EXPECT_EQ(scanned, colour_state().back_pixel) << text;
    }
    std::uint32_t unchanged = 7;
    for (const char* text : {"color rgb 1 0 0", "em:graph x.bmp", "\"background"})
        EXPECT_FALSE(background_special_colour(text, unchanged)) << text;
    EXPECT_EQ(unchanged, 7u);
}

TEST(PageBackground, AFullListRecordsNoMore) {
    Canvas canvas(8, 8);
    testing::internal::CaptureStderr();
    for (int page = 0; page < page_back_capacity + 10; ++page) {
        current_page = page;
        dispatch_special(page % 2 ? "background black" : "background white");
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<int>(PageBackColor.size()), page_back_capacity);
    // The page that did not fit still draws in its own colour.
    EXPECT_EQ(colour_state().back_pixel, 0u);
    EXPECT_EQ(page_back_pixel(page_back_capacity + 5), page_back_pixel(page_back_capacity - 2));
}

TEST(PageBackground, ANewRecordInTheBackgroundPassAsksForAnotherPass) {
    Canvas canvas(8, 8);
    foreground_pass = false;
    current_page = 2;
    testing::internal::CaptureStderr();
    dispatch_special("background red");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(take_background_rerun());
    EXPECT_FALSE(take_background_rerun());
    // The pass run again meets the same special: recorded already, no further pass.
    dispatch_special("background red");
    EXPECT_FALSE(take_background_rerun());
    // Met first in the foreground pass (no background pass ran): nothing to redo here.
    foreground_pass = true;
    current_page = 3;
    testing::internal::CaptureStderr();
    dispatch_special("background blue");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(take_background_rerun());
}

} // namespace
} // namespace specials_test

namespace specials_test {
namespace {

TEST(Cleanup, ReleasesEveryDrawingObjectOnce) {
    Canvas canvas(8, 8);
    dispatch_special("pn 3"); // the TPIC background pen exists from the first `pn`
    int before = gdi::live_object_count();
    release_colors();
    EXPECT_EQ(before - gdi::live_object_count(), 6);
    EXPECT_EQ(colour_state().forePen, nullptr);
    EXPECT_EQ(tpic_state().backTPicPen, nullptr);
    EXPECT_EQ(colour_state().foreTPicBrush, nullptr);
    release_colors();
    EXPECT_EQ(before - gdi::live_object_count(), 6);
    init_colors();
}

} // namespace
} // namespace specials_test
