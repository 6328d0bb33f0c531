// SPDX-License-Identifier: MIT
// What the specials of a drawing leave for the specials after them, in one record.
//
// A special rarely stands alone: a colour push holds until its pop, TPIC points gather into a
// path that a later command draws, a psfig box waits for the special that names its file, the
// PostScript around a figure rotates it. All of that belongs to the drawing in progress: this
// record holds it, each family's part declared in the family's header, in the slot for the
// specials of the drawing's context (draw_context.h), made on first use. special_state() gives
// the one of the drawing running on this thread; outside any drawing, the state the drawings
// carry from one to the next.
//
// Lifetimes differ by part. A drawing starts from the values the last one left (the colours,
// the colour stack, TPIC's pen, shade and path, em:graph's last picture: they survive page
// changes) with drawing objects of its own, and gives the values back when it ends. The colours
// are set afresh at the start of each pass from the options and the page's recorded background
// (init_page_colors); the figure parse and rotations start again with each pass
// (begin_page_specials), as does what the pass has covered with figures; the warnings given
// start again with each drawing.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "viewer/specials/color.h"
#include "viewer/specials/em.h"
#include "viewer/specials/tpic.h"

// The figure specials' parse: an outline between its special and its drawing, a psfig box
// waiting for its file, the rotations the surrounding PostScript applies.
struct FigureSpecialState {
    // The outline being drawn; pending only between a figure special's parse and its drawing.
    struct Outline {
        int width = 0, height = 0;
        int depth = 0;    // how far the top edge lies above the reference point
        double angle = 0; // degrees, counter-clockwise
        int x = 0, y = 0; // the reference point, page pixels of the view
        bool pending = false;
    };
    Outline figure_box;

    // Rotations that the PostScript around a figure applies (the graphicx dvips driver's
    // "gsave currentpoint currentpoint translate A neg rotate ..." up to "currentpoint grestore
    // moveto"), innermost last: centre in page pixels of the view, angle counter-clockwise.
    struct Rotation {
        double x, y, angle;
    };
    static constexpr int max_rotations = 16;
    Rotation rotations[max_rotations] = {};
    int rotation_count = 0;
    int rotations_ignored = 0; // pushes beyond the array, so that their pops match

    // The psfig form: the box of ps::[begin], drawn when ps: plotfile names the file.
    struct Psfig {
        bool pending = false;
        double width_bp = 0, height_bp = 0;
        int width = 0, height = 0; // the outline, pixels
        int x = 0, y = 0;
    };
    Psfig psfig;
};

struct SpecialState {
    ColourState colour;
    TpicState tpic;
    EmState em;
    FigureSpecialState figure;
    // What this pass drew besides the page fill where figures go (figures and outlines), in
    // the pass context's coordinates: a figure over any of it is blended, else copied over the
    // fill (figures.cpp).
    std::vector<RECT> figure_covered;
    // The warnings given in this drawing of the page, each once (warn_special).
    std::vector<std::string> warned;
    // A drawing's first pass speaks for it; the passes after it read the same specials again
    // (special_messages_due).
    bool after_background_pass = false;
    bool repeating_pass = false;
};

// The state of the drawing in progress.
SpecialState& special_state();
