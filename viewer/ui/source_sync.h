// SPDX-License-Identifier: MIT
// Between the page and its TeX source, through SyncTeX (viewer/sync): Ctrl + left click on the
// page starts the editor at the source line of that point (inverse search), and a source
// position given with --source or through the hand-over turns to its page, scrolls its box
// into view and outlines it for a moment (forward search).
//
// The editor command is [Tools] editor in ovelo.cnf, default "quillet +%l %f": split into words
// by the runtime's rule first, then %f (the file) and %l (the line) are put in inside the words,
// so a file name with blanks or quotes stays one argument; it is started directly, never through
// a shell, the program looked up in the tree's bin and then on PATH.
//
// This module owns the pending source position and the mark. The mark lives until the next
// redraw of the whole page (refresh_page) or until its moment is over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"

// A source position: the file (absolute once taken from the command line) and its line.
struct SourcePosition {
    std::string file;
    int line = 0;
};

// The position given on the command line, if any (taken by take_source_option).
extern std::optional<SourcePosition> source_request;

// Takes "--source LINE:FILE" off the argument vector before the viewer's own options are
// parsed (argc and argv shrink; argv stays null-terminated). FILE is made absolute from the
// current directory. A malformed position ends the program with a message and code 1.
void take_source_option(int& argc, char** argv);

// "LINE:FILE" -> the position; nullopt when LINE is not a number from 1 or FILE is empty.
std::optional<SourcePosition> parse_source_position(const std::string& text);

// The editor's argument vector (program first) for a configured command.
std::vector<std::string> editor_words(const std::string& command, const std::string& file,
                                      int line);
// [Tools] editor, or the default.
std::string editor_command();

// Ctrl + left click at client position (x, y): asks SyncTeX and starts the editor; what went
// wrong is shown in the status line.
void inverse_search(int x, int y);

// Has the SyncTeX data of the open file read a moment from now (after the page is drawn), so
// that the first search does not wait for it; the viewer calls it whenever a file is opened or
// read again.
void prepare_sync_soon();

// Turns to the page of the position, scrolls its box into view and marks it. Without SyncTeX
// data (or a line that made nothing) the page stays and the status line says why.
void forward_search(const SourcePosition& position);

// The hand-over record that carries a source position (WM_COPYDATA data word 1): the line as a
// little-endian 32-bit number, then the file name, NUL-terminated.
inline constexpr ULONG_PTR source_data_word = 1;
std::vector<std::uint8_t> encode_source_position(const SourcePosition& position);
bool decode_source_position(const void* data, std::size_t size, SourcePosition& position);

// A source position meant for the viewer of one document (data word 2): the line as above, the
// source file and the DVI file's full path, each NUL-terminated. Every viewer is asked in turn;
// only one that shows that DVI file (under any name) takes it, so a forward search reaches the
// viewer of its document whether or not it was started with -single.
inline constexpr ULONG_PTR document_source_data_word = 2;
std::vector<std::uint8_t> encode_document_source(const std::string& dvi,
                                                 const SourcePosition& position);
bool decode_document_source(const void* data, std::size_t size, std::string& dvi,
                            SourcePosition& position);
// Whether the open document is the DVI file at path.
bool shows_document(const std::string& dvi);

// The mark's boxes in page pixels (empty: no mark), for tests.
const std::vector<RECT>& sync_mark();
// Draws the mark on a painted client window; clears it (refresh_page).
void paint_sync_mark(HDC dc);
void clear_sync_mark();
// After the window changed its size (a window manager may shrink it right after a start with
// --source): the marked line is scrolled into view again.
void keep_sync_mark_in_view();
// The user's next input (a key, a click, the wheel): the marked boxes are drawn again without
// the mark.
void end_sync_mark();

// The client window's WM_LBUTTONDOWN.
LRESULT on_client_lbuttondown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The main window's WM_COPYDATA with source_data_word, or document_source_data_word (FALSE when
// this viewer shows another document).
LRESULT on_source_copydata(const COPYDATASTRUCT& data);
