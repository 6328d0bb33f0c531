// SPDX-License-Identifier: MIT
// The PK reader: scanning packets, decoding packed and raw rasters, its messages.
#include <random>

#include "raster_support.h"
#include "viewer/config/options.h"
#include "viewer/raster/pk_font.h"

using namespace fixtures;
using namespace raster_test;

namespace raster_test {

// Builds PK fonts in memory, scans them for the position of each character packet, then decodes
// chosen glyphs and compares rasters, metrics, debug output and messages. Decoding depends on the
// scan, which fills in the file offsets that decode() seeks to. Bitmaps are compared as rows of
// '#' and '.', which these two helpers produce from a raster and from a pattern. Calls that may
// print or exit run inside run_caught(), whose exit code is -1 when the code simply returned.
std::vector<std::string> raster_rows(const Bitmap& bitmap) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.height; ++y) {
        std::string row;
        for (int x = 0; x < bitmap.width; ++x) {
            // Bit 31 is the leftmost pixel of each word. Column 33, for example, is in word 1 at
            // shift 31 - 1 = 30.
            row += (bitmap.row(y)[x / 32] >> (31 - x % 32)) & 1 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Patterns may mark black with '1', '*', '#' or 'X'; reducing them to one alphabet lets them be
// compared with raster_rows(). The loop copies each row, so the caller's pattern is untouched.
std::vector<std::string> normalised(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::string row : rows) {
        for (char& c : row)
            c = (c == '1' || c == '*' || c == '#' || c == 'X') ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

} // namespace raster_test

namespace {

Bytes pk_file(const std::vector<PkGlyph>& glyphs, uint32_t checksum = 0) {
    PkWriter w;
    PkPreamble pre;
    pre.checksum = checksum;
    w.pre(pre);
    for (const PkGlyph& g : glyphs)
        w.glyph(g);
    return w.finish();
}

// Scans then decodes code, as set_glyph does.
void decode(MemFont& f, int code) {
    // The decoder reads from the current file position, so the seek has to come first. It also
    // lets glyphs be decoded in an order other than that of the file.
    std::fseek(f->file, f->glyphs[code].file_offset, SEEK_SET);
    decode_pk_glyph(*f, code);
}

const std::vector<std::string> letter = {
    "..####..", ".##..##.", "##....##", "##....##", "########",
    "##....##", "##....##", "##....##", "##....##",
};

struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
};

std::vector<ShapeCase> shape_cases() {
    std::vector<ShapeCase> cases = {
        {"letter", letter},
        {"one_pixel", {"#"}},
        {"white_first", {"..#", "...", "#.."}},
        // Width 33: two words per row, the 33rd pixel is bit 31 of the second word.
        {"width_33",
         {std::string(32, '.') + "#", std::string(1, '#').append(32, '.'), std::string(33, '#')}},
        // Long runs need the zero-nybble form of packed numbers.
        {"long_runs", std::vector<std::string>(12, std::string(70, '#'))},
        // Identical rows become repeat counts (15 for one copy, 14 + n for more).
        {"repeats", {"#..#", "#..#", "#..#", ".##.", ".##.", "####"}},
        {"all_white", {"....", "....", "...."}},
    };
    // Two equal rows with 98 white pixels between their black ends, then a full black row. The
    // last black pixel of the second row joins the third row in one run of 101, so a run crosses a
    // row boundary.
    std::string wide(100, '.');
    wide[0] = wide[99] = '#';
    cases.push_back({"wide_sparse", {wide, wide, std::string(100, '#')}});
    return cases;
}

TEST(PkDecode, EveryDynFDecodesTheShapeItPacked) {
    for (const ShapeCase& c : shape_cases()) {
        // Values 0 to 13 select run-length packing with different nybble splits, and 14 a raw
        // bitmap, so both ends of the packed range and the raw form are covered.
        for (int dyn_f : {0, 1, 5, 8, 13, 14}) {
            // With repeats off, equal rows must be packed as plain runs; the decoded bitmap has to
            // be the same either way.
            for (bool repeats : {true, false}) {
                PkGlyph g;
                g.code = 65;
                g.rows = c.rows;
                g.dyn_f = dyn_f;
                g.use_repeats = repeats;
                // The two offsets differ so that swapping them would be noticed.
                g.hoff = 3;
                g.voff = 7;
                MemFont f(pk_file({g}));
                scan_pk_font(*f, false);
                decode(f, 65);
                SCOPED_TRACE(std::string(c.name) + " dyn_f " + std::to_string(dyn_f));
                const Bitmap& r = f->glyphs[65].raster;
                EXPECT_EQ(r.width, c.rows[0].size());
                EXPECT_EQ(r.height, c.rows.size());
                // Rows are padded to whole 32-bit words: 33 pixels give 64 / 32 = 2 words, or 8
                // bytes. The integer division has to come before the multiplication by 4.
                EXPECT_EQ(r.row_bytes, static_cast<int>((c.rows[0].size() + 31) / 32 * 4));
                EXPECT_EQ(r.dib_order, 0u);
                EXPECT_EQ(raster_rows(r), normalised(c.rows));
                EXPECT_EQ(f->glyphs[65].ref_x, 3);
                EXPECT_EQ(f->glyphs[65].ref_y, 7);
            }
        }
    }
}

TEST(PkDecode, WidthThirtyThreeUsesTwoWordsWithBit31Leftmost) {
    PkGlyph g;
    std::string row(33, '.');
    row.front() = row.back() = '#';
    g.rows = {row};
    // A raw bitmap is not padded between rows in the file, so these 33 bits have to be split over
    // two words by the decoder.
    g.dyn_f = 14;
    MemFont f(pk_file({g}));
    scan_pk_font(*f, false);
    decode(f, 0);
    const Bitmap& r = f->glyphs[0].raster;
    // Asserted first, because the second word read below exists only if the row is 8 bytes long.
    ASSERT_EQ(r.row_bytes, 8);
    EXPECT_EQ(r.row(0)[0], 0x80000000u);
    // Column 32 is the first pixel of the second word, so both words hold only their top bit.
    EXPECT_EQ(r.row(0)[1], 0x80000000u);
}

TEST(PkDecode, PacketFormsCarryAdvanceAndOffsets) {
    struct Case {
        PkForm form;
        int32_t hoff, voff;
        int type; // the "char type" of the debug line
    };
    // The offsets are chosen for the field sizes: -300 and 400 do not fit a signed byte and need
    // the extended form. The remainder keeps the sign of the dividend in C++, so the long form
    // carries -70000 + 2 * 32768 = -4464.
    for (const Case& c :
         {Case{PkForm::short_form, 2, 9, 1}, Case{PkForm::extended_short, -300, 400, 2},
          Case{PkForm::long_form, -70000 % 32768, 5, 4}}) {
        PkGlyph g;
        g.code = 7;
        g.rows = letter;
        g.form = c.form;
        g.hoff = c.hoff;
        g.voff = c.voff;
        g.tfm_width = 0x80000; // half the design size
        MemFont f(pk_file({g}));
        f->conversion = 2.5;
        scan_pk_font(*f, false);
        int saved = debug_flags;
        // Set after the scan so that only the decoder's line is captured, and put back afterwards
        // because the flags are global to later tests.
        debug_flags = 4;
        Outcome o = run_caught([&] { decode(f, 7); });
        debug_flags = saved;
        EXPECT_EQ(o.exit_code, -1);
        const Glyph& glyph = f->glyphs[7];
        // 2.5 * 524288 = 1310720: the TFM width times the font's conversion factor.
        EXPECT_EQ(glyph.advance, static_cast<int32_t>(2.5 * 0x80000));
        EXPECT_EQ(glyph.ref_x, c.hoff);
        EXPECT_EQ(glyph.ref_y, c.voff);
        // The blank before the comma belongs to the char type text; the empty character below
        // shows it without the size part.
        EXPECT_EQ(o.out, "loading pk char 7, char type " + std::to_string(c.type) +
                             " , size=8x9, dvi_adv=" + std::to_string(glyph.advance) + "\n");
        EXPECT_EQ(raster_rows(glyph.raster), normalised(letter));
    }
}

TEST(PkDecode, EmptyCharacterGetsOneByteRasterAndNoSizeText) {
    PkGlyph g;
    g.code = 32;
    g.rows = {};
    MemFont f(pk_file({g}));
    scan_pk_font(*f, false);
    int saved = debug_flags;
    debug_flags = 4;
    Outcome o = run_caught([&] { decode(f, 32); });
    debug_flags = saved;
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(o.out, "loading pk char 32, char type 1 \n");
    // A glyph without pixels still has storage after decoding, so has_bits() can tell it from one
    // that was not decoded.
    EXPECT_TRUE(f->glyphs[32].raster.has_bits());
    EXPECT_EQ(f->glyphs[32].raster.width, 0);
}

TEST(PkDecode, RepeatCountOfTwoGivesThreeIdenticalRows) {
    // Hand-packed at dyn_f 2, width 2, height 3, first run black: black 1, repeat 2 (nybbles
    // 14, 2), white 1. The row "#." is finished, then copied twice.
    Bytes raster = {0x1E, 0x21}; // nybbles 1, 14, 2, 1
    PkWriter w;
    w.pre();
    // flag: dyn_f 2 << 4, black first (8), short form; pl = 8 + raster; cc; tfm[3]; dm; w; h; hoff;
    // voff
    Bytes packet = {static_cast<uint8_t>(2 << 4 | 8),
                    static_cast<uint8_t>(8 + raster.size()),
                    9,
                    0,
                    0x10,
                    0,
                    1,
                    2,
                    3,
                    0,
                    0};
    // The packet length of 10 counts what follows the character code: 8 bytes of width and metrics
    // plus the 2 raster bytes. The scan relies on it to find the next packet.
    w.raw(packet).raw(raster);
    MemFont f(w.finish());
    scan_pk_font(*f, false);
    decode(f, 9);
    EXPECT_EQ(raster_rows(f->glyphs[9].raster), (std::vector<std::string>{"#.", "#.", "#."}));
}

TEST(PkScan, SpecialsBeforeAndBetweenCharactersAreSkipped) {
    PkGlyph a;
    a.code = 65;
    a.rows = letter;
    PkGlyph b;
    b.code = 66;
    b.rows = {"##"};
    PkWriter w;
    w.pre().xxx("abc", 1).glyph(a).yyy(12345).no_op().xxx("longer text", 4).glyph(b);
    MemFont f(w.finish());
    scan_pk_font(*f, false);
    // Later lines index by character code, so the table must already have an entry for each of the
    // 256 codes.
    ASSERT_EQ(f->glyphs.size(), 256u);
    EXPECT_EQ(f->glyph_reader, &decode_pk_glyph);
    EXPECT_GT(f->glyphs[65].file_offset, 0);
    EXPECT_GT(f->glyphs[66].file_offset, f->glyphs[65].file_offset);
    // Offset 0 marks a code the font does not contain. A real packet cannot start there, because
    // the preamble comes first.
    EXPECT_EQ(f->glyphs[67].file_offset, 0);
    // Until decoding, shrunk_ref_x holds the flag byte.
    Bytes packet = pk_char(a);
    EXPECT_EQ(f->glyphs[65].shrunk_ref_x, packet[0]);
    // Decoded in the reverse of file order to show that a glyph does not depend on the one before
    // it.
    decode(f, 66);
    decode(f, 65);
    EXPECT_EQ(raster_rows(f->glyphs[65].raster), normalised(letter));
    EXPECT_EQ(raster_rows(f->glyphs[66].raster), normalised({"##"}));
}

TEST(PkScan, DebugLinesAndChecksums) {
    struct Case {
        uint32_t font_sum, file_sum;
        bool hush;
        bool warned;
    };
    // The warning needs two different sums, both nonzero, and hush off. A zero on either side
    // means there is nothing to compare.
    for (const Case& c :
         {Case{1, 2, false, true}, Case{1, 2, true, false}, Case{0, 2, false, false},
          Case{1, 0, false, false}, Case{5, 5, false, false}}) {
        PkGlyph g;
        g.code = 3;
        g.rows = {"#"};
        MemFont f(pk_file({g}, c.file_sum));
        f->checksum = c.font_sum;
        Outcome o = run_caught([&] { scan_pk_font(*f, c.hush); });
        std::string warning = "Checksum mismatch (dvi = " + std::to_string(c.font_sum) +
                              ", pk = " + std::to_string(c.file_sum) +
                              ") in font file /fonts/testfont\n";
        EXPECT_EQ(o.err, c.warned ? warning : "") << c.font_sum << " " << c.file_sum;
    }
    PkWriter w;
    PkPreamble pre;
    // A difference of one between the two resolutions is enough for the aspect ratio line.
    pre.vppp = pre.hppp + 1;
    PkGlyph g;
    g.code = 3;
    g.rows = {"#"};
    w.pre(pre).glyph(g);
    MemFont f(w.finish());
    int saved = debug_flags;
    debug_flags = 4;
    Outcome o = run_caught([&] { scan_pk_font(*f, false); });
    debug_flags = saved;
    // The offset in the expected text is read from the font after the scan, so the test does not
    // depend on the size of the preamble.
    EXPECT_EQ(o.out, "Reading PK pixel file /fonts/testfont\n"
                     "Font has non-square aspect ratio " +
                         std::to_string(pre.vppp) + ":" + std::to_string(pre.hppp) +
                         "\n"
                         "Scanning pk char 3, at " +
                         std::to_string(f->glyphs[3].file_offset) + ".\n");
}

// Code 300 has no slot in the 256-entry table. The scan must still step over its whole packet,
// which the later character 44 proves by decoding correctly, and the message does not end the
// program.
TEST(PkScan, CodeAbove255IsSkippedWithAMessage) {
    PkGlyph big;
    big.code = 300;
    big.rows = {"#"};
    PkGlyph after;
    after.code = 44;
    after.rows = {"##"};
    MemFont f(pk_file({big, after}));
    Outcome o = run_caught([&] { scan_pk_font(*f, false); });
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(o.err, "Character 300 in PK file /fonts/testfont ignored.\n");
    decode(f, 44);
    EXPECT_EQ(raster_rows(f->glyphs[44].raster), normalised({"##"}));
}

// A valid file cut or patched into one that must be refused with a message and exit code 1.
struct BadCase {
    const char* name;
    // Built on demand, so each case starts with fresh bytes.
    std::function<Bytes()> make;
    bool in_decode; // the fault shows when the glyph is decoded, not in the scan
    // The exact text expected in the message box, not on the error stream.
    std::string box;
    size_t cut_before_decode = 0; // the file loses this many bytes after the scan
};

std::vector<BadCase> bad_cases() {
    auto one = [](PkGlyph g) {
        g.code = 65;
        return g;
    };
    PkGlyph plain = one({});
    plain.rows = letter;
    return {
        {"byte_247", [] { return PkWriter().pre().raw({247}).finish(); }, false,
         "Unexpected 247 in PK file /fonts/testfont"},
        {"byte_250", [] { return PkWriter().pre().raw({250}).finish(); }, false,
         "Unexpected 250 in PK file /fonts/testfont"},
        // Without a post the end of the file reads as 255.
        {"no_post", [plain] { return PkWriter().pre().glyph(plain).bytes(); }, false,
         "Unexpected 255 in PK file /fonts/testfont"},
        {"packet_length_past_end",
         [plain] {
             Bytes b = PkWriter().pre().glyph(plain).finish();
             Bytes p = pk_char(plain);
             // Starts at or just before the packet, allowing for up to four bytes after it, and
             // the loop below moves forward to the flag byte.
             size_t at = b.size() - p.size() - 4; // before post and padding
             while (b[at] != p[0])
                 ++at; // the flag byte
             // Byte 1 of a short packet is its length. At 250 it points beyond the shortened file,
             // so the scan lands past the end, where reads give 255.
             b[at + 1] = 250;
             return truncated(b, at + 12);
         },
         false, "Unexpected 255 in PK file /fonts/testfont"},
        {"too_large",
         [] {
             PkGlyph g;
             g.code = 65;
             g.rows = {std::string(40000, '.') + "#"};
             // A width of 40001 does not fit the single byte of the short form. The scan only
             // steps over the packet, so the size is refused when the glyph is decoded.
             g.form = PkForm::long_form;
             return PkWriter().pre().glyph(g).finish();
         },
         true, "Character 65 too large in file testfont"},
        // The file shrank between the scan and the first use of the glyph.
        {"raster_cut_short", [plain] { return PkWriter().pre().glyph(plain).finish(false); }, true,
         "Wrong number of bits stored:  char. 65, font testfont", 4},
        {"raw_raster_cut_short",
         [] {
             PkGlyph g;
             g.code = 65;
             g.rows = letter;
             // Raw, the letter is 8 * 9 = 72 bits, or 9 bytes, so a file that loses part of them
             // cannot fill the last rows.
             g.dyn_f = 14;
             return PkWriter().pre().glyph(g).finish(false);
         },
         true, "Wrong number of bits stored:  char. 65, font testfont", 3},
        {"repeat_past_last_row",
         [] {
             // dyn_f 8, width 2, height 2: black 1, repeat 5 rows, white 1.
             Bytes raster = {0x1E, 0x51};
             // The raster's nybbles are 1, 14, 5, 1: the first row is complete after the white
             // pixel, and five copies are then wanted where only one row is left.
             Bytes packet = {static_cast<uint8_t>(8 << 4 | 8),
                             static_cast<uint8_t>(8 + 2),
                             65,
                             0,
                             0x10,
                             0,
                             1,
                             2,
                             2,
                             0,
                             0};
             return PkWriter().pre().raw(packet).raw(raster).finish();
         },
         true, "Bad pk file (testfont), too many bits"},
        {"repeat_count_past_int_max",
         [] {
             // dyn_f 8, width 2, height 2: repeat 2^31 + 73 (a long packed number), black 2,
             // repeat 1, white 2: the first count must not wrap to a negative number.
             Bytes raster = {0xE0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x2F, 0x20};
             // After the 14, seven zero nybbles announce a long number: 8 followed by seven more
             // nybbles is 8 * 16^7 = 2^31. With dyn_f 8 the decoder adds (13 - 8) * 16 + 8 - 15 =
             // 73. The length of 18 is 8 bytes of metrics plus 10 of raster.
             Bytes packet = {static_cast<uint8_t>(8 << 4 | 8),
                             static_cast<uint8_t>(8 + 10),
                             65,
                             0,
                             0x10,
                             0,
                             1,
                             2,
                             2,
                             0,
                             0};
             return PkWriter().pre().raw(packet).raw(raster).finish();
         },
         true, "Bad pk file (testfont), too many bits"},
        {"run_past_last_row",
         [] {
             // width 2, height 1: black run of 9.
             Bytes raster = {0xA0}; // dyn_f 2: nybbles 10, 0 = (10 - 3) * 16 + 0 + 3 = 115
             // The glyph has only 2 * 1 pixels, so a run of 115 must be stopped at the end of the
             // bitmap.
             Bytes packet = {static_cast<uint8_t>(2 << 4 | 8),
                             static_cast<uint8_t>(8 + 1),
                             65,
                             0,
                             0x10,
                             0,
                             1,
                             2,
                             1,
                             0,
                             0};
             return PkWriter().pre().raw(packet).raw(raster).finish();
         },
         true, "Bad pk file (testfont), too many bits"},
    };
}

TEST(PkErrors, MalformedFilesEndWithTheirMessageAndExitCode1) {
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.name);
        MemFont f(c.make());
        // Scan and decode share one call because an exit in either abandons the rest; when the
        // scan fails, the lines after it are not reached.
        Outcome o = run_caught([&] {
            scan_pk_font(*f, false);
            if (c.cut_before_decode > 0) {
                std::fclose(f->file);
                // Reopens the same buffer with a shorter length. The offsets found by the scan
                // stay valid while the tail of the file is gone.
                f->file = fmemopen(f.bytes.data(), f.bytes.size() - c.cut_before_decode, "rb");
            }
            if (c.in_decode) decode(f, 65);
        });
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.box, c.box);
        if (c.in_decode) {
            // A failed decode must not leave a partly filled raster that looks like a loaded
            // glyph.
            EXPECT_FALSE(f->glyphs[65].raster.has_bits());
        }
    }
}

