// SPDX-License-Identifier: MIT
#include "viewer/resources/toolbar_strip.h"

#include <cstdlib>

namespace resources {

namespace {

// Builds the tool bar's pictures as one flat pixel buffer on the first request and hands out the
// same buffer from then on. toolbar_strip runs draw_strip, which starts from a buffer filled with
// the face colour and opens a short-lived Pen for each image in turn. The shape helpers work in
// image coordinates and end in Pen::dot, which clips to the image and adds its offset in the
// strip. Later shapes paint over earlier ones, so the order of calls within an image decides what
// shows.
constexpr std::uint32_t black = 0x00000000;
constexpr std::uint32_t white = 0x00FFFFFF;
// No drawing colour here may equal toolbar_face_colour, or the pixels drawn in it would count as
// transparent.
constexpr std::uint32_t dark = 0x00808080;
constexpr std::uint32_t blue = 0x00A00000;
constexpr std::uint32_t yellow = 0x0000C0E0;
constexpr std::uint32_t red = 0x000000C0;
constexpr std::uint32_t green = 0x00008000;

constexpr int strip_width = toolbar_image_count * toolbar_image_width;

// Draws one image at a time; coordinates are local to the image, clipped to it.
class Pen {
  public:
    // Keeps a reference, so the buffer must outlive the pen and already hold the whole strip. The
    // image index is not range-checked.
    Pen(std::vector<std::uint32_t>& pixels, int image)
        : pixels_(pixels), x0_(image * toolbar_image_width) {}

    void dot(int x, int y, std::uint32_t c) {
        // Without the clip, x = 18 would land in the first column of the next image.
        if (x < 0 || y < 0 || x >= toolbar_image_width || y >= toolbar_image_height) return;
        // A buffer row runs through all the images, so y steps by 17 * 18 = 306: point (3, 5) of
        // image 10 is at 5 * 306 + 180 + 3 = 1713.
        pixels_[static_cast<std::size_t>(y) * strip_width + x0_ + x] = c;
    }
    void fill(int x, int y, int w, int h, std::uint32_t c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                dot(i, j, c);
    }
    // w and h are outer sizes: a frame at 2 with width 9 covers columns 2 to 10 and leaves 3 to 9
    // inside.
    void frame(int x, int y, int w, int h, std::uint32_t c) {
        fill(x, y, w, 1, c);
        fill(x, y + h - 1, w, 1, c);
        fill(x, y, 1, h, c);
        fill(x + w - 1, y, 1, h, c);
    }
    void line(int x1, int y1, int x2, int y2, std::uint32_t c) {
        // Bresenham's line with dy held negative, so err balances both axes in integers for any
        // slope and direction.
        int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
        int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
        for (;;) {
            dot(x1, y1, c);
            // Tested after the dot, so both end points are painted and a line of zero length gives
            // one dot.
            if (x1 == x2 && y1 == y2) break;
            // Both tests use this one value, taken before err changes, so a single pass may step
            // in x and y together. From (4, 9) to (1, 13) the dots are (4, 9), (3, 10), (2, 11),
            // (2, 12), (1, 13).
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x1 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y1 += sy;
            }
        }
    }
    // A solid triangle pointing left (dir -1) or right (dir +1), tip at (x, y), h rows each side.
    void arrow_head(int x, int y, int h, int dir, std::uint32_t c) {
        // Column k behind the tip is 2k + 1 pixels tall and centred on y, so h = 4 ends in a
        // column of 9.
        for (int k = 0; k <= h; ++k)
            fill(x - dir * k, y - k, 1, 2 * k + 1, c);
    }
    // Digits 0-9 in a 3 by 5 cell with its top-left corner at (x, y).
    void digit(int x, int y, int d, std::uint32_t c) {
        // Five rows of three cells, top row first; a '0' leaves the pixel as it was. d must be 0
        // to 9, as it indexes the array directly.
        static const char* const glyphs[10] = {
            "111101101101111", "010110010010111", "111001111100111", "111001111001111",
            "101101111001001", "111100111001111", "111100111101111", "111001001001001",
            "111101111101111", "111101111001111"};
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 3; ++i)
                if (glyphs[d][j * 3 + i] == '1') dot(x + i, y + j, c);
    }
    void page(int x, int y, int w, int h) {
        fill(x, y, w, h, white);
        frame(x, y, w, h, black);
    }

  private:
    std::vector<std::uint32_t>& pixels_;
    int x0_;
};

void magnifier(Pen& p, bool plus) {
    p.frame(2, 2, 9, 9, black);
    p.fill(3, 3, 7, 7, white);
    p.fill(4, 6, 5, 1, black);
    if (plus) p.fill(6, 4, 1, 5, black);
    // The handle's first block covers the lens frame's lower right corner, so it must follow the
    // frame.
    for (int k = 0; k < 5; ++k)
        p.fill(10 + k, 10 + k, 2, 2, dark);
}

