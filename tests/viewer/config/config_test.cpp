// SPDX-License-Identifier: MIT
// The viewer's options, its command line and ovelo.cnf.
//
// kpathsea can be set up only once per process, and parse_options is the start-up path, so
// every case that starts the viewer's option handling runs in a forked child: the child sets
// HOME (and whatever else the case needs), runs the body, and leaves its standard streams and
// a dump of the settings in files that the test reads. Cases on the store's text alone run
// in-process.
#include "platform/runtime/exit.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/util/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: its macros (fopen, isblank, ...) must not reach the C++ headers.
#include <kpathsea/kpathsea.h>

namespace {

// A file that cannot be opened reads as the empty string, the same as an empty file. run_child
// relies on this when it collects a child's streams, so a check on empty text does not show that
// the file exists.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parent directory must exist already, because the stream makes none and a failed open or
// write goes unreported. The stream closes on return, so the text is on its way to the file before
// a caller forks or reads it back.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Where the user file is for a HOME without XDG_CONFIG_HOME (the tests' environment).
std::string user_cnf_dir(const std::string& home) {
    return home + "/.config/ovelo";
}
// Built by plain joining, so `home` must come without a trailing slash. The case that sets HOME
// with one still passes the plain form here, and so checks that the viewer's path has no doubled
// slash.
std::string user_cnf_path(const std::string& home) {
    return user_cnf_dir(home) + "/ovelo.cnf";
}

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directory_entries(const std::string& dir) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, not an error. Comparing with a list
    // that names at least one file therefore also proves that the directory is there.
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no promised order, so the names are sorted to be comparable with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// This run's scratch directory under the suite's base, removed when the program ends.
const std::string& scratch_root() {
    // Made once, on the first call. run_child reaches it through make_temp_dir before it forks, so
    // the parent knows the directory and a child inherits the same one instead of making its own.
    static const std::string root = [] {
        const char* base_env = std::getenv("OVELO_TEST_TMP");
        const std::filesystem::path base = base_env ? base_env : "/tmp";
        std::filesystem::create_directories(base);
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. Once it
        // has succeeded, `templ` holds the real name.
        std::string templ = (base / "config.XXXXXX").string();
        if (!mkdtemp(templ.data())) ADD_FAILURE() << "mkdtemp failed under " << base;
        return templ;
    }();
    return root;
}

// Runs after the last test of the program. Forked children leave through _exit and never get here;
// otherwise the first child to end would delete the directory under the tests still to come.
struct RemoveScratch : ::testing::Environment {
    void TearDown() override {
        // The overload taking an error_code does not throw, so a file that cannot be removed does
        // not turn a finished run into a failure.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_root(), ignored);
    }
};
// The registration happens while the variable is initialised, before main runs the tests.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const remove_scratch =
    ::testing::AddGlobalTestEnvironment(new RemoveScratch);

// A fresh directory for one case.
std::string make_temp_dir() {
    std::string templ = scratch_root() + "/case.XXXXXX";
    if (!mkdtemp(templ.data())) ADD_FAILURE() << "mkdtemp failed under " << scratch_root();
    return templ;
}

// The settings after start-up, by resource name (or option name for rows without one), plus
// the derived values, as "name=value" lines.
std::string dump_settings() {
    // Runs in the child once the body has returned, because the settings live in that process's
    // globals and are lost when it ends. run_child splits the lines into a map, so if two rows
    // share a key the later line is the one kept.
    std::ostringstream out;
    for (const OptionRow& r : option_table) {
        const std::string key = r.resource ? r.resource : r.name;
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                // The type behind the row's pointer picks the printed form. The three-valued flag
                // needs its own branch: a std::uint8_t sent to a stream prints as a character, and
                // the plain truth test after the comparison could not tell "maybe" from the other
                // nonzero value.
                out << key << '=';
                if constexpr (std::is_same_v<T, bool>)
                    out << (*p ? "true" : "false");
                else if constexpr (std::is_same_v<T, std::uint8_t>)
                    out << (*p == BOOL3_MAYBE ? "maybe" : *p ? "true" : "false");
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    out << (*p ? "'" + **p + "'" : std::string("none"));
                else if constexpr (std::is_same_v<T, float>) {
                    // "%f" fixes six decimals, so a gamma of 1 is dumped as "1.000000". The
                    // expected values in the cases are compared as text and must be written the
                    // same way.
                    char b[64];
                    std::snprintf(b, sizeof b, "%f", static_cast<double>(*p));
                    out << b;
                } else
                    out << *p;
                out << '\n';
            },
            r.target);
    }
    // The quotes keep an empty string apart from a missing one: '' against none. The cases depend
    // on that, as when a bare "+" must give page_arg as '' while no argument at all gives none.
    auto opt = [](const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "none"; };
    auto opti = [](const std::optional<int>& i) { return i ? std::to_string(*i) : "none"; };
    out << "dvi_name=" << opt(dvi_name) << '\n';
    out << "page_arg=" << opt(page_arg) << '\n';
    out << "debug_flags=" << debug_flags << '\n';
    out << "kpathsea_debug=" << kpathsea_debug << '\n';
    out << "start_shrink_factor=" << start_shrink_factor << '\n';
    out << "side_margin_pixels=" << opti(side_margin_pixels) << '\n';
    out << "top_margin_pixels=" << opti(top_margin_pixels) << '\n';
    out << "x_offset_pixels=" << x_offset_pixels << '\n';
    out << "y_offset_pixels=" << y_offset_pixels << '\n';
    out << "paper_width_pixels=" << paper_width_pixels << '\n';
    out << "paper_height_pixels=" << paper_height_pixels << '\n';
    out << "grid_unit=" << grid_unit << '\n';
    for (std::size_t i = 0; i < magnifier_sizes.size(); ++i)
        out << "magnifier" << i + 1 << '=' << magnifier_sizes[i].width << 'x'
            << magnifier_sizes[i].height << '\n';
    // Colours are dumped in decimal with blue in the highest of the three bytes. White is 16777215
    // (0xFFFFFF), and the case that asks for "rgb 0 0 1" expects 16711680, which is 255 * 65536.
    out << "foreground_color=" << foreground_color << '\n';
    out << "background_color=" << background_color << '\n';
    for (std::size_t i = 0; i < grid_colors.size(); ++i)
        out << "grid" << i + 1
            << "_color=" << (grid_colors[i] ? std::to_string(*grid_colors[i]) : std::string("none"))
            << '\n';
    out << "font_file_budget=" << font_file_budget << '\n';
    out << "kpse_program_name=" << (kpse_program_name ? kpse_program_name : "none") << '\n';
    // Read from kpathsea's own table instead of from the option, so a case can check both that
    // makePk was settled and that the choice reached the library that acts on it.
    out << "pk_generation="
        << (kpse_format_info[kpse_pk_format].program_enabled_p ? "true" : "false") << '\n';
    out << "discard_errors=" << (kpse_make_tex_discard_errors ? "true" : "false") << '\n';
    // Start-up changes the environment of the process it runs in, so these values have to be taken
    // in the child; the test program's own environment never shows them.
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(1, '\'') + v + '\'' : std::string("none");
    };
    out << "MAKETEX_MODE=" << env("MAKETEX_MODE") << '\n';
    out << "TEXMFCNF=" << env("TEXMFCNF") << '\n';
    out << "TEXMF=" << env("TEXMF") << '\n';
    out << "SELFAUTOLOC=" << env("SELFAUTOLOC") << '\n';
    return out.str();
}

