// SPDX-License-Identifier: MIT
// em: specials: graph sizes and units, BMP pictures at exact pixels, files that are refused.

#include "tests/viewer/specials/canvas.h"

#include <sys/stat.h>

#include <fstream>

#include "tests/fixtures/builders/bmp.h"
#include "tests/fixtures/builders/bytes.h"
#include "viewer/specials/em.h"

namespace specials_test {
namespace {

using fixtures::BmpHeader;
using fixtures::BmpImage;
using fixtures::Bytes;

// Drives em: specials through the dispatcher, first checking how a graph command is split into
// file name, width and height, then what is drawn or reported for the file it names. Parsed values
// are read back from em_state, which holds the result of the latest graph command. The picture
// tests write BMP files with four_colours and write_picture, build the command with graph, and
// compare exact pixels on a Canvas. Sizes are computed at 600 pixels per inch and divided by the
// shrink factor afterwards, so the expected numbers depend on both.
struct SizeCase {
    const char* text;
    float width, height; // unshrunk pixels at 600 per inch; -1 not given
};

// Most rows express one inch in another unit and so expect 600: 6.0225pc * 12 = 72.27pt, and
// 4736286sp / 65536 = 72.27pt. A size that cannot be used becomes -1 without disturbing its
// neighbour, so "2 furlongs, 1in" still has a height of 600. The wmf name lets the parser be
// tested without a picture file.
TEST(EmGraph, SizesAndUnits) {
    Canvas canvas(8, 8);
    const SizeCase cases[] = {
        {"graph pic.wmf, 2in, 1in", 1200, 600},
        {"graph pic.wmf 50mm 20mm", 1181.1f, 472.44f}, // blanks instead of commas
        {"graph pic.wmf,72.27pt", 600, -1},
        {"graph pic.wmf 1 in, 2.54 cm", 600, 600}, // the unit after a blank
        {"graph pic.wmf 6.0225pc 72bp", 600, 600},
        {"graph pic.wmf 67.54151dd 5.628459cc", 600, 600},
        {"graph pic.wmf 4736286sp 25.4mm", 600, 600},
        {"graph pic.wmf 2 furlongs, 1in", -1, 600}, // not a unit
        {"graph pic.wmf 2IN 1in", -1, 600},         // units compare with case
        {"graph pic.wmf 2", -1, -1},                // no unit
        {"graph pic.wmf", -1, -1},
        {"  GraPH\tpic.wmf 1in", 600, -1},   // the keyword ignores case
        {"graph pic.wmf -1in 1in", -1, 600}, // a negative size is not one
        {"graph pic.wmf 1e30in inf in", -1, -1},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(dispatch_err((std::string("em:") + c.text).c_str()), "") << c.text;
        // The name must come out the same whether a blank, a comma or the end of the text follows
        // it.
        EXPECT_EQ(em_state().em_file_name, "pic.wmf") << c.text;
        // em_state survives from row to row, so the -1 rows also prove that a size left out
        // overwrites the one parsed before. The tolerance covers values rounded in the table, such
        // as 50 / 25.4 * 600 = 1181.102.
        EXPECT_NEAR(em_state().em_width, c.width, 0.05) << c.text;
        EXPECT_NEAR(em_state().em_height, c.height, 0.05) << c.text;
    }
    // Called directly, the converter uses the same -1 for an unknown unit that the parser stores
    // for a size not given.
    EXPECT_FLOAT_EQ(em_length_to_pixels(1, "in"), 600);
    EXPECT_FLOAT_EQ(em_length_to_pixels(1, "xx"), -1);
}

TEST(EmGraph, Messages) {
    Canvas canvas(8, 8);
    special_warnings_on = true; // the em: commands not drawn are named under warnings
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"em:moveto", "emspecial not handled: moveto\n"},
        {"em:  linewidth 0.4pt", "emspecial not handled: linewidth 0.4pt\n"},
        {"em:graph", "em:graph: no file given\n"},
        {"em:graph , 1in, 1in", "em:graph: no file given\n"},
        {"em:graph pic.gif 1in", "emgraph: pic.gif, unknown file type\n"},
        {"em:graph bmp", "emgraph: bmp, unknown file type\n"}, // no extension at all
        {"em:graph pic.WMF", ""},
        {"em:graph pic.emf 1in 1in", ""},
        {"em:graph /nonexistent/pic.bmp 1in 1in", ""}, // a missing file is skipped silently
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch_err(c.text), c.expected) << c.text;
    // The rows share one canvas that is not cleared between them, so this single check covers them
    // all.
    EXPECT_TRUE(canvas.inked().empty());
}

