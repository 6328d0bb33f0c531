// SPDX-License-Identifier: MIT
// Start-up: the command line and the configuration turned into settings, the derived values,
// and kpathsea's set-up.
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"

#include "platform/runtime/dirs.h"
#include "platform/runtime/env.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/tree.h"
#include "viewer/core/util/util.h"
#include "viewer/specials/color.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Last: its macros (fopen, isblank, ...) must not reach the C++ headers.
#include <kpathsea/kpathsea.h>

// Runs the start-up sequence that fills option_values and derives from it the pixel sizes, colours
// and debug flags kept in the globals below. parse_options first gives kpathsea its program name,
// then calls parse_arguments, settles the resolution, converts the dimension texts with it and
// finally initialises kpathsea's font lookup. The order matters: the paper, margin and offset
// conversions and kpse_init_prog all use the final pixelsPerInch. shown_foreground and
// shown_background choose the colour names with reverse video taken into account.
int debug_flags = 0;
int start_shrink_factor = 1;
// Empty means the margin was not given, which stays distinct from a margin of 0.
std::optional<int> side_margin_pixels;
std::optional<int> top_margin_pixels;
int x_offset_pixels = 0;
int y_offset_pixels = 0;
std::array<MagnifierSize, 5> magnifier_sizes = {{
    {200, 150},
    {400, 250},
    {700, 500},
    {1000, 800},
    {1200, 1200},
}};
std::uint32_t foreground_color = 0;
std::uint32_t background_color = 0xFFFFFF;
std::array<std::optional<std::uint32_t>, 3> grid_colors;

namespace {

// Whatever the running file is called (ovelo, ovelo-render), kpathsea, the usage text and the
// configuration know the viewer by this name.
char program_name[] = "ovelo";

void print_version_line() {
    std::printf("ovelo(k) version %s\n", ovelo_version);
}

// The running program's own file, so kpathsea can find the tree from it whether or not its
// bin directory is on PATH.
std::string running_program_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink does not terminate the buffer, so the length has to come from n.
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Without TEXMFCNF the tree's own configuration (the build tree's cfg, an installed tree's
// site and data directories) still comes first; the empty element after it keeps the
// system's texmf.cnf. The font directory is exported for the installed tree's texmf.cnf.
void default_texmfcnf() {
    runtime::export_font_directory();
    if (runtime::get_env("TEXMFCNF")) return;
    const std::string root = runtime::own_tree_root();
    if (root.empty()) return;
    runtime::set_env("TEXMFCNF", runtime::texmfcnf_for(runtime::tree_layout(root)));
}

void set_up_debugging() {
    if (!option_values.debugLevel) return;
    const std::string& level = *option_values.debugLevel;
    // Text that does not start with a digit, the empty text included, selects -9, which has every
    // bit set except the one of value 8.
    debug_flags = !level.empty() && std::isdigit(static_cast<unsigned char>(level[0]))
                      ? std::atoi(level.c_str())
                      : -9;
    // The KPSE_DEBUG constants are bit numbers and need the shift, while the viewer's flags are
    // used as masks directly.
    struct {
        int viewer_bit;
        int kpse_bit;
    } const kpse_bits[] = {
        {DBG_OPEN, 1 << KPSE_DEBUG_FOPEN},         {DBG_KPSE_STAT, 1 << KPSE_DEBUG_STAT},
        {DBG_KPSE_HASH, 1 << KPSE_DEBUG_HASH},     {DBG_KPSE_PATHS, 1 << KPSE_DEBUG_PATHS},
        {DBG_KPSE_EXPAND, 1 << KPSE_DEBUG_EXPAND}, {DBG_KPSE_SEARCH, 1 << KPSE_DEBUG_SEARCH},
    };
    for (const auto& b : kpse_bits)
        if (debug_flags & b.viewer_bit) kpathsea_debug |= b.kpse_bit;
}

std::optional<int> optional_dimen(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return dimen_to_pixels(text->c_str());
}

// "300x200" gives 300 by 200, and "300" alone gives a square. An option that is not set keeps its
// default size, and a height below 1 sets the width to 0.
void set_magnifier_sizes() {
    const std::optional<std::string>* texts[] = {
        &option_values.magnifierSize1, &option_values.magnifierSize2, &option_values.magnifierSize3,
        &option_values.magnifierSize4, &option_values.magnifierSize5,
    };
    for (std::size_t i = 0; i < magnifier_sizes.size(); ++i) {
        if (!*texts[i]) continue;
        const std::string& text = **texts[i];
        MagnifierSize& size = magnifier_sizes[i];
        size.width = size.height = std::atoi(text.c_str());
        const std::size_t x = text.find('x');
        if (x != std::string::npos) size.height = std::atoi(text.c_str() + x + 1);
        if (size.height < 1) size.width = 0;
    }
}

// Null for none and for an empty text: kpathsea treats an empty mode or font as a real name.
const char* c_text_or_null(const std::optional<std::string>& text) {
    return text && !text->empty() ? text->c_str() : nullptr;
}

} // namespace

