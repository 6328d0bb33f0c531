// SPDX-License-Identifier: MIT
#include "editor/environment.h"
#include "editor/font_generation.h"
#include "editor/run_program.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/message_box.h"
#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace editor;
using editor_test::read_file;
using editor_test::write_file;
namespace fs = std::filesystem;

// Font generation is checked from the naming of files up to the installed fonts. Functions that
// only compute names, magnifications and command lines come first, then the settings kept in the
// profile. The FakeTools fixture then runs generate_font with fake_tools as the start procedure,
// which records each request and writes the files the real programs would leave. Its results and
// counters are globals, so SetUp resets them before each test and TearDown takes the fake out
// again. The last tests run the real Metafont and gftopk, once alone and once in two forked
// processes.
TEST(FontGeneration, MagResolutionAndNames) {
    double mag = mag_for(55, 600);
    EXPECT_NEAR(mag, 0.091666, 1e-6);
    // The resolution comes from base and magnification: 600 * 0.0916667 gives 55, which then
    // becomes the number in the pk and gf extensions. The tfm and log names carry no resolution.
    FontGenPlan p = plan_font_generation("cmr10.mf", 600, mag);
    EXPECT_EQ(p.input, "cmr10");
    EXPECT_EQ(p.resolution, 55);
    EXPECT_EQ(p.pk, "cmr10.55pk");
    EXPECT_EQ(p.gf, "cmr10.55gf");
    EXPECT_EQ(p.tfm, "cmr10.tfm");
    EXPECT_EQ(p.log, "cmr10.log");

    FontGenPlan half = plan_font_generation("cmr10", 600, mag_for(300, 600));
    EXPECT_EQ(half.pk, "cmr10.300pk");
    ToolCommand mf = mf_command("/tree", "ljfour", 0.5, half.input, "/scratch");
    EXPECT_EQ(mf.program, "/tree/bin/mf.exe");
    // The leading backslash matters: Metafont takes a first line without one as the name of a file
    // to input. nonstopmode keeps it from waiting at a prompt after an error.
    EXPECT_EQ(mf.command_line, "\\mode:=ljfour; mag:=0.500000; nonstopmode; input cmr10");
    EXPECT_EQ(mf.arguments, std::vector<std::string>{mf.command_line}); // Metafont's first line
    EXPECT_EQ(mf.pwd, "/scratch");
    ToolCommand gftopk = gftopk_command("/tree", "/scratch", half.gf, half.pk);
    EXPECT_EQ(gftopk.program, "/tree/bin/gftopk.exe");
    EXPECT_EQ(gftopk.command_line, "/scratch/cmr10.300gf /scratch/cmr10.300pk");
    EXPECT_EQ(gftopk.arguments,
              (std::vector<std::string>{"/scratch/cmr10.300gf", "/scratch/cmr10.300pk"}));
    // A blank in the directory puts quotes into command_line only. The arguments are separate
    // strings already, where quotes would become part of the file names.
    ToolCommand blank = gftopk_command("/t", "/my scratch", "a.gf", "a.pk");
    EXPECT_EQ(blank.command_line, "\"/my scratch/a.gf\" \"/my scratch/a.pk\"");
    EXPECT_EQ(blank.arguments, (std::vector<std::string>{"/my scratch/a.gf", "/my scratch/a.pk"}));

    // A directory's dot is no extension, and the output files carry the file name only.
    FontGenPlan dir = plan_font_generation("/src/v1.2/logo8", 600, 1.0);
    // The extension is looked for behind the last slash. Cutting at the last dot of the whole path
    // would leave "/src/v1".
    EXPECT_EQ(dir.input, "/src/v1.2/logo8");
    EXPECT_EQ(dir.pk, "logo8.600pk");
    EXPECT_EQ(plan_font_generation("/src/logo8.mf", 600, 1.0).input, "/src/logo8");

    // Trailing slashes, kpathsea's mark for searching subdirectories, are dropped to get a
    // directory to write to, but the root must not shrink to an empty string.
    EXPECT_EQ(directory_of_path_element("/t/fonts/pk//"), "/t/fonts/pk");
    EXPECT_EQ(directory_of_path_element("/"), "/");
    const char* home = std::getenv("HOME");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    std::string saved = home ? home : "";
    setenv("HOME", "/h", 1);
    EXPECT_EQ(directory_of_path_element("~/.cache/ovelo/fonts/pk//"), "/h/.cache/ovelo/fonts/pk");
    // Only "~/" stands for HOME; a tilde followed by a user's name is left as it is.
    EXPECT_EQ(directory_of_path_element("~other/pk"), "~other/pk");
    setenv("HOME", saved.c_str(), 1);
    const char* fonts = std::getenv("OVELO_FONT_DIR");
    std::string saved_fonts = fonts ? fonts : "";
    setenv("OVELO_FONT_DIR", "/c/ovelo/fonts", 1);
    EXPECT_EQ(directory_of_path_element("$OVELO_FONT_DIR/pk//"), "/c/ovelo/fonts/pk");
    if (fonts)
        setenv("OVELO_FONT_DIR", saved_fonts.c_str(), 1);
    else
        unsetenv("OVELO_FONT_DIR");
}

