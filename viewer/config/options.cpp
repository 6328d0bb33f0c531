// SPDX-License-Identifier: MIT
// The option table, the matcher and the usage text.
#include "viewer/config/options.h"

#include "platform/runtime/exit.h"
#include "viewer/config/config_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line and the configuration store into option_values by way of one table of
// rows. Each row holds a pointer to the variable it sets, so the matcher, the class propagation
// and the configuration pass all store through the same targets. The row states carry control
// between the passes: a row starts as open to the configuration or not, becomes given when an
// argument matches it, and is closed once its value is settled. The order therefore matters:
// states are reset first, then arguments are matched, then given classes are settled, and the
// configuration fills what is still open. The usage text is built from the same rows, so it
// follows the table.
OptionValues option_values;
std::optional<std::string> dvi_name;
bool paper_from_command_line = false;
std::optional<std::string> page_arg;

#ifndef OVELO_VERSION
// Used when the build does not define the macro itself.
#define OVELO_VERSION "0.1.0"
#endif
// A const object at namespace scope would be local to this file; the extern declaration in
// options.h is what makes it visible elsewhere.
const char* const ovelo_version = OVELO_VERSION;

namespace {

// Builds one table row with its state at STATE_NONE; parse_arguments sets the real starting state.
// The count covers the row itself and the rows right after it, so a row put into or taken out of a
// class changes the count of each head above it: "-hush" counts 6 and "+hush", one row lower, 5.
// option_count must change as well, since a slot without a row would have a null name, which
// strcmp cannot take.
constexpr OptionRow row(const char* name, const char* resource, ArgClass arg, ValueKind kind,
                        int count, UsageKind usage, const char* word, OptionTarget target,
                        bool saved) {
    return OptionRow{name, resource, arg, kind, count, usage, word, target, saved, STATE_NONE};
}

// Shortens the table rows. They keep addresses of members of option_values, so a store through a
// target changes the live value at once. Paired forms such as "-rv" and "+rv" point at the same
// member, and the one given last decides.
OptionValues& v = option_values;

} // namespace

