// SPDX-License-Identifier: MIT
// The text of a page: every character the page sets, in the order TeX set it, as Unicode with
// its box on the page, and the page's words and lines as a reader sees them.
//
// The text comes from `text_device`, a device the interpreter reads the page for like any
// other (run_page); it draws nothing. Each glyph becomes text through its font's encoding
// (glyph_unicode.h): the glyph names of an outline font's encoding file, else the TeX encoding
// its TFM file's coding scheme or its name gives. A character of a virtual font whose encoding
// is known is one character however the font builds it; one of a virtual font of unknown
// encoding is the characters of the fonts it sets. An accent glyph over (or under) the letter
// next to it becomes one accented letter. A horizontal move wider than a fraction of the font's
// quad between two characters is a word space, a move of the baseline by half a quad or more
// (or back to the left) begins a new line.
//
// Coordinates are scaled pixels (1/65536 of an unshrunk pixel) from the page's origin, the
// point TeX's (0, 0) falls on, so that one collection serves every shrink factor and offset:
// `text_view_x` and `text_view_y` turn them into pixels of a view.
//
// `page_text` keeps what it collected for each page of the open file until `forget_page_text`
// (called when the document is read again). Collecting runs the interpreter on the drawing
// thread and between drawings; a damaged page gives the text read up to the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TextBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

// One character of the page's text: a letter of a word, a ligature's part (each with its
// share of the ligature's box), the space between two words (the box of the gap) or the end
// of a line (an empty box at the line's end).
// Its text is bytes [offset, offset + length) of PageText::text (UTF-8: one character, " "
// or "\n", at times a letter and a mark).
struct TextChar {
    TextBox box;
    std::uint32_t offset = 0, length = 0;
};

struct PageText {
    std::vector<TextChar> chars;
    // The chars' texts one after the other: the page's lines, each ended by "\n", their words
    // separated by one space.
    std::string text;
    // The same for comparison without case: ASCII letters in lower case and the line ends as
    // spaces, byte for byte at the offsets of text.
    std::string folded;
    // Why the page could not be read to its end ("Page 3: ..., offset 1234"), as the drawing
    // of the page says it; empty when it was. The text then holds what was read before.
    std::string fault;
};

// The text of one char.
inline std::string_view char_text(const PageText& page, const TextChar& c) {
    return std::string_view(page.text).substr(c.offset, c.length);
}

// The text of page index `page` of the open file (empty for a page the file lacks), collected
// on first use and kept.
const PageText& page_text(int page);
// Forgets the kept text of every page (the document was read again or closed).
void forget_page_text();

// Reads page index `page` through the text device into a fresh record, keeping nothing. A page
// that sets more than 200 000 characters gives its first 200 000.
PageText collect_page_text(int page);

// The pixel column or row of a view at shrink factor `shrink` that a page coordinate falls on,
// with the page offsets in force (as the interpreter places the page).
int text_view_x(std::int32_t x, int shrink);
int text_view_y(std::int32_t y, int shrink);

// The index in text.chars of the char that holds byte offset `offset` of text.text (the last
// char for an offset at or past the end); 0 for a page without text.
std::size_t char_at_offset(const PageText& text, std::size_t offset);

// The text of chars [first, end) of the page, the line ends as "\n" and without a line end
// after the last of them.
std::string text_between(const PageText& text, std::size_t first, std::size_t end);
