// SPDX-License-Identifier: MIT
// Paper sizes and dimension texts.
#include "viewer/config/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Turns the paper option, a table name or a written size, into page width, page height and grid
// spacing in pixels. set_paper looks the name up in both tables, lets dimen_to_pixels convert each
// side and paper_unit_pixels pick the grid, and leaves the results in the globals here. All
// conversions multiply by option_values.pixelsPerInch, so that must be final first; parse_options
// calls set_paper only after a resolution given in mfMode has been applied. dimen_to_pixels also
// serves the margins and offsets there.
int paper_width_pixels = 0;
int paper_height_pixels = 0;
int grid_unit = 0;
void (*paper_changed_hook)() = nullptr;

// clang-format off
const std::array<PaperEntry, 46> paper_table = {{
    {"us", "8.5in x 11in"},        {"usr", "11in x 8.5in"},
    {"legal", "8.5in x 14in"},     {"foolscap", "13.5in x 17.0in"},
    {"a1", "59.4cm x 84.0cm"},     {"a2", "42.0cm x 59.4cm"},
    {"a3", "29.7cm x 42.0cm"},     {"a4", "21.0cm x 29.7cm"},
    {"a5", "14.85cm x 21.0cm"},    {"a6", "10.5cm x 14.85cm"},
    {"a7", "7.42cm x 10.5cm"},
    {"a1r", "84.0cm x 59.4cm"},    {"a2r", "59.4cm x 42.0cm"},
    {"a3r", "42.0cm x 29.7cm"},    {"a4r", "29.7cm x 21.0cm"},
    {"a5r", "21.0cm x 14.85cm"},   {"a6r", "14.85cm x 10.5cm"},
    {"a7r", "10.5cm x 7.42cm"},
    {"b1", "70.6cm x 100.0cm"},    {"b2", "50.0cm x 70.6cm"},
    {"b3", "35.3cm x 50.0cm"},     {"b4", "25.0cm x 35.3cm"},
    {"b5", "17.6cm x 25.0cm"},     {"b6", "13.5cm x 17.6cm"},
    {"b7", "8.8cm x 13.5cm"},
    {"b1r", "100.0cm x 70.6cm"},   {"b2r", "70.6cm x 50.0cm"},
    {"b3r", "50.0cm x 35.3cm"},    {"b4r", "35.3cm x 25.0cm"},
    {"b5r", "25.0cm x 17.6cm"},    {"b6r", "17.6cm x 13.5cm"},
    {"b7r", "13.5cm x 8.8cm"},
    {"c1", "64.8cm x 91.6cm"},     {"c2", "45.8cm x 64.8cm"},
    {"c3", "32.4cm x 45.8cm"},     {"c4", "22.9cm x 32.4cm"},
    {"c5", "16.2cm x 22.9cm"},     {"c6", "11.46cm x 16.2cm"},
    {"c7", "8.1cm x 11.46cm"},
    {"c1r", "91.6cm x 64.8cm"},    {"c2r", "64.8cm x 45.8cm"},
    {"c3r", "45.8cm x 32.4cm"},    {"c4r", "32.4cm x 22.9cm"},
    {"c5r", "22.9cm x 16.2cm"},    {"c6r", "16.2cm x 11.46cm"},
    {"c7r", "11.46cm x 8.1cm"},
}};

// Names must be lower case here and in paper_table, because set_paper lowers the option before
// comparing.
const std::array<PaperEntry, 8> common_paper_names = {{
    {"letter", "8.5in x 11in"},    {"letterr", "11in x 8.5in"},
    {"legalr", "14in x 8.5in"},    {"tabloid", "11in x 17in"},
    {"ledger", "17in x 11in"},     {"executive", "7.25in x 10.5in"},
    {"a0", "84.1cm x 118.9cm"},    {"a0r", "118.9cm x 84.1cm"},
}};
// clang-format on

std::string known_paper_names() {
    std::string names;
    auto add = [&names](const auto& table) {
        for (const PaperEntry& e : table)
            names += std::string(e.name) + ", ";
    };
    // Each name brings its own trailing comma, so the list runs on into the closing words: "a0r,
    // or a size such as ...".
    add(paper_table);
    add(common_paper_names);
    return names + "or a size such as 20cm x 30cm";
}