// clang-format off
std::array<OptionRow, option_count> option_table = {{
    row("+",              nullptr,          ARG_STICKY,    KIND_STRING, 1, USAGE_FLAG,   nullptr,         &page_arg,          false),
    row("-s",             "shrinkFactor",   ARG_SEPARATE,  KIND_NUMBER, 1, USAGE_WORD,   "shrink",        &v.shrinkFactor,    true),
    row("-S",             nullptr,          ARG_SEPARATE,  KIND_NUMBER, 2, USAGE_WORD,   "density",       &v.densityPercent,  false),
    row("-density",       "densityPercent", ARG_SEPARATE,  KIND_NUMBER, 1, USAGE_HIDDEN, nullptr,         &v.densityPercent,  true),
    row("-nogrey",        nullptr,          ARG_SET_FALSE, KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.grey,            false),
    row("+nogrey",        "grey",           ARG_SET_TRUE,  KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.grey,            true),
    row("-gamma",         "gamma",          ARG_SEPARATE,  KIND_FLOAT,  1, USAGE_WORD,   "g",             &v.gamma,           true),
    row("-install",       nullptr,          ARG_SET_TRUE,  KIND_BOOL3,  2, USAGE_FLAG,   nullptr,         &v.install,         false),
    row("-noinstall",     "install",        ARG_SET_FALSE, KIND_BOOL3,  1, USAGE_FLAG,   nullptr,         &v.install,         false),
    row("-grid1",         "grid1Color",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "color",         &v.grid1Color,      true),
    row("-grid2",         "grid2Color",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "color",         &v.grid2Color,      true),
    row("-grid3",         "grid3Color",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "color",         &v.grid3Color,      true),
    row("-p",             "pixelsPerInch",  ARG_SEPARATE,  KIND_NUMBER, 1, USAGE_WORD,   "pixels",        &v.pixelsPerInch,   true),
    row("-margins",       "Margin",         ARG_SEPARATE,  KIND_STRING, 3, USAGE_WORD,   "dimen",         &v.Margin,          true),
    row("-sidemargin",    "sideMargin",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "dimen",         &v.sideMargin,      true),
    row("-topmargin",     "topMargin",      ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "dimen",         &v.topMargin,       true),
    row("-offsets",       "Offset",         ARG_SEPARATE,  KIND_STRING, 3, USAGE_WORD,   "dimen",         &v.Offset,          true),
    row("-xoffset",       "xOffset",        ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "dimen",         &v.xOffset,         true),
    row("-yoffset",       "yOffset",        ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "dimen",         &v.yOffset,         true),
    row("-paper",         "paper",          ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "papertype",     &v.paper,           true),
    row("-altfont",       "altFont",        ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "font",          &v.altFont,         true),
    row("-nomakepk",      nullptr,          ARG_SET_FALSE, KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.makePk,          false),
    row("+nomakepk",      "makePk",         ARG_SET_TRUE,  KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.makePk,          true),
    row("-mfmode",        "mfMode",         ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "mode-def",      &v.mfMode,          true),
    row("-l",             nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.listFonts,       false),
    row("+l",             "listFonts",      ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.listFonts,       true),
    row("-rv",            nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.reverseVideo,    false),
    row("+rv",            "reverseVideo",   ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.reverseVideo,    true),
    row("-mgs",           nullptr,          ARG_SEPARATE,  KIND_STRING, 2, USAGE_LISTED, nullptr,         &v.magnifierSize1,  false),
    row("-mgs1",          "magnifierSize1", ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.magnifierSize1,  true),
    row("-mgs2",          "magnifierSize2", ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.magnifierSize2,  true),
    row("-mgs3",          "magnifierSize3", ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.magnifierSize3,  true),
    row("-mgs4",          "magnifierSize4", ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.magnifierSize4,  true),
    row("-mgs5",          "magnifierSize5", ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.magnifierSize5,  true),
    row("-warnspecials",  nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.warnSpecials,    false),
    row("+warnspecials",  "warnSpecials",   ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.warnSpecials,    true),
    row("-hush",          nullptr,          ARG_SET_TRUE,  KIND_BOOL,   6, USAGE_FLAG,   nullptr,         &v.Hush,            false),
    row("+hush",          "Hush",           ARG_SET_FALSE, KIND_BOOL,   5, USAGE_FLAG,   nullptr,         &v.Hush,            true),
    row("-hushchars",     nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.hushLostChars,   false),
    row("+hushchars",     "hushLostChars",  ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.hushLostChars,   true),
    row("-hushchecksums", nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.hushChecksums,   false),
    row("+hushchecksums", "hushChecksums",  ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.hushChecksums,   true),
    row("-safer",         nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.safer,           false),
    row("+safer",         "safer",          ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.safer,           true),
    row("-bw",            nullptr,          ARG_SEPARATE,  KIND_NUMBER, 2, USAGE_WORD,   "width",         &v.borderWidth,     false),
    row("-borderwidth",   "borderWidth",    ARG_SEPARATE,  KIND_NUMBER, 1, USAGE_HIDDEN, nullptr,         &v.borderWidth,     true),
    row("-fg",            nullptr,          ARG_SEPARATE,  KIND_STRING, 2, USAGE_WORD,   "color",         &v.foreground,      false),
    row("-foreground",    "foreground",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.foreground,      true),
    row("-bg",            nullptr,          ARG_SEPARATE,  KIND_STRING, 2, USAGE_WORD,   "color",         &v.background,      false),
    row("-background",    "background",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_HIDDEN, nullptr,         &v.background,      true),
    row("-display",       nullptr,          ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "host:display",  &v.display,         false),
    row("-geometry",      "geometry",       ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "geometry",      &v.geometry,        true),
    row("-icongeometry",  "iconGeometry",   ARG_STICKY,    KIND_STRING, 1, USAGE_WORD,   "geometry",      &v.iconGeometry,    false),
    row("-iconic",        nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.iconic,          false),
    row("+iconic",        "iconic",         ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.iconic,          false),
    row("-keep",          nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.keepPosition,    false),
    row("+keep",          "keepPosition",   ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.keepPosition,    true),
    row("-copy",          nullptr,          ARG_SET_TRUE,  KIND_BOOL3,  2, USAGE_FLAG,   nullptr,         &v.copy,            false),
    row("+copy",          "copy",           ARG_SET_FALSE, KIND_BOOL3,  1, USAGE_FLAG,   nullptr,         &v.copy,            false),
    row("-thorough",      nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.thorough,        false),
    row("+thorough",      "thorough",       ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.thorough,        false),
    row("-debug",         "debugLevel",     ARG_SEPARATE,  KIND_STRING, 1, USAGE_WORD,   "bitmask",       &v.debugLevel,      false),
    row("-version",       nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.version,         false),
    row("+version",       "version",        ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.version,         false),
    row("-single",        nullptr,          ARG_SET_TRUE,  KIND_BOOL,   3, USAGE_FLAG,   nullptr,         &v.singleInstance,  false),
    row("-1",             nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.singleInstance,  false),
    row("+single",        "singleInstance", ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.singleInstance,  true),
    row("-depth",         "depthText",      ARG_SEPARATE,  KIND_NUMBER, 1, USAGE_WORD,   "1|2|4|8|16|24", &v.depthText,       false),
    row("-autoscan",      nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.autoScan,        false),
    row("+autoscan",      "autoScan",       ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.autoScan,        true),
    row("-inmemory",      nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.inMemory,        false),
    row("+inmemory",      "inMemory",       ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.inMemory,        true),
    row("-xform",         nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.useXform,        false),
    row("+xform",         "useXform",       ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.useXform,        true),
    row("-book",          nullptr,          ARG_SET_TRUE,  KIND_BOOL,   2, USAGE_FLAG,   nullptr,         &v.bookMode,        false),
    row("+book",          "bookMode",       ARG_SET_FALSE, KIND_BOOL,   1, USAGE_FLAG,   nullptr,         &v.bookMode,        true),
}};
// clang-format on

