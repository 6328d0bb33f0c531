// SPDX-License-Identifier: MIT
// The page interpreter: characters, rules, positions, reflection, virtual-font macros and the
// errors of malformed pages (which end the drawing of the page, not the viewer), asserted on
// the pixels of the page bitmap.
//
// The page origin is pixel (1, 1) (offsets 0, plus 1.5 pixels); the tests move to (6, 11).
#include "tests/viewer/core/core_support.h"

#include <cstdarg>

using namespace core_test;
using fixtures::Bytes;
using fixtures::DviWriter;

namespace {

// A: 2 x 3 block, advance 4. B: 1 x 2 bar, advance 3. Reference point at the top-left pixel.
Bytes test_pk() {
    return pk_file({pk_glyph('A', {"##", "##", "##"}, 4), pk_glyph('B', {"#", "#"}, 3)});
}

// A virtual font over tstf: 'a' sets A (before any font selection), advance 4.
fixtures::DviFontDef sub_font(const std::string& name) {
    // Inside a virtual font the size is 1156.32 x conversion x scale / design: 600 dpi here,
    // with a font conversion of 1 (scale 2^20).
    fixtures::DviFontDef def;
    def.k = 0;
    def.scale = 1 << 20;
    def.design = 2020848;
    def.name = name;
    return def;
}

Bytes macro(std::initializer_list<std::uint8_t> bytes) {
    return Bytes(bytes);
}

class InterpreterTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        write("tstf.600pk", test_pk());
    }

    // One page: font tstf as 0 (and vtst as 1 when given), moved to (6, 11), then body.
    void page(const std::function<void(DviWriter&)>& body, bool with_vf = false) {
        auto dvi = pixel_dvi();
        dvi.bop().fnt_def(font_def(0, "tstf"));
        if (with_vf) dvi.fnt_def(font_def(1, "vtst"));
        dvi.down(10).right(5).fnt(0);
        body(dvi);
        dvi.eop();
        write("page.dvi", dvi.finish(small_post()));
    }

    Outcome draw(int shrink = 1) {
        return run_caught([this, shrink] {
            open("page.dvi");
            render(0, shrink);
        });
    }

    void write_vf(const std::vector<fixtures::VfChar>& chars, const std::string& sub = "tstf") {
        fixtures::VfWriter vf;
        vf.pre().fnt_def(sub_font(sub));
        for (const auto& c : chars)
            vf.character(c);
        write("vtst.vf", vf.finish());
    }
};

fixtures::VfChar vf_char(std::uint32_t code, Bytes dvi, int advance = 4) {
    fixtures::VfChar c;
    c.code = code;
    c.tfm_width = advance * 65536;
    c.dvi = std::move(dvi);
    return c;
}

TEST_F(InterpreterTest, SetMovesByTheAdvancePutDoesNot) {
    page([](DviWriter& d) {
        d.push().set_char('A').set_char('A', 1).pop(); // SET_CHAR and SET1
        d.down(5);
        d.put_char('A').right(3).set_char('B');
    });
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(picture(6, 11, 8, 3), (std::vector<std::string>{"##..##..", "##..##..", "##..##.."}));
    // After PUT1 the bar follows 3 pixels on, not 4 + 3.
    EXPECT_EQ(picture(6, 16, 8, 2), (std::vector<std::string>{"##.#....", "##.#...."}));
}

TEST_F(InterpreterTest, Rules) {
    page([](DviWriter& d) {
        d.push()
            .set_rule(3, 5)
            .set_char('B')
            .pop(); // 5 x 3 rule ending on the baseline, then B at 11
        d.down(10);
        d.set_rule(-3, 5).set_rule(3, 0).put_rule(2, 2).set_char('B'); // only the put rule shows
    });
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(picture(6, 9, 8, 4),
              (std::vector<std::string>{"#####...", "#####...", "######..", ".....#.."}));
    // The negative rule moved h by 5 undrawn, the empty one by 0; the PUT rule (2 x 2) is
    // drawn and does not move, so B overlaps it.
    EXPECT_EQ(picture(6, 20, 8, 3), (std::vector<std::string>{".....##.", ".....##.", ".....#.."}));
}

TEST_F(InterpreterTest, RuleSmallerThanAShrunkPixelIsOnePixel) {
    page([](DviWriter& d) { d.right(6).set_rule(1, 1); });
    Outcome o = draw(3);
    ASSERT_EQ(o.exit_code, -1) << o.err;
    // The origin is 1.5 shrunk pixels: h = 4.5 + 11 = 15.5 unshrunk -> column 5; v = 14.5 -> row 4.
    EXPECT_EQ(ink_count(), 1);
    EXPECT_TRUE(ink(5, 4));
}

