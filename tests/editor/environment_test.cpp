// SPDX-License-Identifier: MIT
#include "editor/environment.h"
#include "platform/runtime/message_box.h"
#include "test_support.h"

#include <cstdlib>

using namespace editor;

// The program's name and the directory holding it are both removed; when nothing remains, the root
// is "/".
TEST(Environment, TreeRootFromProgramPath) {
    EXPECT_EQ(tex_root_from_program_path("/opt/TeXRoot/bin/quillet"), "/opt/TeXRoot"); // case kept
    EXPECT_EQ(tex_root_from_program_path("/work/build-x/tree/bin/quillet"), "/work/build-x/tree");
    EXPECT_EQ(tex_root_from_program_path("/bin/quillet"), "/");
    EXPECT_EQ(tex_root_from_program_path("quillet"), "/");
}

// Entries are compared whole and with case, so /Tree/binaries does not count as /Tree/bin. A
// missing entry goes at the end, leaving the order of the user's own directories as it was.
TEST(Environment, PathGainsTreeBinOnce) {
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"/usr/bin:/bin", "/usr/bin:/bin:/Tree/bin"},
        {"/usr/bin:/Tree/bin", "/usr/bin:/Tree/bin"},
        {"/Tree/bin:/usr/bin", "/Tree/bin:/usr/bin"},
        {"/usr/bin:/tree/bin", "/usr/bin:/tree/bin:/Tree/bin"}, // other case: another directory
        {"/usr/bin:/Tree/binaries", "/usr/bin:/Tree/binaries:/Tree/bin"},
        {"", "/Tree/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The flag says that PATH is set, so the empty string here is a set but empty PATH and
        // gains no stray colon.
        EXPECT_EQ(path_with_tree_bin(c.path, true, "/Tree"), c.result);
    }
    // No PATH at all: the system's default search path stays reachable.
    std::string absent = path_with_tree_bin("", false, "/Tree");
    EXPECT_NE(absent.find("/usr/bin"), std::string::npos);
    // The tree's entry, with its colon, is 10 characters long and must come last.
    EXPECT_EQ(absent.substr(absent.size() - 10), ":/Tree/bin");
}

TEST(Environment, SetupPublishesTheTree) {
    editor_test::SavedEnv saved_path("PATH");
    editor_test::SavedEnv saved_cnf("TEXMFCNF");
    setenv("PATH", "/usr/bin:/bin", 1);
    environment_setup("/opt/My Tree/bin/quillet");
    EXPECT_EQ(tex_root(), "/opt/My Tree");
    std::string value;
    // A successful read returns the length of the value: "/opt/My Tree/cfg" has 16 characters and
    // the colon makes 17. In a TeX search path a trailing colon adds the default path.
    EXPECT_EQ(read_env_value("TEXMFCNF", value), 17);
    EXPECT_EQ(value, "/opt/My Tree/cfg:");
    read_env_value("PATH", value);
    EXPECT_EQ(value, "/usr/bin:/bin:/opt/My Tree/bin");
    environment_setup("/opt/My Tree/bin/quillet"); // a second start adds nothing
    read_env_value("PATH", value);
    EXPECT_EQ(value, "/usr/bin:/bin:/opt/My Tree/bin");

    unsetenv("QUILLET_TEST_ABSENT");
    // Reading an absent variable must return -1 and also empty the string, so that no old value
    // survives.
    value = "stale";
    EXPECT_EQ(read_env_value("QUILLET_TEST_ABSENT", value), -1);
    EXPECT_EQ(value, "");
    EXPECT_EQ(write_env_value("QUILLET_TEST_ABSENT", "x"), 0);
    EXPECT_EQ(write_env_value("", "x"), -1);
    unsetenv("QUILLET_TEST_ABSENT");
}

TEST(Environment, TexmfCnfValues) {
    std::string root = editor_test::fresh_directory();
    // The reader looks for cfg/texmf.cnf under this root, so it must be set before any lookup.
    set_tex_root(root);
    // A name matches as a prefix at the very start of a line, and the first match decides even if
    // it has no value. The value ends at the first colon or semicolon, so "= ;/t/pk" gives an
    // empty one and counts as not found. Trailing spaces stay, a carriage return does not, and
    // variables are not expanded.
    struct Case {
        const char* file;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"PKFONTS = /t/fonts/pk//;$TEXMF/fonts/pk//\n", "PKFONTS", true, "/t/fonts/pk//"},
        {"PKFONTS=/t/pk:/other\n", "PKFONTS", true, "/t/pk"},
        {"% comment\r\nTFMFONTS =  /t/tfm  \r\n", "TFMFONTS", true, "/t/tfm  "},
        {"PKFONTS\nPKFONTS = /t/pk\n", "PKFONTS", false, ""}, // the first line decides
        {"PKFONTS = ;/t/pk\n", "PKFONTS", false, ""},
        {"PKFONTS_ljfour = /t/lj\nPKFONTS = /t/pk\n", "PKFONTS", true, "/t/lj"}, // a plain prefix
        {" PKFONTS = /t/pk\n", "PKFONTS", false, ""},
        {"TFMFONTS = /t/tfm\n", "PKFONTS", false, ""},
        {"PKFONTS = $VARTEXFONTS/pk\n", "PKFONTS", true, "$VARTEXFONTS/pk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        editor_test::write_file(root + "/cfg/texmf.cnf", c.file);
        // A failed lookup must leave the caller's string alone, unlike read_env_value, which
        // empties it.
        std::string result = "unchanged";
        EXPECT_EQ(read_texmf_cnf_value(c.name, result), c.found);
        EXPECT_EQ(result, c.found ? c.value : "unchanged");
    }

    // Earlier boxes are cleared so that the text checked below can only come from the failed open.
    runtime::clear_recorded_message_boxes();
    set_tex_root(root + "/missing");
    std::string result;
    EXPECT_FALSE(read_texmf_cnf_value("PKFONTS", result));
    EXPECT_EQ(editor_test::last_box_text(), "Cannot open " + root + "/missing/cfg/texmf.cnf");
}
