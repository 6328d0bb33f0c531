// SPDX-License-Identifier: MIT
// Pens, lines, points and polygons.
#include "canvas.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

struct Pen {
    HDC dc;
    HPEN pen;
    HGDIOBJ old;
    Pen(HDC d, int style, int width, COLORREF c)
        : dc(d), pen(CreatePen(style, width, c)), old(SelectObject(d, pen)) {}
    ~Pen() {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
};

TEST(Lines, OnePixelLinesLeaveOutTheirLastPoint) {
    Canvas c(32, 10, 10);
    c.fill(white);
    Pen pen(c.dc, PS_SOLID, 1, black);
    MoveToEx(c.dc, 1, 1, nullptr);
    ASSERT_TRUE(LineTo(c.dc, 6, 1));
    EXPECT_EQ(c.count(black), 5);
    EXPECT_EQ(c.pixel(6, 1), white);
    // The next segment starts where the last stopped, so a polyline has no gaps or doubles.
    ASSERT_TRUE(LineTo(c.dc, 6, 5));
    EXPECT_EQ(c.count(black), 9);
    EXPECT_EQ(c.pixel(6, 1), black);
    POINT p;
    MoveToEx(c.dc, 0, 0, &p);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 5);
    // Diagonals step one pixel per row.
    c.fill(white);
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 4, 4);
    EXPECT_EQ(c.count(black), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.pixel(i, i), black);
}

// "Move to p, line to p" is how points are drawn: it leaves one pen-sized dot.
TEST(Lines, ZeroLengthLineIsADot) {
    Canvas c(16, 12, 12);
    for (int width : {1, 3, 4}) {
        c.fill(white);
        Pen pen(c.dc, PS_SOLID, width, black);
        MoveToEx(c.dc, 6, 6, nullptr);
        ASSERT_TRUE(LineTo(c.dc, 6, 6));
        EXPECT_EQ(c.pixel(6, 6), black) << width;
        int across = c.count(black, 0, 6, 12, 7);
        EXPECT_EQ(across, width) << width;
    }
}

// Wide pens are centred on the line and as thick as their width, with round ends.
TEST(Lines, WidePensAreCentredAndAsThickAsTheirWidth) {
    struct Case {
        int width;
        int first_row; // of the horizontal stroke along y = 10
        POINT corner;  // beyond the end: a square end would cover it, a round one does not
    } cases[] = {{2, 9, {0, 0}}, {3, 9, {0, 0}}, {5, 8, {32, 8}}, {8, 6, {33, 6}}};
    for (const Case& k : cases) {
        Canvas c(32, 40, 30);
        c.fill(white);
        Pen pen(c.dc, PS_SOLID, k.width, red);
        MoveToEx(c.dc, 10, 10, nullptr);
        ASSERT_TRUE(LineTo(c.dc, 30, 10));
        int column = c.count(red, 20, 0, 21, 30);
        EXPECT_EQ(column, k.width) << k.width;
        EXPECT_EQ(c.pixel(20, k.first_row), red) << k.width;
        EXPECT_EQ(c.pixel(20, k.first_row - 1), white) << k.width;
        // End points are covered (no last-point rule for wide pens) and the ends are round:
        // the corner beyond the end stays clear.
        EXPECT_EQ(c.pixel(30, 10), red) << k.width;
        if (k.corner.x) {
            EXPECT_EQ(c.pixel(k.corner.x, k.corner.y), white) << k.width;
        }
        // Vertical strokes likewise.
        c.fill(white);
        MoveToEx(c.dc, 5, 2, nullptr);
        LineTo(c.dc, 5, 25);
        EXPECT_EQ(c.count(red, 0, 12, 40, 13), k.width) << k.width;
    }
    // A diagonal stroke's thickness measured across it is the width (within a pixel).
    Canvas d(32, 60, 60);
    d.fill(white);
    Pen pen(d.dc, PS_SOLID, 7, black);
    MoveToEx(d.dc, 10, 10, nullptr);
    LineTo(d.dc, 50, 50);
    int row = d.count(black, 0, 30, 60, 31);
    EXPECT_NEAR(row, 7 * 1.41421, 1.5);
}

TEST(Lines, NullPenDrawsNothingButMoves) {
    Canvas c(1, 8, 8, {black, white});
    c.fill(white);
    Pen pen(c.dc, PS_NULL, 5, black);
    MoveToEx(c.dc, 1, 1, nullptr);
    EXPECT_TRUE(LineTo(c.dc, 6, 6));
    POINT pts[3] = {{0, 0}, {7, 0}, {7, 7}};
    EXPECT_TRUE(Polyline(c.dc, pts, 3));
    EXPECT_EQ(c.count(black), 0);
    POINT p;
    MoveToEx(c.dc, 0, 0, &p);
    EXPECT_EQ(p.x, 6);
}

