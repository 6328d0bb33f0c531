// SPDX-License-Identifier: MIT
// The tables of the TeX encodings and of glyph names, and accent composition.
#include "viewer/text/glyph_unicode.h"

#include "viewer/core/util/util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

using Table = std::array<const char*, 128>;

// Codes 0..31 and the ASCII differences of TeX text (cmr): the upper half is free.
// clang-format off
constexpr Table ot1_table = {
    "Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "ff", "fi", "fl", "ffi", "ffl",
    "ı", "ȷ", "`", "´", "ˇ", "˘", "¯", "˚", "¸", "ß", "æ", "œ", "ø", "Æ", "Œ", "Ø",
    // 32 is the stroke of ł and Ł; 34, 39, 92 and 96 are quotes; 60 and 62 the Spanish marks.
    "\u0337", "!", "”", "#", "$", "%", "&", "’", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "¡", "=", "¿", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "“", "]", "ˆ", "˙",
    "‘", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "–", "—", "˝", "˜", "¨",
};
// clang-format on

// clang-format off
constexpr Table ot1_typewriter_table = {
    "Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "↑", "↓", "'", "¡", "¿",
    "ı", "ȷ", "`", "´", "ˇ", "˘", "¯", "˚", "¸", "ß", "æ", "œ", "ø", "Æ", "Œ", "Ø",
    "␣", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "¨",
};
// clang-format on

// Math letters are plain letters: a reader looks for "x", not for a mathematical italic x.
// clang-format off
constexpr Table oml_table = {
    "Γ", "Δ", "Θ", "Λ", "Ξ", "Π", "Σ", "Υ", "Φ", "Ψ", "Ω", "α", "β", "γ", "δ", "ϵ",
    "ζ", "η", "θ", "ι", "κ", "λ", "μ", "ν", "ξ", "π", "ρ", "σ", "τ", "υ", "ϕ", "χ",
    "ψ", "ω", "ε", "ϑ", "ϖ", "ϱ", "ς", "φ", "↼", "↽", "⇀", "⇁", "", "", "▹", "◃",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", ",", "<", "/", ">", "⋆",
    "∂", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "♭", "♮", "♯", "⌣", "⌢",
    "ℓ", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "ı", "ȷ", "℘", "\u20D7", "⁀",
};
// clang-format on

// clang-format off
constexpr Table oms_table = {
    "−", "⋅", "×", "∗", "÷", "⋄", "±", "∓", "⊕", "⊖", "⊗", "⊘", "⊙", "◯", "∘", "∙",
    "≍", "≡", "⊆", "⊇", "≤", "≥", "⪯", "⪰", "∼", "≈", "⊂", "⊃", "≪", "≫", "≺", "≻",
    "←", "→", "↑", "↓", "↔", "↗", "↘", "≃", "⇐", "⇒", "⇑", "⇓", "⇔", "↖", "↙", "∝",
    "′", "∞", "∈", "∋", "△", "▽", "\u0338", "", "∀", "∃", "¬", "∅", "ℜ", "ℑ", "⊤", "⊥",
    "ℵ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "∪", "∩", "⊎", "∧", "∨",
    "⊢", "⊣", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "|", "‖", "↕", "⇕", "\\", "≀",
    "√", "⨿", "∇", "∫", "⊔", "⊓", "⊑", "⊒", "§", "†", "‡", "¶", "♣", "♢", "♡", "♠",
};
// clang-format on

// Delimiters in their sizes; the pieces that build the largest ones stand for nothing.
// clang-format off
constexpr Table omx_table = {
    "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "|", "‖", "/", "\\",
    "(", ")", "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "/", "\\",
    "(", ")", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}", "⟨", "⟩", "/", "\\", "/", "\\",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "⨆", "⨆", "∮", "∮", "⨀", "⨀", "⨁", "⨁", "⨂", "⨂",
    "∑", "∏", "∫", "⋃", "⋂", "⨄", "⋀", "⋁", "∑", "∏", "∫", "⋃", "⋂", "⨄", "⋀", "⋁",
    "∐", "∐", "^", "^", "^", "~", "~", "~", "[", "]", "⌊", "⌋", "⌈", "⌉", "{", "}",
    "√", "√", "√", "√", "", "", "", "", "", "", "", "", "", "", "", "",
};
// clang-format on

// clang-format off
constexpr std::array<const char*, 256> t1_table = {
    "`", "´", "ˆ", "˜", "¨", "˝", "˚", "ˇ", "˘", "¯", "˙", "¸", "˛", "‚", "‹", "›",
    "“", "”", "„", "«", "»", "–", "—", "", "", "ı", "ȷ", "ff", "fi", "fl", "ffi", "ffl",
    "␣", "!", "\"", "#", "$", "%", "&", "’", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "‘", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "-",
    "Ă", "Ą", "Ć", "Č", "Ď", "Ě", "Ę", "Ğ", "Ĺ", "Ľ", "Ł", "Ń", "Ň", "Ŋ", "Ő", "Ŕ",
    "Ř", "Ś", "Š", "Ş", "Ť", "Ţ", "Ű", "Ů", "Ÿ", "Ź", "Ž", "Ż", "Ĳ", "İ", "đ", "§",
    "ă", "ą", "ć", "č", "ď", "ě", "ę", "ğ", "ĺ", "ľ", "ł", "ń", "ň", "ŋ", "ő", "ŕ",
    "ř", "ś", "š", "ş", "ť", "ţ", "ű", "ů", "ÿ", "ź", "ž", "ż", "ĳ", "¡", "¿", "£",
    "À", "Á", "Â", "Ã", "Ä", "Å", "Æ", "Ç", "È", "É", "Ê", "Ë", "Ì", "Í", "Î", "Ï",
    "Ð", "Ñ", "Ò", "Ó", "Ô", "Õ", "Ö", "Œ", "Ø", "Ù", "Ú", "Û", "Ü", "Ý", "Þ", "SS",
    "à", "á", "â", "ã", "ä", "å", "æ", "ç", "è", "é", "ê", "ë", "ì", "í", "î", "ï",
    "ð", "ñ", "ò", "ó", "ô", "õ", "ö", "œ", "ø", "ù", "ú", "û", "ü", "ý", "þ", "ß",
};
// clang-format on

