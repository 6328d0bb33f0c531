// SPDX-License-Identifier: MIT
// Hypertext links of a page and the document's named destinations.
//
// Two kinds of DVI mark them. hyperref with the dvips driver writes PostScript: "H.S" where a
// link (or a destination) begins, "H.R", "N H.L" or "N H.A" where it ends, then a pdfmark that
// says what it was: "/ANN" with "/Subtype /Link" for a link (its target "/Dest (name)" or an
// action's "/URI (url)" or "/F (file)", its border "/Border [h v width]" and colour "/Color" or
// "/C"), "/DEST" for a named destination, whose "H.V" is the point where "H.S" began and its
// end's top. hypertex writes "html:<a href="...">" ... "html:</a>" around a link and
// "html:<a name="...">" at a destination.
//
// A `LinkCollector` is fed one page's specials and ink (glyph and rule boxes) in reading order
// and gathers the page's `PageLinks`. A link that breaks over lines gets one box per line of its
// ink; one on a single line the box its start and end mark. It knows nothing of windows or of
// the interpreter: link_index.h runs pages through it and keeps the document's results.
//
// Coordinates are unshrunk pixels of the page (the drawing's position without the half-pixel
// origin it adds for its shrink factor), y downwards; boxes have exclusive right and bottom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace links {

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

enum class LinkKind {
    destination, // a name in this document
    url,         // a URL with its scheme ("https://...", "mailto:...", "file:...")
    file,        // a file name, relative to the document's directory
};

struct Link {
    std::vector<Box> boxes;
    LinkKind kind = LinkKind::destination;
    std::string target;
    // The border the document asks for, in big points (0: none), and its colour (0xRRGGBB).
    double border_width = 0;
    std::uint32_t border_colour = 0;
    bool underline = false; // only the bottom edge (/BS with /S /U)
};

struct Destination {
    std::string name;
    double x = 0, y = 0; // the point shown at the top-left of the view when the link is taken
};

struct PageLinks {
    std::vector<Link> links;
    std::vector<Destination> destinations;
};

struct LinkCollector {
    double pixels_per_bp = 600.0 / 72; // the page's resolution, for the marks' lengths in points
    PageLinks page;
    // The last "H.S" and its end, as the pdfmark after them reads them.
    bool started = false, ended = false;
    double start_x = 0, start_bottom = 0; // lower-left corner
    double end_x = 0, end_top = 0;        // upper-right corner
    double view_top = 0;                  // the y of "H.V"
    // An open "<a href=...>" of hypertex.
    bool in_href = false;
    Link href;
    // The ink since the last start mark, one box per line.
    std::vector<Box> ink_lines;
};

// Starts a page: forgets what the last one held.
void begin_collecting(LinkCollector& collector, double pixels_per_inch);
// A special's text met at (x, y); anything that is no link mark is passed over.
void collect_special(LinkCollector& collector, std::string_view text, double x, double y);
// A glyph or rule drawn at box.
void collect_ink(LinkCollector& collector, const Box& box);

// The PostScript string (or name) value of `key` in a pdfmark's text ("/Dest (a\)b)" gives
// "a)b"); empty when the key has no string value. Exposed for tests.
std::string pdfmark_string(std::string_view text, std::string_view key);

} // namespace links
