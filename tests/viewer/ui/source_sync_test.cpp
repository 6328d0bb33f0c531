// SPDX-License-Identifier: MIT
// The source position's forms (command line, hand-over record) and the editor command's words.
#include "tests/viewer/ui/ui_support.h"
#include "viewer/ui/source_sync.h"

namespace ui_test {
namespace {

TEST(EditorCommand, FileAndLineGoInsideTheSplitWords) {
    struct Case {
        const char* command;
        const char* file;
        std::vector<std::string> words;
    } cases[] = {
        {"quillet +%l %f", "/d/a.tex", {"quillet", "+12", "/d/a.tex"}},
        // A name with blanks or quotes stays one word, wherever %f stands.
        {"quillet +%l %f", "/my docs/a b.tex", {"quillet", "+12", "/my docs/a b.tex"}},
        {"ed --file=%f", "/d/it's \"x\".tex", {"ed", "--file=/d/it's \"x\".tex"}},
        // Quotes in the configured command group its own words; %% is a percent sign.
        {"\"/opt/my editor/bin/ed\" -c \"goto %l\" %f",
         "/d/a.tex",
         {"/opt/my editor/bin/ed", "-c", "goto 12", "/d/a.tex"}},
        {"ed %l%% %x %", "/d/a.tex", {"ed", "12%", "%x", "%"}},
        // A file that is itself "%l" is not expanded again.
        {"ed %f", "%l", {"ed", "%l"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor_words(c.command, c.file, 12), c.words) << c.command;
}

// An entry of blanks counts as none, so setting two spaces brings the default back.
TEST_F(UiTest, EditorCommandComesFromToolsOrTheDefault) {
    EXPECT_EQ(editor_command(), "quillet +%l %f");
    set_entry("Tools", "editor", "emacsclient +%l %f");
    EXPECT_EQ(editor_command(), "emacsclient +%l %f");
    set_entry("Tools", "editor", "  ");
    EXPECT_EQ(editor_command(), "quillet +%l %f");
}

// The first colon ends the number, so "3:/a b/c:d.tex" keeps its second colon in the name. Lines
// count from 1, and 99999999999, too large for a 32-bit int, is refused instead of wrapping to
// some other line.
TEST(SourcePosition, LineColonFile) {
    struct Case {
        const char* text;
        bool valid;
        int line;
        const char* file;
    } cases[] = {
        {"12:doc.tex", true, 12, "doc.tex"},
        {"3:/a b/c:d.tex", true, 3, "/a b/c:d.tex"},
        {"0:doc.tex", false, 0, ""},
        {"-1:doc.tex", false, 0, ""},
        {"x:doc.tex", false, 0, ""},
        {"12:", false, 0, ""},
        {":doc.tex", false, 0, ""},
        {"12", false, 0, ""},
        {"99999999999:doc.tex", false, 0, ""},
    };
    for (const Case& c : cases) {
        auto position = parse_source_position(c.text);
        ASSERT_EQ(position.has_value(), c.valid) << c.text;
        // A refused row has no position to read; its 0 and "" are never compared.
        if (!position) continue;
        EXPECT_EQ(position->line, c.line);
        EXPECT_EQ(position->file, c.file);
    }
}

TEST_F(UiTest, SourceOptionIsTakenOffTheArguments) {
    char a0[] = "ovelo", a1[] = "-s", a2[] = "2", a3[] = "--source=7:sub/doc.tex", a4[] = "doc";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    int argc = 5;
    take_source_option(argc, argv);
    // Removing the option moves "doc" from index 4 to 3, and the closing null pointer moves down
    // with it.
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[3], "doc");
    EXPECT_EQ(argv[4], nullptr);
    ASSERT_TRUE(source_request);
    EXPECT_EQ(source_request->line, 7);
    // The relative name is completed with the working directory, which SetUp made the test's own.
    EXPECT_EQ(source_request->file, dir + "/sub/doc.tex");
    // This global outlives the test and reset_state does not clear it.
    source_request.reset();

    for (const char* bad : {"--source", "--source=doc.tex"}) {
        char b0[] = "ovelo";
        // The argument vector holds pointers to writable characters, so the literal is copied
        // first.
        std::string copy = bad;
        char* bargv[] = {b0, copy.data(), nullptr};
        int bargc = 2;
        Outcome o = run_caught([&] { take_source_option(bargc, bargv); });
        EXPECT_EQ(o.exit_code, 1) << bad;
        EXPECT_NE(o.err.find("--source needs LINE:FILE"), std::string::npos) << o.err;
    }
    source_request.reset();
}

TEST(SourcePosition, HandOverRecord) {
    // 70000 is 0x11170, so the low byte first gives 0x70, 0x11, 0x01; a line above 65535 shows
    // that the third byte counts.
    SourcePosition sent{"/my docs/doc.tex", 70000};
    auto bytes = encode_source_position(sent);
    // Four bytes of line number, the name, then its NUL.
    ASSERT_EQ(bytes.size(), 4 + sent.file.size() + 1);
    EXPECT_EQ(bytes[0], 0x70);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[2], 0x01);
    SourcePosition got;
    ASSERT_TRUE(decode_source_position(bytes.data(), bytes.size(), got));
    EXPECT_EQ(got.file, sent.file);
    EXPECT_EQ(got.line, sent.line);
    // Cut short, without its NUL, with line 0 or an empty name: refused.
    EXPECT_FALSE(decode_source_position(bytes.data(), bytes.size() - 1, got));
    // Five bytes hold the number and only the name's first character.
    EXPECT_FALSE(decode_source_position(bytes.data(), 5, got));
    auto zero = encode_source_position({"/d.tex", 0});
    EXPECT_FALSE(decode_source_position(zero.data(), zero.size(), got));
    auto empty = encode_source_position({"", 3});
    EXPECT_FALSE(decode_source_position(empty.data(), empty.size(), got));
}

} // namespace
} // namespace ui_test