// The one entry of the usage list, for the USAGE_LISTED row.
static const char* const usage_list[] = {"-mgs[n] <size>"};

// Compares whole names with regard to case, so "-s" and "-S" are different rows; abbreviations are
// left to match_row.
int find_option_row(const char* name) {
    for (int i = 0; i < option_count; ++i)
        if (std::strcmp(option_table[i].name, name) == 0) return i;
    return -1;
}

namespace {

// Copies one target's value into another of the same type (classes never mix kinds).
void copy_target(const OptionTarget& from, const OptionTarget& to) {
    // The visitor runs with the real pointer type of the source, and get_if asks whether the
    // destination holds the same one. If it does not, nothing is copied. Rows that share a member,
    // such as "-fg" and "-foreground", give equal pointers, and the copy onto itself is skipped.
    std::visit(
        [&](auto* src) {
            using T = std::remove_pointer_t<decltype(src)>;
            if (auto* dst = std::get_if<T*>(&to); dst && *dst != src) **dst = *src;
        },
        from);
}

// Stores the 0 or 1 of a flag row; bool and three-valued targets alike.
void store_flag(const OptionTarget& target, bool value) {
    // Three-valued targets get a definite true or false here; BOOL3_MAYBE can come from the
    // built-in default or the configuration, not from a flag.
    if (auto* b = std::get_if<bool*>(&target))
        **b = value;
    else if (auto* b3 = std::get_if<std::uint8_t*>(&target))
        **b3 = value ? BOOL3_TRUE : BOOL3_FALSE;
}

// A value from the command line: texts unchanged, numbers by atoi, floats by atof.
void store_text_value(const OptionRow& r, const char* text) {
    // std::get throws when the target's type does not fit value_kind, so each table row must pair
    // the two correctly. A text without a leading number gives 0 from atoi and atof: "-s abc"
    // stores 0.
    switch (r.value_kind) {
    case KIND_STRING:
        *std::get<std::optional<std::string>*>(r.target) = std::string(text);
        break;
    case KIND_NUMBER:
        *std::get<std::int32_t*>(r.target) = std::atoi(text);
        break;
    case KIND_FLOAT:
        *std::get<float*>(r.target) = static_cast<float>(std::atof(text));
        break;
    case KIND_BOOL:
    case KIND_BOOL3:
        break; // flags take no value this way
    }
}

// The comparison is exact, and any other text counts as false: "yes" is true, while "Yes" or "yes"
// with a blank after it is false.
bool configuration_true(const std::string& s) {
    return s == "true" || s == "yes" || s == "on" || s == "1";
}

// A configuration value converted by `kind` into `target` (kinds agree within a class).
void store_configuration_value(ValueKind kind, const OptionTarget& target,
                               const std::string& text) {
    // Unlike store_text_value this uses get_if, so a target of another type is left as it was. The
    // kind comes from the row whose key was found, the target possibly from a later member of its
    // class.
    switch (kind) {
    case KIND_BOOL3:
        // "maybe" must be tested first, because configuration_true would turn it into false.
        if (auto* b3 = std::get_if<std::uint8_t*>(&target))
            **b3 = text == "maybe" ? BOOL3_MAYBE
                                   : (configuration_true(text) ? BOOL3_TRUE : BOOL3_FALSE);
        break;
    case KIND_BOOL:
        if (auto* b = std::get_if<bool*>(&target)) **b = configuration_true(text);
        break;
    case KIND_STRING:
        if (auto* s = std::get_if<std::optional<std::string>*>(&target)) **s = text;
        break;
    case KIND_NUMBER:
        if (auto* n = std::get_if<std::int32_t*>(&target)) **n = std::atoi(text.c_str());
        break;
    case KIND_FLOAT:
        if (auto* f = std::get_if<float*>(&target))
            **f = static_cast<float>(std::atof(text.c_str()));
        break;
    }
}

// The best row for one argument, or -1 (see the matching rules in parse_arguments).
int match_row(const char* arg) {
    // best is the candidate so far and best_length the number of characters it matched. A best of
    // -1 with best_length equal to len means that several rows share the prefix, and further rows
    // with that prefix leave it at -1.
    int best = -1;
    std::size_t best_length = 0;
    const std::size_t len = std::strlen(arg);
    for (int i = 0; i < option_count; ++i) {
        const OptionRow& r = option_table[i];
        const std::size_t n = std::strlen(r.name);
        if (r.arg_class == ARG_STICKY) {
            // A sticky name must appear in full at the start of the argument, so it cannot be
            // abbreviated: "-icon" does not reach "-icongeometry" and resolves to "-iconic". "+5"
            // matches the "+" row with length 1 and leaves "5" as its value.
            if (std::strncmp(arg, r.name, n) == 0 && n >= best_length) {
                best = i;
                best_length = n;
            }
            continue;
        }
        // The other rows match when the argument is a prefix of the name, which rules out an
        // argument longer than the name. The test on best_length keeps a shorter match from
        // replacing a longer one.
        if (len > n || best_length > len || std::strncmp(arg, r.name, len) != 0) continue;
        // Without this, "-s" would be ambiguous with "-sidemargin", "-safer" and "-single", and
        // "-p" with "-paper".
        if (len == n) return i; // an exact name wins at once
        // A longer match replaces a sticky one: "+r" first takes the "+" row with length 1, then
        // "+rv" with length 2. A bare "+" ties at length 1 with every "+..." name, and the sticky
        // exception below keeps it on the "+" row. "-i" fits "-install", "-iconic" and
        // "-inmemory", so it ends at -1.
        if (best_length < len)
            best = i;
        else if (best >= 0 && option_table[best].arg_class != ARG_STICKY)
            best = -1; // a second row with the same prefix: ambiguous
        best_length = len;
    }
    // The caller cannot tell an ambiguous abbreviation from a text that matches nothing; both are
    // -1.
    return best;
}

} // namespace

