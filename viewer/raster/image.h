// SPDX-License-Identifier: MIT
// The image record of the drawing surface, shaped after the X11 client library's XImage.
//
// An Image either owns its pixel data (grey images made by the shrinker, created with
// create_image and a buffer) or borrows another's: a Bitmap's bits (borrow_raster_image), or a
// glyph's pixels as the glyph route hands them over, already in DIB byte order. When it borrows
// a Bitmap that may still be in native order, order_flag points at its dib_order so XPutImage
// can switch the raster's byte order once, in place.
#pragma once

#include <cstdint>
#include <memory>

struct Image {
    int width = 0;
    int height = 0;
    int depth = 1;                  // bits per pixel: 1 for rasters, 4 for grey images
    uint32_t* order_flag = nullptr; // a Bitmap's dib_order when data are its bits, else none
    int bytes_per_line = 0;
    unsigned char* data = nullptr;               // rows top to bottom
    std::unique_ptr<unsigned char[]> owned_data; // set when the image owns data
};

// An image without data; bytes_per_line 0 means ceil(width * depth / 32) * 4.
std::unique_ptr<Image> create_image(int depth, int width, int height, int bytes_per_line);

// Gives the image a zeroed buffer of its own (height * bytes_per_line bytes, at least 1).
void allocate_image_data(Image& image);

// Frees the image's data and the record; the pointer becomes none.
void destroy_image(std::unique_ptr<Image>& image);
