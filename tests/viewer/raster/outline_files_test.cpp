// SPDX-License-Identifier: MIT
// The text and metric files behind outline fonts: dvips map lines, encoding arrays and TFM
// widths, each with the damage that must cost one line or one file and never more.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/fixtures/builders/fixtures.h"
#include "viewer/raster/outline/font_map.h"
#include "viewer/raster/outline/tfm.h"

namespace {

// Exercises the parsers for font map lines, encoding arrays and TFM widths, first on text and
// bytes built in memory and then, where a TeX installation provides them, on real files. This
// helper asks kpsewhich for a path and keeps the first line of its output; an empty result makes
// the caller skip its installed-file part, so those checks come last in their tests. Damaged input
// is compared with the exact message, because the wording and line number are part of what is
// tested.
std::string kpsewhich(const std::vector<std::string>& args) {
    std::vector<std::string> command{"kpsewhich"};
    command.insert(command.end(), args.begin(), args.end());
    auto found = fixtures::run_tool(command);
    return found.output.substr(0, found.output.find('\n'));
}

// A file that cannot be opened yields an empty string, not an error.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each case is a one-line map. Slant and extend default to 0 and 1, and in the quoted part the
// number stands before its operator, as in ".167 SlantFont". A '<' file ending in .enc is the
// encoding, while "<[" marks one whatever its name, as with myenc. The 4 in the ttf line is taken
// as flags, so the PostScript name stays empty.
TEST(FontMapTest, MapLines) {
    struct Case {
        const char* line;
        const char *tex, *ps, *font, *encoding;
        double slant, extend;
    } cases[] = {
        {"ptmr8r NimbusRomNo9L-Regu \" TeXBase1Encoding ReEncodeFont \" <8r.enc <utmr8a.pfb",
         "ptmr8r", "NimbusRomNo9L-Regu", "utmr8a.pfb", "8r.enc", 0, 1},
        {"ptmro8r NimbusRomNo9L-Regu \" .167 SlantFont TeXBase1Encoding ReEncodeFont \" <8r.enc "
         "<utmr8a.pfb",
         "ptmro8r", "NimbusRomNo9L-Regu", "utmr8a.pfb", "8r.enc", 0.167, 1},
        {"ptmr8rn NimbusRomNo9L-Regu \" .82 ExtendFont TeXBase1Encoding ReEncodeFont \" <8r.enc "
         "<utmr8a.pfb",
         "ptmr8rn", "NimbusRomNo9L-Regu", "utmr8a.pfb", "8r.enc", 0, 0.82},
        // Full download, an explicit encoding, blanks after '<', a file before the quote.
        {"cmr10 CMR10 <<cmr10.pfb", "cmr10", "CMR10", "cmr10.pfb", "", 0, 1},
        {"x X <[ myenc <x.pfa \"-0.2 SlantFont\"", "x", "X", "x.pfa", "myenc", -0.2, 1},
        {"  otf OTFName < font.otf", "otf", "OTFName", "font.otf", "", 0, 1},
        // pdfTeX's font flags; a printer-resident font has no file.
        {"ttf 4 <font.ttf", "ttf", "", "font.ttf", "", 0, 1},
        {"ptmr Times-Roman", "ptmr", "Times-Roman", "", "", 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        auto entries = parse_font_map(c.line, "test.map", messages);
        // An assertion, because entries.front() below needs an entry to refer to.
        ASSERT_EQ(entries.size(), 1u) << c.line;
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty vector.
        EXPECT_TRUE(messages.empty()) << c.line << ": " << messages.front();
        const FontMapEntry& e = entries.front();
        EXPECT_EQ(e.tex_name, c.tex) << c.line;
        EXPECT_EQ(e.ps_name, c.ps) << c.line;
        EXPECT_EQ(e.font_file, c.font) << c.line;
        EXPECT_EQ(e.encoding_file, c.encoding) << c.line;
        EXPECT_DOUBLE_EQ(e.slant, c.slant) << c.line;
        EXPECT_DOUBLE_EQ(e.extend, c.extend) << c.line;
    }
}

TEST(FontMapTest, MalformedLinesAreSkippedOneMessageEach) {
    // Comments and blank lines count towards the line numbers in the messages: the first bad line
    // is the fourth of the text. The last line has no newline and must still be read.
    const char* text = "% a comment\n"
                       "\n"
                       "good1 G1 <g1.pfb\n"
                       "bad1 B1 \" .2 SlantFont <b1.pfb\n"
                       "bad2 B2 \" SlantFont \" <b2.pfb\n"
                       "bad3 B3 <\n"
                       "bad4 B4 <b4.pfb <b4b.pfb\n"
                       "bad5 B5 \" 0 ExtendFont \" <b5.pfb\n"
                       "bad6 B6 extra <b6.pfb\n"
                       "\"no name\" <n.pfb\n"
                       "* also a comment\n"
                       "good2 G2 <g2.pfb\n"
                       "good1 G1new <g1new.pfb";
    std::vector<std::string> messages;
    auto entries = parse_font_map(text, "site.map", messages);
    // Three good lines give two entries, since the second good1 replaces the first in place and
    // keeps its position ahead of good2.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].tex_name, "good1");
    EXPECT_EQ(entries[0].font_file, "g1new.pfb"); // the later line wins
    EXPECT_EQ(entries[1].tex_name, "good2");
    std::vector<std::string> expected{
        "site.map:4: unterminated quoted instructions; line skipped",
        "site.map:5: SlantFont without a number; line skipped",
        "site.map:6: '<' without a file name; line skipped",
        "site.map:7: two font files; line skipped",
        "site.map:8: ExtendFont out of range; line skipped",
        "site.map:9: unexpected word 'extra'; line skipped",
        "site.map:10: no TeX font name; line skipped",
    };
    EXPECT_EQ(messages, expected);
}

TEST(FontMapTest, TeXLivesMapReadsWithoutComplaint) {
    std::string path = kpsewhich({"-format=map", "psfonts.map"});
    if (path.empty()) GTEST_SKIP() << "no psfonts.map";
    std::vector<std::string> messages;
    auto entries = parse_font_map(file_text(path), "psfonts.map", messages);
    // Without a lower bound, a parser that returned nothing and reported nothing would pass.
    EXPECT_GT(entries.size(), 100u);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

std::string encoding_text(int names, const char* extra = "") {
    std::string text = "% comment [ /not /this ]\n/TestEncoding [ % names follow\n";
    for (int i = 0; i < names; ++i)
        text += (i % 16 == 0 ? "\n/g" : " /g") + std::to_string(i);
    return text + extra + "\n] def\n";
}

TEST(EncodingTest, TheArrayOf256Names) {
    std::string message;
    auto encoding = parse_encoding(encoding_text(256), "t.enc", message);
    ASSERT_TRUE(encoding) << message;
    EXPECT_EQ(encoding->name, "TestEncoding");
    EXPECT_EQ(encoding->glyph[0], "g0");
    EXPECT_EQ(encoding->glyph[255], "g255");

    // From here on the test depends on the installed encoding; the generated array has already
    // been checked if this skips.
    std::string path = kpsewhich({"8r.enc"});
    if (path.empty()) GTEST_SKIP() << "no 8r.enc";
    auto base = parse_encoding(file_text(path), "8r.enc", message);
    ASSERT_TRUE(base) << message;
    EXPECT_EQ(base->name, "TeXBase1Encoding");
    EXPECT_EQ(base->glyph['A'], "A");
    EXPECT_EQ(base->glyph[0], ".notdef");
    EXPECT_EQ(base->glyph[2], "fi");
}

TEST(EncodingTest, DamagedArraysNameFileAndLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {encoding_text(255), "t.enc:20: 255 glyph names instead of 256"},
        {encoding_text(256, " /extra"), "t.enc:19: more than 256 glyph names"},
        {encoding_text(20, " 42"), "t.enc:5: '42' in the glyph array"},
        {"/E [ /a /b", "t.enc:1: the glyph array has no ']'"},
        {"/E\n\n/a /b ]", "t.enc:3: no '[' after the encoding name"},
        {"", "t.enc:1: no encoding name"},
        {"[ /a ]", "t.enc:1: no encoding name"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_FALSE(parse_encoding(c.text, "t.enc", message)) << c.message;
        EXPECT_EQ(message, c.message);
    }
}

// Copying by iterators keeps zero bytes, which a conversion through a C string would end at.
std::string as_text(const fixtures::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// TFM widths are fixed-point numbers with 20 fraction bits, in units of the design size: 3 << 19
// is 1.5, 1 << 20 is 1 and 5 << 16 is 0.3125. The design size uses the same format, so 10 << 20 is
// 10 points.
TEST(TfmTest, WidthsOfTheDefinedCharacters) {
    fixtures::TfmFont font;
    font.checksum = 0x12345678;
    font.chars = {{'A', 3 << 19}, {'C', 1 << 20}, {200, 5 << 16}};
    std::string problem;
    auto tfm = parse_tfm(as_text(fixtures::tfm_file(font)), problem);
    ASSERT_TRUE(tfm) << problem;
    EXPECT_EQ(tfm->checksum, 0x12345678u);
    EXPECT_EQ(tfm->design_size, 10 << 20);
    EXPECT_EQ(tfm->width['A'], 3 << 19);
    EXPECT_EQ(tfm->width['C'], 1 << 20);
    EXPECT_EQ(tfm->width[200], 5 << 16);
    EXPECT_FALSE(tfm->width['B']); // between bc and ec, but not defined
    EXPECT_FALSE(tfm->width[0]);

    std::string path = kpsewhich({"ptmr8r.tfm"});
    if (path.empty()) GTEST_SKIP() << "no ptmr8r.tfm";
    // Binary mode keeps the bytes unchanged on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses stop this line from being read as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto times = parse_tfm(bytes, problem);
    ASSERT_TRUE(times) << problem;
    EXPECT_TRUE(times->width['A']);
    EXPECT_TRUE(times->width[2]); // fi
}

TEST(TfmTest, DamagedFilesAreRefused) {
    fixtures::TfmFont font;
    font.chars = {{'A', 3 << 19}};
    std::string good = as_text(fixtures::tfm_file(font));
    // Drops the last four-byte word while the length fields still promise it.
    std::string short_file = good.substr(0, good.size() - 4);
    std::string wrong_length = good;
    // Byte 1 is the low byte of the big-endian total length, so the file claims one word more than
    // its parts add up to.
    wrong_length[1] = static_cast<char>(wrong_length[1] + 1);
    std::string bad_index = good;
    // The char_info word of 'A' (after the 6 length words and 2 header words) names width 9.
    bad_index[8 * 4] = 9;
    struct Case {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"", "shorter than its lengths"},
        {short_file, "cut short"},
        {wrong_length, "lengths that do not add up"},
        {bad_index, "character 65 outside the width table"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(parse_tfm(c.bytes, problem)) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
}

} // namespace