// Makes three passes over the values: the arguments in order, then the classes of given rows, then
// the configuration for rows still open. Since a given row closes its class before the last pass,
// the command line wins over the configuration, and a default stays where neither has a value.
void parse_arguments(int argc, char** argv) {
    for (OptionRow& r : option_table)
        r.state = r.resource ? STATE_RESOURCE : STATE_NONE;

    // Fills the store that display_lookup reads in the last loop. No value is taken from it before
    // the command line is settled.
    load_configuration();

    paper_from_command_line = false;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        const int i = match_row(arg);
        if (i < 0) {
            // An unmatched argument is the file name, unless it starts with "-" or a name is
            // already set. An ambiguous abbreviation such as "-i" therefore ends in the usage
            // text, and so does a second file name. An empty argument also counts as a name.
            if (arg[0] == '-' || dvi_name) print_usage();
            dvi_name = std::string(arg);
            continue;
        }
        OptionRow& r = option_table[i];
        r.state = STATE_GIVEN;
        // Compares addresses rather than option names, so any row that stores into paper would set
        // the flag. A paper from the configuration does not pass here and leaves it false.
        if (auto* text = std::get_if<std::optional<std::string>*>(&r.target);
            text != nullptr && *text == &option_values.paper)
            paper_from_command_line = true;
        switch (r.arg_class) {
        case ARG_SET_FALSE:
            store_flag(r.target, false);
            break;
        case ARG_SET_TRUE:
            store_flag(r.target, true);
            break;
        case ARG_STICKY:
            // The value starts right after the name and may be empty, as for a bare "+".
            store_text_value(r, arg + std::strlen(r.name));
            break;
        case ARG_SEPARATE:
            // print_usage does not return, which keeps the next line from reading past the last
            // argument.
            if (a + 1 >= argc) print_usage();
            // Takes the next argument whatever it looks like and steps over it, so "-s -3" stores
            // -3 and "-3" is not matched as an option.
            store_text_value(r, argv[++a]);
            break;
        }
    }

    // Backwards, so that a member given by itself is settled before its class head.
    for (int i = option_count - 1; i >= 0; --i) {
        // With "-margins 2cm -sidemargin 1cm", in either order, the "-sidemargin" row is met first
        // and closed with 1cm. "-margins" then skips it and copies 2cm to topMargin only. Going
        // forwards, the head would overwrite the 1cm.
        if (option_table[i].state != STATE_GIVEN) continue;
        const int end = std::min(option_count, i + option_table[i].class_count);
        for (int j = i; j < end; ++j) {
            // Closed rows are members already settled by themselves, or forms without a resource
            // name. The latter lose nothing, as the row with the resource name in the same class
            // shares their target.
            if (option_table[j].state == STATE_NONE) continue;
            copy_target(option_table[i].target, option_table[j].target);
            // Closes the row to the configuration. The run starts at the given row itself, so no
            // row is left as STATE_GIVEN after this loop. For "-rv" this closes "+rv", whose
            // reverseVideo key would otherwise undo the option.
            option_table[j].state = STATE_NONE;
        }
    }

    // Forwards, so that a member's own configuration value replaces its class head's.
    for (int i = 0; i < option_count; ++i) {
        const OptionRow& r = option_table[i];
        // Rows that remain are in STATE_RESOURCE and so have a resource name; the lookup below
        // depends on that, since resource may be null in the others.
        if (r.state == STATE_NONE) continue;
        const std::optional<std::string> value = display_lookup(r.resource);
        if (!value) continue;
        // With Margin=2cm and sideMargin=1cm in [Display], the "-margins" row writes 2cm to all
        // three members, and the "-sidemargin" row then puts 1cm into its own. Members closed by
        // the command line are passed over.
        const int end = std::min(option_count, i + r.class_count);
        for (int j = i; j < end; ++j)
            if (option_table[j].state != STATE_NONE)
                store_configuration_value(r.value_kind, option_table[j].target, *value);
    }
}

