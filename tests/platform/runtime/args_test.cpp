// SPDX-License-Identifier: MIT
#include "platform/runtime/args.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Words words;
};

// Blanks and tabs split words outside quotes. A quote only switches that on and off and is
// dropped, so a"b c"d is one word, an empty pair makes an empty word, and an unclosed quote runs
// to the end. A backslash is an ordinary character: in \"x it stays, and the quote after it still
// opens a quoted part.
TEST(BuildArgv, SplitsByTheOneRule) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"latex", {"latex"}},
        {"  a\tb   c  ", {"a", "b", "c"}},
        // The editor's TeX line with both option fields empty: two blanks, then the file.
        {"  \"paper.tex\"", {"paper.tex"}},
        {"\"/docs/my paper.dvi\"", {"/docs/my paper.dvi"}},
        {"-x \"two words\" tail", {"-x", "two words", "tail"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed quote runs on", {"unclosed quote runs on"}},
        {"C:\\tree\\bin\\ \\\"x", {"C:\\tree\\bin\\", "\\x"}},
        {"\"tab\tinside\"", {"tab\tinside"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(runtime::build_argv(c.line), c.words) << "line: [" << c.line << "]";
}

// Empty words and words with a blank or tab survive only if they are quoted. The word ending in a
// backslash must not swallow the separator after it.
TEST(BuildArgv, MakeCommandLineSplitsBackIntoTheSameWords) {
    const Words cases[] = {
        {},
        {"plain"},
        {"with blank", "", "tab\there", "/docs/a.dvi"},
        {"C:\\dir\\", "x"},
    };
    for (const Words& words : cases) {
        std::string line = runtime::make_command_line(words);
        EXPECT_EQ(runtime::build_argv(line), words) << "line: [" << line << "]";
    }
    EXPECT_EQ(runtime::make_command_line({"a b", "c"}), "\"a b\" c");
    // Quotes cannot be carried; they are dropped rather than splitting the word.
    EXPECT_EQ(runtime::build_argv(runtime::make_command_line({"say \"hi\""})), Words{"say hi"});
}

// Only a hyphen in first place matters, so a path with one further on is unchanged, and an empty
// name stays empty rather than becoming a directory.
TEST(FileArgument, ANameNeverReadsAsAnOption) {
    EXPECT_EQ(runtime::file_argument("-shell-escape.tex"), "./-shell-escape.tex");
    EXPECT_EQ(runtime::file_argument("-"), "./-");
    EXPECT_EQ(runtime::file_argument("paper.tex"), "paper.tex");
    EXPECT_EQ(runtime::file_argument("/docs/-x.dvi"), "/docs/-x.dvi");
    EXPECT_EQ(runtime::file_argument(""), "");
}

// Blanks and quotes in a value neither split nor join words, while quotes in the command itself do
// group: "%f:%l" with the file a b gives the single word a b:17. A file name that starts with a
// hyphen gets ./ in front, and %% is left as it stands.
TEST(ExpandCommand, ValuesStayInsideTheirWord) {
    struct Case {
        const char* command;
        const char* file;
        Words words;
    } cases[] = {
        {"quillet +%l %f", "/docs/my \"paper\".tex", {"quillet", "+17", "/docs/my \"paper\".tex"}},
        {"quillet +%l %f", "-x\" \"y.tex", {"quillet", "+17", "./-x\" \"y.tex"}},
        {"ed \"%f:%l\" --", "a b", {"ed", "a b:17", "--"}},
        {"ed %f%%", "%l", {"ed", "%l%%"}}, // a value is never expanded again
        {"ed", "x", {"ed"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::expand_command(c.command, {{"%f", c.file}, {"%l", "17"}}), c.words)
            << c.command << " / " << c.file;
}

// Only the word with a blank is quoted, so the line splits back into the same arguments. With the
// program name alone the line is empty.
TEST(BuildArgv, CommandLineFromArgvSkipsTheProgramName) {
    const char* argv[] = {"ovelo", "-s", "3", "/docs/my paper.dvi"};
    std::string line = runtime::command_line_from_argv(4, argv);
    EXPECT_EQ(line, "-s 3 \"/docs/my paper.dvi\"");
    EXPECT_EQ(runtime::command_line_from_argv(1, argv), "");
}

} // namespace