TEST(FontGeneration, SettingsInTheProfile) {
    MemoryProfile store;
    set_profile(store.profile());
    // The store is still empty, so these are the defaults.
    FontGenSettings d = read_fontgen_settings();
    EXPECT_EQ(d.font_name, "cmr10");
    EXPECT_EQ(d.mode, "ljfour");
    EXPECT_EQ(d.dpi, 600);
    EXPECT_EQ(d.base_dpi, 600);
    EXPECT_EQ(d.mag, 1.0);
    d.dpi = 55;
    d.mag = mag_for(55, 600);
    write_fontgen_settings(d);
    // The profile holds the magnification with two decimals: 55 / 600 = 0.091667 is written as
    // "0.09", and that is what the next read returns.
    EXPECT_EQ((store.values[{"FontGen", "Mag"}]), "0.09");
    EXPECT_EQ((store.values[{"FontGen", "DPI"}]), "55");
    EXPECT_EQ((store.values[{"FontGen", "BDPI"}]), "600");
    EXPECT_NEAR(read_fontgen_settings().mag, 0.09, 1e-9);
}

namespace {
// Plays Metafont and gftopk: writes the files they would write, or fails as told.
int fake_mf_result = 0;
int fake_gftopk_result = 0;
// Each start in the order it happened, failed ones included, since fake_tools records before it
// looks at the result it should give.
std::vector<StartRequest> starts;
int shown_outputs = 0;

// Tells the two programs apart by the path in the request; whatever is not mf.exe is treated as
// gftopk.
int fake_tools(const StartRequest& r) {
    starts.push_back(r);
    if (r.program.find("mf.exe") != std::string::npos) {
        if (fake_mf_result == 0) {
            // The names are fixed, so a test with this fake has to generate cmr10 at 55 dpi, or
            // gftopk's input would not match what Metafont left.
            write_file(r.working_directory + "/cmr10.55gf", "gf");
            write_file(r.working_directory + "/cmr10.tfm", "tfm");
            write_file(r.working_directory + "/cmr10.log", "log");
        }
        return fake_mf_result;
    }
    if (fake_gftopk_result == 0) {
        // The second argument is the PK file to write. at() throws if the request has too few
        // arguments, so a wrong command line cannot pass unnoticed.
        write_file(r.arguments.at(1), "new pk");
    }
    return fake_gftopk_result;
}
// Given to generate_font as the callback that shows a tool's output; the count tells how often it
// was called.
void count_output() {
    ++shown_outputs;
}

struct FakeTools : ::testing::Test {
    std::string root;
    std::string scratch;
    void SetUp() override {
        root = editor_test::fresh_directory();
        editor_test::use_private_directories();
        scratch = runtime::scratch_directory_path();
        set_tex_root(root);
        // PKFONTS gets a second element, so the tests also show that the font goes to the first
        // one.
        write_file(root + "/cfg/texmf.cnf", "PKFONTS = " + root +
                                                "/fonts/pk//;$TEXMF/x\nTFMFONTS = " + root +
                                                "/fonts/tfm//\n");
        // Both target directories must exist beforehand: generate_font reports copy_failed for a
        // missing one in the tree, as ConfigurationAndCopyFailures shows.
        fs::create_directories(root + "/fonts/pk");
        fs::create_directories(root + "/fonts/tfm");
        fake_mf_result = fake_gftopk_result = 0;
        starts.clear();
        shown_outputs = 0;
        set_start_proc(fake_tools);
        runtime::clear_recorded_message_boxes();
    }
    void TearDown() override { set_start_proc(nullptr); }
    // The dpi and the magnification belong together and match the file names fake_tools writes;
    // the other fields keep their defaults.
    FontGenSettings settings() {
        FontGenSettings s;
        s.dpi = 55;
        s.mag = mag_for(55, 600);
        return s;
    }
};
} // namespace