std::string usage_text(std::string_view head, std::string_view tail) {
    std::string out(head);
    // The zero-based column of the last character written. The default head has 24 characters, so
    // it starts at 23.
    int column = static_cast<int>(head.size()) - 1;
    std::size_t listed = 0;
    for (const OptionRow& r : option_table) {
        // The "+" forms are left out, so an option is listed under its "-" name.
        if (r.name[0] != '-' || r.usage == USAGE_HIDDEN) continue;
        std::string shown = r.name;
        const char* word = r.usage == USAGE_WORD ? r.usage_word : nullptr;
        if (r.usage == USAGE_LISTED) {
            // Takes the list entries in table order; if there are more USAGE_LISTED rows than
            // entries, the row's own name is shown.
            shown = listed < std::size(usage_list) ? usage_list[listed] : r.name;
            ++listed;
        }
        // The 3 stands for the leading blank and the two brackets, the 3 added for a word for its
        // blank and angle brackets. " [-s <shrink>]" gives 2 + 3 + 6 + 3 = 14 and moves the column
        // from 23 to 37.
        int length = static_cast<int>(shown.size()) + 3;
        if (word) length += static_cast<int>(std::strlen(word)) + 3;
        // An item that would end at column 80 or later goes to a new line. The tab there covers
        // columns 0 to 7 with stops at every eighth column, hence the 7.
        if (column + length >= 80) {
            out += "\n\t";
            column = 7;
        } else {
            out += ' ';
        }
        out += '[';
        out += shown;
        if (word) {
            out += " <";
            out += word;
            out += '>';
        }
        out += ']';
        column += length;
    }
    if (!tail.empty()) {
        out += column + static_cast<int>(tail.size()) - 1 >= 80 ? "\n\t" : " ";
        out += tail;
    }
    out += '\n';
    return out;
}

// Uses the default head and tail from the declaration of usage_text. parse_arguments relies on
// control not coming back from here after a bad argument.
void print_usage() {
    const std::string text = usage_text();
    std::fputs(text.c_str(), stderr);
    runtime::exit_program(1);
}
