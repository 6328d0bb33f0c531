// SPDX-License-Identifier: MIT
// em: specials. Only `graph` is carried out: it places a picture file at the current position,
// its top-left corner on the reference point. BMP files are mapped read-only and drawn
// stretched into the drawing context of the pass (so pictures show in the off-screen mode
// too); WMF and EMF names are recognised and not drawn; other files are reported.
//
// Nothing persists between specials except the last file name and sizes (EmState). A picture is
// opened, mapped, drawn and released within one call; a picture wholly outside the region being
// drawn is not opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"

// The last `graph` special: its file name and sizes in unshrunk pixels (-1: not given or not
// understood). Part of the drawing's SpecialState (special_state.h).
struct EmState {
    std::string em_file_name;
    float em_width = -1, em_height = -1;
};
// The em: state of the drawing in progress.
EmState& em_state();

// text: after "em:"; x, y: the current position in view pixels, not reduced by the origin.
void em_special(const char* text, int x, int y);

// v in unshrunk pixels at pixelsPerInch; -1 for a unit not in the table (case matters).
float em_length_to_pixels(float v, const char* unit);

// Chooses by extension; sizes in view pixels (-1: the picture's own size).
void include_picture(const char* name, int x, int y, int width, int height);
void draw_bmp_picture(const char* name, int x, int y, int width, int height);

// One mapped BMP file while it is drawn. The view stays mapped until the record goes.
struct EmPicture {
    int fd = -1;
    const std::uint8_t* view = nullptr; // the whole file
    std::size_t size = 0;
    const std::uint8_t* bits = nullptr; // pixel data inside the view
    BITMAPINFO info{};                  // header copy, always the 40-byte kind
    bool core_header = false;           // the file has the 12-byte kind
    int width = 0, height = 0;          // as the header states them (height may be < 0)

    EmPicture() = default;
    EmPicture(const EmPicture&) = delete;
    EmPicture& operator=(const EmPicture&) = delete;
    ~EmPicture();
};

// Maps and checks a BMP file; nullptr when it cannot be opened or is not a usable BMP (then
// "ovelo: Error, %s is not a DIB!" was written). Never reads outside the file.
std::unique_ptr<EmPicture> map_dib_file(const char* name);
