// SPDX-License-Identifier: MIT
#include "fuzz/samples.h"

#include <string_view>
#include <vector>

#include "tests/fixtures/builders/fixtures.h"

namespace fuzz {

namespace {

std::string text_of(const fixtures::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The three DVI samples end with this same postamble, so a change here reaches all of them.
fixtures::DviPost page_post() {
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    return post;
}

} // namespace

// The codes A, B and C are the ones that the macros of sample_vf and the pages of sample_dvi set,
// so a glyph renamed here goes missing there.
std::string sample_pk() {
    fixtures::PkWriter pk;
    pk.pre();
    pk.glyph(fixtures::pixel_glyph(
        'A', {"..##..", ".#..#.", "#....#", "######", "#....#", "#....#"}, 8));
    pk.glyph(fixtures::pixel_glyph('B', {"#####.", "#....#", "#####.", "#....#", "#####."}, 8));
    // A bigger glyph with long runs and repeated rows.
    std::vector<std::string> rows;
    // Both row patterns are 30 wide (2 + 26 + 2 for the hollow one). Rows 0 to 3 are solid, 4 to 7
    // hollow, and so on, which makes three such bands in 24 rows.
    for (int i = 0; i < 24; ++i)
        rows.push_back(i % 8 < 4 ? std::string(30, '#') : "##" + std::string(26, '.') + "##");
    pk.glyph(fixtures::pixel_glyph('C', rows, 32));
    pk.xxx("pk special").yyy(7).no_op();
    return text_of(pk.finish());
}

std::string sample_vf() {
    fixtures::VfWriter vf;
    fixtures::DviFontDef sub;
    sub.scale = 1 << 20;
    sub.design = 2020848; // 600 dpi inside a virtual font of conversion 1
    sub.name = "tstf";
    vf.pre().fnt_def(sub);
    fixtures::DviWriter m;
    // The pop drops both the raise of 3 and the advance of B, so the second A starts where the
    // first one ended.
    m.set_char('A')
        .push()
        .down(-3)
        .set_char('B')
        .pop()
        .xxx("color push rgb 1 0 0")
        .set_char('A')
        .xxx("color pop")
        .set_rule(2, 5);
    fixtures::VfChar c;
    c.code = 'a';
    c.tfm_width = 24 << 16;
    c.dvi = m.bytes();
    vf.character(c);
    fixtures::DviWriter n;
    // sample_pk holds no glyph for 'a', so this macro also asks its font for a missing character.
    // The width set for the first macro is kept.
    n.set_char('C').right(4).put_char('a');
    c.code = 'b';
    c.dvi = n.bytes();
    vf.character(c);
    return text_of(vf.finish());
}

std::string sample_bmp() {
    fixtures::BmpImage image;
    image.width = 5;
    image.height = 3;
    image.bits = 8;
    image.palette = {fixtures::rgb(0, 0, 0), fixtures::rgb(255, 0, 0), fixtures::rgb(0, 0, 255)};
    // Fifteen palette indices, 5 to a row. At 8 bits a pixel a BMP row of 5 needs 3 bytes of
    // padding.
    image.pixels = {0, 1, 2, 1, 0, 1, 1, 1, 1, 1, 2, 0, 2, 0, 2};
    return text_of(fixtures::bmp_file(image));
}

std::string sample_dvi() {
    fixtures::DviWriter dvi;
    // A DVI unit is 254000/600 times 10^-7 m, which is 1/600 inch.
    dvi.pre(254000, 600, 1000);
    for (int page = 1; page <= 2; ++page) {
        dvi.bop(page);
        // Page 2 selects fonts 0 and 1 by number alone and relies on the definitions made here.
        if (page == 1)
            dvi.fnt_def(fixtures::pixel_font_def(0, "tstf"))
                .fnt_def(fixtures::pixel_font_def(1, "vtst"));
        dvi.down(40).right(30).fnt(0);
        // The pop returns to the line's left edge. The next line has none, so the one after it
        // starts to the right of C.
        dvi.push().set_char('A').set_char('B').set_rule(3, 20).pop();
        dvi.down(20).xxx("color push gray 0.5").set_char('C').xxx("color pop");
        dvi.down(20).fnt(1).set_char('a').set_char('b').fnt(0).set_char('A');
        dvi.xxx("em:graph pic.bmp,1cm,0.5cm").xxx("pn 8").xxx("pa 0 0").xxx("pa 300 200");
        dvi.xxx("fp").xxx("background rgb 1 1 0.5");
        dvi.eop();
    }
    return text_of(dvi.finish(page_post()));
}

std::string every_char_dvi(const std::string& name) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(fixtures::pixel_font_def(0, name)).fnt(0).down(30);
    for (int code = 0; code < 256; ++code) {
        // A row starts by returning to the left edge, moving down 12 and saving that place. Row
        // one has nothing to return from, and the pop after the loop closes the last row, so
        // pushes and pops balance.
        if (code % 16 == 0) {
            if (code > 0) dvi.pop();
            dvi.down(12).push();
        }
        dvi.set_char(static_cast<std::uint32_t>(code));
    }
    dvi.pop().eop();
    return text_of(dvi.finish(page_post()));
}

std::string specials_dvi(const std::string& specials) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(fixtures::pixel_font_def(0, "tstf")).fnt(0).down(60).right(40);
    std::size_t start = 0;
    // With <= an empty text still gives one empty special, and a text that ends in a newline gives
    // an empty one last: "a\n" makes two.
    while (start <= specials.size()) {
        std::size_t end = specials.find('\n', start);
        if (end == std::string::npos) end = specials.size();
        dvi.xxx(std::string_view(specials).substr(start, end - start)).set_char('A');
        start = end + 1;
    }
    dvi.eop();
    return text_of(dvi.finish(page_post()));
}

} // namespace fuzz
