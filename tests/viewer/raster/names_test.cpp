// SPDX-License-Identifier: MIT
// Colour names and geometry strings.
#include <cstring>
#include <set>
#include <string>

#include "raster_support.h"
#include "viewer/raster/colour_names.h"
#include "viewer/raster/geometry.h"

namespace {

// Checks colour text and geometry strings against tables of literal cases, then walks the colour
// table itself for duplicates and mismatched spellings. Expected colours are packed by this helper
// with red in the low byte, green above it and blue in bits 16 to 23, so rgb(0, 0, 128) is
// 0x800000. Parsing yields 0 for text it does not accept, which is also black; the lookup's found
// result tells the two apart. Geometry cases compare the returned flags together with the four
// outputs.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | g << 8 | b << 16;
}

TEST(ColourNames, NumericForms) {
    struct Case {
        const char* text;
        uint32_t colour;
    };
    for (const Case& c : {
             // After '#' the digits fill a channel from the top, so a single F gives 0xF0 and of
             // the four digits 1234 only 0x12 remains. The rgb: form scales to the full range
             // instead: F is 15/15, or 255, and 1 is 255/15 = 17. Intensities round to the nearest
             // step: .25 * 255 = 63.75 gives 64.
             Case{"#F00", rgb(0xF0, 0, 0)},
             Case{"#FF0000", rgb(0xFF, 0, 0)},
             Case{"#fff000000", rgb(0xFF, 0, 0)},
             Case{"#123456789abc", rgb(0x12, 0x56, 0x9a)},
             Case{"#0a0B0c", rgb(0x0a, 0x0b, 0x0c)},
             Case{"rgb:F/0/0", rgb(0xFF, 0, 0)},
             Case{"rgb:ff/00/00", rgb(0xFF, 0, 0)},
             Case{"RGB:1/22/333", rgb(17, 0x22, 0x33)},
             Case{"rgb:ffff/8000/0", rgb(0xFF, 0x80, 0)},
             Case{"rgbi:1/0.5/0", rgb(255, 128, 0)},
             Case{"RGBi:0/0/.25", rgb(0, 0, 64)},
             // Not numeric colours (and no such names): black.
             Case{"rgbi:1.2/0/0", 0},
             Case{"rgb:1/2", 0},
             Case{"rgb:1/2/3/4", 0},
             Case{"rgb:12345/0/0", 0},
             Case{"rgb:0x1/0/0", 0},
             Case{"rgb:/1/1", 0},
             Case{"rgbi:-0/0/0", 0},
             Case{"rgbi:0x1/0/0", 0},
             Case{"rgbi:1e0/0/0", 0},
             Case{"rgbi:1/0/0 ", 0},
             Case{"#FF00", 0},
             Case{"#0x0000", 0},
             Case{"#+1+1+1", 0},
             Case{"#GG0000", 0},
             Case{"", 0},
         }) {
        EXPECT_EQ(parse_colour_name(c.text), c.colour) << c.text;
    }
}

TEST(ColourNames, NamesIgnoreCaseButNotSpacing) {
    struct Case {
        const char* text;
        bool found;
        uint32_t colour;
    };
    for (const Case& c :
         {Case{"LIGHTGREY", true, rgb(211, 211, 211)}, Case{"lightgrey", true, rgb(211, 211, 211)},
          Case{"light grey", true, rgb(211, 211, 211)}, Case{"light  grey", false, 0},
          Case{"gray", true, rgb(190, 190, 190)}, Case{"green", true, rgb(0, 255, 0)},
          Case{"Navy Blue", true, rgb(0, 0, 128)}, Case{"gray0", true, 0}, Case{"gray50", false, 0},
          Case{"snow1", false, 0}, Case{"LightGoldenrodYellow", true, rgb(250, 250, 210)},
          Case{"nosuchcolour", false, 0}}) {
        uint32_t colour = 0xDEAD;
        EXPECT_EQ(lookup_colour_name(c.text, &colour), c.found) << c.text;
        // Both gray0 and an unknown name expect 0 here, so only the lookup above shows which of
        // them was found.
        EXPECT_EQ(parse_colour_name(c.text), c.colour) << c.text;
    }
}