// clang-format off
constexpr std::array<const char*, 256> ts1_table = {
    "`", "´", "ˆ", "˜", "¨", "˝", "˚", "ˇ", "˘", "¯", "˙", "¸", "˛", "‚", "", "",
    "", "", "„", "", "", "‒", "⸺", "", "←", "→", "", "", "", "", "", "",
    "␢", "", "", "", "$", "", "", "'", "", "", "*", "", ",", "‐", ".", "⁄",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "", "", "〈", "−", "〉", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "℧", "◯", "",
    "", "", "", "", "", "", "", "Ω", "", "", "", "⟦", "", "⟧", "↑", "↓",
    "`", "", "⚮", "✝", "", "", "", "", "", "", "", "", "❧", "⚭", "♪", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "~", "=",
    "˘", "ˇ", "˝", "̏", "†", "‡", "‖", "‰", "•", "℃", "$", "¢", "ƒ", "₡", "₩", "₦",
    "₲", "₱", "₤", "℞", "‽", "⸘", "₫", "™", "‱", "¶", "฿", "№", "⁒", "℮", "◦", "℠",
    "⁅", "⁆", "¢", "£", "¤", "¥", "¦", "§", "¨", "©", "ª", "🄯", "¬", "℗", "®", "¯",
    "°", "±", "²", "³", "´", "µ", "¶", "·", "※", "¹", "º", "√", "¼", "½", "¾", "€",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "×", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "÷", "", "", "", "", "", "", "", "", "",
};
// clang-format on

// The AMS symbol fonts: only the characters a reader is likely to look for.
std::string_view ams_a_text(int code) {
    // Codes are positions in the font, written in hexadecimal. A position without a case gives the
    // empty string, which a caller sees as a glyph with no known text, so a new symbol needs just
    // one more case here.
    switch (code) {
    case 0x03:
        return "□";
    case 0x04:
        return "■";
    case 0x06:
        return "◇";
    case 0x07:
        return "◆";
    case 0x13:
        return "⊏";
    case 0x14:
        return "⊐";
    case 0x35:
        return "∴";
    case 0x36:
        return "∵";
    case 0x42:
        return "⊨";
    case 0x55:
        return "✓";
    case 0x58:
        return "✠";
    case 0x7A:
        return "♢";
    default:
        return "";
    }
}

// Capital letters are looked up by position in an array and the remaining symbols through a
// switch, since those lie scattered over the code range. Codes found in neither give the empty
// string, as in ams_a_text.
std::string_view ams_b_text(int code) {
    // The array is written out because the letters can't be computed by an offset: Unicode keeps
    // ℂ, ℍ, ℕ, ℙ, ℚ, ℝ and ℤ in a different block from the other double-struck capitals. The order
    // must stay A to Z, as the index is the distance from 'A'.
    static constexpr const char* blackboard[26] = {
        "𝔸", "𝔹", "ℂ", "𝔻", "𝔼", "𝔽", "𝔾", "ℍ", "𝕀", "𝕁", "𝕂", "𝕃", "𝕄",
        "ℕ", "𝕆", "ℙ", "ℚ", "ℝ", "𝕊", "𝕋", "𝕌", "𝕍", "𝕎", "𝕏", "𝕐", "ℤ",
    };
    // The range test keeps the index within 0 to 25. Code 0x52 is 'R', so the index is 0x52 - 0x41
    // = 17, which holds "ℝ".
    if (code >= 'A' && code <= 'Z') return blackboard[code - 'A'];
    switch (code) {
    case 0x20:
        return "≰";
    case 0x21:
        return "≱";
    case 0x3C:
        return "⊊";
    case 0x3D:
        return "⊋";
    case 0x3F:
        return "∄";
    case 0x44:
        return "⋉";
    case 0x7B:
        return "∖";
    case 0x7C:
        return "ð";
    case 0x7D:
        // Two codes, 0x7D and 0x7E, share this text, so the code can't be recovered from the text.
        return "ℏ";
    case 0x7E:
        return "ℏ";
    default:
        return "";
    }
}

// Works on a copy, so the caller's view is left alone. encoding_for_font uses it to make its
// search of the coding scheme independent of case.
std::string upper(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char matters because std::toupper is undefined for negative values,
    // which a plain char can hold when a byte is 0x80 or above.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr cuts its length to what is there, so a text shorter than the prefix compares unequal
    // instead of reading past the end. An empty prefix matches every text.
    return text.substr(0, prefix.size()) == prefix;
}

// One row of the glyph name table. Both pointers refer to string literals, so rows own nothing and
// stay valid for the whole run of the program.
struct NamedText {
    // The sort key, compared byte by byte and case-sensitively: capitals come before small
    // letters, so "Zeta" stands before "a". A row put in the wrong place compiles, but the binary
    // search in component_text may then miss it or its neighbours.
    const char* name;
    // UTF-8, possibly several characters ("ffi") or empty. An empty text has the same effect as an
    // unknown name, because component_text reports both as an empty string.
    const char* text;
};