TEST(PkErrors, RandomDamageNeverCrashesOrHangs) {
    std::vector<PkGlyph> glyphs;
    int code = 0;
    for (const ShapeCase& c : shape_cases()) {
        for (int dyn_f : {-1, 14}) {
            PkGlyph g;
            g.code = static_cast<uint32_t>(code++);
            g.rows = c.rows;
            g.dyn_f = dyn_f;
            // The code has already been incremented, so the horizontal offsets run from 1 and
            // differ between glyphs.
            g.hoff = code;
            glyphs.push_back(g);
        }
    }
    const Bytes good = pk_file(glyphs);
    // The fixed seed makes a failing round repeatable, and the standard fixes this generator's
    // sequence.
    std::mt19937 random(12345);
    int exits = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes b = good;
        // Between one and six bytes are overwritten in a round.
        int damage = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < damage; ++i)
            b[random() % b.size()] = static_cast<uint8_t>(random());
        // Every fourth round also cuts the file, possibly down to nothing.
        if (round % 4 == 0) b = truncated(b, random() % b.size());
        MemFont f(b);
        Outcome o = run_caught([&] {
            scan_pk_font(*f, false);
            for (int c = 0; c < 256; ++c) {
                // Codes the damaged scan did not find have no packet to seek to. An exit in one
                // glyph ends the round without trying the rest.
                if (f->glyphs[c].file_offset > 0) decode(f, c);
            }
        });
        // Damage may go unnoticed or be refused with a message, but no other way of ending is
        // accepted.
        ASSERT_TRUE(o.exit_code == -1 || o.exit_code == 1) << round;
        if (o.exit_code == 1) {
            ++exits;
            EXPECT_FALSE(o.box.empty());
        }
    }
    // If no round were refused, the damage would not have reached the error paths and the test
    // would prove little.
    EXPECT_GT(exits, 0);
}

