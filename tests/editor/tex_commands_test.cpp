// SPDX-License-Identifier: MIT
#include "editor/environment.h"
#include "editor/paths.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/message_box.h"
#include "test_support.h"

#include <cerrno>
#include <vector>

using namespace editor;
using editor_test::write_file;

// Directory and file name are cut at the same separator, the last backslash if there is one and
// otherwise the last slash. With no separator, or only a leading one, the directory is "/".
// directory_of leaves backslashes as they are, so callers that need slashes convert first.
TEST(Paths, SlashFormDirectoryAndFileName) {
    struct Case {
        const char* path;
        const char* slashes;
        const char* directory;
        const char* file;
    } cases[] = {
        {"/docs/paper.tex", "/docs/paper.tex", "/docs", "paper.tex"},
        {"\\docs\\paper.tex", "/docs/paper.tex", "\\docs", "paper.tex"},
        {"/paper.tex", "/paper.tex", "/", "paper.tex"},
        {"paper.tex", "paper.tex", "/", "paper.tex"},
        {"/a\\b/c.tex", "/a/b/c.tex", "/a", "b/c.tex"}, // a backslash wins over a later slash
        {"/docs/", "/docs/", "/docs", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(to_forward_slashes(c.path), c.slashes);
        EXPECT_EQ(directory_of(c.path), c.directory);
        EXPECT_EQ(file_name_of(c.path), c.file);
    }
}

TEST(Paths, DviPathAndOutputBase) {
    EXPECT_EQ(dvi_path_of("/docs/paper.tex"), "/docs/paper.dvi");
    EXPECT_EQ(dvi_path_of("/docs/v1.2/paper"), "/docs/v1.dvi"); // the directory's "." is taken
    // Without a dot in the path nothing is replaced, and no .dvi is added either.
    EXPECT_EQ(dvi_path_of("/docs/paper"), "/docs/paper");
    EXPECT_EQ(output_base_of("/t/bin/latex.exe"), "latex");
    // The folder is dropped before the extension is cut, so the dot in /t.d does not matter here,
    // unlike in dvi_path_of.
    EXPECT_EQ(output_base_of("/t.d/bin/pdflatex"), "pdflatex");
    EXPECT_EQ(tool_path("/t", "latex.exe"), "/t/bin/latex.exe");
    // A root of "/" must not give a doubled slash.
    EXPECT_EQ(tool_path("/", "mf.exe"), "/bin/mf.exe");
    EXPECT_EQ(tool_path("/t", "/usr/bin/latex"), "/usr/bin/latex"); // an absolute path is kept
}

// Options, further arguments and the quoted file name are joined by single spaces even when a part
// is empty, which is why two spaces stand before "paper.tex" when there are no further arguments.
TEST(TexCommands, CommandLinesAndWorkingDirectory) {
    struct Case {
        const char* options;
        const char* args;
        const char* document;
        const char* command_line;
        // The list is what the program receives, one entry per argument. The command line is text
        // for showing: quotes inside a file name are not escaped in it, so it cannot be split back
        // into the same arguments.
        std::vector<std::string> arguments;
        const char* pwd;
    } cases[] = {
        {"-interaction=nonstopmode",
         "",
         "/docs/paper.tex",
         "-interaction=nonstopmode  \"paper.tex\"",
         {"-interaction=nonstopmode", "paper.tex"},
         "/docs"},
        {"", "", "/docs/paper.tex", "  \"paper.tex\"", {"paper.tex"}, "/docs"},
        {"-a",
         "-b",
         "\\docs\\my paper.tex",
         "-a -b \"my paper.tex\"",
         {"-a", "-b", "my paper.tex"},
         "/docs"},
        {"", "", "/paper.tex", "  \"paper.tex\"", {"paper.tex"}, "/"},
        // The option texts are split as typed, quotes grouping words.
        {"-interaction=nonstopmode \"-jobname=a b\"",
         "-8bit",
         "/d/x.tex",
         "-interaction=nonstopmode \"-jobname=a b\" -8bit \"x.tex\"",
         {"-interaction=nonstopmode", "-jobname=a b", "-8bit", "x.tex"},
         "/d"},
        // A name is one argument and never an option, a format or a second argument.
        {"",
         "",
         "/d/-shell-escape\" \"x.tex",
         "  \"./-shell-escape\" \"x.tex\"",
         {"./-shell-escape\" \"x.tex"},
         "/d"},
        {"", "", "/d/&latex.tex", "  \"./&latex.tex\"", {"./&latex.tex"}, "/d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        TeXSettings s;
        s.options = c.options;
        s.args = c.args;
        // Both defaults are turned off here so that the expected lines hold only what the settings
        // and the document name contribute.
        s.synctex = false;
        s.list_every_error = false;
        ToolCommand t = tex_command("/tree", s, c.document);
        EXPECT_EQ(t.program, "/tree/bin/latex.exe");
        EXPECT_EQ(t.command_line, c.command_line);
        EXPECT_EQ(t.arguments, c.arguments);
        EXPECT_EQ(t.pwd, c.pwd);
    }
    // By default SyncTeX, nonstop mode and file:line: errors come first, before the user's own
    // options; an interaction mode or a file-line-error choice of the user's replaces ours.
    struct Default {
        const char* options;
        const char* args;
        // The user's choice is looked for in both option texts, with one or two dashes, and with
        // its value after "=" or as the next word. -synctex=1 stays even beside -synctex=0, which
        // comes later on the line.
        std::vector<std::string> arguments;
        const char* command_line;
    } defaults[] = {
        {"-synctex=0 -x",
         "",
         {"-synctex=1", "-interaction=nonstopmode", "-file-line-error", "-synctex=0", "-x",
          "x.tex"},
         "-synctex=1 -interaction=nonstopmode -file-line-error -synctex=0 -x  \"x.tex\""},
        {"-interaction=errorstopmode",
         "",
         {"-synctex=1", "-file-line-error", "-interaction=errorstopmode", "x.tex"},
         "-synctex=1 -file-line-error -interaction=errorstopmode  \"x.tex\""},
        {"",
         "--interaction batchmode --no-file-line-error",
         {"-synctex=1", "--interaction", "batchmode", "--no-file-line-error", "x.tex"},
         "-synctex=1  --interaction batchmode --no-file-line-error \"x.tex\""},
        {"-file-line-error",
         "",
         {"-synctex=1", "-interaction=nonstopmode", "-file-line-error", "x.tex"},
         "-synctex=1 -interaction=nonstopmode -file-line-error  \"x.tex\""},
    };
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.options);
        TeXSettings s;
        s.options = d.options;
        s.args = d.args;
        ToolCommand t = tex_command("/tree", s, "/d/x.tex");
        EXPECT_EQ(t.arguments, d.arguments);
        EXPECT_EQ(t.command_line, d.command_line);
    }

    // Backslashes are turned into slashes before the path is taken apart, so the working
    // directory, the source position and the DVI path all come out in slash form.
    ToolCommand show = show_in_ovelo_command("/tree", "\\my docs\\a b.tex", 12);
    EXPECT_EQ(show.program, "/tree/bin/ovelo.exe");
    EXPECT_EQ(show.arguments, (std::vector<std::string>{"--source", "12:/my docs/a b.tex",
                                                        "-single", "/my docs/a b.dvi"}));
    EXPECT_EQ(show.pwd, "/my docs");
    // A line of a part: the part's file, the main document's DVI file.
    EXPECT_EQ(
        show_in_ovelo_command("/tree", "/b/main.tex", 3, "/b/chap/one.tex").arguments,
        (std::vector<std::string>{"--source", "3:/b/chap/one.tex", "-single", "/b/main.dvi"}));

    ToolCommand o = ovelo_command("/tree", "/my docs/v1.2/paper");
    EXPECT_EQ(o.program, "/tree/bin/ovelo.exe");
    // A viewer already running takes the file over.
    EXPECT_EQ(o.command_line, "-single \"/my docs/v1.dvi\"");
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"-single", "/my docs/v1.dvi"}));
    // A document without a folder gets "./" in front when its name starts with a dash, so the
    // viewer cannot read it as an option. The quotes in the name stay inside the one argument.
    EXPECT_EQ(ovelo_command("/tree", "-a\" \"b.tex").arguments,
              (std::vector<std::string>{"-single", "./-a\" \"b.dvi"}));
    EXPECT_EQ(o.pwd, "/my docs");
    EXPECT_EQ(ovelo_command("/tree", "/paper.tex").pwd, "/");
}

