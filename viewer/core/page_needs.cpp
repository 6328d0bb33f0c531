// SPDX-License-Identifier: MIT
#include "viewer/core/page_needs.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/dvi_opcodes.h"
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

// Buffered bytes of the DVI stream from the page's BOP on.
class PageReader {
  public:
    explicit PageReader(FILE* stream) : stream_(stream) {}
    // The next byte, or -1 at the end of the file.
    int byte() {
        if (next_ == end_) {
            end_ = std::fread(buffer_, 1, sizeof buffer_, stream_);
            next_ = 0;
            if (end_ == 0) return -1;
        }
        return buffer_[next_++];
    }
    // False when the file ends first.
    bool skip(std::uint64_t n) {
        while (n > 0) {
            std::size_t have = end_ - next_;
            if (have == 0) {
                if (byte() < 0) return false;
                --n;
                continue;
            }
            std::size_t step = n < have ? static_cast<std::size_t>(n) : have;
            next_ += step;
            n -= step;
        }
        return true;
    }
    // An unsigned number of k bytes, big-endian; -1 at the end of the file.
    std::int64_t number(int k) {
        std::int64_t value = 0;
        for (int i = 0; i < k; ++i) {
            int b = byte();
            if (b < 0) return -1;
            value = value << 8 | b;
        }
        return value;
    }

  private:
    FILE* stream_;
    std::uint8_t buffer_[4096];
    std::size_t next_ = 0, end_ = 0;
};

// Calls on_special(text, whole) with the first bytes of each special of the page at offset (as
// many as fit in 63 characters, NUL-terminated; whole when that is all of it). False when the
// stream is closed (suspended, or after a drawing error): nothing was learnt.
template <class OnSpecial> bool scan_page_specials(std::uint32_t offset, OnSpecial on_special) {
    if (dvi_file.stream == nullptr || std::fseek(dvi_file.stream, offset, SEEK_SET) != 0)
        return false;
    PageReader in(dvi_file.stream);
    if (in.byte() != dvi::BOP || !in.skip(44)) return true; // BOP c0..c9 p
    char text[64];
    for (;;) {
        int c = in.byte();
        if (c < 0 || c == dvi::EOP) break; // the end of the file
        int k = dvi::fixed_parameter_bytes(c);
        if (k >= 0) {
            if (!in.skip(static_cast<std::uint64_t>(k))) break;
        } else if (c >= dvi::XXX1 && c < dvi::FNT_DEF1) { // classified by its first bytes
            std::int64_t length = in.number(c - dvi::XXX1 + 1);
            if (length < 0) break;
            std::size_t kept = length < static_cast<std::int64_t>(sizeof text)
                                   ? static_cast<std::size_t>(length)
                                   : sizeof text - 1;
            std::size_t i = 0;
            for (; i < kept; ++i) {
                int b = in.byte();
                if (b < 0) break;
                text[i] = static_cast<char>(b);
            }
            text[i] = '\0';
            on_special(static_cast<const char*>(text), i == static_cast<std::uint64_t>(length));
            if (i < kept || !in.skip(static_cast<std::uint64_t>(length) - kept)) break;
        } else if (c >= dvi::FNT_DEF1 && c < dvi::PRE) {
            if (!in.skip(static_cast<std::uint64_t>(c - dvi::FNT_DEF1 + 1) + 12)) break;
            std::int64_t a = in.number(1), l = in.number(1);
            if (a < 0 || l < 0 || !in.skip(static_cast<std::uint64_t>(a + l))) break;
        } else {
            break; // malformed: the interpreter reports it when it draws the page
        }
    }
    return true;
}

bool scan_page(std::uint32_t offset, PageNeeds& needs) {
    needs = {};
    return scan_page_specials(offset, [&needs](const char* text, bool) {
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
        if (!scan_page(offset, needs)) return needs;
        scan.needs = needs;
        scan.offset = offset;
    }
    return scan.needs;
}

bool page_shows_colour(int page) {
    PageNeeds needs = page_needs(page);
    if (needs.colour || needs.background || needs.picture || (needs.figure && figures_enabled()) ||
        (needs.postscript && postscript_enabled()))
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
    scan_page_specials(dvi_file.page_offsets[0], [&paper](const char* text, bool whole) {
        const char* p = text;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (starts_with(p, "landscape")) {
            paper.landscape = true;
            return;
        }
        if (!whole || !starts_with(p, "papersize")) return;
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
