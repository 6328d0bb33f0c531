// SPDX-License-Identifier: MIT
// A software GDI in the shape of the Win32 calls the viewer is written against: bitmaps and
// DIB sections, memory drawing contexts, pens, brushes, one clip rectangle per context, block
// transfers with ternary raster operations, lines and filled polygons.
//
// Ownership: every object lives in this module's handle table and is reached only through its
// handle; Create* hands out a handle, DeleteObject/DeleteDC ends it. A bitmap belongs to at
// most one drawing context at a time. Deleting a pen or brush that is still selected succeeds
// and the object goes away once it is no longer selected; deleting a selected bitmap fails.
// Stock objects are never deleted (DeleteObject on them succeeds and does nothing).
//
// Colours are COLORREF (0x00BBGGRR). Raster operations work bitwise on the destination's own
// pixel values (palette indices for 1/4/8 bits, x1r5g5b5 for 16 bits, 0x00RRGGBB for 24/32
// bits), as Win32 does on DIB sections: source and pattern colours are first converted to
// the destination's format (the nearest colour-table entry for indexed destinations).
//
// Every failing call sets the last error (GetLastError in platform/runtime/message_box.h).
// The window drawing contexts (GetDC) come from platform/gdi/window_dc.h; PNG export from
// platform/gdi/png_export.h.
#pragma once

#include "platform/runtime/message_box.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Basic types ---------------------------------------------------------------------------

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using COLORREF = std::uint32_t;
using HANDLE = void*;
using HGDIOBJ = void*; // any of HBITMAP, HPEN, HBRUSH, HRGN (they convert to it implicitly)
using HDC = struct HDC__*;
using HBITMAP = struct HBITMAP__*;
using HPEN = struct HPEN__*;
using HBRUSH = struct HBRUSH__*;
using HRGN = struct HRGN__*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};

// ---- Bitmap descriptions -------------------------------------------------------------------

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue, rgbtGreen, rgbtRed;
};

struct BITMAPINFOHEADER {
    DWORD biSize; // 40
    LONG biWidth;
    LONG biHeight;       // positive: rows bottom up; negative: rows top down
    WORD biPlanes;       // 1
    WORD biBitCount;     // 1, 4, 8, 16, 24 or 32
    DWORD biCompression; // BI_RGB or BI_BITFIELDS (16/32 bits)
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed; // 0: 2^biBitCount entries for 1/4/8 bits
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The 12-byte header of old BMP files; its colour table is RGBTRIPLEs. StretchDIBits and
// CreateDIBSection accept it in place of BITMAPINFOHEADER (told apart by the size field).
struct BITMAPCOREHEADER {
    DWORD bcSize; // 12
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// Unlike Win32 this carries room for a full 256-entry colour table. The calls never read
// bmiColors by name: the colour table (or the three BI_BITFIELDS masks) is read from the
// bytes right after the header, biSize bytes from the start, so a header mapped straight
// from a BMP file works too.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType; // "BM" = 0x4D42
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// GetObject on a bitmap.
struct BITMAP {
    LONG bmType; // 0
    LONG bmWidth;
    LONG bmHeight;     // always positive
    LONG bmWidthBytes; // bytes per row (rows padded to 4 bytes)
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits; // the pixel bits; first row in memory is the bottom row unless top-down
};
// GetObject on a bitmap with sizeof(DIBSECTION): also the header it was made from
// (biHeight negative for a top-down section).
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth; // x is the width
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;
};

enum : UINT { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// ---- Raster operations (ternary: bits 16-23 are the truth table, index P*4 + S*2 + D) -------

enum : DWORD {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
    PSDPXAX = 0x00B8074A, // P xor (S and (D xor P)): paint the brush where the source is 0
};

// ---- Pens, brushes, stock objects, object kinds ---------------------------------------------

enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };
enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_PATTERN = 3 };
enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
};
enum : DWORD {
    OBJ_PEN = 1,
    OBJ_BRUSH = 2,
    OBJ_DC = 3,
    OBJ_REGION = 8,
    OBJ_BITMAP = 7,
    OBJ_MEMDC = 10
};

