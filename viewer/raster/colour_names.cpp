// SPDX-License-Identifier: MIT
// Colour names of the X11 colour database and the numeric X11 colour forms.
#include "viewer/raster/colour_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Base names of the X11 colour database (rgb.txt) with its values; numbered variants and the
// grey ramp are left out except gray0/grey0. A multi-word name is followed by its one-word twin.
const ColourName colour_name_table[] = {
    {"snow", 255, 250, 250},
    {"ghost white", 248, 248, 255},
    {"GhostWhite", 248, 248, 255},
    {"white smoke", 245, 245, 245},
    {"WhiteSmoke", 245, 245, 245},
    {"gainsboro", 220, 220, 220},
    {"floral white", 255, 250, 240},
    {"FloralWhite", 255, 250, 240},
    {"old lace", 253, 245, 230},
    {"OldLace", 253, 245, 230},
    {"linen", 250, 240, 230},
    {"antique white", 250, 235, 215},
    {"AntiqueWhite", 250, 235, 215},
    {"papaya whip", 255, 239, 213},
    {"PapayaWhip", 255, 239, 213},
    {"blanched almond", 255, 235, 205},
    {"BlanchedAlmond", 255, 235, 205},
    {"bisque", 255, 228, 196},
    {"peach puff", 255, 218, 185},
    {"PeachPuff", 255, 218, 185},
    {"navajo white", 255, 222, 173},
    {"NavajoWhite", 255, 222, 173},
    {"moccasin", 255, 228, 181},
    {"cornsilk", 255, 248, 220},
    {"ivory", 255, 255, 240},
    {"lemon chiffon", 255, 250, 205},
    {"LemonChiffon", 255, 250, 205},
    {"seashell", 255, 245, 238},
    {"honeydew", 240, 255, 240},
    {"mint cream", 245, 255, 250},
    {"MintCream", 245, 255, 250},
    {"azure", 240, 255, 255},
    {"alice blue", 240, 248, 255},
    {"AliceBlue", 240, 248, 255},
    {"lavender", 230, 230, 250},
    {"lavender blush", 255, 240, 245},
    {"LavenderBlush", 255, 240, 245},
    {"misty rose", 255, 228, 225},
    {"MistyRose", 255, 228, 225},
    {"white", 255, 255, 255},
    {"black", 0, 0, 0},
    {"dark slate gray", 47, 79, 79},
    {"DarkSlateGray", 47, 79, 79},
    {"dark slate grey", 47, 79, 79},
    {"DarkSlateGrey", 47, 79, 79},
    {"dim gray", 105, 105, 105},
    {"DimGray", 105, 105, 105},
    {"dim grey", 105, 105, 105},
    {"DimGrey", 105, 105, 105},
    {"slate gray", 112, 128, 144},
    {"SlateGray", 112, 128, 144},
    {"slate grey", 112, 128, 144},
    {"SlateGrey", 112, 128, 144},
    {"light slate gray", 119, 136, 153},
    {"LightSlateGray", 119, 136, 153},
    {"light slate grey", 119, 136, 153},
    {"LightSlateGrey", 119, 136, 153},
    {"gray", 190, 190, 190},
    {"grey", 190, 190, 190},
    {"light grey", 211, 211, 211},
    {"LightGrey", 211, 211, 211},
    {"light gray", 211, 211, 211},
    {"LightGray", 211, 211, 211},
    {"midnight blue", 25, 25, 112},
    {"MidnightBlue", 25, 25, 112},
    {"navy", 0, 0, 128},
    {"navy blue", 0, 0, 128},
    {"NavyBlue", 0, 0, 128},
    {"cornflower blue", 100, 149, 237},
    {"CornflowerBlue", 100, 149, 237},
    {"dark slate blue", 72, 61, 139},
    {"DarkSlateBlue", 72, 61, 139},
    {"slate blue", 106, 90, 205},
    {"SlateBlue", 106, 90, 205},
    {"medium slate blue", 123, 104, 238},
    {"MediumSlateBlue", 123, 104, 238},
    {"light slate blue", 132, 112, 255},
    {"LightSlateBlue", 132, 112, 255},
    {"medium blue", 0, 0, 205},
    {"MediumBlue", 0, 0, 205},
    {"royal blue", 65, 105, 225},
    {"RoyalBlue", 65, 105, 225},
    {"blue", 0, 0, 255},
    {"dodger blue", 30, 144, 255},
    {"DodgerBlue", 30, 144, 255},
    {"deep sky blue", 0, 191, 255},
    {"DeepSkyBlue", 0, 191, 255},
    {"sky blue", 135, 206, 235},
    {"SkyBlue", 135, 206, 235},
    {"light sky blue", 135, 206, 250},
    {"LightSkyBlue", 135, 206, 250},
    {"steel blue", 70, 130, 180},
    {"SteelBlue", 70, 130, 180},
    {"light steel blue", 176, 196, 222},
    {"LightSteelBlue", 176, 196, 222},
    {"light blue", 173, 216, 230},
    {"LightBlue", 173, 216, 230},
    {"powder blue", 176, 224, 230},
    {"PowderBlue", 176, 224, 230},
    {"pale turquoise", 175, 238, 238},
    {"PaleTurquoise", 175, 238, 238},
    {"dark turquoise", 0, 206, 209},
    {"DarkTurquoise", 0, 206, 209},
    {"medium turquoise", 72, 209, 204},
    {"MediumTurquoise", 72, 209, 204},
    {"turquoise", 64, 224, 208},
    {"cyan", 0, 255, 255},
    {"light cyan", 224, 255, 255},
    {"LightCyan", 224, 255, 255},
    {"cadet blue", 95, 158, 160},
    {"CadetBlue", 95, 158, 160},
    {"medium aquamarine", 102, 205, 170},
    {"MediumAquamarine", 102, 205, 170},
    {"aquamarine", 127, 255, 212},
    {"dark green", 0, 100, 0},
    {"DarkGreen", 0, 100, 0},
    {"dark olive green", 85, 107, 47},
    {"DarkOliveGreen", 85, 107, 47},
    {"dark sea green", 143, 188, 143},
    {"DarkSeaGreen", 143, 188, 143},
    {"sea green", 46, 139, 87},
    {"SeaGreen", 46, 139, 87},
    {"medium sea green", 60, 179, 113},
    {"MediumSeaGreen", 60, 179, 113},
    {"light sea green", 32, 178, 170},
    {"LightSeaGreen", 32, 178, 170},
    {"pale green", 152, 251, 152},
    {"PaleGreen", 152, 251, 152},
    {"spring green", 0, 255, 127},
    {"SpringGreen", 0, 255, 127},
    {"lawn green", 124, 252, 0},
    {"LawnGreen", 124, 252, 0},
    {"green", 0, 255, 0},
    {"chartreuse", 127, 255, 0},
    {"medium spring green", 0, 250, 154},
    {"MediumSpringGreen", 0, 250, 154},
    {"green yellow", 173, 255, 47},
    {"GreenYellow", 173, 255, 47},
    {"lime green", 50, 205, 50},
    {"LimeGreen", 50, 205, 50},
    {"yellow green", 154, 205, 50},
    {"YellowGreen", 154, 205, 50},
    {"forest green", 34, 139, 34},
    {"ForestGreen", 34, 139, 34},
    {"olive drab", 107, 142, 35},
    {"OliveDrab", 107, 142, 35},
    {"dark khaki", 189, 183, 107},
    {"DarkKhaki", 189, 183, 107},
    {"khaki", 240, 230, 140},
    {"pale goldenrod", 238, 232, 170},
    {"PaleGoldenrod", 238, 232, 170},
    {"light goldenrod yellow", 250, 250, 210},
    {"LightGoldenrodYellow", 250, 250, 210},
    {"light yellow", 255, 255, 224},
    {"LightYellow", 255, 255, 224},
    {"yellow", 255, 255, 0},
    {"gold", 255, 215, 0},
    {"light goldenrod", 238, 221, 130},
    {"LightGoldenrod", 238, 221, 130},
    {"goldenrod", 218, 165, 32},
    {"dark goldenrod", 184, 134, 11},
    {"DarkGoldenrod", 184, 134, 11},
    {"rosy brown", 188, 143, 143},
    {"RosyBrown", 188, 143, 143},
    {"indian red", 205, 92, 92},
    {"IndianRed", 205, 92, 92},
    {"saddle brown", 139, 69, 19},
    {"SaddleBrown", 139, 69, 19},
    {"sienna", 160, 82, 45},
    {"peru", 205, 133, 63},
    {"burlywood", 222, 184, 135},
    {"beige", 245, 245, 220},
    {"wheat", 245, 222, 179},
    {"sandy brown", 244, 164, 96},
    {"SandyBrown", 244, 164, 96},
    {"tan", 210, 180, 140},
    {"chocolate", 210, 105, 30},
    {"firebrick", 178, 34, 34},
    {"brown", 165, 42, 42},
    {"dark salmon", 233, 150, 122},
    {"DarkSalmon", 233, 150, 122},
    {"salmon", 250, 128, 114},
    {"light salmon", 255, 160, 122},
    {"LightSalmon", 255, 160, 122},
    {"orange", 255, 165, 0},
    {"dark orange", 255, 140, 0},
    {"DarkOrange", 255, 140, 0},
    {"coral", 255, 127, 80},
    {"light coral", 240, 128, 128},
    {"LightCoral", 240, 128, 128},
    {"tomato", 255, 99, 71},
    {"orange red", 255, 69, 0},
    {"OrangeRed", 255, 69, 0},
    {"red", 255, 0, 0},
    {"hot pink", 255, 105, 180},
    {"HotPink", 255, 105, 180},
    {"deep pink", 255, 20, 147},
    {"DeepPink", 255, 20, 147},
    {"pink", 255, 192, 203},
    {"light pink", 255, 182, 193},
    {"LightPink", 255, 182, 193},
    {"pale violet red", 219, 112, 147},
    {"PaleVioletRed", 219, 112, 147},
    {"maroon", 176, 48, 96},
    {"medium violet red", 199, 21, 133},
    {"MediumVioletRed", 199, 21, 133},
    {"violet red", 208, 32, 144},
    {"VioletRed", 208, 32, 144},
    {"magenta", 255, 0, 255},
    {"violet", 238, 130, 238},
    {"plum", 221, 160, 221},
    {"orchid", 218, 112, 214},
    {"medium orchid", 186, 85, 211},
    {"MediumOrchid", 186, 85, 211},
    {"dark orchid", 153, 50, 204},
    {"DarkOrchid", 153, 50, 204},
    {"dark violet", 148, 0, 211},
    {"DarkViolet", 148, 0, 211},
    {"blue violet", 138, 43, 226},
    {"BlueViolet", 138, 43, 226},
    {"purple", 160, 32, 240},
    {"medium purple", 147, 112, 219},
    {"MediumPurple", 147, 112, 219},
    {"thistle", 216, 191, 216},
    {"gray0", 0, 0, 0},
    {"grey0", 0, 0, 0},
    {"dark grey", 169, 169, 169},
    {"DarkGrey", 169, 169, 169},
    {"dark gray", 169, 169, 169},
    {"DarkGray", 169, 169, 169},
    {"dark blue", 0, 0, 139},
    {"DarkBlue", 0, 0, 139},
    {"dark cyan", 0, 139, 139},
    {"DarkCyan", 0, 139, 139},
    {"dark magenta", 139, 0, 139},
    {"DarkMagenta", 139, 0, 139},
    {"dark red", 139, 0, 0},
    {"DarkRed", 139, 0, 0},
    {"light green", 144, 238, 144},
    {"LightGreen", 144, 238, 144},
};
// Computed from the array, so an added entry is searched without a second edit.
const int colour_name_count = sizeof(colour_name_table) / sizeof(colour_name_table[0]);