// What the parent can learn of a child. A test should look at `returned` before `settings`: when
// the program ended early no dump was written and the map is empty.
struct ChildRun {
    int exit_code = -1;    // the code given to exit_program; 0 when the body returned
    bool returned = false; // the body ran to its end
    std::string out, err;  // the child's standard output and error
    std::map<std::string, std::string> settings; // dump_settings, when the body returned
    std::string home;                            // the HOME the child had

    // An unknown key gives a visible marker, so a misspelt name fails the comparison with
    // "<missing>" in the message instead of throwing. The marker is static because a reference to
    // it is returned.
    const std::string& at(const std::string& key) const {
        static const std::string missing = "<missing>";
        auto it = settings.find(key);
        return it == settings.end() ? missing : it->second;
    }
};

// The variables are applied after HOME has been set to the child's own directory, so an entry for
// HOME replaces it. A value of nullopt removes the variable, which is different from setting it to
// the empty string.
struct ChildSetup {
    std::string user_cnf; // written to the user file in $HOME/.config unless empty
    std::vector<std::pair<std::string, std::optional<std::string>>> env; // set or unset
};

// Runs `body` in a child with its own HOME; returns what it left behind.
ChildRun run_child(const ChildSetup& setup, const std::function<void(const std::string&)>& body) {
    // The parent prepares the files, the child runs the body and leaves its results in three
    // files, and the parent reads them after the child has ended. GoogleTest checks made inside
    // the body would be counted in the child alone, so bodies report a failed step by throwing
    // ProgramExit with a code.
    ChildRun run;
    const std::string dir = make_temp_dir();
    run.home = dir + "/home";
    mkdir(run.home.c_str(), 0700);
    if (!setup.user_cnf.empty()) {
        std::filesystem::create_directories(user_cnf_dir(run.home));
        write_text(user_cnf_path(run.home), setup.user_cnf);
    }
    const std::string out_path = dir + "/stdout", err_path = dir + "/stderr",
                      dump_path = dir + "/settings";
    // Text still buffered at the fork would exist in both processes and be written twice, once by
    // the child when it reopens or flushes its streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's streams are pointed at files before any viewer code runs. Exit code 126
        // marks a child that could not do even this.
        if (!std::freopen(out_path.c_str(), "w", stdout) ||
            !std::freopen(err_path.c_str(), "w", stderr))
            _exit(126);
        setenv("HOME", run.home.c_str(), 1);
        for (const auto& [name, value] : setup.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // With this handler the program's request to exit becomes an exception. The stack unwinds
        // to the catch below, where the code is noted and the streams can still be flushed.
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        int code = 0;
        try {
            body(run.home);
            // Output goes out before the dump is written. The dump file is made only on this path,
            // and its existence is what tells the parent that the body ran to its end.
            std::fflush(stdout);
            write_text(dump_path, dump_settings());
        } catch (const runtime::ProgramExit& e) {
            code = e.code;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips destructors of statics, atexit handlers and GoogleTest's own ending, all of
        // which belong to the parent. It does not flush stdio either, hence the two flushes just
        // before.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal is reported the way a shell does it, as 128 plus the signal
    // number: 137 for SIGKILL, which is 9. This keeps a crash apart from the small codes the
    // bodies throw.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_text(out_path);
    run.err = read_text(err_path);
    std::ifstream dump(dump_path);
    // Taken before the first read: good() here means that the file could be opened. After the loop
    // the stream would be at its end and the answer false.
    run.returned = dump.good();
    std::string line;
    while (std::getline(dump, line)) {
        // Split at the first '=', so a value may contain more of them. The line paper='a4' gives
        // the key paper and the value 'a4' with its quotes. A line without '=' is skipped.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) run.settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
}

// parse_options on "ovelo" followed by `args`.
ChildRun start_viewer(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    // The lambda may hold `args` by reference because run_child finishes with the body before it
    // returns.
    return run_child(setup, [&](const std::string&) {
        std::vector<std::string> words = {"ovelo-render"};
        words.insert(words.end(), args.begin(), args.end());
        // The pointers lead into the strings of `words`, so that vector must be complete before
        // the first one is taken; adding a word later could move the strings. The closing null
        // pointer is not counted in argc, as for main.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        parse_options(static_cast<int>(words.size()), argv.data());
    });
}

// The usage text as the viewer shows it, continuation lines opening with a tab.
const std::string expected_usage =
    "Usage: ovelo [+[<page>]] [-s <shrink>] [-S <density>] [-nogrey] [-gamma <g>]\n"
    "\t[-install] [-noinstall] [-grid1 <color>] [-grid2 <color>]\n"
    "\t[-grid3 <color>] [-p <pixels>] [-margins <dimen>] [-sidemargin <dimen>]\n"
    "\t[-topmargin <dimen>] [-offsets <dimen>] [-xoffset <dimen>]\n"
    "\t[-yoffset <dimen>] [-paper <papertype>] [-altfont <font>] [-nomakepk]\n"
    "\t[-mfmode <mode-def>] [-l] [-rv] [-mgs[n] <size>] [-warnspecials]\n"
    "\t[-hush] [-hushchars] [-hushchecksums] [-safer] [-bw <width>]\n"
    "\t[-fg <color>] [-bg <color>] [-display <host:display>]\n"
    "\t[-geometry <geometry>] [-icongeometry <geometry>] [-iconic] [-keep]\n"
    "\t[-copy] [-thorough] [-debug <bitmask>] [-version] [-single] [-1]\n"
    "\t[-depth <1|2|4|8|16|24>] [-autoscan] [-inmemory] [-xform] [-book]\n"
    "\t[dvi_file]\n";

// --- The table and the usage text ------------------------------------------------------------

TEST(OptionTable, ClassesShareOneKindAndTargetsMatchKinds) {
    // A class copies values between its rows' targets, which only works within one kind.
    for (int i = 0; i < option_count; ++i) {
        const OptionRow& r = option_table[i];
        SCOPED_TRACE(r.name);
        // Maps each value kind to the position of its pointer type in the target variant. The
        // table stores the two side by side, and a row where they disagree would be read as the
        // wrong type, so a new kind needs an entry here.
        const std::size_t expected_index[] = {0, 1, 2, 3, 4}; // bool, bool3, text, number, float
        EXPECT_EQ(r.target.index(), expected_index[r.value_kind]);
        // class_count includes the head row itself: the class covers the rows from i up to i +
        // class_count - 1. The bound is an ASSERT because the loop after it would otherwise index
        // past the end of the table.
        ASSERT_LE(i + r.class_count, option_count);
        for (int j = i; j < i + r.class_count; ++j)
            EXPECT_EQ(option_table[j].value_kind, r.value_kind) << option_table[j].name;
    }
}

TEST(Usage, TextIsExact) {
    EXPECT_EQ(usage_text(), expected_usage);
}

// print_usage ends the program, so it needs a child even though it reads no settings. `returned`
// being false proves that control did not come back to the body.
TEST(Usage, PrintUsageWritesToStandardErrorAndEndsWithOne) {
    const ChildRun run = run_child({}, [](const std::string&) { print_usage(); });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.err, expected_usage);
    EXPECT_EQ(run.out, "");
}

// --- Dimensions ---------------------------------------------------------------------------------

TEST(Dimensions, ToPixelsAt600) {
    // option_values is a global shared by the cases that run in this process. It is set to the
    // defaults first, whose 600 pixels an inch the expected numbers assume, and put back at the
    // end.
    option_values = OptionValues{};
    struct Case {
        const char* text;
        int pixels;
    };
    // Results are rounded to the nearest pixel. A missing or unknown unit counts as centimetres:
    // "2.5" is 2.5 / 2.54 * 600 = 590.6, so 591. In "1in x 2cm" the number 1 comes from the front
    // and cm from the end, giving 236. Length matters too: the rows of 12 characters convert,
    // while those of 13 give 0.
    const Case cases[] = {
        {"1in", 600},
        {"2.54cm", 600},
        {"25.4mm", 600},
        {"72.27pt", 600},
        {"1pc", 100},
        {"72bp", 600},
        {"1dd", 9},
        {"1cc", 107},
        {"4736286.72sp", 600},
        {"2.5", 591},
        {"3xy", 709},
        {"1in x 2cm", 236}, // unit from the end
        {"         1in", 600},
        {"          1in", 0},
        {"1234567890sp", 156397},
        {"12345678901sp", 0},
        {"", 0},
        {"in", 0},
        {"9999999999in", 1 << 28}, // cut, never overflowing an int
    };
    for (const Case& c : cases)
        EXPECT_EQ(dimen_to_pixels(c.text), c.pixels) << '"' << c.text << '"';
    // The result is one whole unit of the kind the paper size is written in, whatever the size
    // itself: 236 pixels for a centimetre, 600 for an inch.
    EXPECT_EQ(paper_unit_pixels("21.0cm x 29.7cm"), 236);
    EXPECT_EQ(paper_unit_pixels("8.5in x 11in"), 600);
    // Shows that the resolution is read at each call and not kept from an earlier one: at 300 dpi
    // an inch is 300 pixels and a centimetre 118.1, so 118.
    option_values.pixelsPerInch = 300;
    EXPECT_EQ(dimen_to_pixels("1in"), 300);
    EXPECT_EQ(paper_unit_pixels("1cm"), 118);
    option_values = OptionValues{};
}

// --- The command line --------------------------------------------------------------------------

struct MatchCase {
    // One start of the viewer and the settings it must end with. The keys and values in `expect`
    // are in dump_settings' form, so text values carry their single quotes.
    const char* what;
    std::vector<std::string> args;
    std::string user_cnf;
    std::vector<std::pair<std::string, std::string>> expect; // settings after start-up
};

// GoogleTest finds this function by the argument's type and uses it in failure messages, which
// then show the case's description instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.what;
}

class CommandLine : public ::testing::TestWithParam<MatchCase> {};

// An early exit stops the case with the child's standard error, as there would be no settings to
// compare. Settings not listed in a row are not checked. Paper sizes show the rounding: "A4r" is
// 29.7 by 21 cm, and 29.7 / 2.54 * 600 = 7015.7 gives the width of 7016.
TEST_P(CommandLine, Settles) {
    const MatchCase& c = GetParam();
    const ChildRun run = start_viewer(c.args, {c.user_cnf, {}});
    ASSERT_TRUE(run.returned) << "exit " << run.exit_code << "\n" << run.err;
    for (const auto& [key, value] : c.expect)
        EXPECT_EQ(run.at(key), value) << key;
}

// 1 cm at 600 dpi is 236 pixels, 2 cm 472, 1 in 600.
const MatchCase match_cases[] = {
    {"exact lower-case name",
     {"-s", "4"},
     "",
     {{"shrinkFactor", "4"}, {"start_shrink_factor", "4"}, {"densityPercent", "40"}}},
    {"names are case-sensitive",
     {"-S", "30"},
     "",
     {{"densityPercent", "30"}, {"shrinkFactor", "3"}}},
    {"unique prefix", {"-dens", "50"}, "", {{"densityPercent", "50"}}},
    {"start page", {"+5"}, "", {{"page_arg", "'5'"}, {"dvi_name", "none"}}},
    {"bare plus gives an empty start page", {"+"}, "", {{"page_arg", "''"}}},
    {"ambiguous plus prefix is a file name",
     {"+no"},
     "",
     {{"dvi_name", "'+no'"}, {"grey", "true"}, {"page_arg", "none"}}},
    {"class member given after its head keeps its own value",
     {"-margins", "2cm", "-sidemargin", "1cm"},
     "",
     {{"sideMargin", "'1cm'"},
      {"topMargin", "'2cm'"},
      {"side_margin_pixels", "236"},
      {"top_margin_pixels", "472"}}},
    {"configuration member replaces its head",
     {},
     "[Display]\nMargin=1in\ntopMargin=2cm\n",
     {{"sideMargin", "'1in'"},
      {"topMargin", "'2cm'"},
      {"side_margin_pixels", "600"},
      {"top_margin_pixels", "472"}}},
    {"command-line head beats configuration member",
     {"-margins", "2cm"},
     "[Display]\ntopMargin=3cm\n",
     {{"topMargin", "'2cm'"}, {"sideMargin", "'2cm'"}}},
    {"mode with resolution",
     {"-mfmode", "ljfour:300"},
     "",
     {{"mfMode", "'ljfour'"}, {"pixelsPerInch", "300"}, {"MAKETEX_MODE", "'ljfour'"}}},
    {"paper name any case",
     {"-paper", "A4r"},
     "",
     {{"paper_width_pixels", "7016"}, {"paper_height_pixels", "4961"}, {"grid_unit", "236"}}},
    {"paper as a size",
     {"-paper", "20cmx30cm"},
     "",
     {{"paper_width_pixels", "4724"}, {"paper_height_pixels", "7087"}}},
    {"paper in inches",
     {"-paper", "us"},
     "",
     {{"paper_width_pixels", "5100"}, {"paper_height_pixels", "6600"}, {"grid_unit", "600"}}},
    {"a common name beside the table's",
     {"-paper", "Letter"},
     "",
     {{"paper_width_pixels", "5100"}, {"paper_height_pixels", "6600"}, {"grid_unit", "600"}}},
    {"a0 and its rotated form",
     {"-paper", "a0r"},
     "",
     {{"paper_width_pixels", "28087"}, {"paper_height_pixels", "19866"}}},
    {"default paper a4",
     {},
     "",
     {{"paper", "'a4'"}, {"paper_width_pixels", "4961"}, {"paper_height_pixels", "7016"}}},
    {"empty mode reaches kpathsea as none",
     {"-mfmode", ""},
     "",
     {{"mfMode", "''"}, {"MAKETEX_MODE", "'/'"}}},
    {"resolution alone after the colon",
     {"-mfmode", ":300"},
     "",
     {{"mfMode", "''"}, {"pixelsPerInch", "300"}, {"MAKETEX_MODE", "'/'"}}},
    {"gamma 0 becomes 1", {"-gamma", "0"}, "", {{"gamma", "1.000000"}}},
    {"negative gamma stays", {"-gamma", "-1"}, "", {{"gamma", "-1.000000"}}},
    {"version with others runs",
     {"-version", "a.dvi"},
     "",
     {{"version", "true"}, {"dvi_name", "'a.dvi'"}}},
    {"no options",
     {},
     "",
     {{"start_shrink_factor", "3"},
      {"x_offset_pixels", "600"},
      {"y_offset_pixels", "600"},
      {"foreground_color", "0"},
      {"background_color", "16777215"},
      {"font_file_budget", "24"},
      {"side_margin_pixels", "none"},
      {"magnifier1", "200x150"},
      {"magnifier5", "1200x1200"},
      {"kpse_program_name", "ovelo"},
      {"MAKETEX_MODE", "'/'"},
      {"altFont", "'cmr10'"},
      {"makePk", "true"}, // from the tree's site file
      {"pk_generation", "true"}}},
    {"shrink factor 1 stays 1", {"-s", "1"}, "", {{"start_shrink_factor", "1"}}},
    {"reverse video swaps default colours",
     {"-rv"},
     "",
     {{"foreground", "none"},
      {"background", "none"},
      {"foreground_color", "16777215"},
      {"background_color", "0"}}},
    {"reverse video exchanges colours a saved file gives",
     {"-rv"},
     "[Display]\nforeground=black\nbackground=white\n",
     {{"foreground_color", "16777215"}, {"background_color", "0"}}},
    {"offsets class",
     {"-offsets", "1cm", "-yoffset", "2in"},
     "",
     {{"x_offset_pixels", "236"}, {"y_offset_pixels", "1200"}}},
    {"hush head sets the whole class",
     {"-hush"},
     "",
     {{"hushLostChars", "true"}, {"hushChecksums", "true"}, {"discard_errors", "true"}}},
    {"debug digits", {"-debug", "2084"}, "", {{"debug_flags", "2084"}, {"kpathsea_debug", "36"}}},
    {"debug word is every bit but 8", {"-debug", "all"}, "", {{"debug_flags", "-9"}}},
    {"magnifier sizes",
     {"-mgs", "300x0", "-mgs2", "350", "-mgs3", "640x480"},
     "",
     {{"magnifier1", "0x0"},
      {"magnifier2", "350x350"},
      {"magnifier3", "640x480"},
      {"magnifier4", "1000x800"}}},
    {"grid colours",
     {"-grid2", "rgb 0 0 1"},
     "",
     {{"grid1_color", "none"}, {"grid2_color", "16711680"}, {"grid3_color", "none"}}},
    {"sticky value", {"-icongeometry+10+20"}, "", {{"iconGeometry", "'+10+20'"}}},
    {"generation follows makePk",
     {"+nomakepk"},
     "",
     {{"makePk", "true"}, {"pk_generation", "true"}}},
    {"generation off", {"-nomakepk"}, "", {{"makePk", "false"}, {"pk_generation", "false"}}},
    {"the alternate font survives start-up", {"-altfont", "cmss10"}, "", {{"altFont", "'cmss10'"}}},
    {"single instance, short form", {"-1"}, "", {{"singleInstance", "true"}}},
    {"three-valued flag", {"-noinstall"}, "", {{"install", "false"}}},
};

// GoogleTest allows letters, digits and underscores in these names, so the descriptions with their
// spaces cannot serve and the index is used. A row put in the middle shifts the names of those
// after it, which matters to anyone selecting cases by name.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(match_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// `err_begins` has three forms: empty asks for exactly the usage text, "-" leaves standard error
// unchecked, and other text must be its beginning. An empty `out_begins` matches whatever was
// written, since a prefix of length 0 is compared.
struct StopCase {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string err_begins; // empty: the usage text exactly
    std::string out_begins;
};

TEST(CommandLineStops, Table) {
    const std::string fatal = "Fatal Error: Don't recognize paper type ";
    const StopCase cases[] = {
        {"ambiguous prefix", {"-de", "50"}, 1, "", ""},
        {"unknown option", {"-nosuch"}, 1, "", ""},
        {"two file names", {"a.dvi", "b.dvi"}, 1, "", ""},
        {"separate value missing", {"-s"}, 1, "", ""},
        {"negative shrink", {"-s", "-1"}, 1, "", ""},
        {"density below 1", {"-density", "0"}, 1, "", ""},
        {"resolution below 1", {"-p", "0"}, 1, "", ""},
        {"mode without resolution", {"-mfmode", "ljfour:"}, 1, "", ""},
        {"unknown paper, the known names listed",
         {"-paper", "quarto"},
         1,
         fatal + "quarto (us, usr, legal, foolscap, a1, ",
         ""},
        {"size with a zero side", {"-paper", "0cm x 5cm"}, 1, fatal + "0cm x 5cm", ""},
        {"paper text too long", {"-paper", std::string(64, 'x')}, 1, fatal, ""},
        {"version alone", {"-version"}, 0, "-", "ovelo(k) version 0.1.0\n"},
        {"version, other spelling", {"--version"}, 0, "-", "ovelo(k) version 0.1.0\n"},
        {"help, asked for: on standard output",
         {"--help"},
         0,
         "-",
         "ovelo(k) version 0.1.0\nPreview a DVI file under the X11 or Wayland window system on "
         "Linux. Send problem reports to the ovelo project's issue tracker.\nUsage: ovelo "},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a child of its own, because start-up ends the process in these cases and a
        // second start in the same process is not possible.
        const ChildRun run = start_viewer(c.args);
        EXPECT_FALSE(run.returned);
        EXPECT_EQ(run.exit_code, c.code);
        if (c.err_begins.empty()) {
            EXPECT_EQ(run.err, expected_usage);
        } else if (c.err_begins != "-") {
            // The prefix is cut to the length of the expected text; substr shortens the count when
            // the output is smaller, so too little output fails the comparison instead of
            // throwing.
            EXPECT_EQ(run.err.substr(0, c.err_begins.size()), c.err_begins);
        }
        EXPECT_EQ(run.out.substr(0, c.out_begins.size()), c.out_begins);
    }
}

// The counterpart of the "version alone" row: with a file name beside it the option prints one
// short line, without the "(k)", and start-up goes on to its end.
TEST(CommandLineStops, VersionWithOthersPrintsShortLine) {
    const ChildRun run = start_viewer({"-version", "a.dvi"});
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(run.out, "ovelo version 0.1.0\n");
}

// --- Configuration values by kind ----------------------------------------------------------------

TEST(ConfigurationValues, ConvertByKind) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    // Each line stands alone in a [display] section. Empty and unreadable values differ:
    // "shrinkFactor=" leaves the default 3, while "shrinkFactor=abc" gives 0. Spaces around '='
    // belong to the key and the value, so "shrinkFactor = 5" sets a key that no lookup asks for,
    // and 3 remains.
    const Case cases[] = {
        {"reverseVideo=TRUE", "reverseVideo", "false"}, // case-sensitive words
        {"reverseVideo=yes", "reverseVideo", "true"},
        {"reverseVideo=on", "reverseVideo", "true"},
        {"reverseVideo=1", "reverseVideo", "true"},
        {"reverseVideo=true ", "reverseVideo", "false"}, // the whole value counts
        {"reverseVideo=maybe", "reverseVideo", "false"},
        {"install=maybe", "install", "maybe"},
        {"install=true", "install", "true"},
        {"copy=no", "copy", "false"},
        {"paper=", "paper", "'a4'"}, // empty counts as missing
        {"shrinkFactor=", "shrinkFactor", "3"},
        {"shrinkFactor=abc", "shrinkFactor", "0"},
        {"gamma=2.5", "gamma", "2.500000"},
        {"altFont=cmtt10", "altFont", "'cmtt10'"},
        {"SHRINKFACTOR=5", "shrinkFactor", "5"},   // keys without regard to case
        {"shrinkFactor = 5", "shrinkFactor", "3"}, // nothing is trimmed
        {"Hush=true", "hushChecksums", "true"},    // a class head from the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ChildRun run = start_viewer({}, {std::string("[display]\n") + c.line + "\n", {}});
        ASSERT_TRUE(run.returned) << run.err;
        EXPECT_EQ(run.at(c.key), c.value);
    }
}

