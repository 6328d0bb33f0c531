// SPDX-License-Identifier: MIT
#include "viewer/core/draw_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/gdi/window_dc.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/page_needs.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/glyph_view.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"

DrawWindow mane{nullptr, 3, 0, 0, 0, 0, 0, 0, 0, 0};
DrawWindow target_window{nullptr, 3, 0, 0, 0, 0, 0, 0, 0, 0};
bool foreground_pass = true;
PageRegion page_region{0, 0, 0, 0};
int grid_mode = 0;
bool off_screen_mode = false;
int colour_page_depth = 16;
HDC draw_dc = nullptr;
HDC maneDrawMemDC = nullptr;
HBITMAP maneDIB = nullptr;
void* maneDIB_bits = nullptr;
int maneDIB_depth = 0;
DrawHooks draw_hooks{};

namespace {

// What the memory context held before the first page bitmap went in.
HGDIOBJ previous_bitmap = nullptr;

// The second page bitmap of exchange_page_bitmap, with its bits; not selected anywhere.
HBITMAP spare_page_bitmap = nullptr;
void* spare_page_bits = nullptr;
int spare_page_depth = 0;

// The colour tables a page of level indices was made with (maneDIB's and the spare's): the
// grey palette of its colours then.
uint32_t page_levels[16] = {};
uint32_t spare_levels[16] = {};

bool same_levels(const uint32_t* levels) {
    return std::equal(levels, levels + 16, grey_palette.begin());
}

void delete_spare_page_bitmap() {
    if (spare_page_bitmap == nullptr) return;
    DeleteObject(spare_page_bitmap);
    spare_page_bitmap = nullptr;
    spare_page_bits = nullptr;
}

// A damaged postamble can claim a page of millions of pixels; such a bitmap is refused like
// one the system cannot allocate.
constexpr long long MAX_PAGE_BITMAP_BYTES = 256LL << 20;

void report_drawing_error(const char* message) {
    clear_window(nullptr, mane.window);
    show_status(message, 0);
    if (draw_hooks.drawing_error != nullptr) draw_hooks.drawing_error(message);
    if (dvi_file.stream != nullptr) {
        std::fclose(dvi_file.stream);
        dvi_file.stream = nullptr;
    }
}

// A fault of the page itself: the file stays open (the next drawing of the page meets the same
// fault, nothing is read again) and the message names the page and the place. What the passes
// drew up to the fault stays.
void report_page_error(const DrawContext& context, const PageError& error) {
    std::string text = "Page " + std::to_string(current_page + 1) + ": " + error.message;
    long offset = page_error_offset(context);
    if (!error.located && offset >= 0) text += ", offset " + std::to_string(offset);
    // A path cut short by the fault must not grow into the next page's.
    discard_path();
    show_page_message(text);
    if (draw_hooks.drawing_error != nullptr) draw_hooks.drawing_error(text.c_str());
}

// The client window's context that direct mode draws with; given back before reconfig takes
// another one, so repeated reconfigs hold one context at most.
HDC window_dc = nullptr;

void release_window_dc() {
    if (window_dc == nullptr) return;
    if (draw_dc == window_dc) draw_dc = nullptr;
    ReleaseDC(mane.window, window_dc);
    window_dc = nullptr;
}

// Replaces the page bitmap in maneDrawMemDC by one of the page's size at `depth`, filled with
// the background brush; false when it cannot be had (the old one is gone then).
bool make_page_bitmap(int depth) {
    if (maneDIB != nullptr) {
        if (SelectObject(maneDrawMemDC, previous_bitmap) == nullptr)
            report_system_error("reconfig/SelectObject");
        if (!DeleteObject(maneDIB)) report_system_error("DeleteObject/maneDIB");
        maneDIB = nullptr;
        maneDIB_bits = nullptr;
    }
    long long bytes = ((static_cast<long long>(dvi_file.shrunk_page_width) * depth + 31) / 32) * 4 *
                      dvi_file.shrunk_page_height;
    if (dvi_file.shrunk_page_width < 1 || dvi_file.shrunk_page_height < 1 ||
        bytes > MAX_PAGE_BITMAP_BYTES)
        return false;
    // Rows top down, so the page's first row is the bitmap's first row in memory.
    maneDIB = CreateDIB(maneDrawMemDC, dvi_file.shrunk_page_width, -dvi_file.shrunk_page_height,
                        depth, nullptr, &maneDIB_bits);
    if (maneDIB == nullptr) return false;
    maneDIB_depth = depth;
    std::copy(grey_palette.begin(), grey_palette.end(), page_levels);
    HGDIOBJ old = SelectObject(maneDrawMemDC, maneDIB);
    if (old == nullptr) report_system_error("reconfig/SelectObject");
    previous_bitmap = old;
    RECT whole{0, 0, dvi_file.shrunk_page_width, dvi_file.shrunk_page_height};
    if (!FillRect(maneDrawMemDC, &whole, colour_state().backBrush))
        report_system_error("Reconfig background");
    return true;
}

} // namespace