bool information_option(int argc, char** argv, const char* const (&words)[3]) {
    int count = 0;
    while (count < argc && argv[count])
        ++count;
    if (count != 2) return false;
    for (const char* word : words)
        if (!std::strcmp(argv[1], word)) return true;
    return false;
}

void print_information_if_asked(int argc, char** argv) {
    if (information_option(argc, argv, {"-version", "--version", "+version"})) {
        print_version_line();
        std::printf("There is NO warranty, to the extent permitted by law. You may\n"
                    "redistribute copies of ovelo under the terms of the MIT License\n"
                    "(the file LICENSE with its sources).\n");
        std::fflush(stdout);
        runtime::exit_program(0);
    }
    if (information_option(argc, argv, {"-help", "+help", "--help"})) {
        print_version_line();
        std::printf("Preview a DVI file under the X11 or Wayland window system on Linux. %s\n",
                    "Send problem reports to the ovelo project's issue tracker.");
        // Asked for, so on standard output and a success.
        std::fputs(usage_text().c_str(), stdout);
        std::fflush(stdout);
        runtime::exit_program(0);
    }
}

void parse_options(int argc, char** argv) {
    int count = 0;
    while (count < argc && argv[count])
        ++count;
    argc = count;

    print_information_if_asked(argc, argv);

    font_file_budget = 24;

    if (argc > 0) argv[0] = program_name;
    default_texmfcnf();
    const std::string self = running_program_path();
    kpse_set_program_name(self.empty() ? program_name : self.c_str(), program_name);
    kpse_set_program_enabled(kpse_any_glyph_format, false, kpse_src_compile);
    kpse_set_program_enabled(kpse_pk_format, false, kpse_src_compile);

    parse_arguments(argc, argv);

    if (option_values.mfMode) {
        std::string& mode = *option_values.mfMode;
        const std::size_t colon = mode.rfind(':');
        if (colon != std::string::npos) {
            option_values.pixelsPerInch = std::atoi(mode.c_str() + colon + 1);
            mode.erase(colon);
        }
    }

    if (option_values.shrinkFactor < 0 || option_values.densityPercent < 1 ||
        option_values.pixelsPerInch < 1)
        print_usage();

    start_shrink_factor = option_values.shrinkFactor > 1 ? option_values.shrinkFactor : 1;

    set_up_debugging();

    side_margin_pixels = optional_dimen(option_values.sideMargin);
    top_margin_pixels = optional_dimen(option_values.topMargin);
    x_offset_pixels = option_values.xOffset ? dimen_to_pixels(option_values.xOffset->c_str())
                                            : option_values.pixelsPerInch;
    y_offset_pixels = option_values.yOffset ? dimen_to_pixels(option_values.yOffset->c_str())
                                            : option_values.pixelsPerInch;

    if (!set_paper())
        oops("Don't recognize paper type %s (%s)", option_values.paper->c_str(),
             known_paper_names().c_str());

    set_magnifier_sizes();

    const std::optional<std::string>* grids[] = {
        &option_values.grid1Color, &option_values.grid2Color, &option_values.grid3Color};
    for (std::size_t i = 0; i < grid_colors.size(); ++i)
        grid_colors[i] =
            *grids[i] ? std::optional(parse_color((*grids[i])->c_str())) : std::nullopt;

    if (option_values.version) std::printf("ovelo version %s\n", ovelo_version);

    // altFont is handed over as configured (not forced back to cmr10); none or empty falls
    // back to cmr10 so kpathsea always has a last resort.
    const char* alt_font = c_text_or_null(option_values.altFont);
    kpse_init_prog("OVELO", static_cast<unsigned>(option_values.pixelsPerInch),
                   c_text_or_null(option_values.mfMode), alt_font ? alt_font : "cmr10");
    kpse_set_program_enabled(kpse_any_glyph_format, option_values.makePk, kpse_src_compile);
    kpse_set_program_enabled(kpse_pk_format, option_values.makePk, kpse_src_compile);

    if (kpse_tex_hush("checksum")) option_values.hushChecksums = true;
    if (kpse_tex_hush("lostchars")) option_values.hushLostChars = true;
    if (kpse_tex_hush("special")) option_values.warnSpecials = false;
    kpse_make_tex_discard_errors = option_values.hushLostChars;

    foreground_color = parse_color(shown_foreground());
    background_color = parse_color(shown_background());

    if (option_values.gamma == 0.0f) option_values.gamma = 1.0f;
}

