// SPDX-License-Identifier: MIT
// The viewer's settings: one table of options, the record of their values, and what start-up
// derives from them.
//
// option_table ties every command-line form ("-s", "+rv", ...) to a member of option_values
// and, for rows with a resource name, to the key of the same name in the [Display] section of
// ovelo.cnf. The same table drives the command-line matcher, the usage text and the writer of
// the configuration file (config_file.h). Classes are runs of adjacent rows: a class head given
// on the command line (or in the configuration) settles every member that was not given itself.
//
// This module owns option_values, the derived values below, dvi_name and page_arg. parse_options
// fills them once at start-up; afterwards the commands and the configuration sheet change
// option_values directly and save_configuration writes it back. Text values are owned copies:
// std::nullopt is "none", which differs from an empty text (a bare "+" gives an empty page_arg).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Three-valued booleans (`install`, `copy`) hold one of these.
enum : std::uint8_t { BOOL3_FALSE = 0, BOOL3_TRUE = 1, BOOL3_MAYBE = 2 };

// One member per target of the option table, named after its resource name (display is the
// one target without a resource; the "+" row stores into page_arg below). Initialised to the
// built-in defaults.
struct OptionValues {
    std::int32_t shrinkFactor = 3;      // "-s"
    std::int32_t densityPercent = 40;   // "-S", "-density"
    bool grey = true;                   // "-nogrey", "+nogrey"
    float gamma = 1.0f;                 // "-gamma"
    std::uint8_t install = BOOL3_MAYBE; // "-install", "-noinstall"
    std::optional<std::string> grid1Color;
    std::optional<std::string> grid2Color;
    std::optional<std::string> grid3Color;
    std::int32_t pixelsPerInch = 600;  // "-p"
    std::optional<std::string> Margin; // class head of sideMargin and topMargin
    std::optional<std::string> sideMargin;
    std::optional<std::string> topMargin;
    std::optional<std::string> Offset; // class head of xOffset and yOffset
    std::optional<std::string> xOffset;
    std::optional<std::string> yOffset;
    std::optional<std::string> paper;
    std::optional<std::string> altFont = std::string("cmr10");
    bool makePk = false; // "-nomakepk", "+nomakepk"
    std::optional<std::string> mfMode;
    bool listFonts = false;                    // "-l", "+l"
    bool reverseVideo = false;                 // "-rv", "+rv"
    std::optional<std::string> magnifierSize1; // also "-mgs"
    std::optional<std::string> magnifierSize2;
    std::optional<std::string> magnifierSize3;
    std::optional<std::string> magnifierSize4;
    std::optional<std::string> magnifierSize5;
    bool warnSpecials = false;
    bool Hush = false; // class head only
    bool hushLostChars = false;
    bool hushChecksums = false;
    bool safer = false;
    std::int32_t borderWidth = 2;          // "-bw", "-borderwidth"
    std::optional<std::string> foreground; // "-fg", "-foreground"
    std::optional<std::string> background; // "-bg", "-background"
    std::optional<std::string> display;    // "-display": accepted, no effect
    std::optional<std::string> geometry;
    std::optional<std::string> iconGeometry;
    bool iconic = false;
    bool keepPosition = false;
    std::uint8_t copy = BOOL3_FALSE;
    bool thorough = false;
    std::optional<std::string> debugLevel;
    bool version = false;
    bool singleInstance = false; // "-single", "-1", "+single"
    std::int32_t depthText = 8;
    bool autoScan = true;
    bool inMemory = false;
    bool useXform = false;
    bool bookMode = false;
};
extern OptionValues option_values;

// --- The option table -----------------------------------------------------------------------

enum ArgClass : std::uint8_t {
    ARG_SET_FALSE, // stores 0 into the target
    ARG_SET_TRUE,  // stores 1
    ARG_STICKY,    // value: the rest of the same argument
    ARG_SEPARATE,  // value: the next argument
};

enum ValueKind : std::uint8_t { KIND_BOOL, KIND_BOOL3, KIND_STRING, KIND_NUMBER, KIND_FLOAT };

enum UsageKind : std::uint8_t {
    USAGE_FLAG,   // shown as "[name]"
    USAGE_WORD,   // shown as "[name <word>]"
    USAGE_HIDDEN, // left out of the usage text
    USAGE_LISTED, // shown as the next entry of the usage list
};

enum RowState : std::uint8_t { STATE_NONE, STATE_RESOURCE, STATE_GIVEN };

// Where a row stores its value; the alternative always agrees with the row's value_kind
// (bool for KIND_BOOL, uint8_t for KIND_BOOL3, ...).
using OptionTarget =
    std::variant<bool*, std::uint8_t*, std::optional<std::string>*, std::int32_t*, float*>;

struct OptionRow {
    const char* name;     // "-s", "+rv", ...
    const char* resource; // [Display] key, or nullptr
    ArgClass arg_class;
    ValueKind value_kind;
    int class_count; // rows from this one that form its class
    UsageKind usage;
    const char* usage_word; // for USAGE_WORD, else nullptr
    OptionTarget target;
    bool saved;     // written into [Display] on save
    RowState state; // run time only
};

constexpr int option_count = 76;
extern std::array<OptionRow, option_count> option_table;

// The index of the row with exactly this name, or -1.
int find_option_row(const char* name);

// --- Derived values ---------------------------------------------------------------------------