TEST(ConfigurationValues, UserFileBeatsSiteFile) {
    const std::string site_dir = make_temp_dir();
    // The site file gives two keys and the user file one of them. The expected 5 and 70 show that
    // the files are merged key by key; the user's file does not hide the rest of the site's.
    write_text(site_dir + "/ovelo.cnf", "[Display]\nshrinkFactor=7\ndensityPercent=70\n");
    const ChildRun run =
        start_viewer({}, {"[Display]\nshrinkFactor=5\n", {{"TEXMFCNF", site_dir + ":"}}});
    ASSERT_TRUE(run.returned) << run.err;
    EXPECT_EQ(run.at("shrinkFactor"), "5");
    EXPECT_EQ(run.at("densityPercent"), "70");
}

// The variable turns on both hush settings without an option, and warnSpecials ends up false
// although the command line asks for it: TEX_HUSH=all has the last word over -warnspecials.
TEST(ConfigurationValues, TexHushAll) {
    const ChildRun run = start_viewer({"-warnspecials"}, {"", {{"TEX_HUSH", "all"}}});
    ASSERT_TRUE(run.returned) << run.err;
    EXPECT_EQ(run.at("hushChecksums"), "true");
    EXPECT_EQ(run.at("hushLostChars"), "true");
    EXPECT_EQ(run.at("warnSpecials"), "false");
    EXPECT_EQ(run.at("discard_errors"), "true");
}

