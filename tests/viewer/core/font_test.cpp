// SPDX-License-Identifier: MIT
// The font registry and the font search: sharing, sizes, fallbacks, formats, the open-file
// budget and discarding on reload.
#include <sys/stat.h>
#include <utime.h>

#include "tests/viewer/core/core_support.h"

using namespace core_test;
using fixtures::Bytes;
using fixtures::DviWriter;

namespace {

// The smallest useful font: character 'A' as a solid block of 2 by 2 pixels.
Bytes one_glyph_pk() {
    return pk_file({pk_glyph('A', {"##", "##"}, 3)});
}

class FontTest : public CoreTest {
  protected:
    // A one-page file defining the fonts (number, name, scale in DVI units; 16 = 600 dpi) and
    // setting 'A' in each.
    void document(const std::vector<std::tuple<int, std::string, int>>& fonts,
                  const char* name = "doc.dvi") {
        // All definitions are written before the first character, in the order given. That order
        // decides the order of loading and so the place of the fonts in the registry.
        auto dvi = pixel_dvi();
        dvi.bop();
        for (const auto& [k, font, scale] : fonts)
            dvi.fnt_def(font_def(k, font, scale));
        for (const auto& [k, font, scale] : fonts)
            dvi.fnt(k).set_char('A');
        dvi.eop();
        write(name, dvi.finish(small_post()));
    }

    // Counts the fonts by walking the linked registry, whether or not a font number of the
    // document refers to them.
    static int registry_size() {
        int n = 0;
        for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
            ++n;
        return n;
    }
    // The size is a floating-point dpi, so it is rounded before comparing: 599.6 counts as 600.
    // The result is null when no font matches, and the registry keeps ownership of the font
    // returned.
    static Font* find(const std::string& name, int dpi) {
        for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
            if (f->name == name && static_cast<int>(f->size + 0.5) == dpi) return f;
        return nullptr;
    }
};

TEST_F(FontTest, SameNameAndSizeShareOneFont) {
    write("tstf.600pk", one_glyph_pk());
    write("tstf.1200pk", one_glyph_pk());
    // Numbers 0 and 1 ask for the same font; 40 asks for it at twice the scale, 32 against 16, and
    // so at 1200 dpi.
    document({{0, "tstf", 16}, {1, "tstf", 16}, {40, "tstf", 32}});
    option_values.listFonts = true;
    Outcome o = run_caught([this] { open("doc.dvi"); });
    option_values.listFonts = false;
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_EQ(registry_size(), 2);
    ASSERT_NE(find("tstf", 600), nullptr);
    ASSERT_NE(find("tstf", 1200), nullptr);
    // Low font numbers index font_slots directly, while 40 is too high for that and goes to the
    // overflow list. Code that looks a font up by number has to try both.
    EXPECT_EQ(dvi_file.font_slots[0], dvi_file.font_slots[1]);
    ASSERT_FALSE(dvi_file.font_overflow.empty());
    EXPECT_EQ(dvi_file.font_overflow.front().number, 40u);
    EXPECT_EQ(dvi_file.font_overflow.front().font, find("tstf", 1200));
    EXPECT_EQ(o.out, "ovelo: tstf at 600 dpi\novelo: tstf at 1200 dpi\n");
    // Of 24 places for open font files two are taken, one for each file and not one for each of
    // the three definitions.
    EXPECT_EQ(font_file_budget, 22);
}

TEST_F(FontTest, GlyphTableIsTrimmedToTheHighestCharacter) {
    write("tstf.600pk", pk_file({pk_glyph('A', {"#"}, 1), pk_glyph(127, {"#"}, 1)}));
    document({{0, "tstf", 16}});
    run_caught([this] { open("doc.dvi"); });
    Font* f = find("tstf", 600);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->max_char, 127);
    // The table is indexed by character code, so it needs max_char + 1 entries: 127 + 1 = 128.
    EXPECT_EQ(f->glyphs.size(), 128u);
    EXPECT_EQ(f->setter, &set_glyph);
}