namespace {

// Packs the components with red in the lowest byte, the layout of a Win32 COLORREF: orange (255,
// 165, 0) becomes 0x0000A5FF. The masks keep a component above 255 from spilling into its
// neighbour.
uint32_t rgb(unsigned red, unsigned green, unsigned blue) {
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

bool is_hex(char c) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // above 127 can have.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// One hexadecimal component of exactly `length` characters, all consumed by the conversion.
bool read_hex_component(const char* text, size_t length, unsigned* value) {
    // The upper limit keeps the copy below inside piece with room for its terminator, and holds
    // the value to 0xFFFF. Testing the first character refuses the leading blanks and signs that
    // strtoul would skip or accept, as in "+f".
    if (length == 0 || length > 4 || !is_hex(text[0])) return false;
    // With base 16 strtoul also accepts a "0x" prefix, so without this test "0x1f" would pass as a
    // four-digit component.
    if (length > 1 && (text[1] == 'x' || text[1] == 'X')) return false;
    // The component is copied out because the text goes on behind it: in "ff8000" strtoul would
    // read all six digits instead of the first two. The zeroed fifth byte ends the string.
    char piece[5] = {};
    std::memcpy(piece, text, length);
    char* end = nullptr;
    // strtoul sets errno on failure but does not clear it on success, so a value left by an
    // earlier call would look like an error here.
    errno = 0;
    unsigned long v = std::strtoul(piece, &end, 16);
    // Conversion stops at the first character that is no digit, so "1g" ends one short of its
    // length and is refused.
    if (errno != 0 || end != piece + length) return false;
    *value = static_cast<unsigned>(v);
    return true;
}

// "#" followed by 3, 6, 9 or 12 hexadecimal digits.
bool parse_sharp(const char* text, uint32_t* colour) {
    // The caller has already stepped over the "#". The length alone decides how many digits a
    // component has: 6 characters mean 2 each, while 4 or 8 characters fit no form.
    size_t length = std::strlen(text);
    if (length != 3 && length != 6 && length != 9 && length != 12) return false;
    size_t n = length / 3;
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
        // Component i starts at i * n, so "ff8000" is cut at offsets 0, 2 and 4. A bad digit
        // leaves *colour untouched, because it is written after all three have been read.
        if (!read_hex_component(text + i * n, n, &c[i])) return false;
        // Brings each component to 8 bits by taking its digits as the most significant ones. Two
        // digits are 8 bits already.
        switch (n) {
        case 1:
            // A single digit becomes the high half and the low half stays 0, so "#f80" gives (240,
            // 128, 0) and "#fff" gives 240 for each component, not full white. parse_rgb scales a
            // single digit differently.
            c[i] <<= 4;
            break;
        case 2:
            break;
        case 3:
            // Drops the lowest of three digits: 0xABC becomes 0xAB.
            c[i] /= 16;
            break;
        default:
            // Four digits keep their upper two: 0xABCD becomes 0xAB.
            c[i] /= 256;
            break;
        }
    }
    *colour = rgb(c[0], c[1], c[2]);
    return true;
}

// "r/g/b" with 1 to 4 hexadecimal digits each, nothing after the third.
bool parse_rgb(const char* text, uint32_t* colour) {
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
        const char* stop = text;
        while (*stop != '\0' && *stop != '/')
            ++stop;
        // The first two components must stop at a slash and the third at the end of the text.
        // "ff/80" fails at its second component, and "ff/80/00/" at its third.
        if ((i < 2) != (*stop == '/')) return false;
        size_t n = static_cast<size_t>(stop - text);
        // This also refuses an empty component, as in "ff//00" where n is 0, and one of more than
        // four digits, so the switch below sees just 1 to 4.
        if (!read_hex_component(text, n, &c[i])) return false;
        switch (n) {
        case 1:
            // Multiplying by 17 repeats the digit: 0xF becomes 0xFF and 0x8 becomes 0x88. So
            // "rgb:f/8/0" gives (255, 136, 0), and a single "f" reaches full intensity, unlike in
            // parse_sharp.
            c[i] *= 17;
            break;
        case 2:
            break;
        case 3:
            c[i] /= 16;
            break;
        default:
            c[i] /= 256;
            break;
        }
        // Steps over the slash, but not over the terminator after the third component.
        text = *stop == '/' ? stop + 1 : stop;
    }
    *colour = rgb(c[0], c[1], c[2]);
    return true;
}

