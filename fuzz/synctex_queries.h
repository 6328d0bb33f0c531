// SPDX-License-Identifier: MIT
// What the synctex fuzz target asks of each file, in the fuzzing process and, first, in a
// child of synctex_parse_children: the source line under points of the first pages and the
// boxes of the first lines of doc.tex (by its full name and as TeX may have named it), with
// doc.dvi in `dir`, the current directory.
#pragma once

#include <string>
#include <vector>

#include "viewer/sync/synctex.h"

namespace fuzz {

inline void ask_everything(const std::string& dir) {
    const std::string dvi = dir + "/doc.dvi";
    SyncFrame frame;
    SourceLine place;
    for (int page = 0; page < 3; ++page)
        for (int y = 0; y < 7000; y += 700)
            for (int x = 0; x < 5000; x += 1000)
                sync_source_at(dvi, page, x, y, frame, place);
    std::vector<SyncBox> boxes;
    for (int line = 1; line < 20; ++line) {
        sync_boxes_of(dvi, dir + "/doc.tex", line, -1, frame, boxes);
        sync_boxes_of(dvi, "doc.tex", line, 1, frame, boxes);
    }
    sync_forget();
}

} // namespace fuzz
