// SPDX-License-Identifier: MIT
// X11 geometry strings: [=][width][{xX}height][{+-}xoffset[{+-}yoffset]].
#pragma once

enum GeometryFlags {
    XValue = 1,
    YValue = 2,
    WidthValue = 4,
    HeightValue = 8,
    XNegative = 16,
    YNegative = 32,
};

// Parses text; returns the GeometryFlags of the parts given (0 for a malformed text, leaving
// the outputs alone) and stores only those parts. A negative offset is stored negated
// ("-20" gives -20 with XNegative/YNegative set). Any output may be null.
int parse_geometry(const char* text, int* x, int* y, int* width, int* height);
