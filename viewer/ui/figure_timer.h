// SPDX-License-Identifier: MIT
// The window's side of figures rendered by Ghostscript: while a figure is being rendered a timer
// polls it, and the page is drawn again when its raster arrives (figures.h).
#pragma once

// The document hooks figure_started and figure_finished.
void figure_started_hook();
void figure_finished_hook();