TEST(ConfigurationValues, WithoutTexmfcnfTheTreeNextToTheProgramIsUsed) {
    const ChildRun run = start_viewer({}, {"", {{"TEXMFCNF", std::nullopt}}});
    ASSERT_TRUE(run.returned) << run.err;
    char self[4096];
    // The child is forked without a new program being started, so the parent's /proc/self/exe
    // names the same file. readlink adds no terminating zero, hence the string is built from the
    // length it returns.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string dir(self, static_cast<std::size_t>(n));
    // Leaves the program's directory; cutting at the next slash below gives its parent. For
    // /b/tests/prog, SELFAUTOLOC must be /b/tests and TEXMFCNF must be "/b/cfg:".
    dir.erase(dir.rfind('/'));
    // The test program sits in <build>/tests, a tree without an installed texmf.cnf.
    EXPECT_EQ(run.at("TEXMFCNF"), "'" + dir.substr(0, dir.rfind('/')) + "/cfg:'");
    // kpathsea located the program by its own file, not by the name "ovelo" on PATH.
    EXPECT_EQ(run.at("SELFAUTOLOC"), "'" + dir + "'");
    EXPECT_EQ(run.at("kpse_program_name"), "ovelo");
}

// A thumbnail's search: a tree searched through its ls-R alone ("!!") whose ls-R cannot be
// read is searched on the disk; the trees whose databases read keep them, and so does one that
// is not there at all.
TEST(ConfigurationValues, ThumbnailsSearchOnTheDiskOnlyTheTreesWhoseDatabaseIsHidden) {
    const std::string dir = make_temp_dir();
    for (const char* tree : {"/listed", "/hidden", "/linked"})
        std::filesystem::create_directories(dir + tree);
    write_text(dir + "/listed/ls-R", "% ls-R -- filename database.\n");
    // A link whose target does not exist: the name is in the directory but reading it fails. It
    // stands for a database that is present and out of reach, beside "/hidden", which has none at
    // all.
    std::filesystem::create_symlink(dir + "/nowhere/ls-R", dir + "/linked/ls-R");
    // Five trees that differ in one point each. In the expected value the "!!" is gone from hidden
    // and linked; listed keeps it because its ls-R can be read, absent because there is no such
    // tree, and home had none to lose.
    const std::string texmf = "{" + dir + "/home,!!" + dir + "/listed,!!" + dir + "/hidden,!!" +
                              dir + "/linked,!!" + dir + "/absent}";
    const ChildRun run = run_child({"", {{"TEXMF", texmf}}}, [](const std::string&) {
        // kpathsea has to know the program before its variables can be expanded. parse_options
        // does this in a normal start; a body that goes round it must do so itself, and first.
        kpse_set_program_name("/proc/self/exe", "ovelo");
        set_up_thumbnail_search();
    });
    ASSERT_TRUE(run.returned) << run.err;
    EXPECT_EQ(run.at("TEXMF"), "'{" + dir + "/home,!!" + dir + "/listed," + dir + "/hidden," + dir +
                                   "/linked,!!" + dir + "/absent}'");
}

