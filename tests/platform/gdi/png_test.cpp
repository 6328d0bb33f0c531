// SPDX-License-Identifier: MIT
// PNG export: the encoding chosen for the colours present, and a lossless round trip read
// back with libpng.
#include "canvas.h"
#include "platform/gdi/png_export.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace gdi_test;

namespace {

// The defaults stand for a failed decode: a size of 0 x 0 and a colour type of -1, which is no PNG
// colour type, so the callers' comparisons fail rather than read pixels that are not there.
struct Decoded {
    int width = 0, height = 0, depth = 0, colour_type = -1;
    std::vector<std::uint8_t> rgb;
};

// Depth and colour type are taken from the raw header, because libpng is then asked for plain RGB
// and its output no longer shows how the file was packed. The pixels come from the library, so the
// encoder is not checked against itself.
Decoded decode(const std::vector<std::uint8_t>& bytes) {
    Decoded d;
    // The 8-byte signature and the IHDR chunk (4 length, 4 type, 13 data, 4 CRC) make 33 bytes.
    // Depth follows the two 4-byte sizes: 8 + 8 + 8 = 24.
    if (bytes.size() < 33) return d;
    d.depth = bytes[24]; // IHDR comes first
    d.colour_type = bytes[25];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
    // Set after the header is read, since that step fills in the file's own format. RGB makes
    // every encoding come back as three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
        d.rgb.clear();
        return d;
    }
    // The size is filled in last, so a non-zero width means that the pixels were read in full.
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    return d;
}

// The sizes are asserted first because the index into rgb relies on them. A failed ASSERT leaves
// this function only; the calling test goes on.
void expect_same_pixels(const Canvas& c, const Decoded& d, const char* what) {
    ASSERT_EQ(d.width, c.width) << what;
    ASSERT_EQ(d.height, c.height) << what;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Rows lie packed without padding (the stride of 0 given to libpng), so pixel (x, y)
            // starts at 3 * (y * width + x).
            const std::uint8_t* p = &d.rgb[3 * (static_cast<std::size_t>(y) * c.width + x)];
            ASSERT_EQ(RGB(p[0], p[1], p[2]), c.pixel(x, y)) << what << " at " << x << "," << y;
        }
}

// An empty table goes with the 16 and 32-bit pages, which hold colours and not indices. paint is a
// plain function pointer, so its lambdas cannot capture. The last two fields are what the file's
// header must say.
struct Case {
    const char* what;
    int bpp;
    std::vector<COLORREF> table;
    void (*paint)(Canvas&);
    int colour_type;
    int depth;
};

// Sixteen grey levels from black to white, as a 4-bit grey page's colour table.
const std::vector<COLORREF> grey_ramp = {black,
                                         RGB(17, 17, 17),
                                         RGB(34, 34, 34),
                                         RGB(51, 51, 51),
                                         RGB(68, 68, 68),
                                         RGB(85, 85, 85),
                                         RGB(102, 102, 102),
                                         RGB(119, 119, 119),
                                         RGB(136, 136, 136),
                                         RGB(153, 153, 153),
                                         RGB(170, 170, 170),
                                         RGB(187, 187, 187),
                                         RGB(204, 204, 204),
                                         RGB(221, 221, 221),
                                         RGB(238, 238, 238),
                                         white};

