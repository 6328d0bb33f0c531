// SPDX-License-Identifier: MIT
// Fonts drawn from outline files through the font map: the search settles on the outline
// when no PK file exists, the advances are the TFM file's, SlantFont and ExtendFont show in
// the rasters, the outline file counts against the budget, and a map entry whose files are
// missing or damaged costs a message and falls back to the alternate font or a blank glyph.
#include "tests/viewer/core/core_support.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "viewer/config/config_file.h"
#include "viewer/raster/outline/face_cache.h"
#include "viewer/raster/outline/font_map.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/outline/tfm.h"

using namespace core_test;
using fixtures::Bytes;

namespace {

std::string kpsewhich(const std::string& file) {
    auto found = fixtures::run_tool({"kpsewhich", file});
    return found.output.substr(0, found.output.find('\n'));
}

class OutlineFontTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        release_font_maps();
        if (kpsewhich("utmr8a.pfb").empty() || kpsewhich("cmr10.pfb").empty())
            GTEST_SKIP() << "the URW and AMS Type 1 fonts are not installed";
    }
    void TearDown() override {
        set_entry("Fonts", "fontMap", "");
        release_font_maps();
        CoreTest::TearDown();
    }

    // One page setting the characters in each font (number, name, scale; 16 = 600 dpi).
    void document(const std::vector<std::tuple<int, std::string, int>>& fonts,
                  const std::string& text) {
        auto dvi = pixel_dvi();
        dvi.bop();
        for (const auto& [k, font, scale] : fonts)
            dvi.fnt_def(font_def(k, font, scale));
        dvi.down(20); // the baseline, 20 pixels down the page
        for (const auto& [k, font, scale] : fonts) {
            dvi.fnt(k);
            for (char c : text)
                dvi.set_char(static_cast<unsigned char>(c));
        }
        dvi.eop();
        write("doc.dvi", dvi.finish(small_post()));
    }

    // A map of our own, read after psfonts.map.
    void site_map(const std::string& lines) {
        std::ofstream("test.map") << lines;
        set_entry("Fonts", "fontMap", "test.map");
        release_font_maps();
    }

    static Font* font(const std::string& name) {
        for (Font* f = font_registry.get(); f != nullptr; f = f->next.get())
            if (f->name == name) return f;
        return nullptr;
    }

    static TfmWidths metrics(const std::string& name) {
        std::ifstream in(kpsewhich(name + ".tfm"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string problem;
        auto tfm = parse_tfm(s.str(), problem);
        EXPECT_TRUE(tfm) << problem;
        return tfm.value_or(TfmWidths{});
    }

    // The leftmost ink column of a raster row, or -1.
    // The first inked column of row y (a drawn raster may be in DIB byte order).
    static int left_ink(const Bitmap& drawn, int y) {
        Bitmap b = drawn;
        set_byte_order(b, 0);
        for (int x = 0; x < b.width; ++x)
            if (b.row(y)[x / 32] >> (31 - x % 32) & 1) return x;
        return -1;
    }
};

TEST_F(OutlineFontTest, TimesVariantsFromTheirOutlines) {
    // An em of 128 pixels: regular, slanted by 0.167 and narrowed to 0.82.
    document({{0, "ptmr8r", 128}, {1, "ptmro8r", 128}, {2, "ptmr8rn", 128}}, "lH");
    Outcome o = run_caught([this] {
        open("doc.dvi");
        render();
    });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    EXPECT_EQ(o.err.find("Can't find"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("mktexpk"), std::string::npos) << o.err;
    EXPECT_EQ(font_file_budget, 21); // three outline files open

    Font* upright = font("ptmr8r");
    Font* slanted = font("ptmro8r");
    Font* narrow = font("ptmr8rn");
    ASSERT_TRUE(upright && slanted && narrow);
    for (Font* f : {upright, slanted, narrow}) {
        ASSERT_TRUE(f->outline) << f->name;
        EXPECT_EQ(f->setter, &set_glyph);
        EXPECT_NE(f->file_path.find("utmr8a.pfb"), std::string::npos);
        TfmWidths tfm = metrics(f->name);
        for (unsigned char c : {'l', 'H'}) {
            const Glyph& g = f->glyphs[c];
            ASSERT_TRUE(g.raster.has_bits());
            EXPECT_EQ(g.advance, scaled_advance(f->conversion * tfm.width[c].value_or(-1)))
                << f->name << " " << c;
            // An 'l' or 'H' of Times stands about 0.66 em tall on the baseline.
            EXPECT_NEAR(g.raster.height, 85, 5) << f->name << " " << c;
            EXPECT_NEAR(g.ref_y, g.raster.height - 1, 1) << f->name << " " << c;
        }
    }

    // The stem of 'l' is upright in ptmr8r and leans by 0.167 of its height in ptmro8r.
    const Bitmap& l = upright->glyphs['l'].raster;
    const Bitmap& lo = slanted->glyphs['l'].raster;
    int h = l.height;
    EXPECT_NEAR(left_ink(l, 10) - left_ink(l, h - 10), 0, 2);
    EXPECT_NEAR(left_ink(lo, 10) - left_ink(lo, lo.height - 10), 0.167 * (lo.height - 20), 2);
    // ExtendFont narrows the shape and the TFM file the advance.
    EXPECT_NEAR(narrow->glyphs['H'].raster.width, 0.82 * upright->glyphs['H'].raster.width, 2);
    EXPECT_LT(narrow->glyphs['H'].advance, upright->glyphs['H'].advance);
}

// What a drawn page leaves in the glyph records of its outline fonts, glyph by glyph.
std::map<std::string, std::string> outline_glyph_records() {
    std::map<std::string, std::string> records;
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get()) {
        if (!f->outline) continue;
        for (std::size_t code = 0; code < f->glyphs.size(); ++code) {
            Glyph& g = f->glyphs[code];
            if (!g.raster.has_bits()) continue;
            set_byte_order(g.raster, 0);
            std::ostringstream r;
            r << g.raster.width << "x" << g.raster.height << " at " << g.ref_x << "," << g.ref_y
              << " shrunk at " << g.shrunk_ref_x << "," << g.shrunk_ref_y
              << (g.queued ? " queued" : "") << "\n";
            auto bytes = [&r](const unsigned char* b, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i)
                    r << static_cast<int>(b[i]) << ' ';
                r << "\n";
            };
            bytes(g.raster.bytes(), g.raster.bits.size() * 4);
            if (g.shrunk_raster.has_bits())
                bytes(g.shrunk_raster.bytes(), g.shrunk_raster.bits.size() * 4);
            if (g.grey_image)
                bytes(g.grey_pixels, static_cast<std::size_t>(g.grey_image->bytes_per_line) *
                                         static_cast<std::size_t>(g.grey_image->height));
            records[f->name + " at " + std::to_string(std::lround(f->size)) + " " +
                    std::to_string(code)] = r.str();
        }
    }
    return records;
}

