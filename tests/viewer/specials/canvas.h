// SPDX-License-Identifier: MIT
// A page-sized drawing target for the special handlers: a 32-bit DIB section in a memory
// context made the drawing context of the pass, with the view, the position and the file's
// factors set as the page display and the interpreter would set them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/interpreter.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"

namespace specials_test {

constexpr COLORREF white = 0xFFFFFF;
constexpr COLORREF black = 0x000000;

// Scaled pixels per DVI unit at 600 pixels per inch (one DVI unit is one scaled point).
constexpr double conversion_600 = 600.0 / 72.27;

class Canvas {
  public:
    Canvas(int width, int height, int shrink = 1) : width_(width), height_(height) {
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        option_values = OptionValues{};
        option_values.grey = false;
        option_values.pixelsPerInch = 600;
        current_page = 0;
        dvi_file.conversion = conversion_600;
        dvi_file.mil_pixels = 0.6;
        HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x51});
        mane = DrawWindow{window, shrink, 0, 0, width, height, 0, width, 0, height};
        target_window = mane;
        foreground_pass = true;
        special_warnings_on = false;
        begin_page_specials(); // a new drawing: no warning given yet

        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, width, height, WHITENESS);
        draw_dc = dc_;
        reset_line_position();
        reset_tpic();
        init_colors();
        at_pixel(0, 0);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        draw_dc = nullptr;
        runtime::clear_recorded_message_boxes();
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The interpreter's position, in pixels of the view.
    void at_pixel(int column, int row) {
        context_.state.h = column * target_window.shrink * 65536;
        context_.state.row = row;
    }

    COLORREF at(int x, int y) const { return gdi::bitmap_pixel(bitmap_, x, y); }

    // Pixels that are not white.
    std::vector<POINT> inked() const {
        std::vector<POINT> points;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) != white) points.push_back(POINT{x, y});
        return points;
    }

    // The bounding box of the inked pixels (right and bottom inclusive); all -1 when none.
    RECT ink_box() const {
        RECT box{-1, -1, -1, -1};
        bool any = false;
        for (const POINT& p : inked()) {
            if (!any) {
                box = RECT{p.x, p.y, p.x, p.y};
                any = true;
            }
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        return box;
    }

    int count(COLORREF colour) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += at(x, y) == colour;
        return n;
    }

    void clear() { PatBlt(dc_, 0, 0, width_, height_, WHITENESS); }

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    // The drawing the handlers run in, as the interpreter's would be.
    DrawContext context_;
    DrawingScope scope_{context_};
};

// Runs dispatch_special and returns what it wrote to standard error.
inline std::string dispatch_err(const char* text) {
    testing::internal::CaptureStderr();
    dispatch_special(text);
    return testing::internal::GetCapturedStderr();
}

} // namespace specials_test