// Region results of the clipping calls (Win32's ERROR is RGN_ERROR here).
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// GetDeviceCaps indices and the raster capability bits.
enum : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMCOLORS = 24,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    SIZEPALETTE = 104,
    COLORRES = 108,
};
enum : int {
    RC_BITBLT = 0x0001,
    RC_DI_BITMAP = 0x0080,
    RC_PALETTE = 0x0100,
    RC_DIBTODEV = 0x0200,
    RC_STRETCHBLT = 0x0800,
    RC_STRETCHDIB = 0x2000,
};
enum : int { DT_RASDISPLAY = 1 };

// Last-error codes these calls set.
enum : DWORD {
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BUSY = 170,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_DC_NOT_FOUND = 1425,
};

// ---- Drawing contexts ----------------------------------------------------------------------

// A memory context starts with a 1 x 1 one-bit stock bitmap selected (what SelectObject of a
// real bitmap hands back), the black pen, the white brush and no clip rectangle. hdc may be
// nullptr or any context.
HDC CreateCompatibleDC(HDC hdc);
// driver "DISPLAY": a context on the screen (GetDeviceCaps answers for the display; drawing
// on it succeeds and changes nothing). Other drivers fail.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init);
// Deselects everything (objects deleted while selected go now). Fails for a window context
// from GetDC (use ReleaseDC).
BOOL DeleteDC(HDC hdc);

// Selects a bitmap, pen, brush or region (a region is copied as the clip rectangle and the
// result is a region code, cast). Returns the previously selected object of that kind, or
// nullptr on failure: a bad handle, a deleted object, a bitmap that is selected into another
// context, or a bitmap selected into a window context.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// Deletes a bitmap, pen, brush or region. FALSE for nullptr (ERROR_INVALID_PARAMETER), a
// handle that is not (or no longer) an object (ERROR_INVALID_HANDLE) and for a bitmap still
// selected into a context (ERROR_BUSY).
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Fills a BITMAP (or DIBSECTION, by size), LOGPEN or LOGBRUSH; returns the bytes written, 0
// on failure. With out == nullptr returns the size needed.
int GetObject(HGDIOBJ object, int size, void* out);
DWORD GetObjectType(HGDIOBJ object);

// HORZRES, VERTRES, LOGPIXELSX/Y, BITSPIXEL, PLANES, SIZEPALETTE, COLORRES, NUMCOLORS,
// RASTERCAPS and TECHNOLOGY describe the display (see gdi::set_display_caps) for every kind of
// context, as in Win32; 0 for an unknown index or a bad context.
int GetDeviceCaps(HDC hdc, int index);

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
BOOL GdiFlush();

// ---- Clipping: one rectangle per context, in its coordinates ------------------------------

// Intersects the clip rectangle with (left, top, right, bottom); with none yet, it becomes
// that rectangle. Returns NULLREGION, SIMPLEREGION or RGN_ERROR.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// nullptr removes the clip rectangle; otherwise the region's rectangle becomes it.
int SelectClipRgn(HDC hdc, HRGN region);
// The clip rectangle intersected with the selected bitmap's bounds.
int GetClipBox(HDC hdc, RECT* rect);
// Whether any part of rect lies inside GetClipBox's rectangle.
BOOL RectVisible(HDC hdc, const RECT* rect);
HRGN CreateRectRgn(int left, int top, int right, int bottom);

// ---- Bitmaps -------------------------------------------------------------------------------

// 1, 4, 8, 16, 24 or 32 bits, BI_RGB (any depth) or BI_BITFIELDS (16 and 32 bits with the
// masks 0x7C00/0x3E0/0x1F, 0xF800/0x7E0/0x1F or 0xFF0000/0xFF00/0xFF). The colour table is
// copied for 1/4/8 bits (DIB_RGB_COLORS only). Rows are padded to 4 bytes; the bits start
// zeroed. *bits (when given) receives their address, nullptr on failure.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A top-down bitmap in the format of the bitmap selected into hdc (the 1 x 1 stock bitmap of
// a fresh memory context makes it one-bit black and white), or 32 bits for a window or
// display context. width or height 0 gives the 1 x 1 stock bitmap, as Win32 does.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// planes must be 1. bits (optional) are rows top down, padded to 2 bytes as Win32 wants;
// one bit: black and white.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);

