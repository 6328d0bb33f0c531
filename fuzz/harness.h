// SPDX-License-Identifier: MIT
// What every fuzz target shares: the viewer set up once per process (options, the path
// library, the drawing surface), a private working directory, and one call that draws a
// document through the same open/reconfig/two-pass redraw sequence as ovelo-render.
//
// A target puts its input in place of one of the files of a small sample document (doc.dvi,
// the PK font tstf.600pk, the virtual font vtst.vf over it, the picture pic.bmp); the others
// stay the well-formed samples. Fatal exits become runtime::ProgramExit and are caught, so
// only a real crash, hang, leak or sanitizer report ends a run. Each call leaves no fonts,
// document or page bitmap behind, so inputs do not influence each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/cpu_limit.h"
#include "fuzz/samples.h"

namespace fuzz {

struct Document {
    std::string dvi, pk, vf, bmp; // file contents; empty: the sample
};

// Sets up the viewer once; later calls do nothing.
void init();

// Writes the document's files and draws every page (up to a limit) in one of three modes,
// picked by the contents: shrink 1, shrink 3 in grey, shrink 2 in 1 bit. A page too large for
// a small bitmap is drawn at a larger shrink.
void render(const Document& document);

// Opens the sample document and draws its first page, then has TeX "rewrite" doc.dvi with
// new_dvi: every page drawn again goes through the reload (the redraw's non-fatal error
// context) twice, and the first page once more after the sample came back, as the page
// window does it.
void render_reload(const std::string& new_dvi);

// Writes the document's files and reads every page (up to the same limit) through the text
// device, as Find and ovelo-render --text do, drawing nothing.
void collect_text(const Document& document);

inline std::string bytes_of(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz
