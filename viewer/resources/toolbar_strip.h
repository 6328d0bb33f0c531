// SPDX-License-Identifier: MIT
// The tool bar's image strip: 17 button images of 18 by 17 pixels side by side, drawn here in
// code rather than shipped as a bitmap file. Pixels are colour values (0x00BBGGRR), rows top
// to bottom; the light grey of the buttons' face stands for "transparent".
#pragma once

#include <cstdint>
#include <vector>

namespace resources {

inline constexpr int toolbar_image_count = 17;
inline constexpr int toolbar_image_width = 18;
inline constexpr int toolbar_image_height = 17;
inline constexpr std::uint32_t toolbar_face_colour = 0x00C0C0C0;

// Image indexes as the tool bar's buttons use them.
enum ToolbarImage : int {
    image_open = 0,
    image_print = 1,
    image_zoom_in = 2,
    image_zoom_out = 3,
    image_back_10 = 4,
    image_forward_10 = 5,
    image_back_5 = 6,
    image_forward_5 = 7,
    image_previous = 8,
    image_next = 9,
    image_grid = 10,
    image_redraw = 11,
    image_postscript = 12,
    image_goto = 13,
    image_url_back = 14,
    image_two_pages = 15,
    image_spare = 16,
};

// The whole strip, (toolbar_image_count * toolbar_image_width) by toolbar_image_height.
const std::vector<std::uint32_t>& toolbar_strip();

} // namespace resources