// --- The store's format ------------------------------------------------------------------------

class Store : public ::testing::Test {
  protected:
    // The store is a global and these cases share one process, so it is emptied before each case,
    // for what ran earlier, and after it, for what follows.
    void SetUp() override { free_configuration(); }
    void TearDown() override { free_configuration(); }
};

TEST_F(Store, FormatEdgeCases) {
    // The text mixes the line ends \n, \r\n and a lone \r, and its last line has no end at all.
    // The checks on grey, cmd and last prove that each form closes a line without leaving a \r in
    // the value.
    read_configuration_text("stray=before any section\n"
                            "[display]trailing text\n"
                            "SHRINKFACTOR=4\n"
                            "densityPercent = 50\n"
                            "; a comment\n"
                            "\n"
                            "paper=\n"
                            "[Tools]\r\n"
                            "cmd=a=b\r\n"
                            "[DISPLAY]\r"
                            "grey=false\r"
                            "grey=true\n"
                            "[Tools]\n"
                            "last=no line end");
    EXPECT_EQ(display_lookup("shrinkFactor"), "4");
    // The key was stored as "densityPercent " with its space, so the exact name finds nothing, and
    // asking with the space gives " 50".
    EXPECT_EQ(display_lookup("densityPercent"), std::nullopt);
    EXPECT_EQ(get_entry("Display", "densityPercent "), " 50");
    // The two lookups differ on an empty value: display_lookup reports it as missing, so that a
    // default applies, while get_entry returns what the store holds.
    EXPECT_EQ(display_lookup("paper"), std::nullopt);
    EXPECT_EQ(get_entry("Display", "paper"), "");
    // A key given twice keeps the later value, but its place in the section stays where it first
    // appeared, as the order of the keys below shows.
    EXPECT_EQ(display_lookup("grey"), "true");
    EXPECT_EQ(get_entry("tools", "cmd"), "a=b");
    EXPECT_EQ(get_entry("Tools", "last"), "no line end");
    EXPECT_EQ(get_entry("Display", "stray"), std::nullopt);

    ASSERT_EQ(configuration_store.size(), 2u); // a section twice is one section
    // Sections match without regard to case and keep their first spelling. "[display]" and
    // "[DISPLAY]" fill one section, and the text after the bracket is ignored.
    EXPECT_EQ(configuration_store[0].name, "display");
    const std::vector<std::string> display_keys = {"SHRINKFACTOR", "densityPercent ", "paper",
                                                   "grey"};
    std::vector<std::string> keys;
    for (const ConfigEntry& e : configuration_store[0].entries)
        keys.push_back(e.key);
    EXPECT_EQ(keys, display_keys); // order of first occurrence
}

