// SPDX-License-Identifier: MIT
// The VF reader: macros in shared chunks or own buffers, local fonts, its messages.
#include <random>

#include "raster_support.h"
#include "viewer/config/options.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/vf_font.h"

using namespace fixtures;
using namespace raster_test;

namespace {

// Feeds VF files built in memory to scan_vf_font and checks where macro bytes are stored, what
// state the font is left in, and which messages and fatal exits come out. vf_char makes a packet,
// vf_file joins packets and font definitions into a file, and MemFont opens it. run_caught turns a
// fatal exit into an exit code, so -1 means the scan returned. Macros are filled with the low byte
// of their character code, which lets a test see that the right packet was stored.
Bytes macro_bytes(size_t n, uint8_t fill = 138) {
    return Bytes(n, fill);
} // NOPs

// Font definitions must come before the packets: the reader treats one that follows a packet as a
// wrong command byte.
Bytes vf_file(const std::vector<VfChar>& chars, const std::vector<DviFontDef>& defs = {},
              uint32_t checksum = 0) {
    VfWriter w;
    w.pre(checksum);
    for (const DviFontDef& d : defs)
        w.fnt_def(d);
    for (const VfChar& c : chars)
        w.character(c);
    return w.finish();
}

// The default width is half the design size, as TFM widths count 1 << 20 as one.
VfChar vf_char(uint32_t code, size_t length, int32_t tfm = 1 << 19) {
    VfChar c;
    c.code = code;
    c.dvi = macro_bytes(length, static_cast<uint8_t>(code));
    c.tfm_width = tfm;
    return c;
}

class VfTest : public testing::Test {
  protected:
    void TearDown() override { release_all_fonts(); }
};

// Chunks hold 256 bytes. Characters 0 to 11 take 240, 13 takes the last 16, and 14 opens a new
// chunk. A macro too long for the space left but given its own buffer does not close the current
// chunk, so later short ones still go there.
TEST_F(VfTest, SmallMacrosShareChunksAndLongOnesGetTheirOwnBuffer) {
    std::vector<VfChar> chars;
    for (uint32_t c = 0; c < 12; ++c)
        chars.push_back(vf_char(c, 20)); // 240 bytes of a chunk
    chars.push_back(vf_char(12, 21));    // does not fit the 16 bytes left: own buffer
    chars.push_back(vf_char(13, 16));    // still fits the old chunk exactly
    chars.push_back(vf_char(14, 20));    // nothing left: a new chunk
    chars.push_back(vf_char(15, 0));     // no bytes at all
    chars.push_back(vf_char(16, 241));   // longest short form: more than the 236 left
    chars.push_back(vf_char(17, 5));
    MemFont f(vf_file(chars));
    Outcome o = run_caught([&] { scan_vf_font(*f, false); });
    ASSERT_EQ(o.exit_code, -1) << o.box;
    const std::vector<Macro>& m = f->macros;
    ASSERT_EQ(m.size(), 256u);
    for (int c = 0; c < 12; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(m[c].start, m[0].start + 20 * c);
        EXPECT_EQ(m[c].end - m[c].start, 20);
        // Only the first macro of a chunk is marked as owner; the others point into its storage
        // and must not be treated as buffers of their own.
        EXPECT_EQ(m[c].owns_storage, c == 0);
        EXPECT_EQ(m[c].start[0], c);
    }
    EXPECT_TRUE(m[12].owns_storage);
    EXPECT_EQ(m[12].end - m[12].start, 21);
    EXPECT_EQ(m[13].start, m[0].start + 240);
    EXPECT_FALSE(m[13].owns_storage);
    EXPECT_TRUE(m[14].owns_storage);
    // A macro of length 0 has a null start, just like a code that was never defined, such as 200
    // below.
    EXPECT_EQ(m[15].start, nullptr);
    EXPECT_FALSE(m[15].owns_storage);
    // 241 bytes do not fit the 236 left in chunk 14's chunk: own buffer; 5 bytes then do fit.
    EXPECT_TRUE(m[16].owns_storage);
    EXPECT_EQ(m[17].start, m[14].start + 20);
    EXPECT_EQ(m[17].start[4], 17);
    EXPECT_EQ(m[200].start, nullptr);
}

TEST_F(VfTest, FontStateAfterTheRead) {
    DviFontDef a;
    a.k = 0;
    a.name = "cmr10";
    DviFontDef b;
    b.k = 7; // above the five slots: the overflow list
    b.name = "cmmi10";
    VfChar ch = vf_char(65, 3, 1 << 20);
    MemFont f(vf_file({ch}, {a, b}));
    // Set before the scan because the stored advance is already scaled by it: 0.25 * 1048576 gives
    // 262144.
    f->conversion = 0.25;
    int budget = font_file_budget;
    Outcome o = run_caught([&] { scan_vf_font(*f, false); });
    ASSERT_EQ(o.exit_code, -1) << o.box;
    // The scan closes the file once it has read everything, so one open file goes back to the
    // budget. The null pointer also keeps MemFont from closing it a second time.
    EXPECT_EQ(font_file_budget, budget + 1);
    EXPECT_EQ(f->file, nullptr);
    EXPECT_TRUE(f->flags & FONT_VIRTUAL);
    EXPECT_EQ(f->setter, &set_macro);
    EXPECT_EQ(f->glyph_reader, nullptr);
    ASSERT_NE(f->first_font, nullptr);
    EXPECT_EQ(f->first_font->name, "cmr10");
    EXPECT_EQ(f->vf_slots[0], f->first_font);
    // Reading the definition only prepares the local font; its setter is still the one that loads
    // it first.
    EXPECT_EQ(f->first_font->setter, &load_then_set);
    ASSERT_FALSE(f->vf_overflow.empty());
    EXPECT_EQ(f->vf_overflow.front().number, 7u);
    EXPECT_EQ(f->vf_overflow.front().font->name, "cmmi10");
    EXPECT_EQ(f->macros[65].advance, static_cast<int32_t>(0.25 * (1 << 20)));
}

// The four macro bytes of character 300 must be skipped along with it; otherwise the reader would
// take the first, 300 & 255 = 44, as the next command.
TEST_F(VfTest, LongFormAbove255IsIgnoredAndReadingGoesOn) {
    VfChar big = vf_char(300, 4);
    big.code = 300;
    VfChar after = vf_char(66, 2);
    VfChar long_small = vf_char(67, 3);
    // A long packet with a small code must be kept, which shows that the code and not the packet
    // form decides what is ignored.
    long_small.force_long = true;
    MemFont f(vf_file({big, after, long_small}));
    Outcome o = run_caught([&] { scan_vf_font(*f, false); });
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_EQ(o.err, "Virtual character 300 in font testfont ignored.\n");
    EXPECT_EQ(f->macros[66].end - f->macros[66].start, 2);
    EXPECT_EQ(f->macros[67].end - f->macros[67].start, 3);
    EXPECT_EQ(f->macros[67].start[0], 67);
}

TEST_F(VfTest, ChecksumsAndDebugLines) {
    struct Case {
        uint32_t font_sum, file_sum;
        bool hush, warned;
    };
    // The warning needs two nonzero checksums that differ, and hush off; a zero on either side
    // means there is nothing to compare.
    for (const Case& c : {Case{1, 2, false, true}, Case{1, 2, true, false},
                          Case{0, 2, false, false}, Case{1, 0, false, false}}) {
        MemFont f(vf_file({vf_char(1, 1)}, {}, c.file_sum));
        f->checksum = c.font_sum;
        Outcome o = run_caught([&] { scan_vf_font(*f, c.hush); });
        std::string warning = "Checksum mismatch (dvi = " + std::to_string(c.font_sum) +
                              ", vf = " + std::to_string(c.file_sum) +
                              ") in font file /fonts/testfont\n";
        EXPECT_EQ(o.err, c.warned ? warning : "");
    }
    MemFont f(vf_file({vf_char(65, 3, 1 << 19)}));
    f->conversion = 2.0;
    int saved = debug_flags;
    debug_flags = 4;
    Outcome o = run_caught([&] { scan_vf_font(*f, false); });
    // debug_flags is a global, so it is put back before the checks, and a failure cannot leave it
    // set for other tests.
    debug_flags = saved;
    // dy is the scaled width: (1 << 19) * 2.0 = 1048576.
    EXPECT_EQ(o.out, "Reading VF pixel file /fonts/testfont\n"
                     "Read VF macro for character 65; dy = 1048576, length = 3\n");
}

// After the first packet only further packets or the postamble may follow. Running out of data is
// reported as byte 255, so a missing postamble and a cut packet give the same message.
TEST_F(VfTest, WrongBytesAfterThePacketsAreFatal) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string box;
    };
    Bytes good = vf_file({vf_char(1, 4), vf_char(2, 30)});
    Bytes no_post = VfWriter().pre().character(vf_char(1, 4)).bytes();
    Bytes def_after = VfWriter().pre().character(vf_char(1, 4)).raw({243}).finish();
    Bytes byte_249 = VfWriter().pre().character(vf_char(1, 4)).raw({249}).finish();
    // A long packet that claims 0x7F000000 bytes for character 65, far more than the file holds.
    Bytes long_past_end =
        VfWriter().pre().raw({242, 0x7F, 0, 0, 0, 0, 0, 0, 65, 0, 0, 0, 0}).finish();
    std::vector<Case> cases = {
        {"no_post", no_post, "Wrong command byte found in VF macro list:  255"},
        {"font_def_after_packets", def_after, "Wrong command byte found in VF macro list:  243"},
        {"byte_249", byte_249, "Wrong command byte found in VF macro list:  249"},
        {"packet_cut_short", truncated(good, good.size() - 12),
         "Wrong command byte found in VF macro list:  255"},
        // A damaged 4-byte length never allocates what the file does not hold.
        {"long_length_past_end", long_past_end, "Wrong command byte found in VF macro list:  255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemFont f(c.bytes);
        Outcome o = run_caught([&] { scan_vf_font(*f, false); });
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.box, c.box);
    }
}