// dir is -1 or +1 and mirrors the layout; number 0 leaves the page blank.
void step_arrow(Pen& p, int dir, int number) {
    // A page with an arrow and the number of pages it moves.
    p.page(dir < 0 ? 8 : 1, 1, 9, 12);
    int tip = dir < 0 ? 1 : 16;
    p.arrow_head(tip, 12, 4, dir, blue);
    // This branch draws the fixed digits 1 and 0, so 10 is the only two-digit number it suits. Two
    // digits and a gap fill the 7 columns inside the page frame, and their rows 3 to 7 end just
    // above the arrow's top row, 8.
    if (number >= 10) {
        p.digit(dir < 0 ? 9 : 2, 3, 1, black);
        p.digit(dir < 0 ? 13 : 6, 3, 0, black);
    } else if (number > 0) {
        p.digit(dir < 0 ? 11 : 4, 3, number, black);
    }
}

std::vector<std::uint32_t> draw_strip() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(strip_width) * toolbar_image_height,
                                      toolbar_face_colour);
    {
        Pen p(pixels, image_open); // an opening folder
        p.fill(1, 4, 6, 2, yellow);
        p.fill(1, 5, 13, 9, yellow);
        p.frame(1, 5, 13, 9, black);
        // The open flap has no bottom line of its own: its sides run down to row 13, the frame's
        // lower edge.
        p.line(4, 9, 16, 9, black);
        p.line(4, 9, 1, 13, black);
        p.line(16, 9, 13, 13, black);
    }
    {
        Pen p(pixels, image_print); // a printer with a sheet
        p.page(5, 1, 8, 6);
        p.fill(2, 7, 14, 6, dark);
        p.frame(2, 7, 14, 6, black);
        // Drawn after the body, so the sheet covers its rows 11 and 12 and seems to come out of
        // it.
        p.page(5, 11, 8, 5);
        p.dot(13, 9, green);
    }
    {
        Pen p(pixels, image_zoom_in);
        magnifier(p, true);
    }
    {
        Pen p(pixels, image_zoom_out);
        magnifier(p, false);
    }
    {
        Pen p(pixels, image_back_10);
        step_arrow(p, -1, 10);
    }
    {
        Pen p(pixels, image_forward_10);
        step_arrow(p, +1, 10);
    }
    {
        Pen p(pixels, image_back_5);
        step_arrow(p, -1, 5);
    }
    {
        Pen p(pixels, image_forward_5);
        step_arrow(p, +1, 5);
    }
    {
        Pen p(pixels, image_previous);
        step_arrow(p, -1, 0);
    }
    {
        Pen p(pixels, image_next);
        step_arrow(p, +1, 0);
    }
    {
        Pen p(pixels, image_grid); // a page with grid lines
        p.page(2, 1, 14, 15);
        // k takes 5, 9 and 13, giving those rows and columns 6, 10 and 14, all inside the page
        // frame.
        for (int k = 5; k < 15; k += 4) {
            p.fill(3, k, 12, 1, blue);
            p.fill(k + 1, 2, 1, 13, blue);
        }
    }
    {
        Pen p(pixels, image_redraw); // a circular arrow
        p.line(5, 3, 12, 3, green);
        p.line(12, 3, 15, 6, green);
        p.line(15, 6, 15, 11, green);
        p.line(15, 11, 12, 14, green);
        p.line(12, 14, 5, 14, green);
        p.line(5, 14, 2, 11, green);
        p.line(2, 11, 2, 7, green);
        p.fill(1, 5, 3, 1, green);
        p.fill(0, 4, 5, 1, green);
    }
    {
        Pen p(pixels, image_postscript); // "PS" on a page
        p.page(2, 1, 14, 15);
        p.fill(4, 5, 1, 7, red);
        p.fill(4, 5, 4, 1, red);
        p.fill(4, 8, 4, 1, red);
        p.fill(7, 5, 1, 4, red);
        p.fill(10, 5, 4, 1, red);
        p.fill(10, 5, 1, 4, red);
        p.fill(10, 8, 4, 1, red);
        p.fill(13, 8, 1, 4, red);
        p.fill(10, 11, 4, 1, red);
    }
    {
        Pen p(pixels, image_goto); // a page with a bent arrow into it
        p.page(6, 1, 11, 15);
        p.fill(1, 4, 2, 6, blue);
        p.fill(1, 8, 8, 2, blue);
        p.arrow_head(13, 9, 3, +1, blue);
    }
    {
        Pen p(pixels, image_url_back); // a left arrow over a globe
        p.frame(4, 3, 11, 11, blue);
        p.fill(9, 3, 1, 11, blue);
        p.fill(4, 8, 11, 1, blue);
        // Comes last because its widest column, 4, covers part of the globe's left edge.
        p.arrow_head(1, 8, 3, -1, red);
    }
    {
        Pen p(pixels, image_two_pages);
        p.page(1, 2, 8, 13);
        p.page(9, 2, 8, 13);
        for (int y = 5; y < 13; y += 2) {
            p.fill(3, y, 4, 1, dark);
            p.fill(11, y, 4, 1, dark);
        }
    }
    {
        Pen p(pixels, image_spare); // a plain page
        p.page(4, 1, 11, 15);
    }
    return pixels;
}

} // namespace

// The local static is drawn once, even if several threads call at the same time, and the reference
// stays valid until the program's static objects are destroyed.
const std::vector<std::uint32_t>& toolbar_strip() {
    static const std::vector<std::uint32_t> strip = draw_strip();
    return strip;
}

} // namespace resources
