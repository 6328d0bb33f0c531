// SPDX-License-Identifier: MIT
// The glyph budget: least recently used glyphs go once it is exceeded, come back the same when
// set again, and glyphs that must stay (queued, empty, just drawn) stay.
#include <atomic>
#include <map>
#include <thread>

#include "raster_support.h"
#include "viewer/raster/glyph_budget.h"
#include "viewer/raster/glyph_view.h"
#include "viewer/raster/pk_font.h"
#include "viewer/raster/shrink.h"

using namespace fixtures;
using namespace raster_test;

namespace {

// Four 64 x 64 characters 'A'..'D' of different shapes, scanned, with the font in the registry
// (the budget looks for glyphs there) until the test ends.
struct BudgetFont {
    MemFont font;
    std::size_t saved_budget = glyph_budget();

    static Bytes file() {
        PkWriter w;
        w.pre();
        for (int i = 0; i < 4; ++i) {
            std::vector<std::string> rows(64, std::string(64, '.'));
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if ((x * (i + 1) + y) % 7 < 3) rows[y][x] = '#';
            w.glyph(pixel_glyph('A' + i, rows, 64));
        }
        return w.finish();
    }

    BudgetFont() : font(file()) {
        scan_pk_font(*font, false);
        font_registry.swap(font.font);
    }
    ~BudgetFont() {
        font_registry.swap(font.font);
        set_glyph_budget(saved_budget);
    }
    Font& f() { return *font_registry; }
    Glyph& glyph(char c) { return f().glyphs[static_cast<unsigned char>(c)]; }

    // A glyph drawn in a view shrunk by 2: decoded when it has no bits, shrunk, charged.
    void set(char c) { glyph_for_view(f(), c, GlyphView{2, false, true}); }
};

TEST(GlyphBudget, LeastRecentlyUsedGlyphsGoAndComeBackTheSame) {
    BudgetFont font;
    std::map<char, std::vector<std::string>> shapes;
    for (char c : {'A', 'B', 'C', 'D'}) {
        font.set(c);
        shapes[c] = raster_rows(font.glyph(c).raster);
    }
    const std::size_t one = glyph_bytes(font.glyph('A'));
    ASSERT_GT(one, 0u);
    // Room for three glyphs: a sweep keeps at most three quarters, two of them.
    set_glyph_budget(3 * one);
    std::uint64_t released = glyphs_released();
    font.set('A'); // most recent: B and C are the oldest
    EXPECT_LE(glyph_bytes_held(), 3 * one);
    EXPECT_EQ(glyphs_released() - released, 2u);
    EXPECT_FALSE(font.glyph('B').raster.has_bits());
    EXPECT_FALSE(font.glyph('C').raster.has_bits());
    EXPECT_TRUE(font.glyph('D').raster.has_bits());
    EXPECT_TRUE(font.glyph('A').raster.has_bits());
    // Decoded again from the file, bit for bit as before.
    for (char c : {'B', 'C'}) {
        font.set(c);
        EXPECT_EQ(raster_rows(font.glyph(c).raster), shapes[c]) << c;
        EXPECT_LE(glyph_bytes_held(), 3 * one + one / 4 + 1) << c;
    }
}

TEST(GlyphBudget, QueuedAndCurrentGlyphsAreKept) {
    BudgetFont font;
    for (char c : {'A', 'B', 'C'})
        font.set(c);
    const std::size_t one = glyph_bytes(font.glyph('A'));
    font.glyph('A').queued = true; // the workers' until they hand it back
    set_glyph_budget(one);
    font.set('D');
    EXPECT_TRUE(font.glyph('A').raster.has_bits());
    EXPECT_TRUE(font.glyph('D').raster.has_bits());
    EXPECT_FALSE(font.glyph('B').raster.has_bits());
    EXPECT_FALSE(font.glyph('C').raster.has_bits());
    font.glyph('A').queued = false;
    // Nothing else to release: no sweep again until a quarter of the budget more is charged.
    std::uint64_t released = glyphs_released();
    font.set('D');
    EXPECT_EQ(glyphs_released(), released);
}

// The pixels a view is handed and where its reference point lies in them.
struct Handed {
    std::vector<unsigned char> bytes;
    int depth, width, height, ref_x, ref_y;
    std::int32_t advance;
    bool operator==(const Handed&) const = default;
};

Handed hand(Font& font, int code, const GlyphView& view) {
    ReadyGlyph g = glyph_for_view(font, code, view);
    const Image& i = g.image;
    std::vector<unsigned char> bytes;
    if (i.data != nullptr) bytes.assign(i.data, i.data + i.height * i.bytes_per_line);
    return Handed{bytes, i.depth, i.width, i.height, g.ref_x, g.ref_y, g.advance};
}

TEST(GlyphBudget, DrawingsOnSeveralThreadsGetTheSamePixelsWhileGlyphsComeAndGo) {
    BudgetFont font;
    const GlyphView views[] = {
        {1, false, true, true}, {2, false, true, true}, {2, true, true, true}};
    std::map<std::pair<char, int>, Handed> wanted;
    for (char c : {'A', 'B', 'C', 'D'})
        for (int v = 0; v < 3; ++v)
            wanted[{c, v}] = hand(font.f(), c, views[v]);
    // Room for about two glyphs: almost every first use of a view releases others meanwhile.
    set_glyph_budget(2 * glyph_bytes(font.glyph('A')));
    std::uint64_t released = glyphs_released();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                char c = static_cast<char>('A' + (i * 7 + t) % 4);
                int v = (i + t) % 3;
                if (!(hand(font.f(), c, views[v]) == wanted[{c, v}])) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(glyphs_released(), released);
}

} // namespace
