// SPDX-License-Identifier: MIT
// The one entry point for DVI specials.
//
// The page interpreter hands every `xxx` special it meets, as a NUL-terminated string, to
// dispatch_special in both drawing passes and for every view. The dispatcher classifies the
// text by its first characters and passes the rest to the family that takes it: PostScript
// (literals, prologues, figures), document facts and marks for other programs (paper size,
// source lines, hypertext; nothing to draw), then colour, em: and TPIC; the handlers decide
// per pass what they draw. Positions come from the interpreter's draw_state and the view from
// target_window; nothing here keeps the text.
//
// Specials that no family takes, and the parts of taken ones that are not carried out, are
// named through warn_special: only while warnings are on, and each message once per drawing
// of a page.
#pragma once

#include <atomic>

// Whether unrecognised specials and unknown figure keywords are reported. Set from the
// `warnSpecials` option when a page becomes current, on the redraw command and when a file is
// opened (by those callers); read on every special.
// Atomic: pages drawing on other threads read it.
extern std::atomic<bool> special_warnings_on;

// Classifies `text` and carries it out. Never fatal except where TPIC paths overflow or are
// malformed ("Too many points", "Too many arc points", "Malformed path command"). The
// classification itself is a chain of prefix comparisons and allocates nothing.
void dispatch_special(const char* text);

// Prints a warning about a special (printf form, the whole line with its newline) when
// special_warnings_on is set and the same line was not printed since the page's drawing began.
void warn_special(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a special's own messages (its errors, shown with or without warnings) are said now:
// in the first pass of a page drawing. The passes after it (the foreground pass, a background
// pass run again for a new page colour) meet the same specials and would repeat each message.
bool special_messages_due();

// What a special asks of the page bitmap, as the page scan (page_needs.h) learns it without
// drawing: the bits of SpecialNeed. Uses the dispatcher's own prefix tests; allocates nothing.
enum SpecialNeed : unsigned {
    SPECIAL_COLOUR = 1,      // color, color push, color pop
    SPECIAL_BACKGROUND = 2,  // background
    SPECIAL_FIGURE = 4,      // psfile=, PSfile=, ps::[begin]
    SPECIAL_PICTURE = 8,     // em:graph (a picture in its own colours)
    SPECIAL_SHADE = 16,      // TPIC sh, wh, bk (filled in shades of grey)
    SPECIAL_POSTSCRIPT = 32, // raw PostScript (postscript.h: is_postscript_special)
};
unsigned special_needs(const char* text);

// Called by the page interpreter before it runs a page's commands in each pass: the figure
// state of the last pass (rotations of the surrounding PostScript, a psfig box waiting for its
// file) does not carry over. A pass that does not follow a background pass begins a drawing
// of the page (a background pass, or a foreground pass on its own): the record of the
// warnings given starts again there.
void begin_page_specials();

// Called by the region redraw after a complete drawing of a page: warnings are switched off,
// so redraws of the same page (scrolling, exposure) do not repeat them; the next page change,
// redraw command or file opening sets them from `warnSpecials` again.
void note_page_drawn();