namespace {
// Copies of the requests in the order they were made. A plain function fills the list, so it lives
// outside the fixture, and SetUp empties it for each test.
std::vector<StartRequest> started;
// What the next start reports: zero or more is the program's exit code, a negative value means it
// could not be started.
int start_result = 0;
// Takes the place of the real starter, so no program runs. On a negative result it sets the last
// error to ENOENT, which is 2 and appears as "Error 2" in the message box.
int record_start(const StartRequest& r) {
    started.push_back(r);
    if (start_result < 0) SetLastError(ENOENT);
    return start_result;
}

// Gives each test an empty request list, no last program, no recorded boxes and fresh output
// directories. The last matters because the output plan looks at real files, and files left by
// another test would change it.
struct RecordingStarts : ::testing::Test {
    void SetUp() override {
        started.clear();
        start_result = 0;
        set_start_proc(record_start);
        set_tex_root("/tree");
        runtime::clear_recorded_message_boxes();
        reset_last_program();
        editor_test::use_private_directories();
    }
    // Takes the recorder out again, so that tests outside this fixture do not go through it.
    void TearDown() override { set_start_proc(nullptr); }
};
} // namespace

TEST_F(RecordingStarts, RunTexSetsPwdForTheRunOnly) {
    TeXSettings s;
    s.options = "-x";
    start_result = 1;
    // The exit code of the program is passed through unchanged, here a 1 as TeX gives after an
    // error.
    EXPECT_EQ(run_tex_on(s, "/docs/paper.tex"), 1);
    ASSERT_EQ(started.size(), 1u);
    // The folder travels in the request itself. PWD, read after the run below, is already back to
    // "/", so this is the only place where the run's folder can still be seen.
    EXPECT_EQ(started[0].working_directory, "/docs");
    EXPECT_EQ(started[0].arguments,
              (std::vector<std::string>{"-synctex=1", "-interaction=nonstopmode",
                                        "-file-line-error", "-x", "paper.tex"}));
    EXPECT_TRUE(started[0].wait);
    EXPECT_EQ(last_program(), "/tree/bin/latex.exe");
    std::string pwd;
    read_env_value("PWD", pwd);
    EXPECT_EQ(pwd, "/");
    EXPECT_TRUE(runtime::recorded_message_boxes().empty()); // a failed run is no error

    start_result = 0;
    run_ovelo_on("/docs/paper.tex");
    ASSERT_EQ(started.size(), 2u);
    // The viewer stays open beside the editor, so the request must not ask to wait for it.
    EXPECT_FALSE(started[1].wait);
    EXPECT_EQ(started[1].working_directory, "/docs");
    read_env_value("PWD", pwd);
    EXPECT_EQ(pwd, "/docs"); // stays for the viewer
}

