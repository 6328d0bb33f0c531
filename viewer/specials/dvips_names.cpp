// SPDX-License-Identifier: MIT
// The 68 colour names of the dvips driver, in the order of its name file, as CMYK.

#include "viewer/specials/dvips_names.h"

#include <strings.h>

namespace {

// Names held in the record, not pointed to, so that the table needs no relocation and stays
// in read-only memory.
struct DvipsName {
    // Holds at most 15 characters and the terminating zero that strcasecmp relies on; a longer
    // name in the table does not compile. The longest now, such as CornflowerBlue, have 14.
    char name[16];
    // Ink amounts from 0 (none) to 1 (full). The table's initialisers are positional, so changing
    // the order of these fields would silently swap inks.
    float c, m, y, k;
};

// The amounts stay as inks here; named_colour in color.cpp turns them into red, green and blue as
// (1 - ink) * (1 - k). RoyalPurple gives 0.25, 0.10 and 1, which become channels 63, 25 and 255,
// while Gray has only k = 0.50 and gives 127 in all three.
constexpr DvipsName dvips_names[] = {
    {"GreenYellow", 0.15f, 0.0f, 0.69f, 0.0f},
    {"Yellow", 0.0f, 0.0f, 1.0f, 0.0f},
    {"Goldenrod", 0.0f, 0.10f, 0.84f, 0.0f},
    {"Dandelion", 0.0f, 0.29f, 0.84f, 0.0f},
    {"Apricot", 0.0f, 0.32f, 0.52f, 0.0f},
    {"Peach", 0.0f, 0.50f, 0.70f, 0.0f},
    {"Melon", 0.0f, 0.46f, 0.50f, 0.0f},
    {"YellowOrange", 0.0f, 0.42f, 1.0f, 0.0f},
    {"Orange", 0.0f, 0.61f, 0.87f, 0.0f},
    {"BurntOrange", 0.0f, 0.51f, 1.0f, 0.0f},
    {"Bittersweet", 0.0f, 0.75f, 1.0f, 0.24f},
    {"RedOrange", 0.0f, 0.77f, 0.87f, 0.0f},
    {"Mahogany", 0.0f, 0.85f, 0.87f, 0.35f},
    {"Maroon", 0.0f, 0.87f, 0.68f, 0.32f},
    {"BrickRed", 0.0f, 0.89f, 0.94f, 0.28f},
    {"Red", 0.0f, 1.0f, 1.0f, 0.0f},
    {"OrangeRed", 0.0f, 1.0f, 0.50f, 0.0f},
    {"RubineRed", 0.0f, 1.0f, 0.13f, 0.0f},
    {"WildStrawberry", 0.0f, 0.96f, 0.39f, 0.0f},
    {"Salmon", 0.0f, 0.53f, 0.38f, 0.0f},
    {"CarnationPink", 0.0f, 0.63f, 0.0f, 0.0f},
    {"Magenta", 0.0f, 1.0f, 0.0f, 0.0f},
    {"VioletRed", 0.0f, 0.81f, 0.0f, 0.0f},
    {"Rhodamine", 0.0f, 0.82f, 0.0f, 0.0f},
    {"Mulberry", 0.34f, 0.90f, 0.0f, 0.02f},
    {"RedViolet", 0.07f, 0.90f, 0.0f, 0.34f},
    {"Fuchsia", 0.47f, 0.91f, 0.0f, 0.08f},
    {"Lavender", 0.0f, 0.48f, 0.0f, 0.0f},
    {"Thistle", 0.12f, 0.59f, 0.0f, 0.0f},
    {"Orchid", 0.32f, 0.64f, 0.0f, 0.0f},
    {"DarkOrchid", 0.40f, 0.80f, 0.20f, 0.0f},
    {"Purple", 0.45f, 0.86f, 0.0f, 0.0f},
    {"Plum", 0.50f, 1.0f, 0.0f, 0.0f},
    {"Violet", 0.79f, 0.88f, 0.0f, 0.0f},
    {"RoyalPurple", 0.75f, 0.90f, 0.0f, 0.0f},
    {"BlueViolet", 0.86f, 0.91f, 0.0f, 0.04f},
    {"Periwinkle", 0.57f, 0.55f, 0.0f, 0.0f},
    {"CadetBlue", 0.62f, 0.57f, 0.23f, 0.0f},
    {"CornflowerBlue", 0.65f, 0.13f, 0.0f, 0.0f},
    {"MidnightBlue", 0.98f, 0.13f, 0.0f, 0.43f},
    {"NavyBlue", 0.94f, 0.54f, 0.0f, 0.0f},
    {"RoyalBlue", 1.0f, 0.50f, 0.0f, 0.0f},
    {"Blue", 1.0f, 1.0f, 0.0f, 0.0f},
    {"Cerulean", 0.94f, 0.11f, 0.0f, 0.0f},
    {"Cyan", 1.0f, 0.0f, 0.0f, 0.0f},
    {"ProcessBlue", 0.96f, 0.0f, 0.0f, 0.0f},
    {"SkyBlue", 0.62f, 0.0f, 0.12f, 0.0f},
    {"Turquoise", 0.85f, 0.0f, 0.20f, 0.0f},
    {"TealBlue", 0.86f, 0.0f, 0.34f, 0.02f},
    {"Aquamarine", 0.82f, 0.0f, 0.30f, 0.0f},
    {"BlueGreen", 0.85f, 0.0f, 0.33f, 0.0f},
    {"Emerald", 1.0f, 0.0f, 0.50f, 0.0f},
    {"JungleGreen", 0.99f, 0.0f, 0.52f, 0.0f},
    {"SeaGreen", 0.69f, 0.0f, 0.50f, 0.0f},
    {"Green", 1.0f, 0.0f, 1.0f, 0.0f},
    {"ForestGreen", 0.91f, 0.0f, 0.88f, 0.12f},
    {"PineGreen", 0.92f, 0.0f, 0.59f, 0.25f},
    {"LimeGreen", 0.50f, 0.0f, 1.0f, 0.0f},
    {"YellowGreen", 0.44f, 0.0f, 0.74f, 0.0f},
    {"SpringGreen", 0.26f, 0.0f, 0.76f, 0.0f},
    {"OliveGreen", 0.64f, 0.0f, 0.95f, 0.40f},
    {"RawSienna", 0.0f, 0.72f, 1.0f, 0.45f},
    {"Sepia", 0.0f, 0.83f, 1.0f, 0.70f},
    {"Brown", 0.0f, 0.81f, 1.0f, 0.60f},
    {"Tan", 0.14f, 0.42f, 0.56f, 0.0f},
    {"Gray", 0.0f, 0.0f, 0.0f, 0.50f},
    {"Black", 0.0f, 0.0f, 0.0f, 1.0f},
    {"White", 0.0f, 0.0f, 0.0f, 0.0f},
};

} // namespace

// Looks the name up by a linear scan and copies its four inks out in the order c, m, y, k. The
// whole text must match, so blanks around a name make it fail; named_colour strips trailing ones
// before it calls. text must be zero-terminated and cmyk must have room for four floats.
bool dvips_colour_name(const char* text, float cmyk[4]) {
    for (const DvipsName& n : dvips_names) {
        // Case is ignored, so "royalpurple" finds RoyalPurple. Two entries differing only in case
        // would therefore clash, and the earlier one would win.
        if (strcasecmp(n.name, text) == 0) {
            cmyk[0] = n.c;
            cmyk[1] = n.m;
            cmyk[2] = n.y;
            cmyk[3] = n.k;
            return true;
        }
    }
    // cmyk is left untouched here. named_colour passes an uninitialised array, so the values may
    // be read only after a true result.
    return false;
}