bool reconfig() {
    release_window_dc();
    if (off_screen_mode) {
        if (maneDrawMemDC == nullptr) {
            HDC screen = mane.window != nullptr ? GetDC(mane.window) : nullptr;
            maneDrawMemDC = CreateCompatibleDC(screen);
            if (screen != nullptr) ReleaseDC(mane.window, screen);
            if (maneDrawMemDC == nullptr) report_system_error("CreateCompatibleDC maneDrawMemDC");
        }
        draw_dc = maneDrawMemDC;
        delete_spare_page_bitmap();
        if (!make_page_bitmap(page_depth(current_page))) return false;
        if (debug_flags & DBG_EVENT) std::fputs("reconfig() is erasing background\n", stderr);
    } else {
        window_dc = GetDC(mane.window);
        draw_dc = window_dc;
    }
    reset_line_position();
    if (draw_hooks.update_scroll_ranges != nullptr) draw_hooks.update_scroll_ranges();
    return true;
}

void ensure_page_depth() {
    if (!off_screen_mode || maneDrawMemDC == nullptr || maneDIB == nullptr) return;
    int depth = page_depth(current_page);
    if (depth == maneDIB_depth && (depth != 4 || same_levels(page_levels))) return;
    // The colour page's bitmap is larger; when it cannot be had the page keeps its two colours.
    int old_depth = maneDIB_depth;
    if (!make_page_bitmap(depth) && !make_page_bitmap(old_depth))
        document_error("Not enough storage for page bitmap");
}

void redraw_region(DrawContext& context, DrawWindow& record) {
    init_page_colors();
    target_window = record;
    if (off_screen_mode) {
        // The page bitmap holds the whole page: draw in page coordinates.
        target_window.min_x += record.base_x;
        target_window.max_x += record.base_x;
        target_window.min_y += record.base_y;
        target_window.max_y += record.base_y;
        target_window.base_x = target_window.base_y = 0;
    }
    page_region = {record.min_x + record.base_x, record.min_y + record.base_y,
                   record.max_x + record.base_x, record.max_y + record.base_y};
    if (debug_flags & DBG_EVENT)
        std::printf("Redraw %d x %d at (%d, %d) (base=%d,%d)\n", record.width, record.height,
                    page_region.min_x, page_region.min_y, record.base_x, record.base_y);
    end_page_message_unless(current_page);
    try {
        PageErrorContext page_errors;
        paint_page(context);
        note_page_drawn();
    } catch (const DocumentError& error) {
        report_drawing_error(error.message.c_str());
    } catch (const PageError& error) {
        report_page_error(context, error);
    }
    if (draw_hooks.set_arrow_cursor != nullptr) draw_hooks.set_arrow_cursor();
}

void redraw_both_passes(DrawWindow& record) {
    DrawContext context;
    DrawingScope scope(context);
    foreground_pass = false;
    redraw_region(context, record);
    // A background special met in the first pass changed this page's colour after the fill.
    if (take_background_rerun()) redraw_region(context, record);
    foreground_pass = true;
    redraw_region(context, record);
    // Glyphs queued by a pass that ended early: nothing is left with the workers after a page.
    finish_queued_glyphs();
}