TEST_F(FontTest, MissingFontIsReported) {
    document({{0, "nosuchfont", 16}});
    Outcome o = run_caught([this] { open("doc.dvi"); });
    EXPECT_EQ(o.exit_code, 1);
    // The name of the missing font goes to the error output; the box gives the general message.
    EXPECT_NE(o.err.find("ovelo: Can't find font nosuchfont.600pk\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.box, "Fatal Error: Not all pixel/font files were found");
}

TEST_F(FontTest, AlternateFontTakesOverTheName) {
    document({{0, "nosuchfont", 16}});
    // This is a global of kpathsea, declared without const, hence the cast. It is set back to null
    // right after the run so that later tests do not find a substitute for their missing fonts.
    kpse_fallback_font = const_cast<char*>("cmr10");
    Outcome o = run_caught([this] { open("doc.dvi"); });
    kpse_fallback_font = nullptr;
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_NE(o.err.find("ovelo: can't find font nosuchfont; using cmr10 instead at 600 dpi.\n"),
              std::string::npos)
        << o.err;
    ASSERT_NE(dvi_file.font_slots[0], nullptr);
    EXPECT_EQ(dvi_file.font_slots[0]->name, "cmr10");
}

TEST_F(FontTest, FontAtAnotherResolutionIsUsedAtThatSize) {
    write("tstf.300pk", one_glyph_pk());
    document({{0, "tstf", 16}, {1, "tstf", 16}});
    Outcome o = run_caught([this] { open("doc.dvi"); });
    // The 300 dpi file is found through kpathsea's list of fallback resolutions, which depends on
    // the machine's configuration.
    if (o.err.find("Can't find font tstf.600pk") != std::string::npos)
        GTEST_SKIP() << "kpathsea has no fallback resolutions configured here";
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_NE(o.err.find("ovelo: Can't find font tstf at 600 dpi; using 300 dpi instead.\n"),
              std::string::npos)
        << o.err;
    // Its size is now 300: the second definition at 600 did not reuse it.
    EXPECT_EQ(registry_size(), 2);
    // Sharing compares name and size. The first font became 300 dpi on loading, so the second
    // request for 600 finds no match and loads another copy.
    EXPECT_NE(dvi_file.font_slots[0], dvi_file.font_slots[1]);
    EXPECT_FLOAT_EQ(dvi_file.font_slots[0]->size, 300.0f);
}

// A file named as a PK file that is none is refused; GF files are not looked for at all, so
// one is no font file.
TEST_F(FontTest, FilesOfOtherFormatsAreRefused) {
    struct Case {
        const char* file;
        Bytes bytes;
        std::string box;
    } cases[] = {
        {"junk.600pk", Bytes{'h', 'e', 'l', 'l', 'o'},
         "Fatal Error: Cannot recognize format for font file ./junk.600pk"},
        {"junk.600gf", Bytes{247, 131, 0, 0}, "Fatal Error: Not all pixel/font files were found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        reset_core();
        // Both names are removed first; otherwise the junk.600pk of the first case would still be
        // found in the second and give the wrong message.
        unlink("junk.600pk");
        unlink("junk.600gf");
        write(c.file, c.bytes);
        document({{0, "junk", 16}});
        Outcome o = run_caught([this] { open("doc.dvi"); });
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.box, c.box);
    }
}

// Read again (TeX wrote a new version), a document whose font file does not read is reported
// by the drawing; the viewer goes on.
TEST_F(FontTest, AFontFileThatDoesNotReadOnAReloadEndsTheDrawing) {
    write("tstf.600pk", one_glyph_pk());
    document({{0, "tstf", 16}});
    Outcome opened = run_caught([this] { open("doc.dvi"); });
    ASSERT_EQ(opened.exit_code, -1) << opened.box;
    write("junk.600pk", Bytes{'h', 'e', 'l', 'l', 'o'});
    // The new version keeps the good font and adds the bad one, so the failure comes from loading
    // junk during the reload.
    document({{0, "tstf", 16}, {1, "junk", 16}});
    struct utimbuf later {
        2000000000, 2000000000
    };
    utime("doc.dvi", &later);
    // Nothing calls refresh_document here: drawing notices the new file time and reloads by
    // itself. The error is collected in drawing_errors, where the same bad font on a first open
    // would exit.
    Outcome o = run_caught([this] { render(); });
    EXPECT_EQ(o.exit_code, -1) << o.box;
    EXPECT_EQ(o.box, "");
    ASSERT_FALSE(drawing_errors.empty());
    EXPECT_EQ(drawing_errors[0], "Cannot recognize format for font file ./junk.600pk");
}

TEST_F(FontTest, ClosedFontFileIsReopenedOrEndsTheDrawingWhenGone) {
    write("tstf.600pk", one_glyph_pk());
    write("tstg.600pk", one_glyph_pk());
    document({{0, "tstf", 16}, {1, "tstg", 16}});
    run_caught([this] { open("doc.dvi"); });
    ASSERT_EQ(font_file_budget, 22);
    Font* f = find("tstf", 600);
    Font* g = find("tstg", 600);
    // Equal timestamps: the font later in the registry (the older one, tstf) is closed.
    f->last_use = g->last_use = 7;
    close_a_file();
    EXPECT_EQ(f->file, nullptr);
    EXPECT_NE(g->file, nullptr);
    // Closing a file gives its place back to the budget, and reopening it takes the place again.
    EXPECT_EQ(font_file_budget, 23);

    // The glyphs have not been decoded yet, so drawing needs tstf's file and must open it again.
    Outcome drawn = run_caught([this] { render(); });
    ASSERT_EQ(drawn.exit_code, -1) << drawn.err;
    EXPECT_NE(f->file, nullptr);
    EXPECT_EQ(font_file_budget, 22);

    // These two calls close both fonts' files, so the third finds none left and is fatal.
    close_a_file();
    close_a_file();
    Outcome none = run_caught([] { close_a_file(); });
    EXPECT_EQ(none.box, "Fatal Error: Can't find an open pixel file to close");

    // A glyph not decoded yet, its file closed and deleted: the drawing of the page ends.
    f->glyphs['A'].raster.bits.clear();
    unlink("tstf.600pk");
    Outcome gone = run_caught([this] { render(); });
    EXPECT_EQ(gone.exit_code, -1);
    EXPECT_EQ(gone.box, "");
    ASSERT_FALSE(drawing_errors.empty());
    // Matching at position 0 checks how the message begins and leaves the offset itself open.
    EXPECT_EQ(drawing_errors[0].rfind("Page 1: Font file disappeared:  ./tstf.600pk, offset ", 0),
              0u)
        << drawing_errors[0];
}

TEST_F(FontTest, ReloadKeepsTheFontsStillNamedAndDiscardsTheRest) {
    write("tstf.600pk", one_glyph_pk());
    write("tstg.600pk", one_glyph_pk());
    document({{0, "tstf", 16}, {1, "tstg", 16}});
    run_caught([this] {
        open("doc.dvi");
        // Drawing decodes the glyph, which gives the reload something to preserve.
        render();
    });
    Font* kept = find("tstf", 600);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->glyphs['A'].raster.has_bits());

    // The same font returns under number 3 instead of 0, so it has to be recognised by name and
    // size and not by number.
    document({{3, "tstf", 16}});
    struct utimbuf later {
        2000000000, 2000000000
    };
    utime("doc.dvi", &later);
    option_values.listFonts = true;
    debug_flags = DBG_PK;
    Outcome o = run_caught([] { refresh_document(); });
    option_values.listFonts = false;
    debug_flags = 0;
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_EQ(registry_size(), 1);
    // Comparing the pointers shows that the very same object was kept, not an equal one loaded
    // anew.
    EXPECT_EQ(find("tstf", 600), kept);
    EXPECT_TRUE(kept->glyphs['A'].raster.has_bits()); // decoded glyphs survive the reload
    EXPECT_EQ(dvi_file.font_slots[3], kept);
    EXPECT_NE(o.out.find("ovelo: (reusing) tstf at 600 dpi\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("ovelo: Discarding font \"tstg\" at 600 dpi\n"), std::string::npos)
        << o.out;
    EXPECT_EQ(font_file_budget, 23); // tstg's slot came back
}

TEST_F(FontTest, VirtualFontSubFontsLoadOnFirstUse) {
    write("tstf.600pk", one_glyph_pk());
    fixtures::VfWriter vf;
    fixtures::DviFontDef sub;
    // Sizes in a VF are fractions with 20 binary places, so 1 << 20 is 1.0: the sub-font is used
    // at the virtual font's own size.
    sub.scale = 1 << 20;
    sub.design = 2020848; // 600 dpi inside a font of conversion 1
    sub.name = "tstf";
    vf.pre().fnt_def(sub);
    fixtures::VfChar a;
    a.code = 'a';
    // The width is a fraction of the same kind: 3 / 16 of the font's size, and at scale 16 that
    // gives 3 units.
    a.tfm_width = 3 << 16;
    DviWriter m;
    m.set_char('A');
    a.dvi = m.bytes();
    vf.character(a);
    write("vtst.vf", vf.finish());

    auto dvi = pixel_dvi();
    dvi.bop().fnt_def(font_def(0, "vtst")).down(10).right(5).fnt(0).set_char('a').eop();
    write("doc.dvi", dvi.finish(small_post()));
    run_caught([this] { open("doc.dvi"); });
    Font* v = find("vtst", 600);
    Font* t = find("tstf", 600);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(v->flags & FONT_VIRTUAL);
    // first_font is the sub-font in force when a character's packet selects none, as the packet of
    // 'a' here does not.
    EXPECT_EQ(v->first_font, t);
    EXPECT_EQ(v->file, nullptr);
    // load_then_set stands in as the setter until the first character is set. It then loads the
    // font and set_glyph takes its place, so a sub-font that is never used costs no open file.
    EXPECT_EQ(t->setter, &load_then_set); // not loaded yet
    EXPECT_EQ(font_file_budget, 24);      // the VF's slot came back, tstf has none yet
    Outcome o = run_caught([this] { render(); });
    ASSERT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(t->setter, &set_glyph);
    EXPECT_EQ(font_file_budget, 23);
    // Moving 5 right and 10 down puts the block's top left corner at 6, 11 in the picture. The
    // third column lies outside the glyph and shows that it ends after two pixels.
    EXPECT_EQ(picture(6, 11, 3, 2), (std::vector<std::string>{"##.", "##."}));
}

TEST_F(FontTest, DefineTraceShowsScaleAndDesign) {
    write("tstf.600pk", one_glyph_pk());
    document({{0, "tstf", 16}});
    // The debug flags are global and are cleared again straight after the run, before the checks,
    // so a failing check cannot leave tracing on.
    debug_flags = DBG_PK;
    Outcome o = run_caught([this] { open("doc.dvi"); });
    debug_flags = 0;
    EXPECT_NE(o.out.find("ovelo: Define font \"tstf\" scale=16 design=16\n"), std::string::npos)
        << o.out;
}

} // namespace