// Sorted by name, for a binary search.
constexpr NamedText glyph_names[] = {
    {"A", "A"},
    {"AE", "Æ"},
    {"Alpha", "Α"},
    {"B", "B"},
    {"Beta", "Β"},
    {"C", "C"},
    {"Chi", "Χ"},
    {"D", "D"},
    {"Dcroat", "Đ"},
    {"Delta", "Δ"},
    {"E", "E"},
    {"Eng", "Ŋ"},
    {"Epsilon", "Ε"},
    {"Eta", "Η"},
    {"Eth", "Ð"},
    {"Euro", "€"},
    {"F", "F"},
    {"G", "G"},
    {"Gamma", "Γ"},
    {"Germandbls", "SS"},
    {"H", "H"},
    {"Hbar", "Ħ"},
    {"I", "I"},
    {"IJ", "Ĳ"},
    {"Idotaccent", "İ"},
    {"Ifraktur", "ℑ"},
    {"Iota", "Ι"},
    {"J", "J"},
    {"K", "K"},
    {"Kappa", "Κ"},
    {"L", "L"},
    {"Lambda", "Λ"},
    {"Ldot", "Ŀ"},
    {"Lslash", "Ł"},
    {"M", "M"},
    {"Mu", "Μ"},
    {"N", "N"},
    {"Nu", "Ν"},
    {"O", "O"},
    {"OE", "Œ"},
    {"Omega", "Ω"},
    {"Omicron", "Ο"},
    {"Orogate", ""},
    {"Oslash", "Ø"},
    {"P", "P"},
    {"Phi", "Φ"},
    {"Pi", "Π"},
    {"Psi", "Ψ"},
    {"Q", "Q"},
    {"R", "R"},
    {"Rfraktur", "ℜ"},
    {"Rho", "Ρ"},
    {"S", "S"},
    {"Sigma", "Σ"},
    {"T", "T"},
    {"Tau", "Τ"},
    {"Tbar", "Ŧ"},
    {"Theta", "Θ"},
    {"Thorn", "Þ"},
    {"U", "U"},
    {"Upsilon", "Υ"},
    {"V", "V"},
    {"W", "W"},
    {"X", "X"},
    {"Xi", "Ξ"},
    {"Y", "Y"},
    {"Z", "Z"},
    {"Zeta", "Ζ"},
    {"a", "a"},
    {"acute", "´"},
    {"ae", "æ"},
    {"aleph", "ℵ"},
    {"alpha", "α"},
    {"ampersand", "&"},
    {"angle", "∠"},
    {"anglearc", ""},
    {"angleleft", "〈"},
    {"angleright", "〉"},
    {"approxequal", "≈"},
    {"arrowboth", "↔"},
    {"arrowdblboth", "⇔"},
    {"arrowdblleft", "⇐"},
    {"arrowdblright", "⇒"},
    {"arrowdown", "↓"},
    {"arrowhorizex", "⎯"},
    {"arrowleft", "←"},
    {"arrowright", "→"},
    {"arrowup", "↑"},
    {"asciicircum", "^"},
    {"asciitilde", "~"},
    {"asterisk", "*"},
    {"asteriskmath", "∗"},
    {"at", "@"},
    {"b", "b"},
    {"backslash", "\\"},
    {"baht", "฿"},
    {"bar", "|"},
    {"beta", "β"},
    {"bigcircle", "◯"},
    {"blanksymbol", "␢"},
    {"born", "⁎"},
    {"braceleft", "{"},
    {"braceright", "}"},
    {"bracketleft", "["},
    {"bracketright", "]"},
    {"breve", "˘"},
    {"brokenbar", "¦"},
    {"bullet", "•"},
    {"c", "c"},
    {"caron", "ˇ"},
    {"cedilla", "¸"},
    {"cent", "¢"},
    {"centigrade", "℃"},
    {"chi", "χ"},
    {"circlemultiply", "⊗"},
    {"circleplus", "⊕"},
    {"circumflex", "ˆ"},
    {"club", "♣"},
    {"colon", ":"},
    {"colonmonetary", "₡"},
    {"comma", ","},
    {"compwordmark", ""},
    {"congruent", "≅"},
    {"copyleft", "🄯"},
    {"copyright", "©"},
    {"currency", "¤"},
    {"cwm", ""},
    {"cwmascender", ""},
    {"cwmcapital", ""},
    {"d", "d"},
    {"dagger", "†"},
    {"daggerdbl", "‡"},
    {"dblbracketleft", "⟦"},
    {"dblbracketright", "⟧"},
    {"dblverticalbar", "‖"},
    {"dcroat", "đ"},
    {"degree", "°"},
    {"delta", "δ"},
    {"diameter", "⌀"},
    {"diamond", "♦"},
    {"died", "✝"},
    {"dieresis", "¨"},
    {"discount", "⁒"},
    {"divide", "÷"},
    {"divorced", "⚮"},
    {"dollar", "$"},
    {"dong", "₫"},
    {"dotaccent", "˙"},
    {"dotlessi", "ı"},
    {"dotlessj", "ȷ"},
    {"dotmath", "⋅"},
    {"e", "e"},
    {"eight", "8"},
    {"element", "∈"},
    {"ellipsis", "…"},
    {"emdash", "—"},
    {"emptyset", "∅"},
    {"endash", "–"},
    {"eng", "ŋ"},
    {"epsilon", "ε"},
    {"equal", "="},
    {"equivalence", "≡"},
    {"estimated", "℮"},
    {"eta", "η"},
    {"eth", "ð"},
    {"exclam", "!"},
    {"exclamdown", "¡"},
    {"exclamsmall", "!"},
    {"existential", "∃"},
    {"f", "f"},
    {"ff", "ff"},
    {"ffi", "ffi"},
    {"ffl", "ffl"},
    {"fi", "fi"},
    {"figuredash", "‒"},
    {"five", "5"},
    {"fl", "fl"},
    {"florin", "ƒ"},
    {"four", "4"},
    {"fraction", "⁄"},
    {"g", "g"},
    {"gamma", "γ"},
    {"germandbls", "ß"},
    {"gnaborretni", "⸘"},
    {"gradient", "∇"},
    {"grave", "`"},
    {"greater", ">"},
    {"greaterequal", "≥"},
    {"guarani", "₲"},
    {"guillemotleft", "«"},
    {"guillemotright", "»"},
    {"guilsinglleft", "‹"},
    {"guilsinglright", "›"},
    {"h", "h"},
    {"hbar", "ħ"},
    {"heart", "♥"},
    {"hungarumlaut", "˝"},
    {"hyphen", "-"},
    {"hyphendbl", "⹀"},
    {"i", "i"},
    {"ij", "ĳ"},
    {"infinity", "∞"},
    {"integral", "∫"},
    {"interrobang", "‽"},
    {"intersection", "∩"},
    {"iota", "ι"},
    {"j", "j"},
    {"k", "k"},
    {"kappa", "κ"},
    {"l", "l"},
    {"lambda", "λ"},
    {"ldot", "ŀ"},
    {"leaf", "❧"},
    {"less", "<"},
    {"lessequal", "≤"},
    {"lira", "₤"},
    {"logicaland", "∧"},
    {"logicalnot", "¬"},
    {"logicalor", "∨"},
    {"longs", "ſ"},
    {"lozenge", "◊"},
    {"lslash", "ł"},
    {"m", "m"},
    {"macron", "¯"},
    {"married", "⚭"},
    {"mho", "℧"},
    {"minus", "−"},
    {"mu", "μ"},
    {"multiply", "×"},
    {"musicalnote", "♪"},
    {"n", "n"},
    {"nabla", "∇"},
    {"naira", "₦"},
    {"nine", "9"},
    {"notelement", "∉"},
    {"notequal", "≠"},
    {"nu", "ν"},
    {"numbersign", "#"},
    {"numero", "№"},
    {"o", "o"},
    {"oe", "œ"},
    {"ogonek", "˛"},
    {"ohm", "Ω"},
    {"omega", "ω"},
    {"omicron", "ο"},
    {"one", "1"},
    {"onehalf", "½"},
    {"onequarter", "¼"},
    {"onesuperior", "¹"},
    {"openbullet", "◦"},
    {"ordfeminine", "ª"},
    {"ordmasculine", "º"},
    {"orogate", ""},
    {"oslash", "ø"},
    {"p", "p"},
    {"paragraph", "¶"},
    {"parenleft", "("},
    {"parenright", ")"},
    {"partialdiff", "∂"},
    {"percent", "%"},
    {"period", "."},
    {"periodcentered", "·"},
    {"permyriad", "‱"},
    {"perpendicular", "⊥"},
    {"perthousand", "‰"},
    {"perthousandzero", ""},
    {"peso", "₱"},
    {"phi", "φ"},
    {"pi", "π"},
    {"plus", "+"},
    {"plusminus", "±"},
    {"prime", "′"},
    {"product", "∏"},
    {"propersubset", "⊂"},
    {"propersuperset", "⊃"},
    {"proportional", "∝"},
    {"psi", "ψ"},
    {"published", "℗"},
    {"q", "q"},
    {"question", "?"},
    {"questiondown", "¿"},
    {"questionsmall", "?"},
    {"quillbracketleft", "⁅"},
    {"quillbracketright", "⁆"},
    {"quotedbl", "\""},
    {"quotedblbase", "„"},
    {"quotedblleft", "“"},
    {"quotedblright", "”"},
    {"quoteleft", "‘"},
    {"quotereversed", "‛"},
    {"quoteright", "’"},
    {"quotesinglbase", "‚"},
    {"quotesingle", "'"},
    {"r", "r"},
    {"radical", "√"},
    {"recipe", "℞"},
    {"referencemark", "※"},
    {"reflexsubset", "⊆"},
    {"reflexsuperset", "⊇"},
    {"registered", "®"},
    {"rho", "ρ"},
    {"ring", "˚"},
    {"s", "s"},
    {"section", "§"},
    {"semicolon", ";"},
    {"servicemark", "℠"},
    {"seven", "7"},
    {"sigma", "σ"},
    {"sigma1", "ς"},
    {"similar", "∼"},
    {"six", "6"},
    {"slash", "/"},
    {"space", " "},
    {"spade", "♠"},
    {"sterling", "£"},
    {"suchthat", "∋"},
    {"summation", "∑"},
    {"suppress", "\u0337"},
    {"t", "t"},
    {"tau", "τ"},
    {"tbar", "ŧ"},
    {"therefore", "∴"},
    {"theta", "θ"},
    {"theta1", "ϑ"},
    {"thorn", "þ"},
    {"three", "3"},
    {"threequarters", "¾"},
    {"threequartersemdash", "⸺"},
    {"threesuperior", "³"},
    {"tieaccentcapital", "͡"},
    {"tieaccentlowercase", "͡"},
    {"tilde", "˜"},
    {"tildelow", "~"},
    {"trademark", "™"},
    {"twelveudash", "‒"},
    {"two", "2"},
    {"twosuperior", "²"},
    {"u", "u"},
    {"underscore", "_"},
    {"uni00A0", " "},
    {"union", "∪"},
    {"universal", "∀"},
    {"upsilon", "υ"},
    {"v", "v"},
    {"visiblespace", "␣"},
    {"w", "w"},
    {"weierstrass", "℘"},
    {"won", "₩"},
    {"x", "x"},
    {"xi", "ξ"},
    {"y", "y"},
    {"yen", "¥"},
    {"z", "z"},
    {"zero", "0"},
    {"zeta", "ζ"},
};

