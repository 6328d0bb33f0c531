// SPDX-License-Identifier: MIT
// TPIC line graphics: the path being collected, the pen width and the shading state.
//
// Coordinates are milli-inches relative to the DVI position of the special, y downwards. Every
// handler draws into the drawing context of the pass, in the foreground colour, through
// foreTPicPen (owned by the colour module). A shading command (sh, wh, bk, tx) chooses
// foreTPicBrush; the next finished path (fp, ar, a full ellipse, or a dashed/dotted one) fills
// the region its points enclose with it before the outline is drawn. The state belongs to the
// drawing (TpicState) and survives its pages; nothing resets it when a page starts.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/specials/color.h"

constexpr int tpic_max_points = 300; // positions 0 .. 299; the 300th point is fatal

struct TpicPath {
    std::int32_t x[tpic_max_points + 1];
    std::int32_t y[tpic_max_points + 1];
    int count; // points at positions 1 .. count; 0 and count + 1 are spline scratch
};

// Part of the drawing's SpecialState (special_state.h); tpic_state() is the one in force.
struct TpicState {
    TpicPath tpic_path{};
    bool path_started = false;
    int tpic_pen_width = 1;     // pixels, 1 .. 72
    HPEN backTPicPen = nullptr; // null pen of tpic_pen_width, recreated by `pn`
    double shade_grey = 0.5;    // 0 black .. 1 white
    bool whiten_pending = false, blacken_pending = false, shade_pending = false;
    std::vector<POINT> fill_points; // a shaded shape's points (milli-inches), reused
};

// The TPIC state of the drawing in progress.
TpicState& tpic_state();

// Handlers, each given the text after the two letters.
void set_pen_size(const char* text);                  // pn
void add_path_point(const char* text);                // pa
void draw_path();                                     // fp
void discard_path();                                  // ip
void draw_dashed_path(const char* text, bool dotted); // da, dt
void draw_spline_path();                              // sp
void draw_arc(const char* text, bool invisible);      // ar, ia
void shade_last(const char* text);                    // sh
void whiten_last();                                   // wh
void blacken_last();                                  // bk
void set_shade(const char* text);                     // tx

// Restores the start-up state of this module (tests, and a fresh start).
void reset_tpic();