// ---- Filling and block transfers -----------------------------------------------------------

// The brush's pattern on the destination, combined by a raster operation that uses no source.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Paints rect (right and bottom excluded) with the brush, as PATCOPY. Returns nonzero on
// success.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// src may be nullptr when the operation uses no source. Overlapping source and destination
// in one bitmap work.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                int src_width, int src_height, DWORD rop);
// Nearest-neighbour stretch of a rectangle of packed DIB bits (info + colour table as for
// CreateDIBSection, BITMAPCOREHEADER accepted). For a bottom-up DIB (positive height) src_y
// counts from the bottom row, as in Win32; for a top-down one from the top. A negative width
// or height on either side mirrors. Returns the number of source rows, 0 on failure.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Pixels, lines and shapes --------------------------------------------------------------

// Returns the colour actually stored (the nearest one on an indexed bitmap), CLR_INVALID
// outside the clip rectangle or the bitmap.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

// Lines use the selected pen. Width 1: the last point is not drawn, as in Win32, except that
// a segment of length 0 draws its one point (so "move to p, line to p" is a dot). Wider pens
// draw round-ended strokes of that thickness centred on the line, end points included. A
// null pen draws nothing (and succeeds). PS_DASH/PS_DOT dash one-pixel pens only.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
// Fills the inside (even-odd rule, right and bottom edges excluded) with the brush, then
// outlines the closed shape with the pen.
BOOL Polygon(HDC hdc, const POINT* points, int count);
// Interior filled with the brush, outline (right - 1, bottom - 1 inclusive) with the pen.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// The bitmap is copied; it may be deleted afterwards. The pattern repeats from the context's
// origin.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// ---- Rectangles (the USER32 helpers) -------------------------------------------------------

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL EqualRect(const RECT* a, const RECT* b);

// ---- Our own helpers -----------------------------------------------------------------------