// Ties together three views of one accent: the end of a glyph name, the separate character that
// the encoding tables give, and the combining mark. component_text goes from name to mark, and
// combining_mark goes from text to mark.
struct Accent {
    const char* name;      // as the end of a glyph name: "Aogonek"
    // Must be spelled exactly as in the encoding tables, since combining_mark compares bytes. It
    // is empty for dotbelow and commaaccent, which can therefore be reached by name but not by
    // text.
    std::string_view text; // the spacing accent as the tables above give it
    char32_t mark;         // the combining mark
};

// The order of rows doesn't affect the result, because no accent name here is the end of another
// one. A new name that broke this would make the first match in component_text depend on the
// order.
constexpr Accent accents[] = {
    {"grave", "`", 0x300},        {"acute", "´", 0x301},    {"circumflex", "ˆ", 0x302},
    {"tilde", "˜", 0x303},        {"macron", "¯", 0x304},   {"breve", "˘", 0x306},
    {"dotaccent", "˙", 0x307},    {"dieresis", "¨", 0x308}, {"ring", "˚", 0x30A},
    {"hungarumlaut", "˝", 0x30B}, {"caron", "ˇ", 0x30C},    {"cedilla", "¸", 0x327},
    {"ogonek", "˛", 0x328},       {"dotbelow", "", 0x323},  {"commaaccent", "", 0x326},
};

// One letter and one mark with the single code point that replaces them: 'A' with 0x301 becomes
// 0xC1, "Á". compose scans the rows from first to last, so they need no particular order, but a
// pair must not occur twice with different results.
struct Composition {
    // A single ASCII byte, so a base that takes several bytes in UTF-8 can't be a key here.
    // compose gets round this for ı and ȷ by looking them up as i and j.
    char base;
    // Sixteen bits are enough for this table: the marks run from 0x300 to 0x328 and the largest
    // composed letter is 0x1EF9. A code point above 0xFFFF would need a wider type here and in the
    // next field.
    std::uint16_t mark;
    std::uint16_t composed;
};