// "r/g/b" with decimal fractions from 0 to 1, nothing after the third.
bool parse_rgbi(const char* text, uint32_t* colour) {
    unsigned c[3];
    for (int i = 0; i < 3; ++i) {
        // Plain decimal only: digits with at most one point (no sign, exponent or hex form).
        const char* p = text;
        // Counts digits on both sides of the point, so "1." and ".5" are accepted while "." alone
        // is not.
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p, ++digits;
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p, ++digits;
        }
        if (digits == 0) return false;
        char* end = nullptr;
        double f = std::strtod(text, &end);
        // strtod must stop just where the scan above did. It reads more in "1e0" or "0x1", where
        // the scan ends after the first digit, and the difference refuses them. The range test is
        // written so that a NaN would fail it too.
        if (end != p || !(f >= 0.0 && f <= 1.0)) return false;
        // A slash must follow the first two fractions and the end of the text the third.
        if (i < 2 ? *end != '/' : *end != '\0') return false;
        // Scaling by 256 splits the range into equal steps, so 0.5 gives 128. Exactly 1.0 gives
        // 256, which the next line holds to 255; otherwise rgb would mask it to 0.
        int v = static_cast<int>(256.0 * f);
        c[i] = v > 255 ? 255 : static_cast<unsigned>(v);
        text = end + (i < 2 ? 1 : 0);
    }
    *colour = rgb(c[0], c[1], c[2]);
    return true;
}

