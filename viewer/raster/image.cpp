// SPDX-License-Identifier: MIT
// Image records of the drawing surface.
#include "viewer/raster/image.h"

std::unique_ptr<Image> create_image(int depth, int width, int height, int bytes_per_line) {
    auto image = std::make_unique<Image>();
    image->width = width;
    image->height = height;
    image->depth = depth;
    // Rows round up to whole 32-bit units: width 33 at depth 1 gives (33 + 31) / 32 * 4 = 8 bytes.
    image->bytes_per_line = bytes_per_line != 0 ? bytes_per_line : (width * depth + 31) / 32 * 4;
    return image;
}

void allocate_image_data(Image& image) {
    // Both factors are widened before multiplying, so a large image does not overflow int.
    size_t size = static_cast<size_t>(image.bytes_per_line) * static_cast<size_t>(image.height);
    image.owned_data = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
    image.data = image.owned_data.get();
}

void destroy_image(std::unique_ptr<Image>& image) {
    image.reset();
}