TEST_F(FakeTools, InstallsAndCleansUp) {
    write_file(root + "/fonts/pk/cmr10.55pk", "old pk");
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::installed);
    ASSERT_EQ(starts.size(), 2u);
    // Metafont works in a directory of its own in the scratch directory, which goes afterwards.
    EXPECT_EQ(fs::path(starts[0].working_directory).parent_path(), fs::path(scratch));
    EXPECT_EQ(starts[0].arguments,
              std::vector<std::string>{"\\mode:=ljfour; mag:=0.091667; nonstopmode; input cmr10"});
    // gftopk runs in the root directory, which works because its arguments are absolute paths.
    EXPECT_EQ(starts[1].working_directory, "/");
    EXPECT_EQ(read_file(root + "/fonts/pk/cmr10.55pk"), "new pk"); // replaced
    EXPECT_EQ(read_file(root + "/fonts/tfm/cmr10.tfm"), "tfm");
    // The scratch directory itself stays, only the generation's own directory in it is removed.
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
    std::string pwd;
    read_env_value("PWD", pwd);
    EXPECT_EQ(pwd, "/");
}

// An installed tree that its users cannot write: the fonts go to the user's own directories
// in front of the tree's, created with the first font.
TEST_F(FakeTools, InstallsIntoTheUsersOwnDirectoriesFirst) {
    std::string home = editor_test::fresh_directory();
    const char* old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    // Replaces the file SetUp wrote. Neither directory under the new home exists yet, so the
    // generation has to create them before it copies.
    write_file(root + "/cfg/texmf.cnf", "PKFONTS = ~/.cache/ovelo/fonts/pk//;" + root +
                                            "/fonts/pk//\nTFMFONTS = ~/.cache/ovelo/fonts/tfm//;" +
                                            root + "/fonts/tfm//\n");
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::installed);
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(read_file(home + "/.cache/ovelo/fonts/pk/cmr10.55pk"), "new pk");
    EXPECT_EQ(read_file(home + "/.cache/ovelo/fonts/tfm/cmr10.tfm"), "tfm");
    EXPECT_FALSE(fs::exists(root + "/fonts/pk/cmr10.55pk"));
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
}

// A second generation that runs while the first one's Metafont works (a second Quillet, or the
// viewer making a font): each finds its own files, and neither removes the other's.
TEST_F(FakeTools, TwoGenerationsAtOnceKeepTheirOwnFiles) {
    // The lambda below captures nothing and reaches the fixture and the inner result through these
    // statics. They are assigned anew on each run because a static is initialised only once.
    static FakeTools* fixture;
    static FontGenResult inner;
    fixture = this;
    // A value that survives only if the nested generation never ran, which the check on inner
    // would then catch.
    inner = FontGenResult::bad_settings;
    set_start_proc([](const StartRequest& r) {
        int result = fake_tools(r);
        // True only in the first start, so the nested generation does not nest again. The order is
        // outer Metafont (1), inner Metafont (2), inner gftopk (3), outer gftopk (4).
        if (starts.size() == 1) { // the first Metafont has written its files
            FontGenSettings other = fixture->settings();
            other.font_name = "cmr10"; // the same TFM, another size
            other.dpi = 55;
            inner = generate_font(other, count_output);
        }
        return result;
    });
    write_file(root + "/fonts/pk/cmr10.55pk", "old pk");
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::installed);
    EXPECT_EQ(inner, FontGenResult::installed);
    ASSERT_EQ(starts.size(), 4u);
    // Starts 0 and 1 are the two Metafont runs. Sharing a directory, the inner generation would
    // clear away the outer one's GF file before its gftopk ran.
    EXPECT_NE(starts[0].working_directory, starts[1].working_directory);
    EXPECT_EQ(read_file(root + "/fonts/pk/cmr10.55pk"), "new pk");
    EXPECT_EQ(read_file(root + "/fonts/tfm/cmr10.tfm"), "tfm");
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_TRUE(runtime::recorded_message_boxes().empty()) << editor_test::last_box_text();
}

