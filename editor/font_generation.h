// SPDX-License-Identifier: MIT
// Generating a missing font: Metafont and gftopk in a private directory of the run's own below
// the scratch directory, then the PK and TFM files installed (each written beside its target
// and renamed over it) into the directories the tree's texmf.cnf names first for PKFONTS and
// TFMFONTS. The private directory goes when the generation ends, whatever its outcome.
//
// The settings live in the profile's "FontGen" section (all strings). The whole generation is
// one modal sequence; it reports through the editor's message boxes and, when a tool ends with
// a non-zero code, through the Show Last Output procedure the caller passes. No state.
#pragma once

#include "editor/tex_commands.h"

#include <string>

namespace editor {

struct FontGenSettings {
    std::string font_name = "cmr10"; // FontName
    std::string mode = "ljfour";     // Mode
    int dpi = 600;                   // DPI, only used to compute Mag
    int base_dpi = 600;              // BDPI
    double mag = 1.0;                // Mag
};

// Reads "FontGen" with the defaults above (DPI and BDPI as whole numbers, Mag as a number).
FontGenSettings read_fontgen_settings();
// Writes the five keys: the texts, "%d", "%d" and "%.2f".
void write_fontgen_settings(const FontGenSettings& settings);

// DPI divided by Base DPI.
double mag_for(int dpi, int base_dpi);

// Mag is DPI / Base DPI, so a generation needs a Base DPI of at least 1 (0 passes the dialog's
// range check of 0 to 1200).
inline constexpr const char* base_dpi_too_small = "The Base DPI must be at least 1";

// The names of one generation. `input` is what Metafont reads (the font name cut at the "." of
// its extension); `name` is its file name part, the name Metafont gives its output files.
struct FontGenPlan {
    std::string input;
    std::string name;
    int resolution = 0; // Base DPI times Mag, rounded
    std::string pk;     // "%s.%dpk"
    std::string gf;     // "%s.%dgf"
    std::string tfm;    // "%s.tfm"
    std::string log;    // "%s.log"
};
FontGenPlan plan_font_generation(const std::string& font_name, int base_dpi, double mag);

// "\mode:=<mode>; mag:=<mag, six decimals>; nonstopmode; input <input>", PWD the work dir.
ToolCommand mf_command(const std::string& root, const std::string& mode, double mag,
                       const std::string& input, const std::string& work);
// "<work>/<gf> <work>/<pk>"; a path with a blank is quoted so it stays one argument.
ToolCommand gftopk_command(const std::string& root, const std::string& work, const std::string& gf,
                           const std::string& pk);

// A directory from a texmf.cnf element: the trailing slashes ("//" asks kpathsea to search
// below it) taken off.
std::string directory_of_path_element(const std::string& element);

enum class FontGenResult {
    installed,
    bad_settings,   // Base DPI below 1
    not_configured, // "PKFONTS or TFMFONTS not found"
    no_scratch,     // the scratch directory or the run's own directory in it could not be made
    start_failed,   // "%s %s: Error %d"
    tool_failed,    // Show Last Output was run
    copy_failed,    // "Cannot copy %s to %s: %d"
};

// The generation after the dialog's OK: Metafont, gftopk, then the copies.
FontGenResult generate_font(const FontGenSettings& settings, void (*show_last_output)());

} // namespace editor