// The precomposed Latin letters (canonical composition of one letter and one mark).
constexpr Composition compositions[] = {
    {'A', 0x300, 0xC0},   {'E', 0x300, 0xC8},   {'I', 0x300, 0xCC},   {'N', 0x300, 0x1F8},
    {'O', 0x300, 0xD2},   {'U', 0x300, 0xD9},   {'W', 0x300, 0x1E80}, {'Y', 0x300, 0x1EF2},
    {'a', 0x300, 0xE0},   {'e', 0x300, 0xE8},   {'i', 0x300, 0xEC},   {'n', 0x300, 0x1F9},
    {'o', 0x300, 0xF2},   {'u', 0x300, 0xF9},   {'w', 0x300, 0x1E81}, {'y', 0x300, 0x1EF3},
    {'A', 0x301, 0xC1},   {'C', 0x301, 0x106},  {'E', 0x301, 0xC9},   {'G', 0x301, 0x1F4},
    {'I', 0x301, 0xCD},   {'K', 0x301, 0x1E30}, {'L', 0x301, 0x139},  {'M', 0x301, 0x1E3E},
    {'N', 0x301, 0x143},  {'O', 0x301, 0xD3},   {'P', 0x301, 0x1E54}, {'R', 0x301, 0x154},
    {'S', 0x301, 0x15A},  {'U', 0x301, 0xDA},   {'W', 0x301, 0x1E82}, {'Y', 0x301, 0xDD},
    {'Z', 0x301, 0x179},  {'a', 0x301, 0xE1},   {'c', 0x301, 0x107},  {'e', 0x301, 0xE9},
    {'g', 0x301, 0x1F5},  {'i', 0x301, 0xED},   {'k', 0x301, 0x1E31}, {'l', 0x301, 0x13A},
    {'m', 0x301, 0x1E3F}, {'n', 0x301, 0x144},  {'o', 0x301, 0xF3},   {'p', 0x301, 0x1E55},
    {'r', 0x301, 0x155},  {'s', 0x301, 0x15B},  {'u', 0x301, 0xFA},   {'w', 0x301, 0x1E83},
    {'y', 0x301, 0xFD},   {'z', 0x301, 0x17A},  {'A', 0x302, 0xC2},   {'C', 0x302, 0x108},
    {'E', 0x302, 0xCA},   {'G', 0x302, 0x11C},  {'H', 0x302, 0x124},  {'I', 0x302, 0xCE},
    {'J', 0x302, 0x134},  {'O', 0x302, 0xD4},   {'S', 0x302, 0x15C},  {'U', 0x302, 0xDB},
    {'W', 0x302, 0x174},  {'Y', 0x302, 0x176},  {'Z', 0x302, 0x1E90}, {'a', 0x302, 0xE2},
    {'c', 0x302, 0x109},  {'e', 0x302, 0xEA},   {'g', 0x302, 0x11D},  {'h', 0x302, 0x125},
    {'i', 0x302, 0xEE},   {'j', 0x302, 0x135},  {'o', 0x302, 0xF4},   {'s', 0x302, 0x15D},
    {'u', 0x302, 0xFB},   {'w', 0x302, 0x175},  {'y', 0x302, 0x177},  {'z', 0x302, 0x1E91},
    {'A', 0x303, 0xC3},   {'E', 0x303, 0x1EBC}, {'I', 0x303, 0x128},  {'N', 0x303, 0xD1},
    {'O', 0x303, 0xD5},   {'U', 0x303, 0x168},  {'V', 0x303, 0x1E7C}, {'Y', 0x303, 0x1EF8},
    {'a', 0x303, 0xE3},   {'e', 0x303, 0x1EBD}, {'i', 0x303, 0x129},  {'n', 0x303, 0xF1},
    {'o', 0x303, 0xF5},   {'u', 0x303, 0x169},  {'v', 0x303, 0x1E7D}, {'y', 0x303, 0x1EF9},
    {'A', 0x304, 0x100},  {'E', 0x304, 0x112},  {'G', 0x304, 0x1E20}, {'I', 0x304, 0x12A},
    {'O', 0x304, 0x14C},  {'U', 0x304, 0x16A},  {'Y', 0x304, 0x232},  {'a', 0x304, 0x101},
    {'e', 0x304, 0x113},  {'g', 0x304, 0x1E21}, {'i', 0x304, 0x12B},  {'o', 0x304, 0x14D},
    {'u', 0x304, 0x16B},  {'y', 0x304, 0x233},  {'A', 0x306, 0x102},  {'E', 0x306, 0x114},
    {'G', 0x306, 0x11E},  {'I', 0x306, 0x12C},  {'O', 0x306, 0x14E},  {'U', 0x306, 0x16C},
    {'a', 0x306, 0x103},  {'e', 0x306, 0x115},  {'g', 0x306, 0x11F},  {'i', 0x306, 0x12D},
    {'o', 0x306, 0x14F},  {'u', 0x306, 0x16D},  {'A', 0x307, 0x226},  {'B', 0x307, 0x1E02},
    {'C', 0x307, 0x10A},  {'D', 0x307, 0x1E0A}, {'E', 0x307, 0x116},  {'F', 0x307, 0x1E1E},
    {'G', 0x307, 0x120},  {'H', 0x307, 0x1E22}, {'I', 0x307, 0x130},  {'M', 0x307, 0x1E40},
    {'N', 0x307, 0x1E44}, {'O', 0x307, 0x22E},  {'P', 0x307, 0x1E56}, {'R', 0x307, 0x1E58},
    {'S', 0x307, 0x1E60}, {'T', 0x307, 0x1E6A}, {'W', 0x307, 0x1E86}, {'X', 0x307, 0x1E8A},
    {'Y', 0x307, 0x1E8E}, {'Z', 0x307, 0x17B},  {'a', 0x307, 0x227},  {'b', 0x307, 0x1E03},
    {'c', 0x307, 0x10B},  {'d', 0x307, 0x1E0B}, {'e', 0x307, 0x117},  {'f', 0x307, 0x1E1F},
    {'g', 0x307, 0x121},  {'h', 0x307, 0x1E23}, {'m', 0x307, 0x1E41}, {'n', 0x307, 0x1E45},
    {'o', 0x307, 0x22F},  {'p', 0x307, 0x1E57}, {'r', 0x307, 0x1E59}, {'s', 0x307, 0x1E61},
    {'t', 0x307, 0x1E6B}, {'w', 0x307, 0x1E87}, {'x', 0x307, 0x1E8B}, {'y', 0x307, 0x1E8F},
    {'z', 0x307, 0x17C},  {'A', 0x308, 0xC4},   {'E', 0x308, 0xCB},   {'H', 0x308, 0x1E26},
    {'I', 0x308, 0xCF},   {'O', 0x308, 0xD6},   {'U', 0x308, 0xDC},   {'W', 0x308, 0x1E84},
    {'X', 0x308, 0x1E8C}, {'Y', 0x308, 0x178},  {'a', 0x308, 0xE4},   {'e', 0x308, 0xEB},
    {'h', 0x308, 0x1E27}, {'i', 0x308, 0xEF},   {'o', 0x308, 0xF6},   {'t', 0x308, 0x1E97},
    {'u', 0x308, 0xFC},   {'w', 0x308, 0x1E85}, {'x', 0x308, 0x1E8D}, {'y', 0x308, 0xFF},
    {'A', 0x30A, 0xC5},   {'U', 0x30A, 0x16E},  {'a', 0x30A, 0xE5},   {'u', 0x30A, 0x16F},
    {'w', 0x30A, 0x1E98}, {'y', 0x30A, 0x1E99}, {'O', 0x30B, 0x150},  {'U', 0x30B, 0x170},
    {'o', 0x30B, 0x151},  {'u', 0x30B, 0x171},  {'A', 0x30C, 0x1CD},  {'C', 0x30C, 0x10C},
    {'D', 0x30C, 0x10E},  {'E', 0x30C, 0x11A},  {'G', 0x30C, 0x1E6},  {'H', 0x30C, 0x21E},
    {'I', 0x30C, 0x1CF},  {'K', 0x30C, 0x1E8},  {'L', 0x30C, 0x13D},  {'N', 0x30C, 0x147},
    {'O', 0x30C, 0x1D1},  {'R', 0x30C, 0x158},  {'S', 0x30C, 0x160},  {'T', 0x30C, 0x164},
    {'U', 0x30C, 0x1D3},  {'Z', 0x30C, 0x17D},  {'a', 0x30C, 0x1CE},  {'c', 0x30C, 0x10D},
    {'d', 0x30C, 0x10F},  {'e', 0x30C, 0x11B},  {'g', 0x30C, 0x1E7},  {'h', 0x30C, 0x21F},
    {'i', 0x30C, 0x1D0},  {'j', 0x30C, 0x1F0},  {'k', 0x30C, 0x1E9},  {'l', 0x30C, 0x13E},
    {'n', 0x30C, 0x148},  {'o', 0x30C, 0x1D2},  {'r', 0x30C, 0x159},  {'s', 0x30C, 0x161},
    {'t', 0x30C, 0x165},  {'u', 0x30C, 0x1D4},  {'z', 0x30C, 0x17E},  {'C', 0x327, 0xC7},
    {'D', 0x327, 0x1E10}, {'E', 0x327, 0x228},  {'G', 0x327, 0x122},  {'H', 0x327, 0x1E28},
    {'K', 0x327, 0x136},  {'L', 0x327, 0x13B},  {'N', 0x327, 0x145},  {'R', 0x327, 0x156},
    {'S', 0x327, 0x15E},  {'T', 0x327, 0x162},  {'c', 0x327, 0xE7},   {'d', 0x327, 0x1E11},
    {'e', 0x327, 0x229},  {'g', 0x327, 0x123},  {'h', 0x327, 0x1E29}, {'k', 0x327, 0x137},
    {'l', 0x327, 0x13C},  {'n', 0x327, 0x146},  {'r', 0x327, 0x157},  {'s', 0x327, 0x15F},
    {'t', 0x327, 0x163},  {'A', 0x328, 0x104},  {'E', 0x328, 0x118},  {'I', 0x328, 0x12E},
    {'O', 0x328, 0x1EA},  {'U', 0x328, 0x172},  {'a', 0x328, 0x105},  {'e', 0x328, 0x119},
    {'i', 0x328, 0x12F},  {'o', 0x328, 0x1EB},  {'u', 0x328, 0x173},  {'A', 0x323, 0x1EA0},
    {'B', 0x323, 0x1E04}, {'D', 0x323, 0x1E0C}, {'E', 0x323, 0x1EB8}, {'H', 0x323, 0x1E24},
    {'I', 0x323, 0x1ECA}, {'K', 0x323, 0x1E32}, {'L', 0x323, 0x1E36}, {'M', 0x323, 0x1E42},
    {'N', 0x323, 0x1E46}, {'O', 0x323, 0x1ECC}, {'R', 0x323, 0x1E5A}, {'S', 0x323, 0x1E62},
    {'T', 0x323, 0x1E6C}, {'U', 0x323, 0x1EE4}, {'V', 0x323, 0x1E7E}, {'W', 0x323, 0x1E88},
    {'Y', 0x323, 0x1EF4}, {'Z', 0x323, 0x1E92}, {'a', 0x323, 0x1EA1}, {'b', 0x323, 0x1E05},
    {'d', 0x323, 0x1E0D}, {'e', 0x323, 0x1EB9}, {'h', 0x323, 0x1E25}, {'i', 0x323, 0x1ECB},
    {'k', 0x323, 0x1E33}, {'l', 0x323, 0x1E37}, {'m', 0x323, 0x1E43}, {'n', 0x323, 0x1E47},
    {'o', 0x323, 0x1ECD}, {'r', 0x323, 0x1E5B}, {'s', 0x323, 0x1E63}, {'t', 0x323, 0x1E6D},
    {'u', 0x323, 0x1EE5}, {'v', 0x323, 0x1E7F}, {'w', 0x323, 0x1E89}, {'y', 0x323, 0x1EF5},
    {'z', 0x323, 0x1E93}, {'S', 0x326, 0x218},  {'T', 0x326, 0x21A},  {'s', 0x326, 0x219},
    {'t', 0x326, 0x21B},
};

