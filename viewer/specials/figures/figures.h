// SPDX-License-Identifier: MIT
// PostScript figures drawn through Ghostscript.
//
// A figure special (psfile=, PSfile=, the psfig form) names an EPS file and says how its user
// space lands on the page. draw_figure finds the file (relative names from the current
// directory, which is the DVI file's, then kpathsea's picture search), learns its bounding box
// when the special gives none (%%HiResBoundingBox, else %%BoundingBox, also "(atend)"), and has
// gs render it at the view's resolution on a white and on a black page (two gs runs side by
// side, raw ppmraw rasters in private temporary files), which together give its colours and its
// transparency. The raster is composited over what is on the page at the outline's place:
// unpainted pixels leave the page as it was.
//
// gs is a child process started through ghostscript.h: an argument vector, never a shell,
// -dSAFER -dBATCH -dNOPAUSE -q, the file as its standard input (never its name on the command
// line), a private temporary directory, a bounded address space, killed after
// figure_time_limit seconds. The viewer does
// not wait for it: the page shows the outline and the status line "Rendering figure NAME";
// document_hooks.figure_started asks the window to call poll_figures from its loop, and
// document_hooks.figure_finished to draw the page again when a raster arrived; the two renders
// are read and combined on a worker thread meanwhile. ovelo-render (set_figure_waiting) waits
// for each figure instead.
//
// Rasters are cached per (file, its modification time and size, the transformation at the
// view's resolution) within figure_cache_bytes, least recently used dropped first, so a redraw,
// a scroll or a page turn back does not start gs again. A cached raster also keeps a copy
// composited over the page fill in the page's pixel format: where nothing but the fill lies
// beneath it (no earlier figure or outline of the pass), a redraw copies that instead of
// blending. A failure (gs missing; a file that is
// missing, not a regular file or too large; a PostScript error; the time limit; the memory
// limit, "figure NAME needs too much memory"; a raster too large) gives one message naming the file
// on standard error and the status line, and the outline; it is not tried again until the file
// changes.
//
// This module owns the cache, the running jobs and the failures; nobody else writes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A figure's bounding box in its own user space (PostScript units).
struct FigureBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
};

// What a figure special asks for. Lengths are big points (1/72 inch) before the view's
// scaling; rwi/rhi tenths of a big point; the angle counter-clockwise in degrees.
struct FigureRequest {
    std::string file;
    std::optional<FigureBox> bbox;  // from the special; else the file's
    std::optional<double> rwi, rhi; // the wanted width and height: the box fills them
    double hscale = 100, vscale = 100, hoffset = 0, voffset = 0; // used without rwi and rhi
    double angle = 0;
    bool clip = false;
};

// Where it lands: the reference point in page pixels of the view, the view's pixels per big
// point, and a rotation about the reference point added by the surrounding PostScript (the
// graphicx dvips driver's rotation), counter-clockwise in degrees.
struct FigurePlace {
    int x = 0, y = 0;
    double pixels_per_bp = 1;
    double extra_angle = 0;
};

// The raster gs is asked for: width x height pixels whose top-left pixel sits at (left, top)
// relative to the reference point (y down), and the user-space-to-raster matrix [a b c d e f]
// as PostScript's concat takes it (raster units, y up, origin at the bottom-left corner).
struct FigureFrame {
    int width = 0, height = 0;
    int left = 0, top = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// The frame for a request with the given box, figure_margin_bp wider on every side unless the
// request clips; false when the box or the scale has no extent.
bool figure_frame(const FigureRequest& request, const FigureBox& box, const FigurePlace& place,
                  FigureFrame& frame);

// The figure is drawn twice, on a white and on a black page: the two give its colours and its
// transparency without gs compressing a raster that the viewer would have to inflate.
enum class FigureBackdrop { white, black };

// The gs command that renders the PostScript on its standard input into the frame's raster on
// `backdrop` (ppmraw, written to `output`), clipped to `box` when `clip`: what draw_figure starts
// (through ghostscript.h, which gives the file as standard input); gs is the program's path.
std::vector<std::string> figure_command(const std::string& gs, const FigureFrame& frame, bool clip,
                                        const FigureBox& box, const std::string& output,
                                        FigureBackdrop backdrop);

// Reads a bounding box from an EPS file's comments (the high-resolution one preferred; "(atend)"
// looked up at the end). False when none is there.
bool read_figure_bounding_box(const std::string& path, FigureBox& box);

// Whether figures are drawn (else only their outlines): on unless ovelo.cnf has draw=false
// (or 0, no, off) in the section [Figures].
bool figures_enabled();

// Draws the figure into the pass's drawing context, clipped to the region being drawn; false
// when the outline must stand in (not drawn yet, failed, or figures off).
bool draw_figure(const FigureRequest& request, const FigurePlace& place);

// Checks the running jobs (the viewer's loop calls it while figures are pending): finished ones
// go into the cache, those beyond the time limit are stopped. True when a new raster arrived.
bool poll_figures();
// True while a job runs or waits to run.
bool figures_pending();

// ovelo-render: wait for each figure as it is met instead of drawing the outline first.
void set_figure_waiting(bool wait);

// The time limit of one gs run (figure_time_limit unless changed; tests shorten it).
void set_figure_time_limit(double seconds);

// The address space of each gs run (ghostscript_address_space unless changed; the thumbnailer
// keeps its whole run within a smaller bound).
void set_figure_address_space(unsigned long long bytes);

// A deadline for all figures, in seconds from now (0: none): a wait for gs ends there and no
// gs starts after it, the outline standing in ("Cannot draw figure NAME: no time left"), so
// that a run with many slow figures still ends in time.
void set_figure_deadline(double seconds);

// Each pass that may draw figures begins with this (begin_page_specials): the page holds only
// its fill until figures or outlines are drawn, and where it does a figure is copied instead of
// blended. An outline drawn in the pass calls figure_outline_drawn with its extent in the pass
// context's coordinates (right and bottom exclusive).
void begin_figure_pass();
void figure_outline_drawn(int left, int top, int right, int bottom);

// Stops every job and empties the cache and the failures (clean-up, tests).
void release_figures();

inline constexpr double figure_margin_bp = 8;                 // beyond an unclipped box
inline constexpr double figure_time_limit = 10.0;             // seconds
inline constexpr std::size_t figure_cache_bytes = 128u << 20; // all cached rasters
inline constexpr std::size_t figure_raster_bytes = 64u << 20; // one raster
inline constexpr long long figure_file_bytes = 64LL << 20;    // one EPS file