// A 4 x 2 picture: top row red, green, blue, yellow; bottom row the reverse.
constexpr std::uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, yellow = 0x00FFFF;

// Pixels are listed top row first whatever top_down says; the flag changes the storage order in
// the file, not the picture expected on screen. Indexed depths must be 4 or 8 here, since a 1-bit
// palette would be cut to two entries while the pixels use indexes up to 3.
BmpImage four_colours(int bits, BmpHeader header, bool top_down = false) {
    BmpImage image;
    image.width = 4;
    image.height = 2;
    image.bits = bits;
    image.header = header;
    image.top_down = top_down;
    if (bits <= 8) {
        image.palette = {red, green, blue, yellow};
        // The table is filled up to the full 16 or 256 entries. The filler grey is used by no
        // pixel, so a reader that picks a wrong entry past the first four shows a colour the tests
        // do not expect.
        image.palette.resize(std::size_t{1} << bits, 0x808080);
        image.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    } else {
        // Above 8 bits there is no palette and the pixels hold the colours themselves, in the same
        // arrangement as the indexes above.
        image.pixels = {red, green, blue, yellow, yellow, blue, green, red};
    }
    return image;
}

// Written here rather than with fixtures::write_file, which does not take an empty buffer.
std::string write_picture(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed write is reported but does not stop the caller, which still receives the path. The
    // stream closes on return, so the picture can be opened straight away.
    EXPECT_TRUE(out.good()) << path;
    return path;
}

// The path must hold no blank or comma, since either would end the file name in the parser. An
// empty sizes string leaves just a trailing blank, which reads as no size given.
std::string graph(const std::string& path, const char* sizes) {
    return "em:graph " + path + " " + sizes;
}

TEST(EmBmp, EveryDepthAndHeaderStretched) {
    std::string dir = fixtures::fresh_test_dir("specials/em_depths");
    struct Case {
        int bits;
        BmpHeader header;
        bool top_down;
    } cases[] = {
        {4, BmpHeader::info40, false},  {8, BmpHeader::info40, false},
        {24, BmpHeader::info40, false}, {24, BmpHeader::info40, true},
        {32, BmpHeader::info40, false}, {4, BmpHeader::core12, false},
        {8, BmpHeader::core12, false},  {24, BmpHeader::core12, false},
    };
    // Cases of equal depth share a file name, so each one overwrites the earlier picture before it
    // draws.
    for (const Case& c : cases) {
        std::string what = std::to_string(c.bits) +
                           (c.header == BmpHeader::core12 ? " core" : " info") +
                           (c.top_down ? " top-down" : "");
        std::string path =
            write_picture(dir, "pic" + std::to_string(c.bits) + ".bmp",
                          fixtures::bmp_file(four_colours(c.bits, c.header, c.top_down)));
        // 2in by 1in at 600 pixels per inch and shrink 2: 600 by 300 screen pixels, each
        // picture pixel 150 by 150, the top-left corner on the reference point.
        Canvas canvas(700, 400, 2);
        canvas.at_pixel(20, 30);
        EXPECT_EQ(dispatch_err(graph(path, "2in,1in").c_str()), "") << what;
        const std::uint32_t top[] = {red, green, blue, yellow};
        // Column i covers x from 20 + 150 * i to 149 further. Sampling opposite corners of the top
        // cell catches a scaling error of one pixel, and the sample at y = 180, the first row of
        // the lower half, checks the reversed colours and so the row order.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(canvas.at(20 + 150 * i, 30), top[i]) << what << " column " << i;
            EXPECT_EQ(canvas.at(20 + 150 * i + 149, 30 + 149), top[i]) << what << " column " << i;
            EXPECT_EQ(canvas.at(20 + 150 * i, 30 + 150), top[3 - i]) << what << " column " << i;
        }
        // None of the four colours is white, so the ink box is the whole picture. It is inclusive:
        // 20 + 600 - 1 = 619 and 30 + 300 - 1 = 329.
        RECT box = canvas.ink_box();
        EXPECT_EQ(box.left, 20) << what;
        EXPECT_EQ(box.top, 30) << what;
        EXPECT_EQ(box.right, 619) << what;
        EXPECT_EQ(box.bottom, 329) << what;
    }
}

