// SPDX-License-Identifier: MIT
// The PK decoder against TeX Live's own fonts, with pktype's listing of the runs as referee.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "raster_support.h"
#include "viewer/raster/pk_font.h"

using namespace fixtures;
using namespace raster_test;

namespace {

// Checks the PK decoder glyph by glyph against rasters rebuilt from the text that pktype prints.
// pktype_rasters runs the tool and parses its listing into one Reference per character code, with
// rows in the same '#' and '.' form that raster_rows gives. The test then scans each font, seeks
// to the offset the scan stored for a glyph, decodes it, and compares size, reference point and
// rows. Without the fonts or the tool the test is skipped.
struct Reference {
    int width = 0, height = 0, hoff = 0, voff = 0;
    std::vector<std::string> rows;
};

// Replays pktype's runs: "(n)" white, "n" black, "[r]" repeats the row in which the next run
// begins r more times once it is complete.
std::map<int, Reference> pktype_rasters(const std::string& path) {
    std::map<int, Reference> out;
    // popen succeeds even when the shell finds no pktype; the output is then empty, and so is the
    // map, which the caller takes as "no pktype".
    FILE* pipe = popen(("pktype '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    Reference* current = nullptr;
    std::string row;
    int repeat = 0;
    // Runs ignore row ends, so pixels go in one at a time and the row is closed when it reaches
    // the width. At width 5, a black run of 7 from an empty row gives "#####" and leaves "##" in
    // the next one.
    auto add_pixels = [&](long count, char colour) {
        while (count-- > 0 && current != nullptr) {
            row += colour;
            if (static_cast<int>(row.size()) == current->width) {
                current->rows.push_back(row);
                for (int i = 0; i < repeat; ++i)
                    current->rows.push_back(row);
                // The count holds for one row only; left set, it would repeat the following rows
                // too.
                repeat = 0;
                row.clear();
            }
        }
    };
    while (std::getline(lines, line)) {
        size_t at = line.find("Character = ");
        if (at != std::string::npos) {
            // Insertions into a std::map do not move its elements, so the pointer stays valid as
            // characters are added.
            current = &out[std::stoi(line.substr(at + 12))];
            row.clear();
            repeat = 0;
            continue;
        }
        if (current == nullptr) continue;
        at = line.find("Height = ");
        if (at != std::string::npos) {
            // This line must come before the runs, since the width decides where add_pixels ends a
            // row.
            std::sscanf(line.c_str() + at, "Height = %d  Width = %d  X-offset = %d  Y-offset = %d",
                        &current->height, &current->width, &current->hoff, &current->voff);
            continue;
        }
        // These lines contain letters, so without this exemption the check below would end the
        // character before its runs were read.
        if (line.find("Dynamic packing") != std::string::npos ||
            line.find("TFM width") != std::string::npos) {
            continue;
        }
        // Lines of runs hold only digits, brackets and blanks; the rest (specials, postamble) end
        // the character.
        if (line.find_first_not_of("0123456789()[] ") != std::string::npos) {
            current = nullptr;
            continue;
        }
        for (size_t i = 0; i < line.size();) {
            char c = line[i];
            if (c == '(' || c == '[') {
                size_t close = line.find(c == '(' ? ')' : ']', i);
                long v = std::stol(line.substr(i + 1, close - i - 1));
                if (c == '(') {
                    add_pixels(v, '.');
                } else {
                    repeat = static_cast<int>(v);
                }
                i = close + 1;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t end = i;
                while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                    ++end;
                add_pixels(std::stol(line.substr(i, end - i)), '#');
                i = end;
            } else {
                ++i;
            }
        }
    }
    return out;
}

TEST(RealPk, DecodesTexLiveFontsAsPktypeReadsThem) {
    const std::string dir = "/usr/share/texlive/texmf-dist/fonts/pk/ljfour/public/cm/dpi600/";
    int fonts = 0;
    for (const char* name : {"cmr10", "cmmi10", "cmex10", "cmbx10"}) {
        std::string path = dir + name + ".pk";
        if (!std::filesystem::exists(path)) continue;
        std::map<int, Reference> reference = pktype_rasters(path);
        if (reference.empty()) continue; // no pktype
        ++fonts;
        MemFont f(read_file(path), name);
        scan_pk_font(*f, true);
        int glyphs = 0;
        for (const auto& [code, ref] : reference) {
            SCOPED_TRACE(std::string(name) + " char " + std::to_string(code));
            Glyph& g = f->glyphs[code];
            // The seek below depends on this offset, so a glyph the scan did not record stops the
            // test here.
            ASSERT_GT(g.file_offset, 0);
            std::fseek(f->file, g.file_offset, SEEK_SET);
            decode_pk_glyph(*f, code);
            EXPECT_EQ(g.raster.width, ref.width);
            EXPECT_EQ(g.raster.height, ref.height);
            EXPECT_EQ(g.ref_x, ref.hoff);
            EXPECT_EQ(g.ref_y, ref.voff);
            // Checks the replay itself: a misread listing shows up here as a wrong row count
            // rather than as a decoder error.
            ASSERT_EQ(static_cast<int>(ref.rows.size()), ref.height);
            EXPECT_EQ(raster_rows(g.raster), ref.rows);
            ++glyphs;
        }
        EXPECT_GT(glyphs, 100);
    }
    if (fonts == 0) GTEST_SKIP() << "no TeX Live PK fonts or no pktype";
}

} // namespace