TEST_F(OutlineFontTest, GlyphWorkersMakeWhatTheDrawingThreadMakes) {
    // tsmall's metrics stop at 'Z': its 'a' is beyond the glyph table, which grows while
    // the font's capitals are being made.
    fixtures::TfmFont metric;
    for (int c = 'A'; c <= 'Z'; ++c)
        metric.chars.push_back({static_cast<std::uint8_t>(c), 1 << 19});
    write("tsmall.tfm", fixtures::tfm_file(metric));
    std::string map = "tsmall CMR10 <cmr10.pfb\n";
    std::vector<std::tuple<int, std::string, int>> fonts = {{0, "ptmr8r", 48},
                                                            {1, "ptmro8r", 48},
                                                            {2, "phvr8r", 48},
                                                            {3, "pcrr8r", 48},
                                                            {4, "tsmall", 48}};
    // An OpenType face reads its file for every glyph, on the worker that makes it; set
    // first, its file is the one the next font's closes.
    if (!kpsewhich("lmroman10-regular.otf").empty() && !kpsewhich("lm-rm.enc").empty()) {
        fixtures::TfmFont all;
        for (int c = ' '; c < 127; ++c)
            all.chars.push_back({static_cast<std::uint8_t>(c), 1 << 19});
        write("totf.tfm", fixtures::tfm_file(all));
        map += "totf LMRoman10-Regular <lm-rm.enc <lmroman10-regular.otf\n";
        fonts.insert(fonts.begin(), {5, "totf", 48});
    }
    site_map(map);
    document(fonts, "THE QUICK BROWN FOX JUMPS 0123456789 a Zebra");
    struct View {
        int shrink;
        bool grey;
        int budget; // 11: one font file open at a time, so queuing one font closes another's
    } views[] = {{1, true, 24}, {3, true, 24}, {3, false, 24}, {4, true, 11}};
    for (const View& v : views) {
        std::map<std::string, std::string> expected;
        std::vector<std::string> page;
        std::string messages;
        for (int workers : {0, 1, 3}) {
            SCOPED_TRACE("shrink " + std::to_string(v.shrink) + (v.grey ? " grey" : " 1-bit") +
                         ", budget " + std::to_string(v.budget) + ", " + std::to_string(workers) +
                         " workers");
            reset_core();
            set_outline_workers(workers);
            option_values.grey = v.grey;
            font_file_budget = v.budget;
            Outcome o = run_caught([this, &v] {
                open("doc.dvi");
                render(0, v.shrink);
            });
            ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
            EXPECT_NE(o.err.find("Character 97 not defined in font tsmall\n"), std::string::npos)
                << o.err;
            auto records = outline_glyph_records();
            EXPECT_GT(records.size(), 80u);
            if (workers == 0) {
                expected = records;
                page = picture(0, 0, dvi_file.shrunk_page_width, dvi_file.shrunk_page_height);
                messages = o.err;
                continue;
            }
            EXPECT_EQ(o.err, messages);
            EXPECT_EQ(picture(0, 0, dvi_file.shrunk_page_width, dvi_file.shrunk_page_height), page);
            ASSERT_EQ(records.size(), expected.size());
            for (const auto& [glyph, record] : records)
                EXPECT_EQ(record, expected[glyph]) << glyph;
            EXPECT_EQ(font_file_budget, v.budget < 24 ? 10 : 24 - static_cast<int>(fonts.size()));
        }
    }

    // The pass that draws nothing queues; the first need of the pixels takes them back.
    reset_core();
    set_outline_workers(1);
    Outcome o = run_caught([this] { open("doc.dvi"); });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    Font* times = font("ptmr8r");
    ASSERT_TRUE(times);
    Glyph& t = times->glyphs['T'];
    EXPECT_TRUE(queue_outline_glyph(*times, 'T', 3, true));
    EXPECT_TRUE(queue_outline_glyph(*times, 'T', 3, true)); // still the one job
    EXPECT_TRUE(t.queued);
    finish_outline_glyphs();
    EXPECT_FALSE(t.queued);
    EXPECT_TRUE(t.raster.has_bits());
    EXPECT_TRUE(t.grey_image);
    set_outline_workers(0);
    EXPECT_FALSE(queue_outline_glyph(*times, 'h', 3, true));
    set_outline_workers(-1);
}

