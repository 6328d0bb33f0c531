// SPDX-License-Identifier: MIT
// Scaled copies of a whole bitmap for previews (thumbnails). Every pixel of the copy is the
// average of the source area it covers, weighted by how much of each source pixel lies
// inside it, so thin strokes become grey instead of vanishing as StretchBlt's nearest-pixel
// copy lets them. The source may have any depth; it is only read.
#pragma once

#include "platform/gdi/gdi.h"

namespace gdi {

// The size whose longer side is longer_side and whose other side keeps the aspect ratio
// (rounded, at least 1). A square stays square.
SIZE fitted_size(int width, int height, int longer_side);

// A new 32-bit top-down DIB section of fitted_size(source's width, height, longer_side),
// filled with the area averages. nullptr for a bad handle or longer_side below 1. The caller
// deletes the copy.
HBITMAP fit_bitmap(HBITMAP source, int longer_side);

} // namespace gdi