// The expected encodings follow the number of colours: up to 16 make a palette of 1, 2 or 4 bits,
// more greys than that make 8-bit grey, and the colour gradient makes RGB. A change to a paint
// function that alters the number of colours can change the expected pair.
const Case cases[] = {
    {"one-bit black and white page",
     1,
     {black, white},
     [](Canvas& c) {
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 c.set_raw(x, y, (x * y) % 3 == 0);
     },
     PNG_COLOR_TYPE_PALETTE,
     1},
    {"one-bit page in colours",
     1,
     {RGB(0, 0, 128), RGB(255, 255, 200)},
     [](Canvas& c) {
         for (int x = 0; x < c.width; ++x)
             c.set_raw(x, x % c.height, 1);
     },
     PNG_COLOR_TYPE_PALETTE,
     1},
    {"grey glyphs on a 16-bit page",
     16,
     {},
     [](Canvas& c) {
         // 0x421 is a one in each 5-bit field of a 555 pixel, so n * 0x421 is grey level n. The 37
         // columns reach all 32 levels, too many for a 4-bit palette.
         c.fill(white);
         for (int x = 0; x < c.width; ++x)
             for (int y = 0; y < 3; ++y)
                 c.set_raw(x, y, (x % 32) * 0x421);
     },
     PNG_COLOR_TYPE_GRAY,
     8},
    {"ten grey levels on a 16-bit page (a palette packs them tighter than grey)",
     16,
     {},
     [](Canvas& c) {
         // The painted levels are 0, 3, ... 27; pixels with x + y a multiple of 4 keep the white
         // of the fill, level 31. That is more than 2 bits can index and fits in 4.
         c.fill(white);
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 if ((x + y) % 4 != 0) c.set_raw(x, y, ((x * 3 + y) % 10) * 3 * 0x421);
     },
     PNG_COLOR_TYPE_PALETTE,
     4},
    {"eighteen grey levels on a 16-bit page (8 bits either way: grey)",
     16,
     {},
     [](Canvas& c) {
         // Levels 0 to 16 are 17 greys, and the white around them is the eighteenth: two more than
         // 4 bits can index.
         c.fill(white);
         for (int x = 0; x < c.width; ++x)
             c.set_raw(x, x % c.height, (x % 17) * 0x421);
     },
     PNG_COLOR_TYPE_GRAY,
     8},
    {"sixteen grey levels on a 32-bit page (packed in one pass, as a palette)",
     32,
     {},
     [](Canvas& c) {
         // Fifteen greys from 0x00 to 0xEE and the white fill make exactly 16, the most a 4-bit
         // palette holds. One more would change the encoding.
         c.fill(white);
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 if ((x * y) % 5 != 0) c.set_raw(x, y, ((x + 2 * y) % 15) * 0x111111);
     },
     PNG_COLOR_TYPE_PALETTE,
     4},
    {"a blank 32-bit page", 32, {}, [](Canvas& c) { c.fill(white); }, PNG_COLOR_TYPE_PALETTE, 1},
    {"three colours on a 16-bit page",
     16,
     {},
     [](Canvas& c) {
         // White, red and blue: the third colour is what pushes the depth from 1 bit to 2.
         c.fill(white);
         RECT r{2, 2, 9, 5};
         HBRUSH b = CreateSolidBrush(red);
         FillRect(c.dc, &r, b);
         DeleteObject(b);
         SetPixel(c.dc, 0, 0, blue);
     },
     PNG_COLOR_TYPE_PALETTE,
     2},
    {"a 4-bit grey ramp", 4, grey_ramp,
     [](Canvas& c) {
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 c.set_raw(x, y, static_cast<std::uint32_t>(x % 16));
     },
     PNG_COLOR_TYPE_PALETTE, 4},
    {"4-bit indices numbered as they first appear, some only in the lower rows", 4, grey_ramp,
     [](Canvas& c) {
         // With 19 rows, rows 0 to 8 use only indices 0 to 5. Row 9 begins 11, 2, 9, so new
         // entries turn up late and out of table order, after earlier rows have been numbered.
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 c.set_raw(
                     x, y,
                     static_cast<std::uint32_t>((x * 7 + y * 3) % (y < c.height / 2 ? 6 : 16)));
     },
     PNG_COLOR_TYPE_PALETTE, 4},
    {"a 32-bit colour gradient",
     32,
     {},
     [](Canvas& c) {
         // Red follows x and green follows y, so at 37 x 19 all 703 pixels differ, far beyond the
         // 256 entries a PNG palette can have.
         for (int y = 0; y < c.height; ++y)
             for (int x = 0; x < c.width; ++x)
                 c.set_raw(x, y, xrgb(RGB(x * 7, y * 13, (x + y) * 3)));
     },
     PNG_COLOR_TYPE_RGB,
     8},
};

