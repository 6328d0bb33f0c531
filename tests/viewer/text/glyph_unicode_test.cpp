// SPDX-License-Identifier: MIT
// Characters of TeX's fonts as Unicode text: the TeX encodings a TFM coding scheme or a font
// name gives, PostScript glyph names, and accents joined to their letters.
#include "viewer/text/glyph_unicode.h"

#include <gtest/gtest.h>

namespace {

// The coding scheme and the font name are both needed: "TEX MATH SYMBOLS" comes with cmsy10 and
// with msbm10, and only the name tells oms from ams_symbols_b. A name that fits no family, such as
// pzdr, gives unknown rather than a guess.
TEST(GlyphUnicode, EncodingFromCodingSchemeAndName) {
    struct Case {
        const char* scheme;
        const char* font;
        TexEncoding expected;
    };
    const Case cases[] = {
        {"TeX text", "cmr10", TexEncoding::ot1},
        {"TEX TEXT WITHOUT F-LIGATURES", "cmcsc10", TexEncoding::ot1},
        {"TEX TYPEWRITER TEXT", "cmtt10", TexEncoding::ot1_typewriter},
        {"TEX MATH ITALIC", "cmmi10", TexEncoding::oml},
        {"TEX MATH SYMBOLS", "cmsy10", TexEncoding::oms},
        {"TEX MATH SYMBOLS", "msbm10", TexEncoding::ams_symbols_b},
        {"TEX MATH EXTENSION", "cmex10", TexEncoding::omx},
        {"EXTENDED TEX FONT ENCODING - LATIN", "ecrm1000", TexEncoding::t1},
        {"EC ENCODING /CORK/", "ec-lmr10", TexEncoding::t1},
        {"TEX TEXT COMPANION SYMBOLS 1---TS1", "tcrm1000", TexEncoding::ts1},
        {"TS1 ENCODING /TEXT COMPANION FOR EC/", "ts1-lmr10", TexEncoding::ts1},
        // No metric file, or a scheme of its own: the name.
        {"", "cmtt12", TexEncoding::ot1_typewriter},
        {"", "ecbx1200", TexEncoding::t1},
        {"UNSPECIFIED", "cmbx10", TexEncoding::ot1},
        {"", "pzdr", TexEncoding::unknown},
    };
    // One EXPECT serves the whole table, so the scheme and font are printed to tell which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(encoding_for_font(c.scheme, c.font), c.expected) << c.scheme << " " << c.font;
}

// The same code differs between encodings: 60 is "¡" in ot1 but "<" in ot1_typewriter. T1 also
// differs from Latin-1 at the end of its range, with "SS" at 0xDF and "ß" at 0xFF. An empty string
// means the code has no text, as for 200 in ot1, which has only 128 codes. With an unknown
// encoding a printable ASCII code stands for itself and a control code gives nothing.
TEST(GlyphUnicode, CodesOfTheTexEncodings) {
    struct Case {
        TexEncoding encoding;
        int code;
        const char* text;
    };
    const Case cases[] = {
        // Ligatures come apart; quotes and dashes are the typographic ones.
        {TexEncoding::ot1, 12, "fi"},
        {TexEncoding::ot1, 14, "ffi"},
        {TexEncoding::ot1, 92, "“"},
        {TexEncoding::ot1, 34, "”"},
        {TexEncoding::ot1, 123, "–"},
        {TexEncoding::ot1, 124, "—"},
        {TexEncoding::ot1, 60, "¡"},
        {TexEncoding::ot1, 'a', "a"},
        {TexEncoding::ot1, 200, ""},
        {TexEncoding::ot1_typewriter, 60, "<"},
        {TexEncoding::ot1_typewriter, 12, "↓"},
        {TexEncoding::ot1_typewriter, 92, "\\"},
        // Math letters are plain letters.
        {TexEncoding::oml, 'x', "x"},
        {TexEncoding::oml, 11, "α"},
        {TexEncoding::oml, 34, "ε"},
        {TexEncoding::oms, 20, "≤"},
        {TexEncoding::oms, 0, "−"},
        {TexEncoding::oms, 'A', "A"},
        {TexEncoding::omx, 80, "∑"},
        {TexEncoding::omx, 60, ""},
        {TexEncoding::t1, 0xE9, "é"},
        {TexEncoding::t1, 0xDF, "SS"},
        {TexEncoding::t1, 0xFF, "ß"},
        {TexEncoding::t1, 0x8A, "Ł"},
        {TexEncoding::t1, 23, ""},
        {TexEncoding::t1, 28, "fi"},
        {TexEncoding::ts1, 0xBF, "€"},
        {TexEncoding::ams_symbols_b, 'R', "ℝ"},
        {TexEncoding::unknown, 'q', "q"},
        {TexEncoding::unknown, 7, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encoding_text(c.encoding, c.code), c.text)
            << static_cast<int>(c.encoding) << " " << c.code;
}

// Names are taken apart by form. Underscores join components, and one unknown component voids the
// whole name, so "f_nosuch" is empty and not "f". A suffix after a dot is dropped, which leaves
// "one" of "one.taboldstyle" but nothing of ".notdef". After "uni" come groups of four hex digits:
// 00660069 is U+0066 U+0069, "fi"; two digits are too few, and D800 is a surrogate, no character.
TEST(GlyphUnicode, GlyphNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a"},
        {"eacute", "é"},
        {"Aogonek", "Ą"},
        {"Scommaaccent", "Ș"},
        {"dotlessi", "ı"},
        {"fi", "fi"},
        {"f_f_i", "ffi"},
        {"germandbls", "ß"},
        {"uni2423", "␣"},
        {"uni00660069", "fi"},
        {"u1D400", "𝐀"},
        {"one.taboldstyle", "1"},
        {"quotedblleft", "“"},
        {"emdash", "—"},
        {"cwm", ""},
        {".notdef", ""},
        {"nosuchglyph", ""},
        {"uniD800", ""},
        {"uni12", ""},
        {"f_nosuch", ""},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(glyph_name_text(name), text) << name;
}

// combining_mark turns a spacing accent into its combining form, and 0 says that the text is no
// accent, be it a letter or empty.
TEST(GlyphUnicode, AccentsJoinTheirLetters) {
    EXPECT_EQ(combining_mark("´"), U'\u0301');
    EXPECT_EQ(combining_mark("¸"), U'\u0327');
    EXPECT_EQ(combining_mark("e"), 0u);
    EXPECT_EQ(combining_mark(""), 0u);
    EXPECT_EQ(compose("e", U'\u0301'), "é");
    EXPECT_EQ(compose("ı", U'\u0308'), "ï"); // the dotless i of \"\i
    EXPECT_EQ(compose("c", U'\u0327'), "ç");
    EXPECT_EQ(compose("Z", U'\u030C'), "Ž");
    // The whole path of an accent set by TeX: code 32 of ot1 gives the stroke's text,
    // combining_mark its mark, and compose the letter. Unicode defines no decomposition for Ł, so
    // ordinary normalisation would not join this pair.
    EXPECT_EQ(compose("L", combining_mark(encoding_text(TexEncoding::ot1, 32))), "Ł");
    // Where Unicode has no single character: the letter and the mark.
    EXPECT_EQ(compose("q", U'\u0301'), "q\u0301");
    EXPECT_EQ(compose("æ", U'\u0301'), "æ\u0301");
}

} // namespace