TEST(PkDump, PrintGlyphShowsTheRaster) {
    PkGlyph g;
    g.code = 65;
    g.rows = {"#.#", ".#."};
    g.hoff = -1;
    g.voff = 2;
    MemFont f(pk_file({g}));
    f->conversion = 0.5;
    scan_pk_font(*f, false);
    decode(f, 65);
    Outcome o = run_caught([&] { print_glyph(65, f->glyphs[65]); });
    // The dump prints the full 32 bits of a row, so a glyph 3 pixels wide is followed by 29
    // blanks.
    std::string blanks29(29, ' ');
    EXPECT_EQ(o.out, "char 65 (A)\nx = -1, y = 2, dvi = " + std::to_string(f->glyphs[65].advance) +
                         "\nw = 3, h = 2, bytes wide = 4\n@ @" + blanks29 + "\n @ " + blanks29 +
                         "\n");
    // A raster switched for drawing dumps the same.
    Outcome switched = run_caught([&] {
        switch_byte_order(f->glyphs[65].raster);
        print_bitmap(f->glyphs[65].raster);
    });
    // print_bitmap() starts at the size line, so the character line and the metrics are cut from
    // the earlier output before comparing.
    EXPECT_EQ(switched.out, o.out.substr(o.out.find("w = ")));
    Outcome none = run_caught([] { print_bitmap(Bitmap{}); });
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.box, "print_bitmap called with null pointer.");
    Glyph unprintable;
    // Gives the empty glyph storage; a bitmap without any makes print_bitmap() exit, as checked
    // just above.
    allocate_raster(unprintable.raster);
    Outcome ten = run_caught([&] { print_glyph(10, unprintable); });
    // Code 10 is a control character, so the line ends after the number, without the "(A)" part.
    // "char 10" and its newline are 8 characters.
    EXPECT_EQ(ten.out.substr(0, 8), "char 10\n");
}

} // namespace
