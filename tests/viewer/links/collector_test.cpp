// SPDX-License-Identifier: MIT
// The link marks of hyperref (dvips driver) and hypertex, fed to a collector as the
// interpreter meets them: the boxes, targets, borders and destinations a page gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/links/links.h"

namespace {

using links::Box;
using links::LinkCollector;
using links::LinkKind;

// At 72 dpi a big point is a pixel.
LinkCollector fresh() {
    // The collector carries the marks, the open link and the finished page from call to call, so
    // each test starts with its own.
    LinkCollector c;
    links::begin_collecting(c, 72);
    return c;
}

// Wraps the body as hyperref's dvips driver writes it. The position is that of the special on the
// page in pixels, with y growing downwards.
void ps(LinkCollector& c, const std::string& body, double x, double y) {
    links::collect_special(c, "ps:SDict begin " + body + " end", x, y);
}

// The annotation closes a link whose extent was given by earlier H.S and H.R marks; H.B stands
// where the rectangle would be. Its colour is red, its border 1 point wide and its target
// section.2.
const char* const ref_annotation =
    "[/Color [1 0 0]/H /I/Border [0 0 1]BorderArrayPatch/Subtype /Link/Dest (section.2) cvn "
    "H.B /ANN pdfmark";

// H.S gives the left and bottom edge (100, 202), H.R the right and top edge (140, 192). Widened by
// 1 on each side, that is 99, 191, 141, 203. The ink reaches up to 190 but does not count here:
// from it the top would be 190 or, widened, 189.
TEST(LinkCollector, OneLineLinkTakesTheBoxItsMarksSpan) {
    LinkCollector c = fresh();
    ps(c, "H.S", 100, 202);
    links::collect_ink(c, Box{101, 190, 140, 202});
    ps(c, "H.R", 140, 192);
    ps(c, ref_annotation, 140, 200);
    ASSERT_EQ(c.page.links.size(), 1u);
    const links::Link& link = c.page.links[0];
    EXPECT_EQ(link.kind, LinkKind::destination);
    EXPECT_EQ(link.target, "section.2");
    ASSERT_EQ(link.boxes.size(), 1u);
    // One point of border round the marks.
    EXPECT_DOUBLE_EQ(link.boxes[0].left, 99);
    EXPECT_DOUBLE_EQ(link.boxes[0].bottom, 203);
    EXPECT_DOUBLE_EQ(link.boxes[0].right, 141);
    EXPECT_DOUBLE_EQ(link.boxes[0].top, 191);
    EXPECT_DOUBLE_EQ(link.border_width, 1);
    EXPECT_EQ(link.border_colour, 0xFF0000u);
}

// H.R lies to the left of H.S (120 against 300), so the two marks cannot span a rectangle and the
// ink gives the boxes instead. The first line joins 301 to 320 and 321 to 400 into 301 to 400,
// with the smaller top, 90, of the taller letter. The second joins 50 to 90 and 91 to 120. No
// border is added round these boxes.
TEST(LinkCollector, LinkBrokenOverLinesGetsABoxPerLine) {
    LinkCollector c = fresh();
    ps(c, "H.S", 300, 102);
    links::collect_ink(c, Box{301, 92, 320, 102});
    links::collect_ink(c, Box{321, 90, 400, 103}); // a taller letter of the same line
    links::collect_ink(c, Box{50, 104, 90, 115});  // the next line
    links::collect_ink(c, Box{91, 105, 120, 115});
    ps(c, "H.R", 120, 106);
    ps(c,
       "[/H /I/Border [0 0 1]BorderArrayPatch/Color [0 1 1]/Action <</Subtype/URI/URI(https://"
       "example.org/a\\)b)>>/Subtype /Link H.B /ANN pdfmark",
       120, 114);
    ASSERT_EQ(c.page.links.size(), 1u);
    const links::Link& link = c.page.links[0];
    EXPECT_EQ(link.kind, LinkKind::url);
    // The backslash before the parenthesis is PostScript quoting and must not reach the address.
    EXPECT_EQ(link.target, "https://example.org/a)b");
    EXPECT_EQ(link.border_colour, 0x00FFFFu);
    ASSERT_EQ(link.boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(link.boxes[0].left, 301);
    EXPECT_DOUBLE_EQ(link.boxes[0].right, 400);
    EXPECT_DOUBLE_EQ(link.boxes[0].top, 90);
    EXPECT_DOUBLE_EQ(link.boxes[1].left, 50);
    EXPECT_DOUBLE_EQ(link.boxes[1].right, 120);
}

// The width is the third number of /Border, 1 when there is none, and /W in /BS wins over it: 3,
// not 1, in the fifth case. The number of colour components picks the model: one is grey, three
// RGB, four CMYK, and none means no border. Grey 0.5 is 127.5 of 255, rounded to 128 or 0x80.
TEST(LinkCollector, BordersAsTheAnnotationAsks) {
    struct Case {
        const char* attributes;
        double width;
        std::uint32_t colour;
        bool underline;
    };
    const Case cases[] = {
        {"/Border [0 0 0]/Color [1 0 0]", 0, 0xFF0000u, false},   // hidelinks, colorlinks
        {"/Border [0 0 2 [3 2]]/C [0 0 1]", 2, 0x0000FFu, false}, // dashed, /C
        {"/Color [0.5]", 1, 0x808080u, false},                    // default width, grey
        {"/Border [0 0 1]/Color []", 0, 0, false},                // no colour: not drawn
        {"/Border [0 0 1]/BS <</W 3/S /U>>/Color [0 1 0]", 3, 0x00FF00u, true},
        {"/Border [0 0 1]/Color [0 0 0 1]", 1, 0x000000u, false}, // CMYK black
    };
    for (const Case& k : cases) {
        LinkCollector c = fresh();
        ps(c, "H.S", 10, 20);
        ps(c, "H.R", 50, 10);
        ps(c, std::string("[") + k.attributes + "/Subtype /Link/Dest (x) cvn H.B /ANN pdfmark", 50,
           20);
        ASSERT_EQ(c.page.links.size(), 1u) << k.attributes;
        EXPECT_DOUBLE_EQ(c.page.links[0].border_width, k.width) << k.attributes;
        // A border of width 0 is not drawn, so its colour is left unchecked; the red of the first
        // case is never compared.
        if (k.width > 0) {
            EXPECT_EQ(c.page.links[0].border_colour, k.colour) << k.attributes;
        }
        EXPECT_EQ(c.page.links[0].underline, k.underline) << k.attributes;
    }
}

TEST(LinkCollector, NamedDestinations) {
    LinkCollector c = fresh();
    // \label after a section head: H.S, "12 H.A" (a box 10 points high), the pdfmark with H.V.
    ps(c, "H.S", 80, 300);
    // The height moves the destination from the baseline to the top of the line: 300 - 10 = 290. A
    // jump to the baseline would leave the heading above the view.
    ps(c, "12 H.A", 80, 300);
    ps(c, "[/View [/XYZ H.V]/Dest (section.2) cvn /DEST pdfmark", 80, 300);
    // hyperref's \hypertarget: H.S, H.R.
    ps(c, "H.S", 90, 400);
    // Here H.R gives the top, 390, while x stays the 90 of H.S.
    ps(c, "H.R", 90, 390);
    ps(c, "[/View [/XYZ H.V]/Dest (tgt) cvn /DEST pdfmark", 90, 400);
    // Without H.V: the point of the mark; a name object as the name.
    ps(c, "[/View [/Fit]/Dest /plain /DEST pdfmark", 5, 6);
    // hypertex.
    links::collect_special(c, "html:<a name=\"cite.knuth\">", 70, 500);
    links::collect_special(c, "html:</a>", 100, 500);
    // Tag and attribute names match in either case, and the value needs no quotes. The destination
    // is recorded from the opening tag alone, as no closing tag follows.
    links::collect_special(c, "html:<A NAME=bare>", 1, 2);
    ASSERT_EQ(c.page.destinations.size(), 5u);
    struct Want {
        const char* name;
        double x, y;
    };
    const Want want[] = {{"section.2", 80, 290},
                         {"tgt", 90, 390},
                         {"plain", 5, 6},
                         {"cite.knuth", 70, 500},
                         {"bare", 1, 2}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.page.destinations[i].name, want[i].name);
        EXPECT_DOUBLE_EQ(c.page.destinations[i].x, want[i].x) << want[i].name;
        EXPECT_DOUBLE_EQ(c.page.destinations[i].y, want[i].y) << want[i].name;
    }
    // An anchor with only a name is a place to jump to, not something to click, even when it is
    // closed.
    EXPECT_TRUE(c.page.links.empty());
}

// A leading # means a place in this document and is dropped from the target. A scheme such as
// https: or mailto: makes a URL. Anything else is a file, and other.dvi#here keeps its fragment.
TEST(LinkCollector, HypertexLinksAreTheirInk) {
    struct Case {
        const char* href;
        LinkKind kind;
        const char* target;
    };
    const Case cases[] = {
        {"<a href=\"#section.2\">", LinkKind::destination, "section.2"},
        {"<a href=\"https://example.org/x\">", LinkKind::url, "https://example.org/x"},
        {"<a href='mailto:a@b.org'>", LinkKind::url, "mailto:a@b.org"},
        {"<a href=other.dvi#here>", LinkKind::file, "other.dvi#here"},
    };
    for (const Case& k : cases) {
        LinkCollector c = fresh();
        links::collect_special(c, std::string("html:") + k.href, 10, 20);
        links::collect_ink(c, Box{10, 10, 40, 22});
        // Starts lower and further left than the first box, as text on a new line does, so it
        // becomes a box of its own.
        links::collect_ink(c, Box{5, 30, 25, 42});
        links::collect_special(c, "html:</a>", 25, 40);
        ASSERT_EQ(c.page.links.size(), 1u) << k.href;
        EXPECT_EQ(c.page.links[0].kind, k.kind) << k.href;
        EXPECT_EQ(c.page.links[0].target, k.target) << k.href;
        EXPECT_EQ(c.page.links[0].boxes.size(), 2u) << k.href;
        EXPECT_DOUBLE_EQ(c.page.links[0].border_width, 0) << k.href;
    }
}

// All inputs go through one collector, so whatever one of them left open would show up in the
// checks at the end.
TEST(LinkCollector, WhatIsNoLinkLeavesNothing) {
    LinkCollector c = fresh();
    // Ink outside a link, an empty href, a link without ink, other pdfmarks and PostScript.
    links::collect_ink(c, Box{0, 0, 10, 10});
    links::collect_special(c, "html:<a href=\"\">", 0, 0);
    links::collect_ink(c, Box{0, 0, 10, 10});
    links::collect_special(c, "html:</a>", 0, 0);
    links::collect_special(c, "html:<a href=\"#x\">", 0, 0);
    links::collect_special(c, "html:</a>", 0, 0);
    // A second closing tag, with no link open.
    links::collect_special(c, "html:</a>", 0, 0);
    ps(c, "[/Count -0/Dest (section.1) cvn/Title (Intro) /OUT pdfmark", 0, 0);
    ps(c, "[/PageMode /UseOutlines/Page 1/View [/Fit] /DOCVIEW pdfmark", 0, 0);
    ps(c, "[/Subtype /Link/Action /JavaScript H.B /ANN pdfmark", 0, 0);
    links::collect_special(c, "ps:SDict begin H.S", 0, 0); // no "end": still the mark
    // The H.S before this is still pending, but the string never ends, so there is no target and
    // no link is made.
    ps(c, "[/Subtype /Link/Dest (unterminated cvn H.B /ANN pdfmark", 0, 0);
    links::collect_special(c, "ps: 0 0 moveto", 0, 0);
    links::collect_special(c, "color push rgb 1 0 0", 0, 0);
    EXPECT_TRUE(c.page.links.empty());
    EXPECT_TRUE(c.page.destinations.empty());
}

// The key must match a whole name, so /Dest passes over /Destination. In /Subtype/URI/URI(...) the
// first /URI is itself a value, and the string after the second is wanted. A name will do as the
// value of /Dest but not of /URI.
TEST(PdfmarkString, Values) {
    struct Case {
        const char* text;
        const char* key;
        const char* want;
    };
    // Balanced parentheses inside a string need no backslash. Octal 101 and hexadecimal 41 are
    // both 65, the letter A. A string that never closes gives an empty result rather than the part
    // read.
    const Case cases[] = {
        {"/Dest (a\\(b\\)c) cvn", "/Dest", "a(b)c"},
        {"/Dest (nested (parens) ok) cvn", "/Dest", "nested (parens) ok"},
        {"/Dest (\\101\\102) cvn", "/Dest", "AB"},
        {"/Dest <414243> cvn", "/Dest", "ABC"},
        {"/Dest /name /DEST", "/Dest", "name"},
        {"/Subtype/URI/URI(http://x)", "/URI", "http://x"},
        {"/Destination (no) /Dest (yes)", "/Dest", "yes"},
        {"/Action <</S/GoToR/F(file.pdf)>>", "/F", "file.pdf"},
        {"/URI /Name", "/URI", ""},
        {"/Dest (open", "/Dest", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(links::pdfmark_string(k.text, k.key), k.want) << k.text;
}

} // namespace
