// SPDX-License-Identifier: MIT
// The small well-formed document that the fuzz targets and the robustness test damage one
// file at a time: doc.dvi (two pages: characters of both fonts, a rule, colour, TPIC and
// em:graph specials, a page background) over the PK font tstf.600pk, the virtual font vtst.vf
// built on it, and the picture pic.bmp. Fonts are at 600 dpi with one DVI unit to the pixel,
// pages 300 x 200 pixels. Built with the test byte builders; nothing here touches the viewer.
#pragma once

#include <string>

namespace fuzz {

std::string sample_dvi();
std::string sample_pk();
std::string sample_vf();
std::string sample_bmp();
// One page that sets every code 0..255 of font `name` (tstf or vtst at 600 dpi), 16 a row.
std::string every_char_dvi(const std::string& name);
// One page with each line of `specials` as a special, a character of tstf after each.
std::string specials_dvi(const std::string& specials);

} // namespace fuzz
