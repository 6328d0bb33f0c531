// SPDX-License-Identifier: MIT
// SyncTeX queries for a DVI file: which source line made a point of a page (the click on the
// page), and which boxes on which page a source line made (the jump from the editor).
//
// The data is the NAME.synctex.gz (or NAME.synctex) that TeX wrote beside NAME.dvi, read through
// TeX Live's SyncTeX parser. It is parsed on the first query and kept; every query first checks
// the file's size and time and parses it again when TeX has rewritten it (so after TeX ran
// again the next search reads the new file, whether or not the DVI file was reloaded yet), and
// sync_forget drops it. No answer comes from stale data.
// Only this module links the parser.
//
// Positions are unshrunk page pixels as the viewer draws them: the DVI origin sits at (origin_x,
// origin_y), and pixels_per_inch converts. Pages are 0-based here, as the viewer counts them.
// Nothing here touches a window; the module's only state is the parsed file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SyncFrame {
    double pixels_per_inch = 600;
    int origin_x = 600;
    int origin_y = 600;
};

struct SourceLine {
    std::string file; // as TeX read it, made absolute from the SyncTeX file's directory
    int line = 0;     // 1-based
};

// A box on a page, in page pixels; right and bottom are exclusive. TeX's box widened by a
// point on each side, so that it holds the overshoot of round letters too.
struct SyncBox {
    int page = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class SyncAnswer {
    found,
    no_data,   // no SyncTeX file beside the DVI file, or one the parser cannot read
    no_match,  // the point lies outside every box; the line made nothing on any page
    too_large, // the SyncTeX file holds more than sync_max_unpacked bytes unpacked (not read)
};

// The most a SyncTeX file may hold unpacked, in bytes.
std::int64_t sync_max_unpacked();

// The source line of the box under (x, y) on `page`. A point farther than a hair's breadth
// from the nearest box is no_match: the parser always names the nearest box, however far.
SyncAnswer sync_source_at(const std::string& dvi_path, int page, int x, int y,
                          const SyncFrame& frame, SourceLine& out);

// The boxes that `line` of `source_file` made, all on one page: the page nearest to page_hint
// (0-based; -1 for none) among those that have any. The file is matched as TeX named it, or
// by the same file under another name (relative, through a link). Boxes in document order.
SyncAnswer sync_boxes_of(const std::string& dvi_path, const std::string& source_file, int line,
                         int page_hint, const SyncFrame& frame, std::vector<SyncBox>& out);

// Starts reading the SyncTeX file on a thread of its own (nothing when it is read already and
// unchanged, or being read), so that neither the window nor the first search waits for it; a
// query meanwhile waits for that read to end.
void sync_prepare(const std::string& dvi_path);
// Whether no read that sync_prepare started is still going on.
bool sync_ready();
// Reads the SyncTeX file now if it is not read yet (taking what sync_prepare read): found when
// there is data, else why not (no_data or too_large).
SyncAnswer sync_data(const std::string& dvi_path);

// Drops the parsed data; the next query reads the file again.
void sync_forget();

// The SyncTeX file beside a DVI file ("" when there is none): NAME.synctex.gz, else
// NAME.synctex, NAME being the path without its ".dvi".
std::string sync_file_of(const std::string& dvi_path);

// The parser trusts its input (a damaged file can make it read through a null pointer), so a
// file is first parsed alone in a forked child before the viewer parses it itself.
// sync_parse_alone is that child's whole work: it silences the output, sets a time limit,
// refuses a file over sync_max_unpacked (exit code 5), bounds its own memory to what such a file
// needs, parses and frees what it parsed; its result is the child's exit code, 0 when both went
// well. A fuzzing harness can run it in children of its own (a fork of a large process is slow):
// sync_set_parse_check puts a check in the fork's place, true when the file may be parsed; nullptr
// restores it.
int sync_parse_alone(const std::string& path);
using SyncParseCheck = bool (*)(const std::string& path);
void sync_set_parse_check(SyncParseCheck check);

// A file the parser took can still crash a query, so each query runs in a forked child on the
// parsed data; a query whose child dies answers no_data, as does every later one on that
// version of the file. A harness that has run the same queries on the file in a child of its
// own may have them run here instead.
void sync_set_queries_in_process(bool in_process);