// debug_flags bits of the viewer itself; bits 0x20, 0x80, 0x100, 0x200, 0x400 and 0x800 also
// switch on kpathsea's own debugging (see parse_options).
enum : int {
    DBG_BITMAP = 0x1, // glyph rasters as they are drawn
    DBG_DVI = 0x2,    // every DVI command
    DBG_PK = 0x4,     // reading of PK, GF and VF files, font definitions
    DBG_EVENT = 0x10, // window redraws and activation
    DBG_OPEN = 0x20,  // closing of font files (and kpathsea's file opening)
    DBG_KPSE_STAT = 0x80,
    DBG_KPSE_HASH = 0x100,
    DBG_KPSE_PATHS = 0x200,
    DBG_KPSE_EXPAND = 0x400,
    DBG_KPSE_SEARCH = 0x800,
};
extern int debug_flags;

// The DVI file named on the command line, and the text after "+"; nullopt when not given.
extern std::optional<std::string> dvi_name;
extern std::optional<std::string> page_arg;

// The page display's shrink factor to start with: shrinkFactor when above 1, else 1 (below 1
// the window layer fits the page to the window instead). The page window's DrawWindow takes
// its shrink from here at start-up.
extern int start_shrink_factor;

// Home position from sideMargin/topMargin in unshrunk pixels, set only when the option is.
extern std::optional<int> side_margin_pixels;
extern std::optional<int> top_margin_pixels;
// Position of the DVI origin on the page in unshrunk pixels (one inch unless given).
extern int x_offset_pixels;
extern int y_offset_pixels;

// Paper size in unshrunk pixels and one paper unit (a cm or an inch) in pixels; set_paper
// computes them.
extern int paper_width_pixels;
extern int paper_height_pixels;
extern int grid_unit;
// True when -paper was given on the command line: the user's paper then wins over the one a
// document names for itself (a `papersize=` special).
extern bool paper_from_command_line;

struct MagnifierSize {
    int width;
    int height; // width 0: the size is switched off
};
extern std::array<MagnifierSize, 5> magnifier_sizes;

// Colour values (red bits 0-7, green 8-15, blue 16-23) of the `foreground` and `background`
// options and of the set grid colours, parsed at start-up.
extern std::uint32_t foreground_color;
extern std::uint32_t background_color;

// The colour texts in effect: the `foreground` and `background` options, black on white where
// unset, exchanged under `reverseVideo`. The options themselves keep only what was given, so
// that saving them never pins a default that a later -rv would have to fight.
const char* shown_foreground();
const char* shown_background();
extern std::array<std::optional<std::uint32_t>, 3> grid_colors;

// The program's version text, as the version line shows it.
extern const char* const ovelo_version;

// --- Operations -------------------------------------------------------------------------------

// Start-up: configuration, command line, defaults, derived values and kpathsea's set-up, in
// that order. Ends the program itself (through runtime::exit_program) for -version/-help as
// the only argument, for usage errors and for an unknown paper. argv[0] is replaced by
// "ovelo", whatever the running program is called. Runs once per process (kpathsea can be set
// up only once).
void parse_options(int argc, char** argv);

// For a thumbnailer, after parse_options and before the document is read: no font is generated,
// and the search still finds the fonts in /usr where a sandbox hides the rest of the system
// (the ls-R databases in /var are then left aside, a missing texmf.cnf replaced by the paths of
// a TeX Live tree over the trees found in /usr). Set through the environment, as a user would.
void set_up_thumbnail_search();

// The matcher alone: loads the configuration files (config_file.h), matches argv[1..] against
// the table, propagates classes, and fills the rest from [Display]. No derived values and no
// kpathsea set-up (its program name must already be set, for the site file); ends the program
// through print_usage on a usage error.
void parse_arguments(int argc, char** argv);

// -version or -help (also --version, +version, --help, +help) as the only argument: the
// version and licence notice, or the version, a line on the program and the usage text, on
// standard output, then exit code 0. Otherwise nothing. parse_options starts with it; the
// window program calls it before it needs a display.
void print_information_if_asked(int argc, char** argv);

// The usage text on standard error, then exit code 1.
[[noreturn]] void print_usage();
// The usage text alone, as print_usage writes it. Another program that takes the viewer's
// options lists them under its own `head`; the items wrap as they do after the viewer's.
std::string usage_text(std::string_view head = "Usage: ovelo [+[<page>]]",
                       std::string_view tail = "[dvi_file]");

// Recomputes paper_width_pixels, paper_height_pixels and grid_unit from option_values.paper
// ("a4" when unset; a table name in any case, else a size such as "20cm x 30cm"), then calls
// paper_changed_hook when one is installed. False, with nothing changed, for a text of 64
// characters or more or one without an "x"; otherwise true when both dimensions are non-zero.
bool set_paper();

// What the document side does after a paper change: raise the DVI file's page size to the
// paper, recompute the shrunk page size and have the drawing window erase its background.
// nullptr (the default): nothing.
extern void (*paper_changed_hook)();

struct PaperEntry {
    const char* name;
    const char* size; // "width x height" with units
};
extern const std::array<PaperEntry, 46> paper_table;
// Names in common use beside the table's (letter, tabloid, ...), which set_paper also takes.
extern const std::array<PaperEntry, 8> common_paper_names;
// Every name set_paper takes, for a message: "us, usr, legal, ..., or a size such as 20cm x 30cm".
std::string known_paper_names();

// A dimension text ("2.5cm", "1in", ...) in pixels at option_values.pixelsPerInch. The unit
// comes from the last two characters of the whole text; unknown or none: centimetres. A number
// running past the tenth character gives 0; results are capped at 2^28 pixels.
int dimen_to_pixels(const char* text);

// Pixels per centimetre when the text ends in "cm", else per inch (rounded).
int paper_unit_pixels(const char* text);