// The prefix must be given in lower case, since just the text is folded. A text shorter than the
// prefix is no problem: its terminator differs from the prefix character and ends the loop before
// anything beyond it is read.
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

} // namespace

// A linear search that takes the first match and leaves *colour alone when there is none. The text
// must not be null; both callers here test for that first.
bool lookup_colour_name(const char* text, uint32_t* colour) {
    for (int i = 0; i < colour_name_count; ++i) {
        // Letter case is ignored but blanks count: "DARKBLUE" matches "DarkBlue" and "Dark Blue"
        // matches "dark blue", while two blanks between the words match neither. This is why the
        // table needs both spellings.
        if (strcasecmp(text, colour_name_table[i].name) == 0) {
            const ColourName& entry = colour_name_table[i];
            *colour = rgb(entry.red, entry.green, entry.blue);
            return true;
        }
    }
    return false;
}

// Must accept the same texts as parse_colour_name, so a form added to one has to be added to the
// other. The colour itself is thrown away.
bool colour_name_known(const char* text) {
    if (text == nullptr) return false;
    uint32_t colour = 0;
    // A malformed form is refused here without trying the table. parse_colour_name does go on to
    // the table, but no name in it begins with "#" or "rgb", so the two still agree.
    if (text[0] == '#') return parse_sharp(text + 1, &colour);
    if (starts_with_nocase(text, "rgb:")) return parse_rgb(text + 4, &colour);
    if (starts_with_nocase(text, "rgbi:")) return parse_rgbi(text + 5, &colour);
    return lookup_colour_name(text, &colour);
}

// Black is a valid result as well as the answer for null and unreadable text, so a caller that has
// to tell them apart asks colour_name_known.
uint32_t parse_colour_name(const char* text) {
    if (text == nullptr) return 0;
    uint32_t colour = 0;
    if (text[0] == '#') {
        if (parse_sharp(text + 1, &colour)) return colour;
    } else if (starts_with_nocase(text, "rgb:")) {
        // The helpers get the text behind the prefix, here 4 characters on and 5 for "rgbi:". The
        // two prefixes differ in their fourth character, so the order of these tests does not
        // matter.
        if (parse_rgb(text + 4, &colour)) return colour;
    } else if (starts_with_nocase(text, "rgbi:")) {
        if (parse_rgbi(text + 5, &colour)) return colour;
    }
    // Unknown names are black: the callers use the result without a check, and black is what an
    // unreadable colour text gives elsewhere too.
    if (lookup_colour_name(text, &colour)) return colour;
    return 0;
}
