// SPDX-License-Identifier: MIT
// The drawing surface: X11-shaped image, rectangle, line and point operations on the software
// GDI, the DIB creation for the page bitmap, and the DIB header of glyph rasters.
//
// The viewer's drawing code calls XPutImage, XFillRectangle, XDrawLine, XDrawPoint and
// XClearArea as it would on X; here they paint through GDI drawing contexts with the colour
// state's foreBrush/backBrush. The display argument only keeps the X11 shape and is never used.
// 1-bit rasters are drawn straight from a Bitmap's bits: XPutImage switches the Bitmap to DIB
// byte order in place, once, and the Bitmap remembers it (dib_order).
//
// This module owns mono_dib_header. What it keeps for one drawing (the transfers set up for
// glyphs, the grey levels of the drawing's colours, the end point of XDrawLine) lives in the
// drawing's context (draw_context.h), so pages can draw on several threads; outside a drawing
// each call sets up what it needs afresh.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/gdi.h"
#include "viewer/raster/image.h"

struct Display; // never defined: callers pass nullptr

// A BITMAPINFOHEADER followed by room for a 256-entry colour table.
using DibHeader = BITMAPINFO;

// Depth 1: entry 0 back_pixel, entry 1 fore_pixel (the colour state keeps them current); used
// for pages with a colour table. On direct-colour pages rasters go through a black and white
// mask header of this module instead, so the brush colour lands exactly on any background.
// XPutImage draws with a copy; grey images take the drawing's levels, other depths a header of
// their own. Inside a drawing the table set for it (set_glyph_colour_table) is used instead.
extern DibHeader mono_dib_header;

// Sets the two entries of the depth-1 table (0 background, 1 foreground) for the drawing on this
// thread, or mono_dib_header outside a drawing: each drawing draws in the colours of its page.
void set_glyph_colour_table(uint32_t background, uint32_t foreground);
// The depth-1 table in force on this thread (the drawing's, else mono_dib_header).
const DibHeader& glyph_colour_table();

// Start-up (after init_colors): prepares mono_dib_header (size 40, one plane, 1 bit, no
// compression, zero sizes). Safe to call again.
void init_drawing_surface();

// A depth-1 image of a Bitmap's bits (width, height, row_bytes, bits), borrowed: drawing it
// switches the Bitmap to DIB byte order in place, once (order_flag).
Image borrow_raster_image(struct Bitmap& bitmap);

// Draws width x height pixels of image from (src_x, src_y) at (dest_x, dest_y) of dc. Nothing in
// the background pass of a page drawing. Depth 1 paints foreBrush where the raster is set;
// depth 4 paints grey levels (see the colour state's colors_changed).
void XPutImage(Display* display, HWND window, HDC dc, const Image* image, int src_x, int src_y,
               int dest_x, int dest_y, int width, int height);

// Puts a glyph's image (a 1-bit raster, or a 4-bit grey image; see glyph_view.h) with
// its top-left corner at (x, y) of dc: the pixels XPutImage paints, but through a transfer set
// up once for the context and the colour state rather than for every image. Nothing in the
// background pass.
void put_glyph_image(HDC dc, const Image& image, int x, int y);
// The page drawing starts: the next glyph sets its transfer up afresh (the context's bitmap or
// clip may have changed since the last page).
void begin_page_transfers();
// Off sends every glyph through XPutImage: for tests that compare the two.
void set_direct_transfers(bool on);

// Whether grey glyphs in the current colours can be drawn onto a page of 4-bit level indices
// (colour table: the grey palette) with exactly the pixels of a direct-colour page: the ink is
// darker than the paper, so levels are combined with the page by AND of their colours, and in
// the palette the AND of two levels is the level of the OR of their indices (black on white at
// gamma 1, for one). On such a page XPutImage and put_glyph_image combine indices by OR; the
// page takes a quarter of a 16-bit page's memory and goes to PNG without conversion.
bool grey_levels_combine_as_indices();

// Stores the palette index of colour at (x, y) of a depth-4 image. Out of range: a message
// on standard error, nothing stored. A colour not in grey_palette is fatal.
void XPutPixel(Image* image, int x, int y, uint32_t colour);

// Fills (x, y)-(x + width, y + height), right and bottom edges excluded, with foreBrush.
void XFillRectangle(Display* display, HWND window, HDC dc, int x, int y, int width, int height);
// A line with the context's pen; moves to (x1, y1) only when it is not where the last line ended.
void XDrawLine(Display* display, HWND window, HDC dc, int x1, int y1, int x2, int y2);
void XDrawPoint(Display* display, HWND window, HDC dc, int x, int y);
// Fills (x, y)-(x + width + 1, y + height + 1) with backBrush in the window's own context.
void XClearArea(Display* display, HWND window, int x, int y, int width, int height);
void clear_window(Display* display, HWND window);

// Creates a DIB section of the given depth (height > 0: rows bottom up). header, when given,
// receives the header used; bits, when given, the address of the pixel bits.
HBITMAP CreateDIB(HDC dc, int width, int height, int depth, DibHeader* header, void** bits);

// Forgets the drawing's remembered end point of XDrawLine (e.g. when the target context
// changes).
void reset_line_position();