// Reads hexadecimal digits from left to right, multiplying by 16 at each step: "0041" goes 0, 0,
// 4, 65. An empty input gives 0, but the callers pass at least four digits. They pass at most six,
// so the value stays at or below 0xFFFFFF and can't overflow.
char32_t hex_value(std::string_view digits) {
    char32_t value = 0;
    for (char c : digits) {
        // Small letters a to f are refused on purpose of the name syntax: in "uacute" the part
        // after the u starts with "ac", and it has to fail here so that the name can still be read
        // as u with an acute accent.
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : c >= 'A' && c <= 'F'                      ? c - 'A' + 10
                                                            : -1;
        // This failure value lies above the Unicode range, so valid_code_point turns it away and
        // the callers need no separate error check.
        if (d < 0) return 0xFFFFFFFF;
        value = value * 16 + static_cast<char32_t>(d);
    }
    return value;
}

bool valid_code_point(char32_t c) {
    // Three limits apply: the end of Unicode at 0x10FFFF, the surrogates 0xD800 to 0xDFFF, which
    // aren't characters and have no valid UTF-8 form, and the control codes below 0x20. The first
    // one also catches the failure value of hex_value.
    return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF) && c >= 0x20;
}

// One component of a glyph name (no "_", no suffix).
std::string component_text(std::string_view name) {
    // The forms are tried in a fixed order: "uni" with groups of four digits, "u" with four to six
    // digits, the name table, and last a base name followed by an accent. An empty result means
    // that no text is known. The check for an empty name has to come first because name[0] is read
    // below.
    if (name.empty()) return {};
    // At least one whole group of four digits must follow the prefix. This lets ordinary names
    // through to the table: "union" is too short, and "universal" has six characters after "uni",
    // which 4 doesn't divide.
    if (starts_with(name, "uni") && name.size() >= 7 && (name.size() - 3) % 4 == 0) {
        std::string text;
        // A name can spell several characters: "uni00410042" has eight digits, read at positions 3
        // and 7, and gives "AB".
        for (std::size_t i = 3; i < name.size(); i += 4) {
            char32_t c = hex_value(name.substr(i, 4));
            // One bad group discards the whole name, including the characters already collected.
            // Nothing further is tried, so a name of this shape doesn't reach the table or the
            // accents.
            if (!valid_code_point(c)) return {};
            append_utf8(text, c);
        }
        return text;
    }
    // The length range means four to six digits after the "u", as in "u1D538". Names such as
    // "union" and "ubreve" fit the range too, so failure here is not final, unlike in the "uni"
    // form above.
    if (name[0] == 'u' && name.size() >= 5 && name.size() <= 7) {
        char32_t c = hex_value(name.substr(1));
        if (valid_code_point(c)) {
            std::string text;
            append_utf8(text, c);
            return text;
        }
    }
    const NamedText* end = std::end(glyph_names);
    // The comparison goes through std::string_view because comparing two const char pointers with
    // < would order addresses, not letters. It must agree with the order in which the table is
    // sorted.
    const NamedText* found = std::lower_bound(std::begin(glyph_names), end, name,
                                              [](const NamedText& entry, std::string_view key) {
                                                  return std::string_view(entry.name) < key;
                                              });
    // lower_bound gives the first row that is not less than the name, which may be a different
    // name or the end of the table, hence both tests. The end test must come first, since the end
    // can't be dereferenced.
    if (found != end && name == found->name) return found->text;
    // A letter (or dotless i and j) followed by an accent's name.
    for (const Accent& accent : accents) {
        std::string_view suffix = accent.name;
        // The base must have at least one character, so a name that is nothing but an accent is
        // skipped. "acute" by itself was already answered by the table, while "dotbelow" by itself
        // ends up with no text.
        if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            continue;
        std::string_view base = name.substr(0, name.size() - suffix.size());
        // A single character stands for itself. A longer base is looked up by calling this
        // function again, so "dotlessiacute" becomes "ı" and then "í", and accents can be stacked.
        // The base is shorter at each call, so the recursion ends.
        std::string base_text = base.size() == 1 ? std::string(base) : component_text(base);
        // An ending that matches by chance stops here: a name such as "string" ends in "ring", but
        // "st" has no text, so no accent is attached to nothing.
        if (base_text.empty()) return {};
        // "Aogonek" splits into "A" and the mark 0x328, for which compose finds 0x104, "Ą".
        return compose(base_text, accent.mark);
    }
    return {};
}

} // namespace

