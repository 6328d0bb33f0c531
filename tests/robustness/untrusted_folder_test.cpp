// SPDX-License-Identifier: MIT
// A downloaded folder that the user only looks at (a file manager draws a thumbnail of every
// DVI file it shows) runs nothing of its own and cannot keep ovelo-render busy: programs
// planted beside the document are never started, a thumbnail ends in time however slow its
// figures and fonts are, and nothing a killed run started lives on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/samples.h"
#include "tests/fixtures/builders/fixtures.h"

namespace fs = std::filesystem;

namespace {

std::string render_program() {
    const char* tree = std::getenv("OVELO_TREE");
    std::string program = std::string(tree ? tree : "") + "/bin/ovelo-render";
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program << " (set OVELO_TREE)";
    return program;
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The sample document's font beside a DVI file of `dvi`, in a fresh folder.
std::string folder_with(const std::string& name, const std::string& dvi) {
    std::string dir = fixtures::fresh_test_dir("robustness/untrusted/" + name);
    write_text(dir + "/doc.dvi", dvi);
    write_text(dir + "/tstf.600pk", fuzz::sample_pk());
    return dir;
}

// One page setting font `font` (at 600 dpi) once.
std::string dvi_with_font(const std::string& font) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(fixtures::pixel_font_def(0, font)).fnt(0).down(60).right(40);
    dvi.set_char('A').eop();
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    auto bytes = dvi.finish(post);
    return std::string(bytes.begin(), bytes.end());
}

// Processes whose command line holds `mark` (mf on a looping source, a planted program).
std::vector<pid_t> processes_with(const std::string& mark) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read fails the read (the stream throws for it).
        std::string line;
        try {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (line.find(mark) != std::string::npos) found.push_back(std::stoi(pid));
    }
    return found;
}

const char* const looping_eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{} loop\n";
// METAFONT that never ends.
const char* const looping_mf = "forever: endfor\nend\n";

// Programs named like the tools, each leaving a mark when run.
void plant_programs(const std::string& dir) {
    fs::create_directories(dir + "/bin");
    for (const char* name : {"mktexpk", "gs", "quillet", "mf", "kpsewhich", "bin/mktexpk"}) {
        std::string path = dir + "/" + name;
        write_text(path, "#!/bin/sh\ntouch '" + dir + "/RAN'\n");
        chmod(path.c_str(), 0755);
    }
}