// Fonts over one outline file (Times at two sizes, slanted, narrowed) share one face, each
// with its own size and transformation: every glyph comes out as it does when its font has a
// face to itself, whichever thread makes it. A face no font uses is kept for the next
// document up to the limit; a file replaced on disk gets a face of its own.
TEST_F(OutlineFontTest, FontsOfOneFileShareItsFace) {
    const std::vector<std::tuple<int, std::string, int>> fonts = {
        {0, "ptmr8r", 48}, {1, "ptmr8r", 20}, {2, "ptmro8r", 48}, {3, "ptmr8rn", 48}};
    const std::string text = "Tallow HQ fiord";
    auto draw = [this](int workers) {
        reset_core();
        set_outline_workers(workers);
        Outcome o = run_caught([this] {
            open("doc.dvi");
            render(0, 3);
        });
        EXPECT_EQ(o.exit_code, -1) << o.box << o.err;
        EXPECT_EQ(o.err, "");
    };
    // Each font in a document of its own, with a face opened for it alone.
    set_idle_face_limit(0);
    std::map<std::string, std::string> alone;
    for (const auto& f : fonts) {
        document({f}, text);
        std::size_t opened = faces_opened();
        draw(0);
        EXPECT_EQ(faces_opened(), opened + 1);
        alone.merge(outline_glyph_records());
    }
    ASSERT_GT(alone.size(), 4 * 10u);
    reset_core();
    set_idle_face_limit(16);
    document(fonts, text);
    for (int workers : {0, 3}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::size_t opened = faces_opened();
        draw(workers);
        EXPECT_EQ(faces_opened(), opened + (workers == 0 ? 1 : 0)); // kept for the second
        EXPECT_EQ(faces_open(), 1u);
        EXPECT_EQ(outline_glyph_records(), alone);
    }
    reset_core();
    EXPECT_EQ(faces_open(), 1u); // no font uses it: kept
    set_idle_face_limit(0);
    EXPECT_EQ(faces_open(), 0u);
    set_idle_face_limit(16);

    // Our own copy of the file, replaced by another font's outline between two documents.
    auto copy = [](const std::string& from) {
        std::ifstream in(kpsewhich(from), std::ios::binary);
        std::ofstream("own.pfb", std::ios::binary | std::ios::trunc) << in.rdbuf();
    };
    site_map("ptmr8r NimbusRomNo9L-Regu \" TeXBase1Encoding ReEncodeFont \" <8r.enc <own.pfb\n");
    document({fonts[0]}, text);
    copy("utmr8a.pfb");
    std::size_t opened = faces_opened();
    draw(0);
    auto times = outline_glyph_records();
    copy("uhvr8a.pfb"); // Helvetica
    draw(0);
    EXPECT_EQ(faces_opened(), opened + 2);
    auto helvetica = outline_glyph_records();
    ASSERT_EQ(helvetica.size(), times.size());
    EXPECT_NE(helvetica, times);
    set_outline_workers(-1);
}

