// SPDX-License-Identifier: MIT
#include "viewer/specials/special_state.h"

namespace {
// The viewer draws one page at a time, so one drawing's state serves all of them.
SpecialState drawing_state;
} // namespace

SpecialState& special_state() {
    return drawing_state;
}

ColourState& colour_state() {
    return drawing_state.colour;
}

TpicState& tpic_state() {
    return drawing_state.tpic;
}

EmState& em_state() {
    return drawing_state.em;
}
