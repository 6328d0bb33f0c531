// Pages drawn in PostScript: TikZ and PSTricks pictures, xy-pic's PostScript, graphicx's rotated
// and scaled boxes, anything a document writes as raw PostScript specials.
//
// Such a page means what dvips makes of it, and the PostScript around a special (a rotation,
// a scaling, a node's frame) also moves the text inside it. So the page is not drawn special by
// special: TeX Live's dvips writes that one page (dvips -R2 -M: no shell escapes in specials, no
// font generation; its prologues and the document's header files found by its own kpathsea
// search), Ghostscript renders it at the view's resolution (-dSAFER), and the raster is put on
// the page in the page's look: ink and paper become the page's foreground and background,
// grey ink one of the sixteen levels of the grey palette, and without grey levels gs draws
// without anti-aliasing, so each pixel is ink or paper. Colours the document paints stay.
//
// In the window, the first page asked for of a block of 64 also starts one dvips run over the
// whole block, each page to a file of its own, beside that page's own (shorter) run; the
// block's other pages then need gs alone. Once the page shown is made, the window makes the
// next page too (one ahead, unasked and without a word), so that turning to it finds it made.
// ovelo-render's drawing processes, which each take pages of their own, run dvips page by page.
//
// Both programs are child processes (platform/runtime/child.h) from argument vectors, never a
// shell; dvips gets the DVI file as a checked absolute path, gs the PostScript dvips wrote on its
// standard input (ghostscript.h: no file name on its command line, a private directory and
// TMPDIR, a bound on its memory; dvips gets the same TMPDIR and bound). Each program is bounded
// by postscript_time_limit.
//
// The window does not wait: a page whose raster is not there yet is drawn the ordinary way
// (its text upright), the status line says "Rendering PostScript", document_hooks.
// figure_started asks the window to poll (poll_postscript), and figure_finished to draw the page
// again when the raster arrived. ovelo-render (set_postscript_waiting) waits instead.
// Rasters are cached per (file and its modification time, page, view and colours) within
// postscript_cache_bytes, least recently used dropped first. A failure gives one message
// naming the page on standard error and in the status line, and the page is drawn the
// ordinary way; it is not tried again until the file changes.
//
// This module owns the cache, the jobs and the failures; nobody else writes them. Pages drawn
// on several threads share them under one lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Whether a special is PostScript that only a PostScript interpreter can draw: "ps:" and
// "ps::" literals (but not the figure forms "ps::[begin] W H ...", "ps::[end]" and
// "ps: plotfile"), and '"' specials. Header specials ('!', "header=") and hyperref's pdfmarks
// ("ps:SDict begin ...") draw nothing on their page. `text` is the special's text from its first
// character; allocates nothing.
bool is_postscript_special(const char* text);

// Whether pages with PostScript are drawn so: on unless ovelo.cnf has postscript=false (or 0,
// no, off) in the section [Figures].
bool postscript_enabled();

// Whether page index `page` of the open file is drawn from its PostScript: PostScript on
// (postscript_enabled) and raw PostScript among its specials, its virtual-font characters'
// included. Reads the page (the DVI stream's position is left anywhere): not while a page is
// being read.
bool postscript_page(int page);

// What one page is made from: the view and the page as the document display lays them out.
struct PostscriptPage {
    std::string dvi_path; // absolute
    int page = 0;         // 0-based index
    int pixels_per_inch = 600;
    int shrink = 1;
    bool grey = false;              // anti-aliased, with grey levels
    int width = 0, height = 0;      // the page in view pixels
    int x_offset = 0, y_offset = 0; // the DVI origin in unshrunk pixels
};

// The dvips command that writes page.page of page.dvi_path as PostScript to `output`, and the
// gs command that renders the PostScript on its standard input into a raw PPM `output`: what a
// job runs.
std::vector<std::string> postscript_dvips_command(const std::string& dvips,
                                                  const PostscriptPage& page,
                                                  const std::string& output);
// The dvips command that writes `count` pages from page index `first` (page.page is not read)
// each to a file of its own: `output` with its suffix replaced by the page's number in the
// block, from 001 ("page.ps": page.001, page.002, ...).
std::vector<std::string> postscript_pages_command(const std::string& dvips,
                                                  const PostscriptPage& page, int first, int count,
                                                  const std::string& output);
std::vector<std::string> postscript_gs_command(const std::string& gs, const PostscriptPage& page,
                                               const std::string& output);

// Draws the current page (the page index of the view) from its PostScript into the pass's
// drawing context, clipped to the region being drawn, and true; false when the page is to be
// drawn the ordinary way: not a page with PostScript, PostScript off, its raster not made yet
// (then it is started) or failed. The magnifier's page is made at the magnifier's shrink,
// like the main view's, and its failure told apart. In the foreground pass nothing is drawn;
// the answer says whether the background pass drew the page.
bool draw_postscript_page(int page);

// Called when the ordinary drawing meets a PostScript special (the page was not drawn from its
// PostScript): with warnings on, names each such special once per page (the first 200).
void postscript_special_not_drawn(const char* text);

// Checks the running jobs (the viewer's loop calls it while they are pending). True when a
// raster the view asked for arrived (not one made ahead).
bool poll_postscript();
// True while a job runs or waits to run.
bool postscript_pending();

// ovelo-render: wait for each page instead of drawing it the ordinary way first.
void set_postscript_waiting(bool wait);
// The time limit of one dvips or gs run (tests shorten it).
void set_postscript_time_limit(double seconds);

// Stops every job and empties the cache and the failures (clean-up, tests).
void release_postscript();

inline constexpr double postscript_time_limit = 20.0;             // seconds, each program
inline constexpr std::size_t postscript_cache_bytes = 256u << 20; // all cached pages
inline constexpr long long postscript_raster_pixels = 64LL << 20; // one page