TEST_F(VfTest, RandomDamageNeverCrashesOrHangs) {
    DviFontDef a;
    a.k = 0;
    a.name = "cmr10";
    std::vector<VfChar> chars;
    // The macros add up to 14 * 25 + 26 * 7 = 532 bytes, so even the undamaged file needs more
    // than two chunks.
    for (uint32_t c = 0; c < 40; ++c)
        chars.push_back(vf_char(c, c % 3 == 0 ? 25 : 7));
    const Bytes good = vf_file(chars, {a});
    // The fixed seed makes the rounds the same on each run, so the round number printed on failure
    // is enough to repeat the case.
    std::mt19937 random(777);
    for (int round = 0; round < 300; ++round) {
        Bytes b = good;
        int damage = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < damage; ++i)
            b[random() % b.size()] = static_cast<uint8_t>(random());
        // The new length can be anything from 0 to one byte short of the file; for 0, MemFont
        // supplies a single zero byte.
        if (round % 3 == 0) b = truncated(b, random() % b.size());
        MemFont f(b);
        Outcome o = run_caught([&] { scan_vf_font(*f, true); });
        ASSERT_TRUE(o.exit_code == -1 || o.exit_code == 1) << round;
        // Also checked after a fatal exit, when only some of the macros may have been filled in;
        // those with a start must still have an end that is not before it.
        for (const Macro& m : f->macros) {
            if (m.start != nullptr) {
                ASSERT_LE(m.start, m.end);
            }
        }
        release_all_fonts();
    }
}

} // namespace