TEST(EmBmp, OneBitAndOwnSize) {
    std::string dir = fixtures::fresh_test_dir("specials/em_one_bit");
    BmpImage image;
    image.width = 40;
    image.height = 20;
    image.bits = 1;
    // Index 1 is black and index 0 white, so the left half of the picture leaves ink and the right
    // half does not. Swapped palette entries or reversed bit order would move the ink to the other
    // side.
    image.palette = {0xFFFFFF, 0x000000};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            image.pixels.push_back(x < 20 ? 1 : 0);
    std::string path = write_picture(dir, "half.BMP", fixtures::bmp_file(image));
    {
        // 50mm by 20mm at shrink 2: floor(1181.1 / 2) by floor(472.4 / 2) = 590 by 236.
        Canvas canvas(700, 400, 2);
        canvas.at_pixel(0, 0);
        dispatch_special(graph(path, "50mm 20mm").c_str());
        // Half of the 590 columns are black, which is 295, numbered 0 to 294; the 236 rows end at
        // 235.
        EXPECT_EQ(canvas.ink_box().right, 294);
        EXPECT_EQ(canvas.ink_box().bottom, 235);
        EXPECT_EQ(canvas.count(black), 295 * 236);
    }
    {
        // No size: the picture's own 40 by 20 pixels, shrunk by 2.
        Canvas canvas(100, 100, 2);
        canvas.at_pixel(10, 10);
        dispatch_special(graph(path, "").c_str());
        // 40 by 20 shrinks to 20 by 10, and its black half is 10 by 10. The white half therefore
        // starts at x = 10 + 10 = 20, which the last check samples.
        EXPECT_EQ(canvas.count(black), 10 * 10);
        EXPECT_EQ(canvas.at(10, 10), black);
        EXPECT_EQ(canvas.at(20, 10), white);
        // One size given: the other is the picture's own.
        canvas.clear();
        // 0.2in is 120 pixels, 60 after shrinking, of which 30 are black; the height remains 20 /
        // 2 = 10. The canvas is cleared first because the count would otherwise include the
        // previous drawing.
        dispatch_special(graph(path, "0.2in").c_str());
        EXPECT_EQ(canvas.count(black), 30 * 10);
    }
}

TEST(EmBmp, RefusedFiles) {
    std::string dir = fixtures::fresh_test_dir("specials/em_refused");
    // The three valid files are the bases for damage: one has no colour table, the other two have
    // 256 entries, of three bytes in the core form and four in the info form.
    Bytes good = fixtures::bmp_file(four_colours(24, BmpHeader::info40));
    Bytes core = fixtures::bmp_file(four_colours(8, BmpHeader::core12));
    Bytes eight = fixtures::bmp_file(four_colours(8, BmpHeader::info40));
    // The bytes are taken by value, so the patch lands in a copy and the base file stays intact
    // for the next row.
    auto poked = [](Bytes b, std::size_t at, std::uint32_t v, int n) {
        fixtures::poke_le(b, at, v, n);
        return b;
    };
    // Each row breaks one thing. The short tables keep 100 bytes where 1024 or 768 are needed. The
    // offset 0xFFFFFFF0 plus the 24 pixel bytes would wrap to 8 in 32 bits and look as if it lay
    // inside the file, so the bounds check must not overflow. Offsets 28 and 30 are the bit count
    // and the compression field of the info header.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.bmp", Bytes{}},
        {"one.bmp", Bytes{'B'}},
        {"bm.bmp", Bytes{'B', 'M'}},
        {"short_header.bmp", fixtures::truncated(good, 30)},
        {"short_pixels.bmp", fixtures::truncated(good, good.size() - 1)},
        {"short_table.bmp", fixtures::truncated(eight, 14 + 40 + 100)},
        {"short_core_table.bmp", fixtures::truncated(core, 14 + 12 + 100)},
        {"offset_beyond.bmp", poked(good, fixtures::bmp_data_offset_at, 0xFFFFFFF0u, 4)},
        {"header_size_20.bmp", poked(good, fixtures::bmp_header_size_at, 20, 4)},
        {"header_size_huge.bmp", poked(good, fixtures::bmp_header_size_at, 0x7FFFFFFF, 4)},
        {"zero_width.bmp", poked(good, fixtures::bmp_width_at, 0, 4)},
        {"huge_width.bmp", poked(good, fixtures::bmp_width_at, 0x7FFFFFFF, 4)},
        {"two_bits.bmp", poked(good, 28, 2, 2)},
        {"rle8.bmp", poked(eight, 30, 1, 4)},
    };
    for (const Case& c : cases) {
        std::string path = write_picture(dir, c.name, c.bytes);
        Canvas canvas(100, 100, 2);
        // The full path belongs to the message, so the expected text is built for each file. The
        // picture must also lie in the drawing region, or the file would not be opened and nothing
        // would be said.
        EXPECT_EQ(dispatch_err(graph(path, "0.1in 0.1in").c_str()),
                  "ovelo: Error, " + path + " is not a DIB!\n")
            << c.name;
        EXPECT_TRUE(canvas.inked().empty()) << c.name;
    }
    // A directory or a device is there but is no picture: said like a text file. Only a
    // missing file is skipped without a word.
    std::string sub = dir + "/folder.bmp";
    // mkdir and symlink fail if the name already exists, so these steps rely on the directory
    // being fresh. ASSERT stops the test at once, since a missing entry would be skipped silently
    // and look like a different failure.
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    Canvas canvas(100, 100, 2);
    std::string device = dir + "/null.bmp";
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    for (const std::string& path : {sub, device})
        EXPECT_EQ(dispatch_err(graph(path, "0.1in 0.1in").c_str()),
                  "ovelo: Error, " + path + " is not a DIB!\n");
    EXPECT_EQ(dispatch_err(graph(dir + "/absent.bmp", "0.1in 0.1in").c_str()), "");
}

