// SPDX-License-Identifier: MIT
// The open DVI document: one `DviFile` (plain global state) with the preamble's factors, the
// page index, the page sizes and the DVI file's font table.
//
// Opening checks preamble and postamble, has the postamble's fonts defined and loaded by the
// registry (font.h) and builds the page index; `refresh_document` notices when TeX rewrote
// the file and reads it again before the next page is drawn. Format errors go through
// `document_error`, which throws `DocumentError` to the innermost error context: the fatal one
// of `open_document`, or the redraw's non-fatal one (draw_window.h). The fonts belong to the
// registry and survive a change of file; closing a file only clears this table and the
// fonts' in-use marks.
//
// What the window layer must do on these events (status texts, the title, the open dialog,
// rebuilding the drawing targets) comes in through `document_hooks`, so this module knows no
// window.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/runtime/message_box.h"
#include "viewer/config/config_file.h" // recent_files
#include "viewer/core/font.h"
#include "viewer/core/page_needs.h"

inline constexpr int DVI_SLOT_COUNT = 30;

struct DviFile {
    std::string name;       // after set_directory_dvifile only the file part
    FILE* stream = nullptr; // mode "rb"
    // Modification time in nanoseconds, recorded by the last successful initialisation;
    // request_reload/request_other_file move it by one so the next check acts.
    std::int64_t recorded_mtime = 0;
    // Size in bytes at the same moment; with the time it tells whether TeX has written since.
    std::int64_t recorded_size = -1;
    // Set when a page error met the file while TeX was writing it: until the window side
    // clears it (the file has settled) every drawing ends with "DVI file is being rewritten"
    // instead of reading a half-written file.
    bool rewrite_pending = false;
    std::uint32_t numerator = 0, denominator = 0, magnification = 0;
    double conversion = 0; // scaled pixels per DVI unit
    double mil_pixels = 0; // pixels per milli-inch at the file's magnification
    std::string comment;
    std::uint32_t last_page_offset = 0;
    std::uint16_t total_pages = 0;
    std::vector<std::uint32_t> page_offsets; // BOP of each page, page 0 first
    int doc_width = 0, doc_height = 0;       // unshrunk pixels, with the page offsets
    DocumentPaper own_paper; // what the first page's specials say, read with the file
    // The paper the pages are shown on, unshrunk pixels: the document's own (first_page_paper
    // in page_needs.h) unless -paper was given on the command line, else the paper option's.
    int paper_width = 0, paper_height = 0;
    int page_width = 0, page_height = 0;               // at least the paper size
    int shrunk_page_width = 0, shrunk_page_height = 0; // at mane.shrink, with a 1-pixel border
    std::array<Font*, DVI_SLOT_COUNT> font_slots{};
    FontOverflow font_overflow;
    bool fonts_missing = false;
    int suspend_state = 0; // 0 open, 1 closed while inactive, 2 reopened
    std::string suspend_path;
    long suspend_offset = 0;
};

extern DviFile dvi_file;

// The page shown, 0-based. The commands set it; the interpreter draws it; loading clamps it.
extern int current_page;

// What a document_error carries to its context.
struct DocumentError {
    std::string message;
};

// Leaves the current operation for the innermost error context. Never returns.
[[noreturn]] void document_error(const char* message);

// The window side of document events. Every member may be null (nothing happens); the
// viewer's window layer fills them in at start-up.
struct DocumentHooks {
    void (*status_text)(const char* text, int field);
    void (*set_file_title)(const char* name);
    void (*recent_files_changed)();
    // The file was read again (new size, new fonts): rebuild the drawing targets, repaint.
    void (*document_reloaded)();
    // The open dialog: true and the chosen full path when a file was chosen.
    bool (*choose_dvi_file)(std::string& path);
    // Scroll position back to the top-left corner.
    void (*reset_view)();
    // Owner of the document's message boxes.
    HWND owner;
    // A figure is being rendered off the window's thread: call poll_figures (figures.h) from
    // the loop until figures_pending is false.
    void (*figure_started)();
    // A figure's raster arrived: draw the page again.
    void (*figure_finished)();
    // A page error met a file whose size or time changed since it was read, or the file did
    // not read when it was read again: TeX may be writing it. The hook watches the file and
    // clears rewrite_pending once the file has settled; it returns false when this version of
    // the file is the settled one it let through already (the fault is the file's own). On
    // true, rewrite_pending is set and the drawing ends with "DVI file is being rewritten".
    // Without the hook (ovelo-render) the error is reported as it is.
    bool (*file_being_rewritten)();
    // While the fonts a document lacks are made (font_generation.h): show the progress and
    // keep the window alive; false stops the generation.
    bool (*font_generation_progress)(int done, int total);
};
extern DocumentHooks document_hooks;

// Shows a text in a status-bar field through the hook (nothing when none is installed).
void show_status(const char* text, int field = 0);

// A text about the page shown (a fault of the page, a figure that cannot be drawn) in field 0:
// it stays the page's message until another page is drawn, which clears the field
// (redraw_region calls end_page_message_unless). Passing texts ("Rendering figure ...") may
// cover it meanwhile; page_message gives it back to them ("" when the page has none).
void show_page_message(const std::string& text);
const std::string& page_message();
// Forgets the page message, and clears field 0, unless it is about page index `page`.
void end_page_message_unless(int page);

// Start-up and File-Open: opens dvi_file.name (trying NAME.dvi first), fatal on errors.
void open_document();
// Initialises from the open stream; false when the name is a directory.
bool load_document();
inline constexpr const char* being_rewritten = "DVI file is being rewritten";

// True when the file under dvi_file.name is gone or differs in size or modification time
// from what the last initialisation read.
bool dvi_file_changed_since_read();

// True when the file is unchanged; otherwise reads it again and returns false.
bool refresh_document();
void request_reload();
void request_other_file();
bool choose_document(bool keep_open, bool reset_view);
void open_document_path(const char* path);
void release_document();

// For a forked process: its own streams on the DVI file and the font files, so that its reads
// do not move the file positions the other process reads at (a forked stream shares them).
// The DVI file is opened again at once (fatal when it vanished); font files on their next glyph.
void own_file_streams();
void set_directory_dvifile();
void push_current_used();
void append_dvi_extension(char* path, std::size_t capacity);
void compute_shrunk_page_size();

// The text after the last slash, backslash or colon.
const char* last_path_component(const char* path);
