#include "viewer/specials/figures/figures.h"

namespace {
bool figure_drawing = true;
}

bool figures_enabled() {
    return figure_drawing;
}
