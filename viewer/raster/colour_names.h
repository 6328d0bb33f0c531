// SPDX-License-Identifier: MIT
// X11-style colour names: "#rgb" forms, "rgb:r/g/b", "rgbi:r/g/b" and the names of the X11
// colour database (base names only, each multi-word name also as one capitalised word).
#pragma once

#include <cstdint>

// The colour (0x00BBGGRR) of text; a name that is in no form and not in the table gives black.
uint32_t parse_colour_name(const char* text);
// Whether text is a colour parse_colour_name knows (a name of the table or one of its forms),
// so that a typing error need not turn into black.
bool colour_name_known(const char* text);

// Looks text up in the name table only, ignoring letter case; false when absent.
bool lookup_colour_name(const char* text, uint32_t* colour);

struct ColourName {
    char name[23]; // held in the record, so the table is constant data needing no relocation
    uint8_t red, green, blue;
};
// The table in its order (240 entries).
extern const ColourName colour_name_table[];
extern const int colour_name_count;