namespace {

// Far beyond any page (kilometres at 600 dpi), and well inside an int.
constexpr int max_dimension_pixels = 1 << 28;

struct Unit {
    const char* name;
    double inches; // one unit, in inches
};

// clang-format off
const Unit units[] = {
    {"in", 1.0},
    {"cm", 1.0 / 2.54},
    {"mm", 1.0 / 25.4},
    {"pt", 1.0 / 72.27},
    {"pc", 12.0 / 72.27},
    {"bp", 1.0 / 72.0},
    {"dd", 1238.0 / 1157.0 / 72.27},
    {"cc", 12.0 * 1238.0 / 1157.0 / 72.27},
    {"sp", 1.0 / (72.27 * 65536.0)},
};
// clang-format on

bool ends_with(const char* text, const char* tail) {
    // The length test comes first, so the pointer never lands before the start of a shorter text.
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

} // namespace

// Reads the number at the front and the unit from the last two characters, ignoring what lies
// between. At 600 pixels per inch "21.0cm x 29.7cm" gives 21.0 / 2.54 * 600 + 0.5, cut to 4961.
// Text without a leading number, a signed one included, gives 0.
int dimen_to_pixels(const char* text) {
    // The number may take at most the first ten characters of the text, blanks included.
    constexpr std::size_t max_number_end = 10;
    std::size_t pos = 0;
    while (text[pos] != '\0' && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    const std::size_t start = pos;
    while (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.')
        ++pos;
    if (pos > max_number_end) return 0;
    const double number = std::atof(std::string(text + start, pos - start).c_str());

    double factor = 1.0 / 2.54; // no known unit: centimetres
    const std::size_t length = std::strlen(text);
    // A unit counts only with at least one character before it; this also keeps length - 2 from
    // wrapping on shorter text.
    if (length > 2) {
        for (const Unit& u : units)
            if (std::strcmp(text + length - 2, u.name) == 0) {
                factor = u.inches;
                break;
            }
    }
    // A number of ten digits can exceed what an int holds; such a size is cut, not undefined.
    const double pixels = number * factor * option_values.pixelsPerInch + 0.5;
    // The comparison is made in double, before the cast, since converting a value too large for
    // int is undefined.
    return pixels >= max_dimension_pixels ? max_dimension_pixels : static_cast<int>(pixels);
}

// Grid spacing is one centimetre for sizes ending in cm, otherwise one inch: 236 or 600 pixels at
// 600 per inch.
int paper_unit_pixels(const char* text) {
    const double ppi = option_values.pixelsPerInch;
    return static_cast<int>((ends_with(text, "cm") ? ppi / 2.54 : ppi) + 0.5);
}

bool set_paper() {
    // Storing the default also lets parse_options dereference the option in its error message.
    if (!option_values.paper) option_values.paper = std::string("a4");
    const std::string& paper = *option_values.paper;
    // This refusal and the missing x below leave the previous dimensions in place and do not call
    // the hook.
    if (paper.size() >= 64) return false;

    std::string lower = paper;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A text found in neither table stays as it is and is read as a size.
    std::string size = lower;
    for (const PaperEntry& e : paper_table)
        if (lower == e.name) size = e.size;
    for (const PaperEntry& e : common_paper_names)
        if (lower == e.name) size = e.size;

    // Searched after the lookup, so the x in "executive" has already given way to that of its
    // size.
    const std::size_t x = size.find('x');
    if (x == std::string::npos) return false;
    // The width call gets the whole text, so both sides take the unit written at its end.
    paper_width_pixels = dimen_to_pixels(size.c_str());
    paper_height_pixels = dimen_to_pixels(size.c_str() + x + 1);
    grid_unit = paper_unit_pixels(size.c_str());

    // Runs before the zero check, so the hook can see a side of 0.
    if (paper_changed_hook) paper_changed_hook();
    return paper_width_pixels != 0 && paper_height_pixels != 0;
}
