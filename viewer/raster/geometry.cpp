// SPDX-License-Identifier: MIT
// X11 geometry strings for the window placement option.
#include "viewer/raster/geometry.h"

#include <cctype>
#include <climits>

namespace {

bool is_digit(char c) {
    // The cast matters because isdigit is undefined for negative values other than EOF, which a
    // plain char above 127 may become.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads decimal digits at *p (at least one), saturating instead of overflowing.
bool read_number(const char*& p, int* value) {
    if (!is_digit(*p)) return false;
    long long v = 0;
    while (is_digit(*p)) {
        // Past INT_MAX the value stops growing, so v cannot overflow, but the remaining digits are
        // still consumed and parsing resumes after the number.
        if (v < INT_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    *value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return true;
}

// A sign and an offset; negative offsets come back negated.
bool read_offset(const char*& p, int* value, bool* negative) {
    *negative = *p == '-';
    // Skips the sign unchecked: callers must have seen '+' or '-' at *p.
    ++p;
    int v = 0;
    if (!read_number(p, &v)) return false;
    *value = *negative ? -v : v;
    return true;
}

} // namespace

int parse_geometry(const char* text, int* x, int* y, int* width, int* height) {
    if (text == nullptr) return 0;
    const char* p = text;
    if (*p == '=') ++p;
    int flags = 0;
    int w = 0, h = 0, xv = 0, yv = 0;
    if (is_digit(*p)) {
        read_number(p, &w);
        flags |= WidthValue;
    }
    if (*p == 'x' || *p == 'X') {
        ++p;
        if (!read_number(p, &h)) return 0;
        flags |= HeightValue;
    }
    if (*p == '+' || *p == '-') {
        bool negative = false;
        if (!read_offset(p, &xv, &negative)) return 0;
        // The flag is needed besides the value: "-0" stores 0, and only XNegative tells it from
        // "+0".
        flags |= XValue | (negative ? XNegative : 0);
        if (*p == '+' || *p == '-') {
            if (!read_offset(p, &yv, &negative)) return 0;
            flags |= YValue | (negative ? YNegative : 0);
        }
    }
    // Outputs are written only after the whole text is accepted, so "80x24-5+10z" changes nothing,
    // while "80x24-5+10" stores 80, 24, -5, 10 and returns 31.
    if (*p != '\0') return 0;
    if ((flags & XValue) && x) *x = xv;
    if ((flags & YValue) && y) *y = yv;
    if ((flags & WidthValue) && width) *width = w;
    if ((flags & HeightValue) && height) *height = h;
    return flags;
}
