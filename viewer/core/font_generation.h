// SPDX-License-Identifier: MIT
// Making the PK files a document lacks, all at once, before its fonts are loaded one by one.
//
// kpathsea's glyph search runs mktexpk for one font at a time and waits for each; a document
// whose fonts were never made would keep the viewer frozen for the sum of those runs. Right
// after the postamble's font definitions are read, `generate_missing_fonts` starts one mktexpk
// for every font that needs a PK file it does not have and that METAFONT can draw (not a
// virtual font, not loaded already), as many at a time as there are cores, each through
// platform/runtime in a process group of its own so that it can be stopped. While they run,
// the document hook `font_generation_progress` is called every few milliseconds (it shows
// "Generating fonts: 5 of 12" and keeps the window alive). After it, the normal search finds
// the PK files on disk. It does not load any font itself.
//
// Font names come from the document: only a plain TeX font name (plain_font_name) is handed to
// mktexpk, so none can read as an option or a path. mktexpk writes the PK file into the
// per-user font directory (generated_font_path, under runtime::font_directory_path()), never
// beside the document: it runs in a private working directory of its own (where METAFONT's
// files and a failed run's log go), removed afterwards, and is told the destination.
// METAFONT sources beside the document are still found (the document's directory is searched
// first for them).
#pragma once

#include <string>
#include <vector>

struct FontDefinition; // font.h

struct FontToMake {
    std::string name;
    int dpi = 0;
};

// The fonts of the postamble's definitions that need a PK file made, each once.
std::vector<FontToMake> fonts_to_make(const std::vector<FontDefinition>& definitions);

// Letters, digits, '-', '_' and '.', not beginning with '-' or '.': what mktexpk may be asked
// for. Other names are never generated (their fonts are missing as any other).
bool plain_font_name(const std::string& name);

// Where mktexpk puts the PK file of the font at dpi (with the configured mode).
std::string generated_font_path(const std::string& name, int dpi);

// The most seconds a generation may take in all (0: no limit); what is not made by then is
// stopped as Escape stops it.
void set_font_generation_time_limit(double seconds);

// Runs mktexpk for each; true when all ran, false when they were stopped (Escape, or
// stop_font_generation) and what exists is to be used without making more.
bool generate_missing_fonts(const std::vector<FontToMake>& fonts);

// True while generate_missing_fonts runs (the window must not draw or reload the document).
bool generating_fonts();
// Stops the running mktexpk processes (their process groups); generate_missing_fonts then
// returns false. Safe to call at any time, also on the way out of the program.
void stop_font_generation();