TEST(UntrustedFolder, ProgramsBesideTheDocumentAreNeverRun) {
    std::string specials = "psfile=fig.eps llx=0 lly=0 urx=72 ury=72 rwi=100";
    std::string dir = folder_with("planted", fuzz::specials_dvi(specials));
    write_text(dir + "/fig.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                                 "0 0 72 72 rectfill showpage\n");
    // A second document whose font must be made: mktexpk would be started for it.
    write_text(dir + "/font.dvi", dvi_with_font("plantfont"));
    write_text(dir + "/plantfont.mf", "end\n");
    plant_programs(dir);
    const char* path = std::getenv("PATH");
    std::string unsafe_path = std::string("::.:bin:") + (path ? path : "/usr/bin:/bin");
    for (const char* file : {"doc.dvi", "font.dvi"}) {
        SCOPED_TRACE(file);
        auto r = fixtures::run_tool({"env", "PATH=" + unsafe_path, render_program(), "+nomakepk",
                                     "-paper", "2cmx1cm", "--output", "out-%d.png", file},
                                    dir);
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.output;
        EXPECT_FALSE(fs::exists(dir + "/RAN")) << r.output;
    }
}

// Six figures that never end: the thumbnail still comes within its deadline, the figures as
// their outlines.
TEST(UntrustedFolder, ThumbnailEndsInTimeWhateverItsFiguresDo) {
    std::string specials;
    for (int i = 1; i <= 6; ++i)
        specials += (i > 1 ? "\n" : "") + std::string("psfile=loop") + std::to_string(i) +
                    ".eps llx=0 lly=0 urx=72 ury=72 rwi=100";
    std::string dir = folder_with("figures", fuzz::specials_dvi(specials));
    for (int i = 1; i <= 6; ++i)
        write_text(dir + "/loop" + std::to_string(i) + ".eps", looping_eps);
    auto start = std::chrono::steady_clock::now();
    auto r = fixtures::run_tool(
        {"timeout", "60", render_program(), "--thumbnail", "128", "doc.dvi", "thumb.png"}, dir);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_LT(seconds, 10.0) << r.output;
    EXPECT_TRUE(fs::exists(dir + "/thumb.png"));
}

// Outline fonts defined again and again near 20,000 dpi, every one setting a line of big
// characters: the glyphs a run holds stay within a budget of their own, so the thumbnail is
// drawn in an address space far smaller than all those glyphs would take.
TEST(UntrustedFolder, ManyHugeOutlineFontsStayWithinTheGlyphBudget) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
    if (fixtures::find_tool("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
    if (fixtures::run_tool({"kpsewhich", "ptmr8r.tfm"}).output.empty())
        GTEST_SKIP() << "no Times outline font";
    const char* const names[] = {"ptmr8r", "phvr8r", "pplr8r", "ptmb8r", "pncr8r", "pbkl8r"};
    fixtures::DviWriter dvi;
    dvi.pre();
    dvi.bop(1);
    const std::uint32_t design = 10 << 16;
    for (std::uint32_t k = 0; k < 48; ++k) {
        // Each at its own resolution, so that each is a font of its own.
        auto scale = static_cast<std::uint32_t>(design * ((19900.0 - k) / 600));
        dvi.fnt_def({k, 0, scale, design, "", names[k % 6]}).fnt(k).push();
        for (int c = 0; c < 58; ++c)
            dvi.set_char(static_cast<std::uint32_t>('A' + c));
        dvi.pop().down(65536);
    }
    dvi.eop();
    auto bytes = dvi.finish();
    std::string dir = folder_with("huge-outline-fonts", std::string(bytes.begin(), bytes.end()));
    // Without the budget these glyphs take well over a gigabyte.
    auto r = fixtures::run_tool({"timeout", "120", "prlimit", "--as=640000000", render_program(),
                                 "--thumbnail", "256", "doc.dvi", "thumb.png"},
                                dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir + "/thumb.png"));
}

// A font whose characters are far beyond any raster: one message for the font, not one for
// each of its characters, and the page is drawn.
TEST(UntrustedFolder, AFontTooLargeToDrawIsToldOnce) {
    if (fixtures::run_tool({"kpsewhich", "ptmr8r.tfm"}).output.empty())
        GTEST_SKIP() << "no Times outline font";
    fixtures::DviWriter dvi;
    // 100pt at 19,900 dpi: 27,500 pixels an em.
    dvi.pre(fixtures::dvi_tex_num, fixtures::dvi_tex_den, 33167);
    const std::uint32_t hundred_pt = 100u << 16;
    dvi.bop(1).fnt_def({0, 0, hundred_pt, hundred_pt, "", "ptmr8r"}).fnt(0);
    for (char c = 'A'; c <= 'Z'; ++c)
        dvi.set_char(static_cast<std::uint32_t>(c));
    dvi.eop();
    auto bytes = dvi.finish();
    std::string dir = folder_with("font-too-large", std::string(bytes.begin(), bytes.end()));
    auto r = fixtures::run_tool(
        {"timeout", "120", render_program(), "--thumbnail", "256", "doc.dvi", "thumb.png"}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir + "/thumb.png"));
    const std::string told = "font ptmr8r at 19900 dpi is too large to draw";
    std::size_t first = r.output.find(told);
    EXPECT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(told, first + 1), std::string::npos) << r.output;
}

// METAFONT looping on a source beside the document: a thumbnail gives up on the font in time,
// and a run killed outright (as a file manager kills a thumbnailer it gave up on) leaves no mf
// running.
TEST(UntrustedFolder, MetafontThatNeverEndsDiesWithTheRun) {
    if (fixtures::find_tool("mktexpk").empty() || fixtures::find_tool("mf").empty())
        GTEST_SKIP() << "mktexpk or mf is not installed";
    // A name of this run's own, so that a suite running beside this one (another build tree)
    // neither hides nor stands in for this run's processes.
    const std::string mark =
        "loopy" + std::to_string(getpid()); // mktexpk and mf, with its arguments
    std::string dir = folder_with("metafont", dvi_with_font(mark));
    write_text(dir + "/" + mark + ".mf", looping_mf);

    auto start = std::chrono::steady_clock::now();
    auto r = fixtures::run_tool({"timeout", "60", render_program(), "+nomakepk", "--thumbnail",
                                 "128", "doc.dvi", "thumb.png"},
                                dir);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << r.output;
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.output;
    // The kill is sent as the run ends; a busy machine may take a moment to carry it out.
    for (int i = 0; i < 300 && !processes_with(mark).empty(); ++i)
        usleep(10000);
    EXPECT_TRUE(processes_with(mark).empty()) << r.output;

    pid_t run = fork();
    if (run == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string program = render_program();
        execl(program.c_str(), program.c_str(), "+nomakepk", "-paper", "2cmx1cm", "--output",
              "out-%d.png", "doc.dvi", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until mf runs, then the run is killed.
    for (int i = 0; i < 500 && processes_with(mark).empty(); ++i)
        usleep(10000);
    EXPECT_FALSE(processes_with(mark).empty()) << "mf never started";
    kill(run, SIGKILL);
    ASSERT_EQ(waitpid(run, nullptr, 0), run);
    std::vector<pid_t> left;
    for (int i = 0; i < 200 && !(left = processes_with(mark)).empty(); ++i)
        usleep(10000);
    EXPECT_TRUE(left.empty());
    for (pid_t pid : left)
        kill(pid, SIGKILL);
}

} // namespace