TEST_F(RecordingStarts, FailedStartShowsProgramLineAndError) {
    start_result = -1;
    EXPECT_EQ(run_tex_on(TeXSettings{}, "/docs/paper.tex"), -1);
    // Three spaces follow -file-line-error because the user's options and the further arguments
    // are both empty: each still brings its separating space, and the file name adds the third.
    EXPECT_EQ(editor_test::last_box_text(),
              "/tree/bin/latex.exe -synctex=1 -interaction=nonstopmode -file-line-error   "
              "\"paper.tex\": Error 2");
    EXPECT_EQ(runtime::recorded_message_boxes().back().type, unsigned(MB_OK | MB_ICONERROR));
    std::string pwd;
    read_env_value("PWD", pwd);
    // PWD goes back to "/" after a failed start just as after a finished run.
    EXPECT_EQ(pwd, "/");
    EXPECT_EQ(last_program(), "/tree/bin/latex.exe"); // recorded before the attempt

    run_ovelo_on("/docs/paper.tex");
    EXPECT_EQ(editor_test::last_box_text(),
              "/tree/bin/ovelo.exe -single \"/docs/paper.dvi\": Error 2");
}

TEST_F(RecordingStarts, LastOutputPlan) {
    EXPECT_EQ(plan_last_output().notice, "No command executed yet");

    run_tex_on(TeXSettings{}, "/docs/paper.tex");
    // The files are named after the last program without folder and extension: /tree/bin/latex.exe
    // gives "latex". Nothing has written them yet, since the recorder starts no program.
    std::string out = runtime::stdout_file_for("latex");
    std::string err = runtime::stderr_file_for("latex");
    EXPECT_EQ(plan_last_output().notice, "No output available"); // neither file exists
    write_file(out, "");
    write_file(err, "");
    EXPECT_EQ(plan_last_output().notice, "No output available"); // both empty

    write_file(out, "This is TeX\n");
    OutputPlan only_out = plan_last_output();
    // The error file exists but is empty, so it is left out of the plan.
    ASSERT_EQ(only_out.files.size(), 1u);
    EXPECT_EQ(only_out.files[0].title, "latex-stdout.txt");

    write_file(err, "oops\n");
    OutputPlan both = plan_last_output();
    EXPECT_EQ(both.notice, "");
    ASSERT_EQ(both.files.size(), 2u);
    EXPECT_EQ(both.files[0].title, "latex-stderr.txt"); // the error stream first
    EXPECT_EQ(both.files[1].path, out);

    // The latex files still hold text at this point. The plan follows the last program started, so
    // only the viewer's output may appear.
    run_ovelo_on("/docs/paper.tex");
    write_file(runtime::stdout_file_for("ovelo"), "x");
    OutputPlan ovelo = plan_last_output();
    ASSERT_EQ(ovelo.files.size(), 1u);
    EXPECT_EQ(ovelo.files[0].title, "ovelo-stdout.txt");
}

TEST(TexCommands, OutputTextGetsCarriageReturns) {
    // A carriage return goes in front of each newline without a look at what precedes it, so
    // "\r\n" in the input becomes "\r\r\n".
    EXPECT_EQ(output_text_of("a\nb\r\n"), "a\r\nb\r\r\n");
    // The byte E9 with no continuation bytes after it is invalid UTF-8. Read as Latin-1 it is
    // U+00E9, which is C3 A9 in UTF-8.
    EXPECT_EQ(output_text_of("caf\xe9\n"), "caf\xc3\xa9\r\n"); // not UTF-8: Latin-1
}