TEST_F(InterpreterTest, ReflectedSegmentIsDrawnFromItsRightEnd) {
    page([](DviWriter& d) { d.raw(250).set_char('A').set_char('B').raw(251).set_char('A'); });
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    // B at 6, A at 9..10 (right to left), and after the segment h is 6 + 7: A at 13.
    EXPECT_EQ(picture(6, 11, 10, 1), (std::vector<std::string>{"#..##..##."}));
}

TEST_F(InterpreterTest, ReflectedSegmentIsReadAgainFromWhereverItStarted) {
    // The rewind to the segment's start: inside the 512-byte input buffer, from the file when
    // the segment crossed a refill, and inside a virtual character's macro.
    DviWriter reflected;
    reflected.raw(250).set_char('A').set_char('B').raw(251);
    struct Case {
        const char* what;
        std::function<void(DviWriter&)> body;
    } cases[] = {
        {"segment within one buffer",
         [](DviWriter& d) { d.raw(250).set_char('A').set_char('B').raw(251).set_char('A'); }},
        {"segment across buffer refills",
         [](DviWriter& d) {
             d.raw(250).set_char('A');
             for (int i = 0; i < 1200; ++i)
                 d.nop();
             d.set_char('B').raw(251).set_char('A');
         }},
        {"segment starting at the first byte of a refill",
         [](DviWriter& d) {
             // The buffer is filled from the page's BOP on: 250 is its last byte.
             const std::size_t bop = pixel_dvi().offset();
             while ((d.offset() - bop) % 512 != 511)
                 d.nop();
             d.raw(250).set_char('A');
             for (int i = 0; i < 600; ++i)
                 d.nop();
             d.set_char('B').raw(251).set_char('A');
         }},
        {"segment inside a macro",
         [](DviWriter& d) { d.fnt(1).set_char('r').fnt(0).set_char('A'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_core();
        init_colors();
        write_vf({vf_char('r', reflected.bytes(), 7)});
        page(c.body, true);
        Outcome o = draw();
        ASSERT_EQ(o.exit_code, -1) << o.err;
        // B at 6, A at 9..10, then the A after the segment at 13.
        EXPECT_EQ(picture(6, 11, 10, 1), (std::vector<std::string>{"#..##..##."}));
    }
}

TEST_F(InterpreterTest, ReflectionInsideAGroupDoesNotEndTheOuterScan) {
    page([](DviWriter& d) {
        d.raw(250).push().raw(250).set_char('A').raw(251).pop().set_char('B').raw(251).set_char(
            'A');
    });
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    // The segment is 3 pixels wide (the group gives h back): the last A is at 9.
    EXPECT_TRUE(ink(9, 11));
    EXPECT_TRUE(ink(10, 11));
    EXPECT_FALSE(ink(11, 11));
}

// Past the glyph deadline characters still move the position but are neither made nor drawn;
// the page ends normally and says so once.
TEST_F(InterpreterTest, PastTheGlyphDeadlineCharactersArePlacedOnly) {
    page([](DviWriter& d) { d.set_char('A').set_char('A').put_char('A').right(3).set_char('B'); });
    set_glyph_deadline(1e-9);
    Outcome late = draw();
    set_glyph_deadline(0);
    ASSERT_EQ(late.exit_code, -1) << late.err;
    EXPECT_EQ(ink_count(), 0);
    EXPECT_NE(late.err.find("no time left to draw the rest of the characters"), std::string::npos)
        << late.err;
    // Without a deadline the same page has its ink where the advances put it.
    Outcome in_time = draw();
    ASSERT_EQ(in_time.exit_code, -1) << in_time.err;
    EXPECT_TRUE(ink(6, 11));
    EXPECT_GT(ink_count(), 0);
}

TEST_F(InterpreterTest, MissingCharacterIsReportedOnceAndTakesNoSpace) {
    page([](DviWriter& d) { d.set_char('Z').set_char('Z').set_char(200, 1).set_char('B'); });
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(o.err, "Character 90 not defined in font tstf\n"
                     "Character 200 not defined in font tstf\n");
    EXPECT_TRUE(ink(6, 11)); // B where Z would have been
    EXPECT_EQ(font_registry->glyphs.size(), 201u);
}

struct PageError {
    const char* what;
    std::function<void(DviWriter&)> body;
    std::string message;
};

// Each fault ends the drawing where it lies: what came before it is on the page, the message
// names the page and the offset, and the viewer goes on.
TEST_F(InterpreterTest, MalformedPagesEndTheDrawingNotTheViewer) {
    std::vector<PageError> cases = {
        {"push without pop", [](DviWriter& d) { d.push(); }, "stack not empty at EOP"},
        {"pop without push", [](DviWriter& d) { d.pop(); }, "more POPs than PUSHes"},
        {"font never defined", [](DviWriter& d) { d.fnt(5); }, "non-existent font #5"},
        {"font 300 never defined", [](DviWriter& d) { d.fnt(300); }, "non-existent font #300"},
        {"PRE", [](DviWriter& d) { d.raw(247); }, "shouldn't happen: PRE encountered"},
        {"POST", [](DviWriter& d) { d.raw(248); }, "shouldn't happen: POST encountered"},
        {"POST_POST", [](DviWriter& d) { d.raw(249); }, "shouldn't happen: POSTPOST encountered"},
    };
    for (int op : {129, 130, 131, 134, 135, 136, 252, 253, 254, 255})
        cases.push_back({"unknown", [op](DviWriter& d) { d.raw(static_cast<std::uint8_t>(op)); },
                         "unknown op-code " + std::to_string(op)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + c.message);
        reset_core();
        init_colors();
        page([&c](DviWriter& d) {
            d.set_char('A');
            c.body(d);
        });
        Outcome o = draw();
        EXPECT_EQ(o.exit_code, -1) << o.err;
        EXPECT_EQ(o.box, "");
        // Both passes meet it.
        ASSERT_EQ(drawing_errors.size(), 2u);
        EXPECT_EQ(drawing_errors[0].rfind("Page 1: " + c.message + ", offset ", 0), 0u)
            << drawing_errors[0];
        EXPECT_EQ(drawing_errors[1], drawing_errors[0]);
        EXPECT_TRUE(ink(6, 11)); // the A before the fault
        EXPECT_NE(dvi_file.stream, nullptr);
    }
}

TEST_F(InterpreterTest, CharacterBeforeAnyFontEndsTheDrawing) {
    auto dvi = pixel_dvi();
    dvi.bop().fnt_def(font_def(0, "tstf"));
    std::size_t at = dvi.offset();
    dvi.set_char('A').eop();
    write("page.dvi", dvi.finish(small_post()));
    Outcome o = draw();
    EXPECT_EQ(o.exit_code, -1);
    ASSERT_FALSE(drawing_errors.empty());
    EXPECT_EQ(drawing_errors[0],
              "Page 1: attempt to set character of unknown font, offset " + std::to_string(at));
}

TEST_F(InterpreterTest, OffsetNamesTheByteJustRead) {
    auto dvi = pixel_dvi();
    dvi.bop().fnt_def(font_def(0, "tstf"));
    std::size_t at = dvi.offset();
    dvi.raw(252).eop();
    write("page.dvi", dvi.finish(small_post()));
    Outcome o = draw();
    ASSERT_FALSE(drawing_errors.empty());
    EXPECT_EQ(drawing_errors[0], "Page 1: unknown op-code 252, offset " + std::to_string(at));
}

// A document whose second page is damaged: it says so every time it is drawn, and the pages
// around it draw as before, from the same open file.
TEST_F(InterpreterTest, ADamagedPageLeavesTheOtherPagesAlone) {
    auto dvi = pixel_dvi();
    dvi.bop().fnt_def(font_def(0, "tstf")).down(10).right(5).fnt(0).set_char('A').eop();
    dvi.bop().down(10).right(5).fnt(0).set_char('B');
    std::size_t at = dvi.offset();
    dvi.raw(253).eop();
    dvi.bop().down(10).right(5).fnt(0).set_char('A').eop();
    write("pages.dvi", dvi.finish(small_post()));
    Outcome opened = run_caught([this] { open("pages.dvi"); });
    ASSERT_EQ(opened.exit_code, -1) << opened.err;
    FILE* stream = dvi_file.stream;
    const std::string fault = "Page 2: unknown op-code 253, offset " + std::to_string(at);
    for (int page : {1, 0, 1, 2}) {
        SCOPED_TRACE(page);
        drawing_errors.clear();
        Outcome o = run_caught([this, page] { render(page); });
        ASSERT_EQ(o.exit_code, -1) << o.err;
        EXPECT_EQ(o.box, "");
        EXPECT_EQ(dvi_file.stream, stream); // not read again
        if (page == 1) {
            EXPECT_EQ(drawing_errors, (std::vector<std::string>{fault, fault}));
            EXPECT_TRUE(ink(6, 11)); // B, drawn before the fault
            EXPECT_FALSE(ink(7, 11));
        } else {
            EXPECT_TRUE(drawing_errors.empty()) << drawing_errors[0];
            EXPECT_EQ(picture(6, 11, 2, 3), (std::vector<std::string>{"##", "##", "##"}));
        }
    }
}

// A fault found outside the page's own bytes (here a damaged glyph in the PK file) is placed
// at the command that met it.
TEST_F(InterpreterTest, AFontFaultNamesThePageAndTheCommand) {
    auto dvi = pixel_dvi();
    dvi.bop().fnt_def(font_def(0, "tstf")).down(10).right(5).fnt(0).set_char('B');
    std::size_t at = dvi.offset();
    dvi.set_char('A').eop();
    write("page.dvi", dvi.finish(small_post()));
    // A's packet claims a glyph too large for any page.
    fixtures::PkWriter big;
    big.pre();
    big.glyph(pk_glyph('B', {"#", "#"}, 3));
    big.glyph(pk_glyph('A', {std::string(32768, '#')}, 4));
    write("tstf.600pk", big.finish());
    Outcome o = draw();
    EXPECT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(o.box, "");
    ASSERT_FALSE(drawing_errors.empty());
    EXPECT_EQ(drawing_errors[0],
              "Page 1: Character 65 too large in file tstf, offset " + std::to_string(at));
    EXPECT_TRUE(ink(6, 11)); // B
}

TEST_F(InterpreterTest, DebugTraceOfCommands) {
    page([](DviWriter& d) { d.set_char('A').fnt(0); });
    debug_flags = DBG_DVI;
    Outcome o = run_caught([this] {
        open("page.dvi");
        off_screen_mode = true;
        compute_shrunk_page_size();
        reconfig();
        foreground_pass = true;
        DrawWindow region = mane;
        region.max_x = dvi_file.shrunk_page_width;
        region.max_y = dvi_file.shrunk_page_height;
        DrawContext context;
        redraw_region(context, region);
    });
    debug_flags = 0;
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_NE(o.out.find("   0    0 BOP\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("   6   11 SETCHAR65  (A)\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  10   11 FNTNUM0\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("EOP\n"), std::string::npos) << o.out;
}

TEST_F(InterpreterTest, VirtualCharacterRunsItsMacro) {
    DviWriter m;
    m.set_char('A'); // no font selected: the virtual font's first font
    write_vf({vf_char('a', m.bytes()), vf_char('b', macro({142}))});
    page(
        [](DviWriter& d) {
            d.fnt(1)
                .set_char('a')
                .set_char('a')
                .put_char('a')
                .set_char('z')
                .set_char('z')
                .fnt(0)
                .set_char('B');
        },
        true);
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    // a at 6, a at 10, PUT a at 14, and B also at 14 (1 wide, inside A).
    EXPECT_EQ(picture(6, 11, 10, 1), (std::vector<std::string>{"##..##..##"}));
    EXPECT_EQ(o.err, "Character 122 not defined in font vtst\n");
    (void)o;
}

TEST_F(InterpreterTest, BrokenMacrosEndTheDrawing) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"EOP before the end", macro({140, 138}), "virtual character macro does not end correctly"},
        {"push without pop", macro({141}), "stack not empty at EOP"},
        {"pop below the macro", macro({142}), "more POPs than PUSHes"},
        {"special longer than the macro", macro({239, 10, 'a', 'b', 'c'}),
         "virtual character macro does not end correctly"},
        {"rule longer than the macro", macro({132, 0, 0}),
         "virtual character macro does not end correctly"},
        {"unknown op-code", macro({129}), "unknown op-code 129"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_core();
        init_colors();
        write_vf({vf_char('a', c.bytes)});
        std::size_t set_at = 0;
        page(
            [&set_at](DviWriter& d) {
                d.fnt(1);
                set_at = d.offset();
                d.set_char('a');
            },
            true);
        Outcome o = draw();
        EXPECT_EQ(o.exit_code, -1) << o.err;
        ASSERT_FALSE(drawing_errors.empty());
        // The offset is the page's: that of the character whose macro failed.
        EXPECT_EQ(drawing_errors[0], "Page 1: " + c.message + " in virtual font vtst, offset " +
                                         std::to_string(set_at));
    }
}

// A virtual font's own font is read on its first character: damaged, it ends that drawing and
// every later one that needs it with the same message, and the page before it still draws.
TEST_F(InterpreterTest, DamagedSubFontOfAVirtualFontFailsEveryDrawingAlike) {
    Bytes pk = pk_file({pk_glyph('A', {"##", "##", "##"}, 4)});
    pk.resize(pk.size() - 8); // the glyph and the postamble cut off
    write("tstd.600pk", pk);
    DviWriter m;
    m.set_char('A');
    write_vf({vf_char('a', m.bytes())}, "tstd");
    page([](DviWriter& d) { d.set_char('B').fnt(1).set_char('a'); }, true);
    for (int drawing = 0; drawing < 2; ++drawing) {
        SCOPED_TRACE(drawing);
        drawing_errors.clear();
        Outcome o = draw();
        ASSERT_EQ(o.exit_code, -1) << o.err;
        EXPECT_EQ(o.box, "");
        ASSERT_FALSE(drawing_errors.empty());
        EXPECT_EQ(
            drawing_errors[0].rfind("Page 1: Unexpected 255 in PK file ./tstd.600pk, offset ", 0),
            0u)
            << drawing_errors[0];
        EXPECT_TRUE(ink(6, 11));         // B
        EXPECT_EQ(font_file_budget, 23); // tstf's file only
    }
}

TEST_F(InterpreterTest, VirtualFontWithMissingSubFontDrawsBlank) {
    DviWriter m;
    m.set_char('A').set_char('A');
    write_vf({vf_char('a', m.bytes(), 9)}, "nosuchsub");
    page([](DviWriter& d) { d.fnt(1).set_char('a').fnt(0).set_char('B'); }, true);
    Outcome o = draw();
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_NE(
        o.err.find("ovelo: Can't find font nosuchsub.600pk\nCharacter(s) will be left blank.\n"),
        std::string::npos)
        << o.err;
    // Nothing drawn by the macro; the virtual character still advances by its own width.
    EXPECT_EQ(ink_count(), 2);
    EXPECT_TRUE(ink(15, 11));
}

TEST_F(InterpreterTest, SelfReferentialVirtualFontEnds) {
    // vtst's font 0 is vtst itself at the same size: its macro sets itself forever.
    fixtures::VfWriter vf;
    vf.pre();
    vf.fnt_def(sub_font("vtst"));
    DviWriter m;
    m.set_char('a');
    vf.character(vf_char('a', m.bytes()));
    write("vtst.vf", vf.finish());
    page([](DviWriter& d) { d.fnt(1).set_char('a'); }, true);
    Outcome o = draw();
    EXPECT_EQ(o.exit_code, -1) << o.err;
    ASSERT_FALSE(drawing_errors.empty());
    EXPECT_EQ(
        drawing_errors[0].rfind(
            "Page 1: virtual character macros nested too deeply in virtual font vtst, offset ", 0),
        0u)
        << drawing_errors[0];
}

// A device other than the raster one gets the page's glyphs (those of virtual characters
// too), rules and specials at the interpreter's positions, and draws nothing into the page.
std::vector<std::string> device_calls;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    device_calls.emplace_back(line);
}

const Device recording_device = {
    [](DrawContext&, int page) { record("begin %d", page); },
    [](DrawContext&, int page) { record("end %d", page); },
    [](DrawContext&, Font& font, int code, int x, int y) {
        record("glyph %s %c at %d,%d", font.name.c_str(), code, x, y);
    },
    [](DrawContext&, int x, int y, int width, int height) {
        record("rule %d,%d %dx%d", x, y, width, height);
    },
    [](DrawContext&, const char* text, int x, int y) { record("special %s at %d,%d", text, x, y); },
    [](DrawContext& context) { record("push depth %zu", context.depth); },
    [](DrawContext& context) { record("pop depth %zu", context.depth); },
};

TEST_F(InterpreterTest, AnotherDeviceGetsWhatThePageShows) {
    DviWriter m;
    m.set_char('A');
    write_vf({vf_char('a', m.bytes())});
    page(
        [](DviWriter& d) {
            d.set_char('A').xxx("color push rgb 1 0 0").set_rule(3, 5);
            d.fnt(1).set_char('a').fnt(0).put_char('B');
        },
        true);
    Outcome o = run_caught([this] {
        open("page.dvi");
        render(0);
        PatBlt(maneDrawMemDC, 0, 0, 40, 40, WHITENESS);
        device_calls.clear();
        DrawContext context;
        run_page(context, 0, recording_device);
    });
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(device_calls, (std::vector<std::string>{
                                "begin 0",
                                "glyph tstf A at 6,11",
                                "special color push rgb 1 0 0 at 10,11",
                                "rule 10,9 5x3",
                                "glyph tstf A at 15,11",
                                "glyph tstf B at 19,11",
                                "end 0",
                            }));
    EXPECT_EQ(ink_count(), 0);
}

} // namespace
