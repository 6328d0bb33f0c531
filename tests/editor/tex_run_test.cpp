// SPDX-License-Identifier: MIT
// Run TeX with the real latex of the system.
#include "editor/environment.h"
#include "editor/output_line.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "platform/runtime/dirs.h"
#include "test_support.h"

#include <sstream>
#include <unistd.h>

using namespace editor;

namespace {
// The number of the first output line that names a source line, or -1.
int first_named_line(const std::string& output) {
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (int n = place_in_output_line(line).line; n > 0) return n;
    return -1;
}
} // namespace

TEST(RunTexRealTools, OverfullBoxAndError) {
    std::string dir = editor_test::fresh_directory();
    editor_test::use_private_directories();
    set_tex_root(dir + "/tree"); // no bin of its own: latex comes from PATH
    reset_last_program();
    TeXSettings s;

    editor_test::write_file(dir + "/doc dir/over.tex",
                            "\\documentclass{article}\n"
                            "\\begin{document}\n"
                            "\n"
                            "\\hbox to 1in{A box that is far too wide for one inch}\n"
                            "\\end{document}\n");
    EXPECT_EQ(run_tex_on(s, dir + "/doc dir/over.tex"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/doc dir/over.dvi"));
    OutputPlan plan = plan_last_output();
    ASSERT_EQ(plan.files.size(), 1u) << plan.notice;
    EXPECT_EQ(plan.files[0].title, "latex-stdout.txt");
    std::string output = editor_test::read_file(plan.files[0].path);
    EXPECT_NE(output.find("Overfull \\hbox"), std::string::npos) << output;
    EXPECT_EQ(first_named_line(output), 4);

    editor_test::write_file(dir + "/doc dir/error.tex", "\\documentclass{article}\n"
                                                        "\\begin{document}\n"
                                                        "\\undefinedcommand\n"
                                                        "\\end{document}\n");
    EXPECT_EQ(run_tex_on(s, dir + "/doc dir/error.tex"), 1); // ends at the error, asks nothing
    std::string error_output = editor_test::read_file(runtime::stdout_file_for("latex"));
    EXPECT_NE(error_output.find("l.3"), std::string::npos) << error_output;
    EXPECT_EQ(error_output.find("Overfull"), std::string::npos); // emptied at each start
    EXPECT_EQ(first_named_line(error_output), 3);                // "l.3"
}

// A document named to look like options beside one that runs a shell command: the name must
// reach latex as one file argument, so shell escape is never switched on.
TEST(RunTexRealTools, AFileNameIsNeverAnOption) {
    std::string dir = editor_test::fresh_directory();
    editor_test::use_private_directories();
    set_tex_root(dir + "/tree");
    TeXSettings s;
    s.options = "-interaction=nonstopmode";
    editor_test::write_file(dir + "/x.tex",
                            "\\immediate\\write18{echo ran > ran.txt}\\relax\\bye\n");
    std::string hostile = dir + "/-shell-escape\" \"x.tex";
    editor_test::write_file(hostile, "\\relax\\bye\n");
    run_tex_on(s, hostile);
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran.txt"));
    std::string output = editor_test::read_file(runtime::stdout_file_for("latex"));
    EXPECT_NE(output.find("restricted \\write18 enabled"), std::string::npos) << output;

    // A name that only begins with '-' is still the document TeX reads.
    std::string dash = dir + "/-draftmode.tex";
    editor_test::write_file(dash, "\\documentclass{article}\\begin{document}x\\end{document}\n");
    EXPECT_EQ(run_tex_on(s, dash), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/-draftmode.dvi"));
}

// A TeX program given by its absolute path is run as that file, wherever the tree is.
TEST(RunTexRealTools, AbsoluteProgramPath) {
    std::string dir = editor_test::fresh_directory();
    editor_test::use_private_directories();
    set_tex_root(dir + "/tree");
    reset_last_program();
    std::string latex;
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string d; latex.empty() && std::getline(path, d, ':');)
        if (!d.empty() && d.front() == '/' && access((d + "/latex").c_str(), X_OK) == 0)
            latex = d + "/latex";
    ASSERT_FALSE(latex.empty()) << "no latex on PATH";
    TeXSettings s;
    s.program = latex;
    editor_test::write_file(dir + "/doc.tex",
                            "\\documentclass{article}\\begin{document}x\\end{document}\n");
    EXPECT_EQ(run_tex_on(s, dir + "/doc.tex"), 0);
    EXPECT_EQ(last_program(), latex);
    EXPECT_TRUE(std::filesystem::exists(dir + "/doc.dvi"));
}
