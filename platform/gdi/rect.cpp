// SPDX-License-Identifier: MIT
// The rectangle helpers, with USER32's rules: a rectangle with right <= left or
// bottom <= top is empty.
#include "platform/gdi/gdi.h"

#include <algorithm>

// Plain coordinate arithmetic on rectangles the caller owns, with no state between calls.
// IsRectEmpty is the shared test: IntersectRect and UnionRect use it to choose between a real
// result and the all-zero rectangle from SetRectEmpty, and their return value tells which was
// stored. A null pointer yields FALSE and nothing is written, except that IsRectEmpty counts null
// as empty.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect) {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
    // Built in a local, so out may be a or b. {0,0,10,10} and {10,0,20,10} only touch: left and
    // right are both 10, hence empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
    if (IsRectEmpty(a) && IsRectEmpty(b)) {
        SetRectEmpty(out);
        return FALSE;
    }
    // An empty operand must not stretch the result: {0,0,0,0} with {5,5,9,9} gives {5,5,9,9}, not
    // {0,0,9,9}.
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    // Negative amounts shrink and are not clamped: 10..20 by -6 becomes 16..14, which IsRectEmpty
    // reports as empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    // Right and bottom edges are outside, so adjoining rectangles never share a point.
    return rect != nullptr && p.x >= rect->left && p.x < rect->right && p.y >= rect->top &&
           p.y < rect->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top &&
           a->right == b->right && a->bottom == b->bottom;
}