TEST_F(Store, RecentFiles) {
    struct Case {
        const char* text;
        std::vector<std::string> files;
    };
    // numFiles decides the length: slots without an entry are empty strings, and entries beyond
    // the count are left out. A count that is no number works as 0, a missing one gives four empty
    // slots, and 1000000000 is cut to 100, so that a bad file cannot ask for a huge list.
    const Case cases[] = {
        {"[Last Used Files]\nnumFiles=2\nlastFile0=/a.dvi\n", {"/a.dvi", ""}},
        {"[Last Used Files]\nnumFiles=0\nlastFile0=/a.dvi\n", {}},
        {"[Last Used Files]\nnumFiles=many\n", {}},
        {"[Display]\n", {"", "", "", ""}},
        {"[Last Used Files]\nnumFiles=1000000000\n", std::vector<std::string>(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture clears the store around the whole test and not between rows; without this a
        // numFiles from one row would still be there for the row that has none.
        free_configuration();
        read_configuration_text(c.text);
        load_recent_files();
        EXPECT_EQ(recent_files, c.files);
    }
}

TEST_F(Store, WriterFormat) {
    option_values = OptionValues{};
    recent_files = {"/x/a.dvi", ""};
    read_configuration_text("[Tools]\nk=v\n[Last Used Files]\nold=dropped\n");
    const std::string text = configuration_text();
    // The length 53 is that of the four expected lines with their line ends: 10 + 15 + 18 + 10. It
    // must change together with the text.
    EXPECT_EQ(text.substr(0, 53), "[Display]\nshrinkFactor=3\ndensityPercent=40\ngrey=true\n");
    // A colour that is not set is written with an empty value, which reads back as missing, so
    // saving and loading leave it unset.
    EXPECT_NE(text.find("\ngamma=1.000000\ngrid1Color=\n"), std::string::npos);
    EXPECT_NE(text.find("\naltFont=cmr10\nmakePk=false\n"), std::string::npos);
    EXPECT_EQ(text.find("install="), std::string::npos); // not saved
    EXPECT_EQ(text.find("debugLevel="), std::string::npos);
    // The list of recent files is written anew from recent_files, which is why the key "old"
    // disappears. A section the viewer does not know, here [Tools], is copied after it with its
    // entries.
    const std::string tail =
        "[Last Used Files]\nnumFiles=2\nlastFile0=/x/a.dvi\nlastFile1=\n[Tools]\nk=v\n";
    // Must stop the test when it fails: the sizes are unsigned, so the subtraction in the next
    // line would wrap to a huge position and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// --- Loading and saving through the files --------------------------------------------------------

TEST(Files, ToolsSectionSurvivesASave) {
    const ChildRun run = run_child(
        {"[Tools]\nviewer=ovelo -s 2\n[Display]\nshrinkFactor=4\nunknownKey=x\n"
         "[Last Used Files]\nnumFiles=1\nlastFile0=/doc/a.dvi\n",
         {}},
        [](const std::string&) {
            kpse_set_program_name("/proc/self/exe", "ovelo");
            // parse_arguments wants argv as writable char pointers, ending in a null one. The
            // temporary vector lives until the full expression ends, and so through the whole
            // call.
            parse_arguments(1, std::vector<char*>{const_cast<char*>("ovelo"), nullptr}.data());
            // The codes thrown in these bodies are chosen to differ within a test, so the exit
            // code tells the parent which step failed.
            if (!save_configuration()) throw runtime::ProgramExit{9};
        });
    ASSERT_TRUE(run.returned) << run.err;
    const std::string saved = read_text(user_cnf_path(run.home));
    EXPECT_EQ(saved.substr(0, 25), "[Display]\nshrinkFactor=4\n");
    // Within [Display] a save writes the keys the viewer knows and drops others, unlike the
    // [Tools] section, which has to come through unchanged.
    EXPECT_EQ(saved.find("unknownKey"), std::string::npos);
    const std::string tail =
        "[Last Used Files]\nnumFiles=1\nlastFile0=/doc/a.dvi\n[Tools]\nviewer=ovelo -s 2\n";
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    EXPECT_EQ(saved.back(), '\n');
}

TEST(Files, UserFileWhereTheBaseDirectoriesSay) {
    const ChildRun run = run_child({}, [](const std::string& home) {
        // The steps run in order on one environment and build on each other: the empty
        // XDG_CONFIG_HOME set further down is still in force when HOME is removed, and with
        // neither usable there must be no path at all.
        setenv("HOME", (home + "/").c_str(), 1);
        if (user_configuration_path() != user_cnf_path(home)) throw runtime::ProgramExit{8};
        setenv("XDG_CONFIG_HOME", "/x/", 1);
        if (user_configuration_path() != "/x/ovelo/ovelo.cnf") throw runtime::ProgramExit{6};
        setenv("XDG_CONFIG_HOME", "", 1); // empty counts as unset
        if (user_configuration_path() != user_cnf_path(home)) throw runtime::ProgramExit{5};
        unsetenv("HOME");
        if (user_configuration_path()) throw runtime::ProgramExit{7};
    });
    EXPECT_TRUE(run.returned) << run.exit_code;
}

// The home directory's ovelo.cnf of earlier versions is read once from there and moved, never
// over a user file already in place; a save then writes the new place only.
TEST(Files, OldHomeFileMovesToTheConfigurationDirectory) {
    struct Case {
        const char* what;
        // Serves as the expected result too: the old file must still be in the home afterwards
        // exactly when a new one was there before, since otherwise it was moved.
        bool new_file_exists;
        std::string xdg; // "" none; else below the home
        std::string want_shrink;
    } const cases[] = {
        {"moved below HOME/.config", false, "", "3"},
        {"moved below XDG_CONFIG_HOME, made private", false, "/xdg", "3"},
        {"a file already there wins and the old one stays", true, "", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir();
        // The old file has to lie in the home before the child starts, and run_child makes its own
        // home too late for that. The case therefore builds one and passes it in through the
        // environment.
        const std::string home = dir + "/home";
        mkdir(home.c_str(), 0700);
        write_text(home + "/ovelo.cnf", "[Display]\nshrinkFactor=3\n");
        const std::string base = c.xdg.empty() ? home + "/.config" : home + c.xdg;
        if (c.new_file_exists) {
            std::filesystem::create_directories(base + "/ovelo");
            write_text(base + "/ovelo/ovelo.cnf", "[Display]\nshrinkFactor=5\n");
        }
        std::vector<std::pair<std::string, std::optional<std::string>>> env = {{"HOME", home}};
        if (!c.xdg.empty()) env.emplace_back("XDG_CONFIG_HOME", base);
        const ChildRun run = run_child({"", env}, [&](const std::string&) {
            setenv("HOME", home.c_str(), 1);
            kpse_set_program_name("/proc/self/exe", "ovelo");
            parse_arguments(1, std::vector<char*>{const_cast<char*>("ovelo"), nullptr}.data());
            if (!save_configuration()) throw runtime::ProgramExit{9};
        });
        ASSERT_TRUE(run.returned) << run.err;
        EXPECT_EQ(run.at("shrinkFactor"), c.want_shrink);
        EXPECT_EQ(std::filesystem::exists(home + "/ovelo.cnf"), c.new_file_exists);
        const std::string saved = read_text(base + "/ovelo/ovelo.cnf");
        EXPECT_NE(saved.find("shrinkFactor=" + c.want_shrink), std::string::npos) << saved;
        struct stat st;
        ASSERT_EQ(stat((base + "/ovelo").c_str(), &st), 0);
        if (!c.new_file_exists) {
            // The mask drops the file-type bits from st_mode. The mode is checked only when the
            // viewer made the directory; in the other case the test made it, with whatever mode
            // the umask left.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

TEST(Files, NoFilesGiveTheTwoKnownSections) {
    const ChildRun run =
        run_child({"", {{"TEXMFCNF", make_temp_dir() + ":"}}}, [](const std::string&) {
            kpse_set_program_name("/proc/self/exe", "ovelo");
            load_configuration();
            if (configuration_store.size() != 2 ||
                get_entry("Last Used Files", "numFiles") != "0" || !recent_files.empty() ||
                !find_section("display", false))
                throw runtime::ProgramExit{6};
        });
    EXPECT_TRUE(run.returned) << run.exit_code << run.err;
}

// A save killed half-way leaves its temporary; the next save removes it, and only it.
TEST(Files, SaveRemovesTemporariesOfKilledSaves) {
    // The short user file is there for its side effect: run_child makes the configuration
    // directory for it, and the planted files need that directory.
    const ChildRun run = run_child({"[Tools]\nk=v\n", {}}, [](const std::string& home) {
        for (const char* name :
             {"ovelo.cnf.tmp-Ab12Cd", "ovelo.cnf.tmp-zz99zz", "ovelo.cnf.backup"})
            if (!runtime::write_whole_file(user_cnf_dir(home) + "/" + name, "x"))
                throw runtime::ProgramExit{4};
        read_configuration_text("[Tools]\nk=v\n");
        if (!save_configuration()) throw runtime::ProgramExit{5};
    });
    EXPECT_TRUE(run.returned) << run.exit_code << run.err;
    // The backup shares the "ovelo.cnf." beginning with the temporaries and must survive, so the
    // removal has to look at more than that prefix. The temporary of this save must be gone as
    // well.
    EXPECT_EQ(directory_entries(user_cnf_dir(run.home)),
              (std::vector<std::string>{"ovelo.cnf", "ovelo.cnf.backup"}));
}

TEST(Files, SaveThatCannotCompleteLeavesTheOldFile) {
    const std::string old_text = "[Display]\nshrinkFactor=4\n[Tools]\nkeep=me\n";
    // A file-size limit below the new file's size stands in for a full disk mid-write.
    const ChildRun full = run_child({old_text, {}}, [](const std::string&) {
        // By default this signal kills a process that writes past the limit. Ignored, it lets the
        // write fail with an error instead, which is the path through save_configuration under
        // test.
        signal(SIGXFSZ, SIG_IGN);
        read_configuration_text("[Tools]\nkeep=me\n");
        // The limit holds for each file the child writes from here on, the settings dump included,
        // which may end up cut short. The test therefore looks at `returned`, which needs just the
        // file's existence, and not at the settings.
        struct rlimit limit = {400, 400}; // the message fits, the file does not
        setrlimit(RLIMIT_FSIZE, &limit);
        if (save_configuration()) throw runtime::ProgramExit{5};
    });
    EXPECT_TRUE(full.returned) << full.exit_code;
    // The old text must be there byte for byte, and the listing below shows no half-written
    // temporary beside it: a failed save has to leave the directory as it was.
    EXPECT_EQ(read_text(user_cnf_path(full.home)), old_text);
    EXPECT_EQ(full.err, "Error: " + user_cnf_path(full.home) + " not writable !\n");
    EXPECT_EQ(directory_entries(user_cnf_dir(full.home)), std::vector<std::string>{"ovelo.cnf"});

    // A HOME that does not exist: the message, and nothing written.
    const ChildRun missing = run_child({}, [](const std::string& home) {
        // Changed inside the body because the child's home has no name until run_child makes it.
        // The parent directory exists, so a save that created missing directories without looking
        // would succeed here and throw 5.
        setenv("HOME", (home + "/nowhere").c_str(), 1);
        if (save_configuration()) throw runtime::ProgramExit{5};
    });
    EXPECT_TRUE(missing.returned) << missing.exit_code;
    EXPECT_EQ(missing.err,
              "Error: " + missing.home + "/nowhere/.config/ovelo/ovelo.cnf not writable !\n");
    EXPECT_FALSE(std::filesystem::exists(missing.home + "/nowhere")); // no home made up
}

} // namespace