void redraw_whole_page() {
    DrawWindow region = mane;
    region.base_x = region.base_y = 0;
    region.min_x = region.min_y = 0;
    region.max_x = region.width = dvi_file.shrunk_page_width;
    region.max_y = region.height = dvi_file.shrunk_page_height;
    redraw_both_passes(region);
}

void fill_page_rectangle(int x, int y, int w, int h) {
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    if (x >= page_region.max_x || y >= page_region.max_y || x + w <= page_region.min_x ||
        y + h <= page_region.min_y)
        return;
    XFillRectangle(nullptr, target_window.window, draw_dc, x - target_window.base_x,
                   y - target_window.base_y, w, h);
}

void Put_grid(const DrawWindow& record, int unit, HDC gc1, HDC gc2, HDC gc3) {
    if (!foreground_pass) return;
    float spacing;
    HDC gc;
    switch (grid_mode) {
    case 0:
        return;
    case 1:
        spacing = static_cast<float>(unit);
        gc = gc1;
        break;
    case 2:
        spacing = unit / 2.0f;
        gc = gc2;
        break;
    case 3:
        spacing = unit / 4.0f;
        gc = gc3;
        break;
    default:
        std::fprintf(stderr, "Warning: invalid grid_mode %d\n", grid_mode);
        return;
    }
    if (debug_flags & DBG_EVENT)
        std::fprintf(stderr, "Put_grid in base (%d, %d)  rect (%d, %d) x (%d, %d)\n", record.base_x,
                     record.base_y, record.min_x, record.min_y, record.max_x, record.max_y);
    // Below one pixel the lines would be solid (and the remainder below divides by zero).
    if (spacing < 1.0f) spacing = 1.0f;
    int whole = static_cast<int>(spacing);

    int r = (record.base_y + record.min_y) % whole;
    int first = static_cast<int>(spacing - r) - 1;
    for (int i = 0;; ++i) {
        float y = record.min_y + i * spacing + first;
        if (y > record.max_y) break;
        XFillRectangle(nullptr, record.window, gc, record.min_x, static_cast<int>(y),
                       record.max_x - record.min_x, 1);
    }
    r = (record.base_x + record.min_x) % whole;
    first = static_cast<int>(spacing - r) - 1;
    for (int i = 0;; ++i) {
        float x = record.min_x + i * spacing + first;
        if (x > record.max_x) break;
        XFillRectangle(nullptr, record.window, gc, static_cast<int>(x), record.min_y, 1,
                       record.max_y - record.min_y);
    }
}

HBITMAP exchange_page_bitmap() {
    if (maneDIB == nullptr || maneDrawMemDC == nullptr) return nullptr;
    if (spare_page_depth != maneDIB_depth ||
        (maneDIB_depth == 4 && !std::equal(page_levels, page_levels + 16, spare_levels)))
        delete_spare_page_bitmap();
    if (spare_page_bitmap == nullptr) {
        spare_page_depth = maneDIB_depth;
        std::copy(page_levels, page_levels + 16, spare_levels);
        spare_page_bitmap =
            CreateDIB(maneDrawMemDC, dvi_file.shrunk_page_width, -dvi_file.shrunk_page_height,
                      maneDIB_depth, nullptr, &spare_page_bits);
    }
    if (SelectObject(maneDrawMemDC, spare_page_bitmap) == nullptr)
        report_system_error("reconfig/SelectObject");
    std::swap(maneDIB, spare_page_bitmap);
    std::swap(page_levels, spare_levels);
    std::swap(maneDIB_bits, spare_page_bits);
    return spare_page_bitmap;
}

void release_page_bitmap() {
    delete_spare_page_bitmap();
    if (maneDrawMemDC != nullptr) {
        if (maneDIB != nullptr) {
            SelectObject(maneDrawMemDC, previous_bitmap);
            DeleteObject(maneDIB);
            maneDIB = nullptr;
            maneDIB_bits = nullptr;
        }
        DeleteDC(maneDrawMemDC);
        maneDrawMemDC = nullptr;
    }
    release_window_dc();
    draw_dc = nullptr;
}
