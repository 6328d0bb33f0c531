// SPDX-License-Identifier: MIT
#include "viewer/specials/special_state.h"

#include <memory>
#include <mutex>

#include "viewer/core/draw_context.h"

// The specials' part of a drawing context.
struct SpecialsDrawing {
    SpecialState state;
};

namespace {

// What one drawing leaves for the next, shared on purpose: the colours as the page left them
// (the window fills around the page with them), TPIC's pen, shade and unfinished path, which
// survive page changes, and em:graph's last picture. A drawing starts from a copy and gives its
// values back when it ends, so pages drawn on several threads never share a record while they
// draw; the lock orders the copies. Outside any drawing (start-up, settings, the window's fill)
// this is the state the specials work on, from the window's thread.
struct Carried {
    std::mutex lock;
    SpecialState state;
};
Carried carried_between;
SpecialState& carried = carried_between.state;

// The values that pass from drawing to drawing; drawing objects are each drawing's own.
void carry(const SpecialState& from, SpecialState& to) {
    to.colour.fore_pixel = from.colour.fore_pixel;
    to.colour.back_pixel = from.colour.back_pixel;
    to.colour.colors_changed = from.colour.colors_changed;
    to.colour.color_stack = from.colour.color_stack;
    to.tpic.tpic_path = from.tpic.tpic_path;
    to.tpic.path_started = from.tpic.path_started;
    to.tpic.tpic_pen_width = from.tpic.tpic_pen_width;
    to.tpic.shade_grey = from.tpic.shade_grey;
    to.tpic.whiten_pending = from.tpic.whiten_pending;
    to.tpic.blacken_pending = from.tpic.blacken_pending;
    to.tpic.shade_pending = from.tpic.shade_pending;
    to.em = from.em;
}

void end_drawing(SpecialsDrawing* drawing) {
    std::unique_ptr<SpecialsDrawing> owned(drawing);
    SpecialState& ended = owned->state;
    {
        std::lock_guard<std::mutex> hold(carried_between.lock);
        const std::uint32_t fore = carried.colour.fore_pixel, back = carried.colour.back_pixel;
        const int width = carried.tpic.tpic_pen_width;
        carry(ended, carried);
        if (carried.colour.fore_pixel != fore || carried.tpic.tpic_pen_width != width)
            recreate_fore_objects(carried.colour, carried.tpic.tpic_pen_width);
        if (carried.colour.back_pixel != back) recreate_back_brush(carried.colour);
    }
    delete_colour_objects(ended.colour);
    if (ended.tpic.backTPicPen) DeleteObject(ended.tpic.backTPicPen);
}

} // namespace

SpecialState& special_state() {
    DrawContext* drawing = drawing_on_this_thread();
    if (drawing == nullptr) return carried;
    if (!drawing->specials) {
        auto made = std::make_unique<SpecialsDrawing>();
        SpecialState& state = made->state;
        {
            std::lock_guard<std::mutex> hold(carried_between.lock);
            carry(carried, state);
        }
        recreate_fore_objects(state.colour, state.tpic.tpic_pen_width);
        recreate_back_brush(state.colour);
        drawing->specials = {made.release(), end_drawing};
    }
    return drawing->specials->state;
}

ColourState& colour_state() {
    return special_state().colour;
}

TpicState& tpic_state() {
    return special_state().tpic;
}

EmState& em_state() {
    return special_state().em;
}
