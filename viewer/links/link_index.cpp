// SPDX-License-Identifier: MIT
#include "viewer/links/link_index.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"

namespace links {

namespace {

// The page being read: links_device's state in the drawing's context.
LinkCollector& reading(DrawContext& context) {
    // read_page stores the address of its collector in device_state before it runs the page; this
    // cast depends on that.
    return *static_cast<LinkCollector*>(context.device_state);
}

int view_shrink() {
    return target_window.shrink > 0 ? target_window.shrink : 1;
}

// The interpreter's position as a page point: the drawing adds 1.5 pixels of its factor.
double page_x(const DrawContext& context) {
    // state.h counts 65536ths of a pixel. With h = 6553600 and shrink 4 this gives 100 - 6 = 94,
    // and view_from_page leads back to 94 / 4 + 1.5 = 25, which is 100 / 4.
    return context.state.h / 65536.0 - 1.5 * view_shrink();
}
double page_y(const DrawContext& context) {
    return context.state.v / 65536.0 - 1.5 * view_shrink();
}

void on_glyph(DrawContext& context, Font& font, int code, int, int) {
    const Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    LinkCollector& collector = reading(context);
    double x = page_x(context), y = page_y(context);
    Box box;
    if (g.raster.has_bits()) {
        // The reference point lies (ref_x, ref_y) inside the bitmap, so the ink starts that far
        // left of and above the position.
        box = Box{x - g.ref_x, y - g.ref_y, x - g.ref_x + g.raster.width,
                  y - g.ref_y + g.raster.height};
    } else {
        // Not decoded: its advance, and the height of ten-point text.
        double pt = collector.pixels_per_bp * 72 / 72.27;
        // The width is at least 1 because add_ink drops a box without area, which would leave the
        // glyph out of its link.
        box = Box{x, y - 7 * pt, x + std::max(1.0, g.advance / 65536.0), y + 2 * pt};
    }
    collect_ink(collector, box);
}

void on_rule(DrawContext& context, int x, int y, int width, int height) {
    int s = view_shrink();
    // Rules arrive in view pixels, so this inverts view_from_page: at shrink 4, x = 25 becomes (25
    // - 1.5) * 4 = 94, and a width of 3 becomes 12.
    double left = (x - 1.5) * s, top = (y - 1.5) * s;
    collect_ink(reading(context), Box{left, top, left + width * s, top + height * s});
}

void on_special(DrawContext& context, const char* text, int, int) {
    collect_special(reading(context), text, page_x(context), page_y(context));
}

struct DocumentStamp {
    std::string name;
    std::int64_t mtime = 0, size = 0;
    std::size_t pages = 0;
    bool operator==(const DocumentStamp&) const = default;
};

struct Index {
    DocumentStamp stamp;
    // An empty slot is a page not read yet; a slot with an empty PageLinks was read and holds
    // nothing, so it is not read again.
    std::vector<std::optional<PageLinks>> pages;
};
// The window thread's cache of the open document.
Index index;

DocumentStamp current_stamp() {
    return DocumentStamp{dvi_file.name, dvi_file.recorded_mtime, dvi_file.recorded_size,
                         dvi_file.page_offsets.size()};
}

void check_document() {
    DocumentStamp now = current_stamp();
    if (now == index.stamp && index.pages.size() == now.pages) return;
    index.stamp = now;
    // Dropping the slots also ends the life of the pointers that page_links and link_at gave out,
    // so callers must not keep them across a change of document.
    index.pages.assign(now.pages, std::nullopt);
}

// Reads page `page` through links_device; false when it cannot be read now.
bool read_page(int page, PageLinks& out) {
    if (dvi_file.stream == nullptr || dvi_file.rewrite_pending) return false;
    LinkCollector collector;
    begin_collecting(collector, option_values.pixelsPerInch);
    // Glyphs reach a device only in the pass that draws them; nothing is drawn here.
    bool pass = foreground_pass;
    // The flag is shared with the drawing, so its old value is put back below the handlers,
    // whether the page was read whole or broke off.
    foreground_pass = true;
    DrawContext context;
    context.device_state = &collector;
    bool whole = true;
    try {
        PageErrorContext errors;
        run_page(context, page, links_device);
    } catch (const PageError&) {
        whole = false;
    } catch (const DocumentError&) {
        whole = false;
    }
    foreground_pass = pass;
    out = std::move(collector.page);
    // A damaged page counts as read when something was found before the fault; otherwise its slot
    // stays empty and the next ask tries again.
    return whole || !out.links.empty() || !out.destinations.empty();
}

bool inside(const Box& b, double x, double y) {
    // Left and top edges belong to the box, right and bottom ones do not, so a point on the edge
    // two boxes share hits one of them.
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

} // namespace

const Device links_device = {nullptr, nullptr, on_glyph, on_rule, on_special, nullptr, nullptr};

const PageLinks* page_links(int page) {
    check_document();
    if (page < 0 || page >= static_cast<int>(index.pages.size())) return nullptr;
    auto& slot = index.pages[static_cast<std::size_t>(page)];
    if (!slot) {
        PageLinks read;
        if (!read_page(page, read)) return nullptr;
        slot = std::move(read);
    }
    return &*slot;
}

std::optional<Place> find_destination(const std::string& name) {
    check_document();
    auto look = [&](int page) -> std::optional<Place> {
        const auto& slot = index.pages[static_cast<std::size_t>(page)];
        if (!slot) return std::nullopt;
        for (const Destination& d : slot->destinations)
            if (d.name == name) return Place{page, d.x, d.y};
        return std::nullopt;
    };
    int count = static_cast<int>(index.pages.size());
    // These pages cost no reading. A name defined both on unread page 2 and on read page 7
    // therefore gives page 7.
    for (int p = 0; p < count; ++p)
        if (auto found = look(p)) return found;
    for (int p = 0; p < count; ++p) {
        if (index.pages[static_cast<std::size_t>(p)]) continue;
        // An unreadable page is passed over and does not end the search.
        if (page_links(p) == nullptr) continue;
        if (auto found = look(p)) return found;
    }
    return std::nullopt;
}

const Link* link_at(int page, double x, double y) {
    const PageLinks* links = page_links(page);
    if (links == nullptr) return nullptr;
    for (const Link& link : links->links)
        for (const Box& b : link.boxes)
            if (inside(b, x, y)) return &link;
    return nullptr;
}

void forget_links() {
    index = Index{};
}

void draw_link_borders(HDC dc, int page, int origin_x, int origin_y, int s, const RECT& clip) {
    const PageLinks* links = page_links(page);
    // A shrink factor of 0 would divide by zero in view_from_page.
    if (links == nullptr || s < 1) return;
    double pixels_per_bp =
        (option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600) / 72.0;
    for (const Link& link : links->links) {
        if (link.border_width <= 0) continue;
        // A width of 1 at 600 pixels per inch is 8.33 page pixels: 2 at shrink 4, while at shrink
        // 20 it rounds to 0 and is raised to 1.
        int w = std::max(1, static_cast<int>(std::lround(link.border_width * pixels_per_bp / s)));
        HBRUSH brush = CreateSolidBrush(RGB(static_cast<int>(link.border_colour >> 16 & 0xFF),
                                            static_cast<int>(link.border_colour >> 8 & 0xFF),
                                            static_cast<int>(link.border_colour & 0xFF)));
        for (const Box& b : link.boxes) {
            // Rounding outwards, down here and up for right and bottom, keeps the whole box within
            // the frame.
            int left = origin_x + static_cast<int>(std::floor(view_from_page(b.left, s)));
            int top = origin_y + static_cast<int>(std::floor(view_from_page(b.top, s)));
            int right = origin_x + static_cast<int>(std::ceil(view_from_page(b.right, s)));
            int bottom = origin_y + static_cast<int>(std::ceil(view_from_page(b.bottom, s)));
            // Room for two edges side by side keeps opposite edges of a tiny box from overlapping.
            right = std::max(right, left + 2 * w);
            bottom = std::max(bottom, top + 2 * w);
            // The bottom edge must stay first: an underlined link draws just edges[0].
            RECT edges[4] = {{left, bottom - w, right, bottom},
                             {left, top, right, top + w},
                             {left, top, left + w, bottom},
                             {right - w, top, right, bottom}};
            int n = link.underline ? 1 : 4;
            for (int k = 0; k < n; ++k) {
                RECT r{};
                if (IntersectRect(&r, &edges[k], &clip)) FillRect(dc, &r, brush);
            }
        }
        DeleteObject(brush);
    }
}

} // namespace links
