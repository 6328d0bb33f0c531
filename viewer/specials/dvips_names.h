// SPDX-License-Identifier: MIT
// Colour names of the dvips driver (ForestGreen, RoyalPurple, ...), which the color and
// xcolor packages write into colour specials as they are ("color push  RoyalPurple"). The
// colour parser consults them only for names that the X11 table does not know, so a name
// in both tables keeps its X11 colour.
#pragma once

// The CMYK values of a dvips colour name (letter case ignored); false when it is not one.
bool dvips_colour_name(const char* text, float cmyk[4]);