TEST(ColourNames, TableHoldsBaseNamesWithTheirTwins) {
    ASSERT_EQ(colour_name_count, 240);
    EXPECT_STREQ(colour_name_table[0].name, "snow");
    EXPECT_STREQ(colour_name_table[1].name, "ghost white");
    EXPECT_STREQ(colour_name_table[2].name, "GhostWhite");
    EXPECT_STREQ(colour_name_table[239].name, "LightGreen");
    std::set<std::string> names;
    for (int i = 0; i < colour_name_count; ++i) {
        const ColourName& e = colour_name_table[i];
        // insert() reports false for a name already in the set. The comparison is case-sensitive,
        // so two spellings differing only in case would both be accepted.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        if (std::strchr(e.name, ' ') != nullptr) {
            // The twin follows: the same words joined, same colour.
            ASSERT_LT(i + 1, colour_name_count);
            // The assertion above ends the test if a spaced name is the last entry, which keeps
            // this index inside the table.
            const ColourName& twin = colour_name_table[i + 1];
            std::string joined;
            // "ghost white" becomes "ghostwhite", which is "GhostWhite" in lower case. The
            // unsigned char cast is needed because tolower() is undefined for negative values
            // other than EOF.
            for (const char* p = e.name; *p; ++p) {
                if (*p != ' ')
                    joined += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            }
            std::string lower_twin;
            for (const char* p = twin.name; *p; ++p) {
                lower_twin += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            }
            EXPECT_EQ(joined, lower_twin) << e.name;
            EXPECT_EQ(twin.red, e.red);
            EXPECT_EQ(twin.green, e.green);
            EXPECT_EQ(twin.blue, e.blue);
        }
    }
}

TEST(Geometry, Forms) {
    struct Case {
        const char* text;
        int flags;
        int x, y, width, height; // -7: left alone
    };
    // No case expects -7 as a parsed value, so finding it afterwards proves that the output was
    // not written.
    const int k = -7;
    for (const Case& c : {
             // A minus sign needs its own flag because zero cannot carry it: "X50-0" stores x = 0
             // and still reports XNegative. A string that fails late, such as "200x100+1-",
             // returns 0 and leaves even the parts already read unstored.
             Case{"200x100+10-20", XValue | YValue | WidthValue | HeightValue | YNegative, 10, -20,
                  200, 100},
             Case{"=640x480", WidthValue | HeightValue, k, k, 640, 480},
             Case{"300", WidthValue, k, k, 300, k},
             Case{"x50", HeightValue, k, k, k, 50},
             Case{"X50-0", HeightValue | XValue | XNegative, 0, k, k, 50},
             Case{"+5+6", XValue | YValue, 5, 6, k, k},
             Case{"-5-6", XValue | YValue | XNegative | YNegative, -5, -6, k, k},
             Case{"", 0, k, k, k, k},
             Case{"=", 0, k, k, k, k},
             Case{"200x", 0, k, k, k, k},
             Case{"200x100+", 0, k, k, k, k},
             Case{"200x100+1-", 0, k, k, k, k},
             Case{"200y100", 0, k, k, k, k},
             Case{"200x100+1+2+3", 0, k, k, k, k},
             Case{" 200x100", 0, k, k, k, k},
         }) {
        int x = k, y = k, w = k, h = k;
        EXPECT_EQ(parse_geometry(c.text, &x, &y, &w, &h), c.flags) << c.text;
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    // Null outputs are accepted, and a width too large for an int still counts as present in the
    // flags.
    EXPECT_EQ(parse_geometry("99999999999999x1", nullptr, nullptr, nullptr, nullptr),
              WidthValue | HeightValue);
}

} // namespace