// Picks the encoding from the coding scheme if it holds a known phrase, and otherwise from the
// start of the font name. An empty or unfamiliar scheme matches no phrase and so falls through to
// the names. The result selects the table that encoding_text reads.
TexEncoding encoding_for_font(std::string_view coding_scheme, std::string_view font_name) {
    std::string scheme = upper(coding_scheme);
    // Searches for the words at any position, so extra text around them in the scheme does no
    // harm. The words must be written in capitals, because the scheme was converted to capitals
    // above.
    auto has = [&scheme](const char* words) { return scheme.find(words) != std::string::npos; };
    if (has("TYPEWRITER")) return TexEncoding::ot1_typewriter;
    if (has("MATH ITALIC")) return TexEncoding::oml;
    if (has("MATH EXTENSION")) return TexEncoding::omx;
    // The scheme alone doesn't separate the AMS symbol fonts from the ordinary math symbols here,
    // so the font name decides. Without this step their codes would be read through oms_table and
    // give the wrong symbols.
    if (has("MATH SYMBOLS")) {
        if (starts_with(font_name, "msam")) return TexEncoding::ams_symbols_a;
        if (starts_with(font_name, "msbm")) return TexEncoding::ams_symbols_b;
        return TexEncoding::oms;
    }
    // Must stand before the test for "TEX TEXT" below: a scheme with both "TEX TEXT" and
    // "COMPANION" in it would otherwise be taken for the plain text encoding.
    if (has("COMPANION") || has("TS1")) return TexEncoding::ts1;
    if (has("EXTENDED TEX FONT ENCODING") || has("CORK") || has("EC ENCODING") || has("T1"))
        return TexEncoding::t1;
    if (has("TEX TEXT") || has("RMATH")) return TexEncoding::ot1;

    // Unlike the scheme, the font name is compared as it comes, so the prefixes match small
    // letters and a name in capitals is not recognised.
    auto named = [font_name](const char* prefix) { return starts_with(font_name, prefix); };
    // The longer cm prefixes, here and in the tests that follow, have to come before the bare "cm"
    // at the end. "cmtt10" is caught here and "cmmi10" by the next test, while "cmr10" gets as far
    // as "cm" and is read as ot1.
    if (named("cmtt") || named("cmsltt") || named("cmitt") || named("cmtex"))
        return TexEncoding::ot1_typewriter;
    if (named("cmmi") || named("cmbrmi") || named("lmmi")) return TexEncoding::oml;
    if (named("cmsy") || named("cmbsy") || named("cmbrsy") || named("lmsy"))
        return TexEncoding::oms;
    if (named("cmex") || named("lmex")) return TexEncoding::omx;
    if (named("msam")) return TexEncoding::ams_symbols_a;
    if (named("msbm")) return TexEncoding::ams_symbols_b;
    if (named("tc") || named("ts1-")) return TexEncoding::ts1;
    if (named("ec") || named("t1-") || named("ec-")) return TexEncoding::t1;
    // Catches the cm fonts that none of the more specific prefixes claimed. Moved further up, it
    // would swallow the typewriter and math fonts as well.
    if (named("cm") || named("rm-lm")) return TexEncoding::ot1;
    // Not an error: encoding_text still gives the printable ASCII characters for an unknown
    // encoding.
    return TexEncoding::unknown;
}

