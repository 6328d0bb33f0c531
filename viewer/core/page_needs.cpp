// SPDX-License-Identifier: MIT
#include "viewer/core/page_needs.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/interpreter.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/specials/special.h"

namespace {
bool lean_page_depths = true;
} // namespace

namespace {

struct Scan {
    std::uint32_t offset = 0; // the page's BOP when scanned; 0: not scanned
    PageNeeds needs;
};
std::vector<Scan> scans;

// The page scan's device: each special's text to the function in the context's device state.
using SpecialSink = std::function<void(const char* text)>;
const Device page_scan_device = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](DrawContext& context, const char* text, int, int) {
        (*static_cast<SpecialSink*>(context.device_state))(text);
    },
    nullptr,
    nullptr,
};

// Calls on_special(text) for each special of page index `page`, read by the interpreter
// without its characters. False when the stream is closed (suspended, or after a drawing
// error): nothing was learnt. A damaged page ends the scan quietly where the fault lies; the
// drawing of the page reports it.
bool scan_page_specials(int page, SpecialSink on_special) {
    if (dvi_file.stream == nullptr) return false;
    DrawContext context;
    context.specials_only = true;
    context.device_state = &on_special;
    try {
        PageErrorContext errors;
        run_page(context, page, page_scan_device);
    } catch (const PageError&) {
    } catch (const DocumentError&) {
    }
    return true;
}

bool scan_page(int page, PageNeeds& needs) {
    needs = {};
    return scan_page_specials(page, [&needs](const char* text) {
        unsigned kind = special_needs(text);
        needs.colour |= (kind & SPECIAL_COLOUR) != 0;
        needs.background |= (kind & SPECIAL_BACKGROUND) != 0;
        needs.figure |= (kind & SPECIAL_FIGURE) != 0;
        needs.picture |= (kind & SPECIAL_PICTURE) != 0;
        needs.shade |= (kind & SPECIAL_SHADE) != 0;
        needs.postscript |= (kind & SPECIAL_POSTSCRIPT) != 0;
    });
}

bool starts_with(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// One dimension of a papersize= value (from, up to end) in pixels; 0 when it is none.
int paper_dimension(const char* from, const char* end) {
    while (from < end && (*from == ' ' || *from == '\t'))
        ++from;
    while (end > from && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (from == end || !(std::isdigit(static_cast<unsigned char>(*from)) || *from == '.')) return 0;
    return dimen_to_pixels(std::string(from, end).c_str());
}

// Black on white, or its reverse.
bool default_colours() {
    std::uint32_t ink = parse_color(shown_foreground());
    std::uint32_t paper = parse_color(shown_background());
    return (ink == 0 && paper == 0xFFFFFF) || (ink == 0xFFFFFF && paper == 0);
}

} // namespace

PageNeeds page_needs(int page) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) return {};
    std::uint32_t offset = dvi_file.page_offsets[static_cast<std::size_t>(page)];
    if (scans.size() != dvi_file.page_offsets.size())
        scans.assign(dvi_file.page_offsets.size(), {});
    Scan& scan = scans[static_cast<std::size_t>(page)];
    if (scan.offset != offset) {
        PageNeeds needs;
        if (!scan_page(page, needs)) return needs;
        scan.needs = needs;
        scan.offset = offset;
    }
    return scan.needs;
}

bool page_shows_colour(int page) {
    PageNeeds needs = page_needs(page);
    if (needs.colour || needs.background || needs.picture || (needs.figure && figures_enabled()) ||
        postscript_page(page))
        return true;
    if (!default_colours()) return true;
    return page_back_pixel(page) != parse_color(shown_background());
}

void set_lean_page_depths(bool on) {
    lean_page_depths = on;
}

int page_depth(int page) {
    if (gdi::display_caps().bits_per_pixel < 8) return 1;
    if (!lean_page_depths)
        return option_values.grey || page_shows_colour(page) ? colour_page_depth : 1;
    if (page_shows_colour(page)) return colour_page_depth;
    // Unshrunk glyphs have no grey levels: two colours whatever the grey option says.
    if (!option_values.grey || mane.shrink == 1) return 1;
    PageNeeds needs = page_needs(page);
    // Level indices give exactly the pixels of a 32-bit page (a 16-bit page rounds the levels).
    if (colour_page_depth == 32 && !needs.shade && grey_levels_combine_as_indices()) return 4;
    return colour_page_depth;
}

DocumentPaper first_page_paper() {
    DocumentPaper paper;
    if (dvi_file.page_offsets.empty()) return paper;
    scan_page_specials(0, [&paper](const char* text) {
        const char* p = text;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (starts_with(p, "landscape")) {
            paper.landscape = true;
            return;
        }
        if (!starts_with(p, "papersize")) return;
        p += 9;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p++ != '=') return;
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr) return;
        int width = paper_dimension(p, comma);
        int height = paper_dimension(comma + 1, comma + std::strlen(comma));
        if (width > 0 && height > 0) {
            paper.width = width;
            paper.height = height;
        }
    });
    return paper;
}

void forget_page_needs() {
    scans.clear();
}
