// SPDX-License-Identifier: MIT
// Argument vectors from command lines.
//
// A command line is one text, as a program on the device receives it: the arguments only,
// without the program's own name. build_argv splits it by one fixed rule, the same for the
// viewer's start-up and for every program the editor starts:
//   - words are separated by runs of blanks and tabs;
//   - a double quote switches quoting on or off and is itself dropped, so "a b" is one word
//     and a"b c"d is the single word ab cd; a quote left open runs to the end of the line;
//   - "" on its own is one empty word;
//   - a backslash is an ordinary character (device paths are full of them), so there is no
//     way to put a double quote inside a word.
// Nothing here allocates beyond the returned values; there is no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// The words of `command_line`, in order.
std::vector<std::string> build_argv(std::string_view command_line);

// The command line that build_argv splits back into `words`: words joined by one blank, a word
// that is empty or holds a blank or tab is put in double quotes. Double quotes inside a word
// cannot be represented and are dropped.
std::string make_command_line(const std::vector<std::string>& words);

// A file name as one argument of a child: "./" is put in front of a name that begins with '-',
// so that no program reads it as an option. Other names are returned unchanged.
std::string file_argument(std::string_view name);

// The words of a command template with placeholders filled in: `command_template` is split by
// build_argv first, then every occurrence of each pattern inside a word is replaced by its
// value. A value (a file name, a line number) therefore stays inside its word whatever blanks
// or quotes it holds; a word that is exactly a pattern becomes the value through
// file_argument. Patterns are tried in the order given at each position.
struct Substitution {
    std::string_view pattern; // "%f"
    std::string_view value;
};
std::vector<std::string> expand_command(std::string_view command_template,
                                        const std::vector<Substitution>& substitutions);

// For a Linux main(): the command line of argv[1] .. argv[argc - 1].
std::string command_line_from_argv(int argc, const char* const* argv);

} // namespace runtime
