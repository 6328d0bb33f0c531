// SPDX-License-Identifier: MIT
// What a font's character stands for in Unicode, as text a reader can find and copy.
//
// Two routes lead there. Fonts drawn from an outline through an encoding file name their
// characters by PostScript glyph names ("eacute", "fi", "uni2423"); fonts of METAFONT and the
// TeX fonts whose outlines keep their own order are known by their TeX encoding (OT1, T1, OML,
// OMS, OMX, TS1), which the coding scheme in the font's TFM header and the font's name tell.
// Either way a character gives a short UTF-8 text: ligatures come apart (the fi glyph is "fi"),
// math letters are plain letters, and a character that stands for no text (a compound word
// mark, a piece of a large delimiter) gives the empty text. Accent glyphs give their spacing
// form; `combining_mark` and `compose` turn an accent set over a letter into one character.
// Nothing here reads a file.
#pragma once

#include <string>
#include <string_view>

enum class TexEncoding {
    unknown,        // printable ASCII as itself, the rest left out
    ot1,            // TeX text (cmr and its relatives)
    ot1_typewriter, // TeX typewriter text (cmtt): ASCII where OT1 has ligatures and quotes
    oml,            // TeX math italic (cmmi)
    oms,            // TeX math symbols (cmsy)
    omx,            // TeX math extension (cmex)
    t1,             // the extended TeX font encoding, Cork (ec, cm-super, T1 virtual fonts)
    ts1,            // text companion symbols (tc, TS1 virtual fonts)
    ams_symbols_a,  // msam
    ams_symbols_b,  // msbm: blackboard capitals and a few relations
};

// The encoding a TFM coding scheme names ("TEX TEXT", "EXTENDED TEX FONT ENCODING - LATIN",
// ...), compared without letter case; where it says nothing known, the font's name decides
// (cmtt..., ec..., msbm...). unknown when neither does.
TexEncoding encoding_for_font(std::string_view coding_scheme, std::string_view font_name);

// The UTF-8 text of code (0..255) in the encoding; empty for a character of no text or a code
// the encoding leaves free.
std::string_view encoding_text(TexEncoding encoding, int code);

// The UTF-8 text of a PostScript glyph name: the names of the encodings TeX's fonts use, a
// letter followed by an accent's name ("Aogonek"), "uniXXXX" (one or more code points) and
// "uXXXX[XX]", names joined by "_" as a ligature, a suffix after "." ignored ("one.taboldstyle").
// Empty for ".notdef", names that stand for no text and names it does not know.
std::string glyph_name_text(std::string_view name);

// The combining mark for a text that is a lone spacing accent (the grave, acute, circumflex,
// tilde, dieresis, macron, breve, dot, ring, caron, double acute, cedilla or ogonek glyph) or
// the stroke of the TeX text fonts (U+0337, which makes ł and Ł); 0 for any other text.
char32_t combining_mark(std::string_view text);

// The base text with the mark: one precomposed character where Unicode has one for a single
// Latin letter (a dotless i or j counts as i or j), else the base followed by the mark.
std::string compose(std::string_view base, char32_t mark);
