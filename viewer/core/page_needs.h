// SPDX-License-Identifier: MIT
// What a page needs of the page bitmap, learnt before it is drawn.
//
// A 1-bit page bitmap holds two colours: the page's ink and paper. It is the fast one, so the
// page display keeps it while a page shows nothing else, and draws every other page at the
// colour depth. page_needs scans one page (BOP to EOP) for the specials that bring colour:
// `color`, `background` and figures. The scan is the interpreter run with a device of its own
// that takes only the specials, in a context of its own (no drawing, no characters, no fonts
// loaded). The result is kept per page until the file is read again. Specials inside
// virtual-font macros are not seen by the scan (postscript_page reads those).
//
// page_shows_colour adds what is not in the page's bytes: non-default `foreground` or
// `background` options, and a background colour recorded by an earlier page. page_depth turns
// that into the depth the page bitmap gets; it is the one place that chooses the depth.
#pragma once

struct PageNeeds {
    bool colour = false;     // a `color` special
    bool background = false; // a `background` special
    bool figure = false;     // a figure special (psfile=, PSfile=, ps::[begin])
    bool picture = false;    // an em:graph special (a picture in its own colours)
    bool shade = false;      // a TPIC shade (levels of grey not on the page's palette)
    bool postscript = false; // raw PostScript: the page is drawn by dvips and Ghostscript
};

// The scan of page index `page` of the open file (nothing for a page that does not exist or a
// file that is not open). Reads the DVI stream and leaves its position anywhere; the
// interpreter seeks before it reads.
PageNeeds page_needs(int page);

// True when page index `page` shows more than its two default colours: a colour or background
// special, a figure that will be drawn, an em:graph picture, a foreground or background option
// other than the defaults (black on white, white on black under reverse video), or a recorded page
// background other than the option's.
bool page_shows_colour(int page);

// The depth of the off-screen page bitmap for page index `page`, on a display of 8 or more
// bits per pixel: the colour depth (colour_page_depth) when the page shows colour; 1 when it
// has no grey levels (grey off, or shrink factor 1); 4 (level indices, see
// grey_levels_combine_as_indices) for grey glyphs that combine exactly as indices on a page
// without TPIC shades when the colour depth is 32 (whose pixels the indices reproduce);
// the colour depth otherwise. 1 on a display of fewer bits.
int page_depth(int page);

// Off: grey pages at the colour depth whatever they hold, unshrunk ones too (for tests that
// compare the lean depths with it).
void set_lean_page_depths(bool on);

// The paper a document names on its first page, as dvips takes it: the last `papersize=W,H`
// special (W and H dimensions with their units, in pixels here; 0 and 0 without one) and
// whether a `landscape` special turns it (or the paper option's paper) on its side.
struct DocumentPaper {
    int width = 0, height = 0;
    bool landscape = false;
};
DocumentPaper first_page_paper();

// Forgets the scans (a file opened or read again).
void forget_page_needs();