TEST(PngExport, PicksTheEncodingAndRoundTrips) {
    for (const Case& k : cases) {
        // A positive height is a bottom-up bitmap and a negative one top-down; both must give the
        // same picture, encoding and row order.
        for (int height : {19, -19}) {
            Canvas c(k.bpp, 37, height, k.table);
            k.paint(c);
            std::vector<std::uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(gdi::encode_png(c.bitmap, bytes, &error)) << k.what << ": " << error;
            Decoded d = decode(bytes);
            EXPECT_EQ(d.colour_type, k.colour_type) << k.what;
            EXPECT_EQ(d.depth, k.depth) << k.what;
            expect_same_pixels(c, d, k.what);
        }
    }
}

// Rows packed where the page is drawn and compressed elsewhere make the file the bitmap makes
// (which is compressed as it is packed, from a window of rows that moves down these pages).
TEST(PngExport, PackedRowsWriteTheSameFile) {
    const char* tmp = std::getenv("OVELO_TEST_TMP");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/gdi_png_rows_test.png";
    std::filesystem::create_directories(tmp ? tmp : "/tmp");
    // One PngRows serves all the cases, so anything left over from a page of another depth or
    // palette would show in the next file.
    gdi::PngRows rows;
    for (const Case& k : cases) {
        Canvas c(k.bpp, 37, -300, k.table);
        k.paint(c);
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(gdi::encode_png(c.bitmap, expected)) << k.what;
        ASSERT_TRUE(gdi::pack_png(c.bitmap, rows)) << k.what;
        std::string error;
        ASSERT_TRUE(gdi::write_png(rows, path, &error)) << k.what << ": " << error;
        // The stream closes at the end of each pass, before the next case writes to the same path.
        // Whole files are compared, not decoded pixels, so both routes must also compress alike.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(got, expected) << k.what;
    }
}

// The option is a request, not an order: whichever is asked for, the pixels must come back
// unchanged.
TEST(PngExport, ForcedEncodingsStayExact) {
    Canvas c(16, 20, 10);
    c.fill(white);
    SetPixel(c.dc, 3, 3, red);
    for (gdi::PngColour colour :
         {gdi::PngColour::rgb, gdi::PngColour::grey, gdi::PngColour::palette}) {
        gdi::PngOptions options;
        options.colour = colour;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(gdi::encode_png(c.bitmap, bytes, nullptr, options));
        Decoded d = decode(bytes);
        // Grey cannot hold red: it falls back to an exact encoding.
        EXPECT_NE(d.colour_type, PNG_COLOR_TYPE_GRAY);
        expect_same_pixels(c, d, "forced");
    }
}

TEST(PngExport, WritesFilesAndReportsFailures) {
    const char* tmp = std::getenv("OVELO_TEST_TMP");
    std::string dir = tmp ? tmp : "/tmp";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/gdi_png_export_test.png";
    Canvas c(1, 9, 9, {black, white});
    c.fill(white);
    std::string error;
    ASSERT_TRUE(gdi::write_png(c.bitmap, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    expect_same_pixels(c, decode(bytes), "file");
    std::remove(path.c_str());

    EXPECT_FALSE(gdi::write_png(c.bitmap, "/nonexistent-dir/x.png", &error));
    // Only the start of the message is compared, as the reason after the colon is left open.
    EXPECT_EQ(error.rfind("cannot open /nonexistent-dir/x.png: ", 0), 0u) << error;
    EXPECT_FALSE(gdi::write_png(nullptr, path, &error));
    EXPECT_EQ(error, "not a bitmap");
}

} // namespace