TEST_F(OutlineFontTest, OutlineFileCountsAgainstTheBudget) {
    document({{0, "ptmr8r", 16}}, "A");
    Outcome o = run_caught([this] { open("doc.dvi"); });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    Font* f = font("ptmr8r");
    ASSERT_TRUE(f && f->file);
    EXPECT_EQ(font_file_budget, 23);
    close_a_file();
    EXPECT_EQ(f->file, nullptr);
    EXPECT_EQ(font_file_budget, 24);
    // The next glyph reads through a reopened file.
    o = run_caught([this] { render(); });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    EXPECT_NE(f->file, nullptr);
    EXPECT_EQ(font_file_budget, 23);
    EXPECT_TRUE(f->glyphs['A'].raster.has_bits());
    EXPECT_GT(f->glyphs['A'].raster.height, 5);
}

TEST_F(OutlineFontTest, MissingOrDamagedFilesFallBackToTheAlternate) {
    fixtures::TfmFont metric;
    metric.chars = {{'A', 1 << 19}};
    Bytes tfm = fixtures::tfm_file(metric);
    for (const char* name : {"tbroken", "tnoenc", "tnofile", "tbadenc", "tfifo"})
        write(std::string(name) + ".tfm", tfm);
    write("broken.pfb", Bytes{0x80, 0x01, 0x10, 0, 0, 0, '%', '!', 'x', 'y'});
    ASSERT_EQ(mkfifo("fifo.pfb", 0600), 0); // opening it must not wait for a writer
    std::ofstream("bad.enc") << "/Bad [ /A /B ] def\n";
    write("tstalt.600pk", pk_file({pk_glyph('A', {"##", "##"}, 3)}));
    site_map("tbroken Broken <broken.pfb\n"
             "tnoenc CMR10 <missing.enc <cmr10.pfb\n"
             "tbadenc CMR10 <bad.enc <cmr10.pfb\n"
             "tnofile NoFile <nofile.pfb\n"
             "tnotfm CMR10 <cmr10.pfb\n"
             "tfifo Fifo <fifo.pfb\n");
    struct Case {
        const char* font;
        const char* message;
    } cases[] = {
        {"tbroken", "ovelo: the outline file ./broken.pfb of font tbroken is damaged ("},
        {"tnoenc", "ovelo: can't find the encoding file missing.enc\n"
                   "ovelo: font tnoenc is not drawn from cmr10.pfb without its encoding "
                   "missing.enc\n"},
        {"tbadenc", "ovelo: bad.enc:1: 2 glyph names instead of 256; encoding not used\n"},
        {"tnofile", "ovelo: can't find the outline file nofile.pfb of font tnofile\n"},
        {"tnotfm", "ovelo: can't find the metric file tnotfm.tfm of font tnotfm\n"},
        {"tfifo", "ovelo: can't open the outline file ./fifo.pfb of font tfifo\n"},
    };
    for (const Case& c : cases) {
        reset_core();
        document({{0, c.font, 16}}, "A");
        kpse_fallback_font = const_cast<char*>("tstalt");
        Outcome o = run_caught([this] {
            open("doc.dvi");
            render();
        });
        kpse_fallback_font = nullptr;
        ASSERT_EQ(o.exit_code, -1) << c.font << ": " << o.box << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::string("ovelo: can't find font ") + c.font +
                             "; using tstalt instead at 600 dpi.\n"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(font_file_budget, 23) << c.font; // only the alternate's file is open
    }
}