namespace gdi {

// What GetDeviceCaps reports for the display. The window layer sets it at start-up.
struct DisplayCaps {
    int width = 1024;        // HORZRES
    int height = 768;        // VERTRES
    int bits_per_pixel = 32; // BITSPIXEL
    int dpi = 96;            // LOGPIXELSX and LOGPIXELSY
    int raster_caps = RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
};
void set_display_caps(const DisplayCaps& caps);
const DisplayCaps& display_caps();

// The colour of a pixel of a bitmap (x, y from the top-left), CLR_INVALID outside it or for a
// bad handle. For tests and the PNG writer; ignores any clip.
COLORREF bitmap_pixel(HBITMAP bitmap, int x, int y);

// For checking a BMP file's length before drawing it: the bytes a packed DIB takes for its
// header with colour table (or masks), and for its pixel bits. 0 when StretchDIBits would
// refuse the description. info must point at a whole header (biSize bytes).
std::size_t dib_header_bytes(const BITMAPINFO* info);
std::size_t dib_bits_bytes(const BITMAPINFO* info);

// The bitmap selected into a context (the stock 1 x 1 one for a fresh memory context,
// the surface for a window context), nullptr for a display context or a bad handle.
HBITMAP selected_bitmap(HDC hdc);

// Source-over compositing of a premultiplied raster (the AlphaBlend of Win32 with AC_SRC_OVER
// and a per-pixel alpha, without stretching): `pixels` holds rows of width 4-byte pixels B, G,
// R, A, `stride` bytes apart, top row first; its pixel (0, 0) goes to (x, y) of the context.
// Only the part inside `limit` (context coordinates; right and bottom exclusive) and the
// context's clip box is touched; a pixel of alpha 0 leaves the destination as it was. An
// indexed destination gets the nearest table colour. FALSE for a bad context.
BOOL blend_premultiplied(HDC hdc, int x, int y, int width, int height, const std::uint8_t* pixels,
                         int stride, const RECT& limit);

// The same raster drawn often (a cached figure): only its runs are touched, each a stretch of
// one row's pixels that are all opaque (copied) or all partly transparent (blended); the
// pixels between runs are transparent and are not read. Runs come in row order.
struct BlendRun {
    std::int32_t row, x, length;
    bool opaque;
};
BOOL blend_premultiplied_runs(HDC hdc, int x, int y, const std::uint8_t* pixels, int stride,
                              const BlendRun* runs, std::size_t count, const RECT& limit);

// A premultiplied raster composited once over a solid colour and kept in a context's own pixel
// format, so that drawing it again is copying (a cached figure over the page fill). Where the
// context holds exactly that colour beneath, the copy gives what blend_premultiplied gives.
// Only the 16-bit x1r5g5b5 and the 32-bit formats have this form. Building it touches no
// handle, so it may be done on any thread.
struct CopySpan {
    std::int32_t row, x, length;
};
struct PaperRaster {
    int format = 0; // 0: none
    COLORREF paper = 0;
    int width = 0, height = 0, pixel_bytes = 0;
    std::vector<std::uint8_t> bits; // rows of width pixels, packed
    std::vector<CopySpan> spans;    // in row order; every pixel not transparent lies in one
    std::size_t bytes() const { return bits.size() + spans.size() * sizeof(CopySpan); }
};
// The form of the bitmap selected into hdc; 0 when it has none (or hdc is bad).
int paper_raster_format(HDC hdc);
// Sizes `form` for width x height pixels of `format` over `paper`; false for format 0.
bool start_paper_raster(PaperRaster& form, int format, COLORREF paper, int width, int height);
// Makes row y from width premultiplied B, G, R, A pixels, its spans appended to `spans`. Rows
// may be made on several threads at once, each with its own spans; form.spans takes them all
// in row order.
void paper_raster_row(PaperRaster& form, int y, const std::uint8_t* pixels,
                      std::vector<CopySpan>& spans);
// Copies the spans to (x, y) of the context within `limit` and its clip box; FALSE for a bad
// context or one whose bitmap is not of the form's format.
BOOL copy_paper_raster(HDC hdc, int x, int y, const PaperRaster& form, const RECT& limit);

// Off makes every block transfer take the general row-buffer path instead of the glyph
// fast paths (on by default): for tests that compare the two.
void set_fast_transfers(bool on);

// Many unstretched 1- or 4-bit images onto one context's bitmap (glyphs onto a page), set up
// once: for each image put_image paints what StretchDIBits(dc, x, y, w, h, 0, 0, w, h, bits,
// header, DIB_RGB_COLORS, rop) would with `brush` selected and the header's colour table
// `colours` (2 or 16 entries), without finding the context, reading a header, converting the
// colour table or choosing the raster operation again. The set-up holds the bitmap's address
// and clip box as they were: it is valid while that bitmap stays selected and the clip
// unchanged, and it never follows a change of the brush or the colours (prepare again).
struct ImageTransfer {
    struct Target {
        std::uint8_t* bits = nullptr;
        int width = 0, height = 0, stride = 0;
        bool top_down = true;
        int format = 0; // the bitmap's pixel format, inside the GDI
        RECT clip{};
    } target;
    int source_bits = 0;
    std::uint32_t pattern = 0;
    std::uint32_t lut[16] = {};
    bool identity = false; // lut[i] == i
    void (*run)(const ImageTransfer&, const std::uint8_t* bits, int stride, int width, int height,
                int x, int y) = nullptr;
};
// False when no such path exists for this context, depth, brush and operation (the caller then
// uses StretchDIBits); rop is SRCCOPY, SRCAND or the mask operation 0xB8074A, or SRCPAINT for
// a 4-bit source onto a 4-bit bitmap.
bool prepare_image_transfer(HDC dc, int source_bits, const COLORREF* colours, HBRUSH brush,
                            DWORD rop, ImageTransfer& out);
// Rows top down, `stride` bytes apart; (x, y) is the image's top-left corner on the bitmap.
inline void put_image(const ImageTransfer& transfer, const void* bits, int stride, int width,
                      int height, int x, int y) {
    transfer.run(transfer, static_cast<const std::uint8_t*>(bits), stride, width, height, x, y);
}

// Live objects and contexts (stock objects excluded): for leak checks in tests.
int live_object_count();
int live_dc_count();

} // namespace gdi