namespace {
// The result may point into the option's own string, so it is valid only while that option is
// unchanged. An empty text counts as not given.
const char* given_or(const std::optional<std::string>& text, const char* fallback) {
    return text && !text->empty() ? text->c_str() : fallback;
}
} // namespace

// Reverse video swaps the options together with their defaults: with only foreground set to "red",
// the page shows white on red.
const char* shown_foreground() {
    return option_values.reverseVideo ? given_or(option_values.background, "white")
                                      : given_or(option_values.foreground, "black");
}

const char* shown_background() {
    return option_values.reverseVideo ? given_or(option_values.foreground, "black")
                                      : given_or(option_values.background, "white");
}

namespace {

// A kpathsea variable's value, "" when it has none.
std::string variable(const char* name) {
    char* value = kpse_var_value(name);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

bool readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// The TeX trees of a system whose configuration cannot be read, from what lies in /usr.
std::string trees_under_usr() {
    std::string trees;
    for (const char* tree : {"/usr/share/texmf", "/usr/share/texlive/texmf-dist",
                             "/usr/share/texlive/texmf", "/usr/local/share/texmf"})
        if (readable(std::string(tree) + "/fonts"))
            trees += (trees.empty() ? "" : ",") + std::string(tree);
    return "{" + trees + "}";
}

} // namespace

void set_up_thumbnail_search() {
    // A file manager's thumbnailer makes no fonts: only what is there is drawn.
    option_values.makePk = false;
    kpse_set_program_enabled(kpse_any_glyph_format, false, kpse_src_cmdline);
    kpse_set_program_enabled(kpse_pk_format, false, kpse_src_cmdline);

    const std::string texmf = variable("TEXMF");
    if (texmf.empty()) {
        // No texmf.cnf of the system (a sandbox that mounts /usr alone, where it lies
        // elsewhere): the paths a TeX Live tree has, over the trees found in /usr.
        struct Fallback {
            const char* name;
            const char* value;
        } const fallback[] = {
            {"TEXMFDOTDIR", "."},
            {"TFMFONTS", ".;$TEXMF/fonts/tfm//"},
            {"PKFONTS", ".;$TEXMF/fonts/pk/{$MAKETEX_MODE,modeless}//"},
            {"VFFONTS", ".;$TEXMF/fonts/vf//"},
            {"T1FONTS", ".;$TEXMF/fonts/type1//"},
            {"OPENTYPEFONTS", ".;$TEXMF/fonts/opentype//"},
            {"TTFONTS", ".;$TEXMF/fonts/truetype//"},
            {"ENCFONTS", ".;$TEXMF/fonts/enc//"},
            {"TEXFONTMAPS", ".;$TEXMF/fonts/map/{dvips,pdftex,}//"},
        };
        runtime::set_env("TEXMF", trees_under_usr());
        for (const Fallback& f : fallback)
            if (variable(f.name).empty()) runtime::set_env(f.name, f.value);
        return;
    }
    // A tree searched through its ls-R database alone ("!!") finds nothing when the database
    // cannot be read (Debian's lie in /var, or are links into it): such a tree is searched on
    // the disk instead. The others keep their databases; a failed lookup in a tree searched on
    // the disk costs a walk of its directories.
    if (texmf.find("!!") == std::string::npos) return;
    std::string searched;
    bool changed = false;
    for (std::size_t i = 0; i < texmf.size(); ++i) {
        if (texmf.compare(i, 2, "!!") != 0) {
            searched += texmf[i];
            continue;
        }
        std::size_t end = texmf.find_first_of(",}:;", i + 2);
        const std::string tree = texmf.substr(i + 2, end == std::string::npos ? end : end - i - 2);
        ++i;
        if (readable(tree + "/ls-R") || readable(tree + "/ls-r") || !readable(tree)) {
            searched += "!!";
        } else {
            changed = true;
        }
    }
    if (!changed) return;
    runtime::set_env("TEXMF", searched);
}