// The map's lines are parsed when their font is looked for: a malformed later line gives
// way to the font's earlier one with one message, and lines of fonts never asked for say
// nothing. The site map's line replaces psfonts.map's.
TEST_F(OutlineFontTest, MapLinesAreParsedWhenTheirFontIsLookedFor) {
    site_map("tgood Good <good.pfb\n"
             "tgood Good <first.pfb <second.pfb\n"
             "tunused Unused \" SlantFont \" <u.pfb\n"
             "\"0.1 SlantFont\" tlate Late <late.pfb\n"
             "ptmr8r Site <site.pfb\n");
    std::map<std::string, std::string> files;
    Outcome o = run_caught([&] {
        for (const char* name : {"tgood", "tlate", "ptmr8r", "tgood"}) {
            const FontMapEntry* entry = find_font_map_entry(name);
            files[name] = entry != nullptr ? entry->font_file : "-";
        }
    });
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"tgood", "good.pfb"}, {"tlate", "late.pfb"}, {"ptmr8r", "site.pfb"}}));
    EXPECT_EQ(o.err, "ovelo: test.map:2: two font files; line skipped\n");
}

TEST_F(OutlineFontTest, CharacterWithoutAGlyphIsLeftBlankAndStillAdvances) {
    std::string names = "/Gaps [";
    for (int i = 0; i < 256; ++i)
        names += i == 'A' ? " /.notdef" : i == 'B' ? " /nosuchglyph" : i == 'C' ? " /C" : " /x";
    std::ofstream("gaps.enc") << names << " ] def\n";
    fixtures::TfmFont metric;
    metric.chars = {{'A', 1 << 19}, {'B', 1 << 19}, {'C', 1 << 19}};
    write("tgaps.tfm", fixtures::tfm_file(metric));
    site_map("tgaps CMR10 <gaps.enc <cmr10.pfb\n");
    document({{0, "tgaps", 16}}, "ABCD");
    Outcome o = run_caught([this] {
        open("doc.dvi");
        render();
    });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    EXPECT_NE(o.err.find("ovelo: the encoding names no glyph for character 65 of font tgaps; "
                         "left blank\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("ovelo: cmr10.pfb has no glyph /nosuchglyph for character 66; left "
                         "blank\n"),
              std::string::npos)
        << o.err;
    // 'D' is not in the TFM file: the usual lost-character message.
    EXPECT_NE(o.err.find("Character 68 not defined in font tgaps\n"), std::string::npos) << o.err;
    Font* f = font("tgaps");
    ASSERT_TRUE(f && f->outline);
    for (unsigned char c : {'A', 'B'}) {
        EXPECT_TRUE(f->glyphs[c].raster.has_bits());
        EXPECT_EQ(f->glyphs[c].raster.width, 0);
        EXPECT_EQ(f->glyphs[c].advance, 8 << 16); // half of the 16-pixel em
    }
    EXPECT_GT(f->glyphs['C'].raster.width, 5);
    // 'C' stands 16 pixels right of the origin, after the two blank advances.
    int column = -1;
    for (int x = 0; x < 40 && column < 0; ++x)
        for (int y = 0; y < 30; ++y)
            if (ink(x + 1, y + 1)) {
                column = x;
                break;
            }
    EXPECT_NEAR(column, 16 - f->glyphs['C'].ref_x, 1);
}

} // namespace

TEST_F(OutlineFontTest, OpenTypeOutlineByGlyphNameAndByItsOwnEncoding) {
    if (kpsewhich("lmroman10-regular.otf").empty() || kpsewhich("lm-rm.enc").empty())
        GTEST_SKIP() << "Latin Modern's OpenType files are not installed";
    fixtures::TfmFont metric;
    metric.chars = {{'H', 3 << 18}};
    write("totfenc.tfm", fixtures::tfm_file(metric));
    write("totfown.tfm", fixtures::tfm_file(metric));
    // Through the encoding's glyph names, and through the font's own (Unicode) map.
    site_map("totfenc LMRoman10-Regular <lm-rm.enc <lmroman10-regular.otf\n"
             "totfown LMRoman10-Regular <lmroman10-regular.otf\n");
    document({{0, "totfenc", 16}, {1, "totfown", 16}}, "H");
    Outcome o = run_caught([this] {
        open("doc.dvi");
        render();
    });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    EXPECT_EQ(o.err.find("ovelo:"), std::string::npos) << o.err;
    for (const char* name : {"totfenc", "totfown"}) {
        Font* f = font(name);
        ASSERT_TRUE(f && f->outline) << name;
        const Glyph& h = f->glyphs['H'];
        EXPECT_NEAR(h.raster.height, 11, 1) << name; // cap height 0.683 of a 16-pixel em
        EXPECT_EQ(h.advance, 12 << 16) << name;
    }
}