// Turns a character code into UTF-8 text through the table of the encoding. The view points into
// static data, so it stays valid and the caller has nothing to free. An empty view means that the
// code has no text.
std::string_view encoding_text(TexEncoding encoding, int code) {
    // This check is what makes the unchecked indexing of the two tables with 256 entries valid
    // further down.
    if (code < 0 || code > 255) return {};
    // For the tables with 128 entries: codes 128 to 255 pass the check above but would run past
    // the end, so they give empty text. Table slots must be filled with "" where there is no text,
    // because a slot left out at the end would be a null pointer, from which a string_view can't
    // be built.
    auto low = [code](const Table& table) -> std::string_view {
        return code < 128 ? table[static_cast<std::size_t>(code)] : "";
    };
    switch (encoding) {
    case TexEncoding::ot1:
        return low(ot1_table);
    case TexEncoding::ot1_typewriter:
        return low(ot1_typewriter_table);
    case TexEncoding::oml:
        return low(oml_table);
    case TexEncoding::oms:
        return low(oms_table);
    case TexEncoding::omx:
        return low(omx_table);
    case TexEncoding::t1:
        // This table and the next cover the full byte, so they are indexed directly and don't go
        // through low.
        return t1_table[static_cast<std::size_t>(code)];
    case TexEncoding::ts1:
        return ts1_table[static_cast<std::size_t>(code)];
    case TexEncoding::ams_symbols_a:
        return ams_a_text(code);
    case TexEncoding::ams_symbols_b:
        return ams_b_text(code);
    // Leaves the switch for the ASCII fallback below instead of giving up.
    case TexEncoding::unknown:
        break;
    }
    // Holds the characters from code 32 on without a gap, so that a position is the code minus 32.
    // The space at the front is not returned, but it keeps the others in place.
    static constexpr char ascii[] =
        " !\"#$%&'()*+,-./"
        "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    // The view is one character long and is not followed by a terminating null. Code 65 gives
    // position 33, which is "A". The space and the codes from 127 up yield no text.
    if (code > 32 && code < 127) return std::string_view(ascii + (code - 32), 1);
    return {};
}

// Drops the suffix, splits the rest at "_" and joins the texts of the parts: "f_i.alt" loses
// ".alt", splits into "f" and "i", and gives "fi". The actual lookup of a part is done by
// component_text.
std::string glyph_name_text(std::string_view name) {
    std::size_t dot = name.find('.');
    // ".notdef" and the like: the suffix is all there is.
    if (dot == 0) return {};
    // The cut is at the first dot, so whatever follows it goes, further dots and underscores
    // included. This has to happen before the split, or the suffix would become part of the last
    // component.
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    std::string text;
    while (!name.empty()) {
        std::size_t joint = name.find('_');
        // Without a further "_", joint is npos and substr takes the whole remainder, so the last
        // part needs no special case.
        std::string part = component_text(name.substr(0, joint));
        // It is all or nothing: one part without text makes the whole name unknown, so a ligature
        // is not reported with a letter missing. This also covers an empty part, as in "f__i".
        if (part.empty()) return {};
        text += part;
        if (joint == std::string_view::npos) break;
        // Skips the "_" itself. If it was the last character, the name is now empty and the loop
        // ends, so "f_" gives "f".
        name = name.substr(joint + 1);
    }
    return text;
}

// Maps an accent set as a glyph of its own to its combining mark, which compose accepts. The
// result 0 means that the text is not an accent; compose doesn't test for it, so a caller must do
// so first.
char32_t combining_mark(std::string_view text) {
    // Every accent is "`" or two bytes (U+00A8 to U+0337): a letter is turned away at once.
    if (text.empty() || text.size() > 2 || (text.size() == 1 && text[0] != '`')) return 0;
    // Tested apart from the others because the stroke has no row in accents. The text comes from
    // code 32 of ot1_table or from the glyph name "suppress", and compose turns the mark into ł or
    // Ł.
    if (text == "\u0337") return 0x337; // the stroke TeX text fonts set over l and L
    // The length check above also lets through two-byte letters such as "Γ"; they match no row and
    // end in 0.
    for (const Accent& accent : accents)
        if (!accent.text.empty() && text == accent.text) return accent.mark;
    return 0;
}

// Joins a base and a mark into one precomposed letter where the table has one, and otherwise
// returns the base followed by the combining mark. The base may be longer than one letter, in
// which case the mark goes after its last character.
std::string compose(std::string_view base, char32_t mark) {
    std::string_view letter = base;
    // Fonts set accents over the dotless forms, but the composed letters are listed under i and j.
    // The substitution affects the lookup alone: "ı" with 0x301 is found as 'i' and gives "í".
    if (base == "ı") letter = "i";
    if (base == "ȷ") letter = "j";
    // ł and Ł need their own case because Unicode doesn't define them as a letter plus a mark, so
    // they are not in compositions. Other bases with this mark fall through and get U+0337
    // appended.
    if (mark == 0x337 && (letter == "l" || letter == "L")) return letter == "l" ? "ł" : "Ł";
    // The keys are single bytes. Without this test an empty base would have no first character to
    // read, and a longer one would be matched by its first byte and lose the rest.
    if (letter.size() == 1) {
        for (const Composition& c : compositions)
            if (c.base == letter[0] && c.mark == mark) {
                std::string text;
                append_utf8(text, c.composed);
                return text;
            }
    }
    // Starts from base and not from letter, so a dotless letter keeps its form when no composition
    // exists: "ı" with 0x30A has no row and becomes "ı" followed by U+030A, with no dot under the
    // ring.
    std::string text(base);
    append_utf8(text, mark);
    return text;
}