TEST_F(FakeTools, FailingToolShowsItsOutputAndCopiesNothing) {
    fake_mf_result = 1;
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::tool_failed);
    // gftopk is not started after Metafont has failed.
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(shown_outputs, 1);
    fake_mf_result = 0;
    fake_gftopk_result = 3;
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::tool_failed);
    // The count runs on from the first half of the test: one call for Metafont's failure, one for
    // gftopk's.
    EXPECT_EQ(shown_outputs, 2);
    // Metafont did write a TFM in the second run, but nothing is installed until both tools have
    // succeeded.
    EXPECT_FALSE(fs::exists(root + "/fonts/tfm/cmr10.tfm"));
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
}

TEST_F(FakeTools, ConfigurationAndCopyFailures) {
    // TFMFONTS is left out: one of the two alone is not enough, and this is found before any tool
    // starts.
    write_file(root + "/cfg/texmf.cnf", "PKFONTS = " + root + "/fonts/pk\n");
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::not_configured);
    EXPECT_EQ(editor_test::last_box_text(), "PKFONTS or TFMFONTS not found");
    EXPECT_TRUE(starts.empty());

    // No texmf.cnf: said once, then what it means for the generation.
    fs::remove(root + "/cfg/texmf.cnf");
    runtime::clear_recorded_message_boxes();
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::not_configured);
    const auto& boxes = runtime::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot open " + root + "/cfg/texmf.cnf");
    EXPECT_EQ(boxes[1].text, "PKFONTS or TFMFONTS not found");
    EXPECT_TRUE(starts.empty());

    // The PK directory is missing: the PK copy fails and the TFM is not copied.
    write_file(root + "/cfg/texmf.cnf",
               "PKFONTS = " + root + "/nowhere//\nTFMFONTS = " + root + "/fonts/tfm//\n");
    starts.clear();
    EXPECT_EQ(generate_font(settings(), count_output), FontGenResult::copy_failed);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(editor_test::last_box_text(), "Cannot copy " + starts[0].working_directory +
                                                "/cmr10.55pk to " + root +
                                                "/nowhere/cmr10.55pk: 2");
    EXPECT_FALSE(fs::exists(root + "/fonts/tfm/cmr10.tfm"));
    EXPECT_TRUE(fs::is_empty(scratch)); // nothing left behind

    FontGenSettings zero = settings();
    // The cnf file still names the missing directory, so bad_settings here also shows that the
    // settings are checked before anything is run or copied.
    zero.base_dpi = 0;
    starts.clear();
    EXPECT_EQ(generate_font(zero, count_output), FontGenResult::bad_settings);
    EXPECT_TRUE(starts.empty());
}