TEST(EmBmp, PicturesOutsideTheRegionAreNotOpened) {
    std::string dir = fixtures::fresh_test_dir("specials/em_region");
    // Not a BMP: opening it would say so.
    std::string path = write_picture(dir, "text.bmp", Bytes{'x'});
    // At shrink 1 a size of 0.1in is 60 pixels, so the edges can be worked out directly: from x =
    // 40 the picture reaches 100 and is opened, while from 39 it reaches 99 and is not. At the far
    // side 199 is opened and 200 is not. The rows for y follow the same limits.
    Canvas canvas(400, 400, 1);
    target_window.min_x = 100;
    target_window.max_x = 200;
    target_window.min_y = 100;
    target_window.max_y = 200;
    struct Case {
        int x, y;
        bool opened;
    } cases[] = {
        {0, 0, false},                       // 60 x 60 ends left of and above the region
        {40, 150, true},                     // its right edge reaches x = 100
        {39, 150, false}, {200, 150, false}, // starts at the right edge
        {199, 150, true}, {150, 200, false}, {150, 40, true},
    };
    for (const Case& c : cases) {
        canvas.at_pixel(c.x, c.y);
        std::string err = dispatch_err(graph(path, "0.1in 0.1in").c_str());
        // The file is no BMP, so any message at all proves that it was opened, and silence proves
        // that it was skipped.
        EXPECT_EQ(!err.empty(), c.opened) << c.x << "," << c.y;
    }
}

TEST(EmBmp, LongFileNamesAreKeptWhole) {
    std::string dir = fixtures::fresh_test_dir("specials/em_long_name");
    std::string path = dir;
    // Each round adds 61 characters and creates that level before going deeper, since mkdir makes
    // one directory at a time. The length is spread over several parts because a single name of
    // 300 characters would exceed the usual file name limit.
    while (path.size() < 300) {
        path += "/" + std::string(60, 'd');
        mkdir(path.c_str(), 0700);
    }
    path = write_picture(path, "pic.bmp", fixtures::bmp_file(four_colours(24, BmpHeader::info40)));
    // 259 characters is the most that a Windows MAX_PATH buffer of 260 holds with its terminator,
    // so the path must be longer for the test to mean anything.
    ASSERT_GT(path.size(), 259u);
    Canvas canvas(100, 100, 1);
    canvas.at_pixel(0, 0);
    // 0.04in is 24 pixels across four picture columns, 6 for each, so the corner pixel lies well
    // inside the red one. Its colour proves that the long name also opened the file and was not
    // merely stored.
    dispatch_special(graph(path, "0.04in").c_str());
    EXPECT_EQ(em_state().em_file_name, path);
    EXPECT_EQ(canvas.at(0, 0), red);
}

} // namespace
} // namespace specials_test