TEST(Lines, ClippedToTheClipRectangle) {
    Canvas c(32, 20, 20);
    c.fill(white);
    IntersectClipRect(c.dc, 5, 5, 10, 10);
    Pen pen(c.dc, PS_SOLID, 3, black);
    MoveToEx(c.dc, 0, 7, nullptr);
    LineTo(c.dc, 19, 7);
    MoveToEx(c.dc, 7, 0, nullptr);
    LineTo(c.dc, 7, 19);
    EXPECT_GT(c.count(black), 0);
    EXPECT_EQ(c.count(black), c.count(black, 5, 5, 10, 10));
    EXPECT_EQ(SetPixel(c.dc, 2, 2, black), CLR_INVALID);
    EXPECT_EQ(c.pixel(2, 2), white);
    EXPECT_EQ(GetPixel(c.dc, 7, 7), black);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);
}

// Coordinates from a damaged document can be anywhere: drawing stays quick and exact in the
// visible part.
TEST(Lines, FarAwayCoordinates) {
    Canvas c(32, 20, 10);
    c.fill(white);
    Pen pen(c.dc, PS_SOLID, 1, black);
    MoveToEx(c.dc, -2000000000, 5, nullptr);
    ASSERT_TRUE(LineTo(c.dc, 2000000000, 5));
    EXPECT_EQ(c.count(black), 20);
    c.fill(white);
    MoveToEx(c.dc, -2147483647, -2147483647, nullptr);
    ASSERT_TRUE(LineTo(c.dc, 2147483647, 2147483647));
    EXPECT_EQ(c.count(black), 10); // the diagonal through (0, 0)
    EXPECT_EQ(c.pixel(3, 3), black);
    {
        Pen wide(c.dc, PS_SOLID, 9, black);
        c.fill(white);
        MoveToEx(c.dc, 10, -2147483647, nullptr);
        ASSERT_TRUE(LineTo(c.dc, 10, 2147483647));
        EXPECT_EQ(c.count(black), 90);
        POINT huge[3] = {{-2147483647, -2147483647}, {2147483647, -2147483647}, {0, 2147483647}};
        HGDIOBJ old_brush = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        c.fill(white);
        ASSERT_TRUE(Polygon(c.dc, huge, 3));
        EXPECT_EQ(c.count(black), 200);
        SelectObject(c.dc, old_brush);
    }
    HBRUSH brush = CreateSolidBrush(red);
    HGDIOBJ old = SelectObject(c.dc, brush);
    EXPECT_TRUE(PatBlt(c.dc, 2147483000, 0, 2147483000, 5, PATCOPY));
    EXPECT_TRUE(PatBlt(c.dc, -2147483647, 0, 2147483647, 5, PATCOPY));
    EXPECT_EQ(c.count(red), 0);
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

TEST(Lines, DashedPenHasGaps) {
    Canvas c(32, 60, 3);
    c.fill(white);
    Pen pen(c.dc, PS_DASH, 1, black);
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 60, 1);
    int inked = c.count(black);
    EXPECT_GT(inked, 30);
    EXPECT_LT(inked, 60);
}

TEST(Lines, PolygonFillsItsInsideWithTheBrush) {
    Canvas c(32, 20, 20);
    c.fill(white);
    HGDIOBJ old_pen = SelectObject(c.dc, GetStockObject(NULL_PEN));
    HBRUSH brush = CreateSolidBrush(red);
    HGDIOBJ old_brush = SelectObject(c.dc, brush);
    POINT square[4] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}};
    ASSERT_TRUE(Polygon(c.dc, square, 4));
    EXPECT_EQ(c.count(red), 6 * 4); // right and bottom edges excluded
    EXPECT_EQ(c.count(red, 2, 2, 8, 6), 24);

    // A five-pointed star drawn in one stroke: the even-odd rule leaves its centre empty.
    c.fill(white);
    POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    ASSERT_TRUE(Polygon(c.dc, star, 5));
    EXPECT_EQ(c.pixel(10, 10), white);
    EXPECT_EQ(c.pixel(10, 3), red);

    // With a pen the outline is drawn over the fill.
    SelectObject(c.dc, old_pen);
    Pen pen(c.dc, PS_SOLID, 1, black);
    c.fill(white);
    ASSERT_TRUE(Polygon(c.dc, square, 4));
    EXPECT_EQ(c.pixel(8, 6), black);
    EXPECT_EQ(c.pixel(5, 4), red);
    EXPECT_EQ(c.pixel(2, 2), black);
    SelectObject(c.dc, old_brush);
    DeleteObject(brush);
}

} // namespace
