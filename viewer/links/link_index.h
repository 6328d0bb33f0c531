// SPDX-License-Identifier: MIT
// The open document's links, collected a page at a time as pages are shown, and its named
// destinations, looked for in pages not yet read only when a link asks for one.
//
// A page is read by the page interpreter with `links_device` (no pixels are drawn) the first
// time it is asked for; what it holds is kept until the document is read again (another file,
// or the same file with another time or size). Reading needs the DVI file open, as a drawing
// does: a page asked for while it is closed is read on a later ask. All of this runs on the
// window's thread, the one that draws; the cache is that thread's.
#pragma once

#include <optional>
#include <string>

#include "platform/gdi/gdi.h"
#include "viewer/core/device.h"
#include "viewer/links/links.h"

namespace links {

// Specials, glyphs and rules of a page into the collector the index reads pages with.
extern const Device links_device;

// The links and destinations of page index `page`; nullptr for a page the file lacks or one
// that cannot be read now (the file closed, a damaged page: what was collected before the
// fault is kept).
const PageLinks* page_links(int page);

struct Place {
    int page = 0;
    double x = 0, y = 0; // as Destination
};
// Where destination `name` is: the pages read so far first, then the others from the first on.
std::optional<Place> find_destination(const std::string& name);

// The link whose box holds page point (x, y) on page index `page`, or nullptr.
const Link* link_at(int page, double x, double y);

// Forgets every page (the next ask reads the file again).
void forget_links();

// Page points and the pixels of a view at shrink factor s: what the drawing puts at page point
// (x, y) shows at view pixel (x / s + 1.5, y / s + 1.5), counted from the page's frame corner.
inline double view_from_page(double u, int s) {
    return u / s + 1.5;
}
inline double page_from_view(int pixel, int s) {
    return (pixel - 1) * static_cast<double>(s);
}

// Draws the borders the links of page index `page` ask for into dc, whose pixel (origin_x,
// origin_y) is the page's frame corner, at shrink factor s; only pixels inside clip change.
void draw_link_borders(HDC dc, int page, int origin_x, int origin_y, int s, const RECT& clip);

} // namespace links