// The real Metafont and gftopk on a tiny cmr10, into a tree of the test's own.
TEST(FontGenerationRealTools, GeneratesCmr10At55Dpi) {
    std::string root = editor_test::fresh_directory();
    editor_test::use_private_directories();
    set_tex_root(root);
    write_file(root + "/cfg/texmf.cnf", "PKFONTS = " + root + "/fonts/pk//;$TEXMF/fonts/pk//\n" +
                                            "TFMFONTS = " + root + "/fonts/tfm//\n");
    fs::create_directories(root + "/fonts/pk");
    fs::create_directories(root + "/fonts/tfm");
    editor_test::SavedEnv saved_cnf("TEXMFCNF");
    // The colon at the end adds kpathsea's default path, so this texmf.cnf is read first and the
    // installed ones still supply what it does not set.
    setenv("TEXMFCNF", (root + "/cfg:").c_str(), 1);
    runtime::clear_recorded_message_boxes();
    FontGenSettings s;
    s.font_name = "cmr10.mf";
    s.dpi = 55;
    s.mag = mag_for(55, 600);
    // On failure the message adds the last box and Metafont's own output, which usually name the
    // cause.
    EXPECT_EQ(generate_font(s, nullptr), FontGenResult::installed)
        << editor_test::last_box_text() << read_file(runtime::stdout_file_for("mf"));
    EXPECT_GT(fs::file_size(root + "/fonts/pk/cmr10.55pk"), 100u);
    EXPECT_GT(fs::file_size(root + "/fonts/tfm/cmr10.tfm"), 100u);
    std::string pk = read_file(root + "/fonts/pk/cmr10.55pk");
    EXPECT_EQ(static_cast<unsigned char>(pk[0]), 247u); // PK preamble
    EXPECT_EQ(pk[1], 89);
    EXPECT_NE(read_file(runtime::stdout_file_for("mf")).find("cmr10.55gf"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(runtime::scratch_directory_path()));

    // kpathsea, as the viewer uses it, finds the new font through the tree's texmf.cnf.
    FILE* pipe = popen("kpsewhich -no-mktex=pk -dpi=55 -format=pk cmr10 2>/dev/null", "r");
    // With -no-mktex=pk kpsewhich does not make the font itself, so a hit has to be the installed
    // file.
    ASSERT_NE(pipe, nullptr);
    char found[4096] = {};
    // One byte less than the buffer is read, and n gives the length of the answer, which is empty
    // if nothing was found.
    size_t n = fread(found, 1, sizeof found - 1, pipe);
    pclose(pipe);
    std::string where(found, n);
    while (!where.empty() && where.back() == '\n')
        where.pop_back();
    EXPECT_EQ(where, root + "/fonts/pk/cmr10.55pk");
}

// Two real generations at the same moment, as two Quillets would run them: two sizes of cmr10,
// which share the TFM's name. Both end installed, with whole files.
TEST(FontGenerationRealTools, TwoProcessesAtOnce) {
    std::string root = editor_test::fresh_directory();
    editor_test::use_private_directories();
    set_tex_root(root);
    write_file(root + "/cfg/texmf.cnf",
               "PKFONTS = " + root + "/fonts/pk//\n" + "TFMFONTS = " + root + "/fonts/tfm//\n");
    fs::create_directories(root + "/fonts/pk");
    fs::create_directories(root + "/fonts/tfm");
    editor_test::SavedEnv saved_cnf("TEXMFCNF");
    setenv("TEXMFCNF", (root + "/cfg:").c_str(), 1);
    std::vector<pid_t> children;
    for (int dpi : {55, 60}) {
        // Output still buffered would be copied into the child by fork and could appear twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FontGenSettings s;
            s.dpi = dpi;
            s.mag = mag_for(dpi, 600);
            // The result travels to the parent as the exit status. _exit skips the exit handlers
            // and buffers inherited from the test program.
            _exit(static_cast<int>(generate_font(s, nullptr)));
        }
        children.push_back(pid);
    }
    // Waiting begins only after both children have been started; waiting inside the first loop
    // would run them one after the other.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Checked first because a child ended by a signal has no exit status to read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(FontGenResult::installed));
    }
    for (const char* pk : {"cmr10.55pk", "cmr10.60pk"}) {
        std::string bytes = read_file(root + "/fonts/pk/" + pk);
        ASSERT_GT(bytes.size(), 100u) << pk;
        // The first and the last command byte are both checked, so a copy cut short or overwritten
        // halfway is noticed.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 247u);
        // It ends with its postamble, padded with no-ops.
        EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.find_last_not_of('\xf6')]), 245u) << pk;
    }
    EXPECT_GT(fs::file_size(root + "/fonts/tfm/cmr10.tfm"), 100u);
    EXPECT_TRUE(fs::is_empty(runtime::scratch_directory_path()));
}
