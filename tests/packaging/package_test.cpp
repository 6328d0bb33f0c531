// SPDX-License-Identifier: MIT
// The .deb that cpack makes from this build tree, unpacked into a scratch root: the files it
// holds, what the desktop's validators and groff say about them, the tree's texmf.cnf, and a
// thumbnail of a real latex document drawn by the packaged ovelo-render.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/integration/render_support.h"

namespace {

std::string read_text(const std::string& path) {
    fixtures::Bytes bytes = fixtures::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Empty lines are dropped, so a caller may look at line.back() without a check. A last line
// without a newline still counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The package is built and unpacked once for the whole suite, and the tests only read the result
// through the static members.
class PackageTest : public ::testing::Test {
  protected:
    // Runs once, before the first test. A missing tool is only noted in missing, which SetUp turns
    // into a skip. A failed ASSERT leaves just this function, and up to the cpack step that means
    // root stays empty, which SetUp reports as a failure.
    static void SetUpTestSuite() {
        for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
            if (fixtures::find_tool(tool).empty()) {
                missing = std::string(tool) + " is not installed";
                return;
            }
        // The null check must come before the paths are put together, as a std::string cannot be
        // made from a null pointer.
        const char* build = std::getenv("OVELO_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        auto r = fixtures::run_tool(
            {"cpack", "-G", "DEB", "--config", std::string(build) + "/CPackConfig.cmake"}, build);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // The name carries version and architecture, so it has to change together with the
        // packaging settings, or the unpacking below looks for the wrong file.
        deb = std::string(build) + "/package/ovelo_0.1.0_amd64.deb";
        // Set only after cpack has succeeded: SetUp takes an empty root to mean that there is no
        // package to test.
        root = fixtures::fresh_test_dir("package/root");
        // -x only unpacks the files. Nothing is installed and no maintainer script runs, so the
        // test needs no root rights.
        r = fixtures::run_tool({"dpkg-deb", "-x", deb, root});
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    // The order matters: with a tool missing, root is empty too, and the test should then be
    // skipped, not fail.
    void SetUp() override {
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_FALSE(root.empty());
    }
    static std::string missing, deb, root;
};
std::string PackageTest::missing, PackageTest::deb, PackageTest::root;

TEST_F(PackageTest, InstallsUnderUsrWithTheSiteConfigurationInEtc) {
    auto r = fixtures::run_tool({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -t", deb});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::set<std::string> files, dirs;
    for (const std::string& line : lines_of(r.output))
        (line.back() == '/' ? dirs : files).insert(line);
    std::set<std::string> expected = {
        "./etc/ovelo/ovelo.cnf",
        "./usr/bin/ovelo",
        "./usr/bin/ovelo-render",
        "./usr/bin/quillet",
        "./usr/share/ovelo/texmf.cnf",
        "./usr/share/ovelo/Ovelo.html",
        "./usr/share/applications/ovelo.desktop",
        "./usr/share/applications/quillet.desktop",
        "./usr/share/metainfo/org.ovelo.ovelo.metainfo.xml",
        "./usr/share/metainfo/org.ovelo.quillet.metainfo.xml",
        "./usr/share/thumbnailers/ovelo.thumbnailer",
        "./usr/share/man/man1/ovelo.1.gz",
        "./usr/share/man/man1/ovelo-render.1.gz",
        "./usr/share/man/man1/quillet.1.gz",
        "./usr/share/doc/ovelo/copyright",
        "./usr/share/doc/ovelo/changelog.gz",
        "./usr/share/icons/hicolor/scalable/apps/ovelo.svg",
        "./usr/share/icons/hicolor/scalable/apps/quillet.svg",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        for (const char* icon : {"ovelo", "quillet"})
            expected.insert("./usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                            std::to_string(size) + "/apps/" + icon + ".png");
    EXPECT_EQ(files, expected);
    // No directory but the parents of those files: nothing in /opt, no empty font directories.
    for (const std::string& d : dirs) {
        if (d == "./") continue;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const std::string& f) { return f.rfind(d, 0) == 0; }))
            << "empty directory " << d;
    }

    // An edit of the site configuration survives an upgrade.
    r = fixtures::run_tool({"dpkg-deb", "-I", deb, "conffiles"});
    EXPECT_EQ(r.output, "/etc/ovelo/ovelo.cnf\n");
    // Nobody but root writes /usr: each user's generated fonts come first, from the cache.
    std::string cnf = read_text(root + "/usr/share/ovelo/texmf.cnf");
    EXPECT_NE(cnf.find("\nPKFONTS = $OVELO_FONT_DIR/pk//;$TEXMFDOTDIR;"), std::string::npos) << cnf;
    EXPECT_NE(cnf.find("\nTFMFONTS = $OVELO_FONT_DIR/tfm//;$TEXMFDOTDIR;"), std::string::npos)
        << cnf;

    r = fixtures::run_tool({"dpkg-deb", "-f", deb, "Depends"});
    for (const char* dependency : {"texlive-binaries", "texlive-base", "ghostscript",
                                   "libkpathsea6", "libpng16-16", "libqt6widgets6", "libc6"})
        EXPECT_NE(r.output.find(dependency), std::string::npos) << dependency << ": " << r.output;
    std::string thumbnailer = read_text(root + "/usr/share/thumbnailers/ovelo.thumbnailer");
    EXPECT_NE(thumbnailer.find("\nExec=/usr/bin/ovelo-render --thumbnail %s %i %o\n"),
              std::string::npos)
        << thumbnailer;
    EXPECT_NE(thumbnailer.find("\nMimeType=application/x-dvi;\n"), std::string::npos);
}

TEST_F(PackageTest, ValidatorsAndGroffAcceptTheDesktopFilesAndManualPages) {
    struct Check {
        std::vector<std::string> command;
    } checks[] = {
        {{"desktop-file-validate", root + "/usr/share/applications/ovelo.desktop"}},
        {{"desktop-file-validate", root + "/usr/share/applications/quillet.desktop"}},
        {{"appstreamcli", "validate", "--no-net",
          root + "/usr/share/metainfo/org.ovelo.ovelo.metainfo.xml"}},
        {{"appstreamcli", "validate", "--no-net",
          root + "/usr/share/metainfo/org.ovelo.quillet.metainfo.xml"}},
        {{"sh", "-c", "zcat \"$0\" | groff -ww -z -man", root + "/usr/share/man/man1/ovelo.1.gz"}},
        {{"sh", "-c", "zcat \"$0\" | groff -ww -z -man",
          root + "/usr/share/man/man1/ovelo-render.1.gz"}},
        {{"sh", "-c", "zcat \"$0\" | groff -ww -z -man",
          root + "/usr/share/man/man1/quillet.1.gz"}},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.command.back());
        if (fixtures::find_tool(c.command[0]).empty()) {
            ADD_FAILURE() << c.command[0] << " is not installed";
            continue;
        }
        auto r = fixtures::run_tool(c.command);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // desktop-file-validate's hints and groff's warnings come without a failing code.
        if (c.command[0] != "appstreamcli") {
            EXPECT_EQ(r.output, "");
        }
    }
}

// ovelo(1) names every option the usage text shows.
TEST_F(PackageTest, TheManualPageListsEveryOptionOfTheUsageText) {
    auto r = fixtures::run_tool({root + "/usr/bin/ovelo-render", "-no-such-option", "x.dvi"});
    ASSERT_NE(r.output.find("Usage: ovelo "), std::string::npos) << r.output;
    std::string page = fixtures::run_tool({"zcat", root + "/usr/share/man/man1/ovelo.1.gz"}).output;
    std::string usage = r.output.substr(r.output.find("Usage: ovelo "));
    int options = 0;
    for (std::size_t i = usage.find("[-"); i != std::string::npos; i = usage.find("[-", i + 1)) {
        std::size_t end = usage.find_first_of(" ]", i + 1);
        std::string option = usage.substr(i + 2, end - i - 2);
        if (option == "mgs[n") option = "mgs[n]";
        ++options;
        EXPECT_NE(page.find("\\-" + option), std::string::npos) << "-" << option;
    }
    EXPECT_GT(options, 40) << usage;
}

TEST_F(PackageTest, ThePackagedRendererDrawsAThumbnailOfALatexDocument) {
    if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    std::string dir = fixtures::fresh_test_dir("package/thumbnail");
    std::ofstream(dir + "/doc.tex") << "\\documentclass{article}\\pagestyle{empty}\n"
                                       "\\begin{document}\\section{Thumbnails}\n"
                                       "A page of text, $e^{i\\pi}+1=0$, seen from afar.\n"
                                       "\\end{document}\n";
    auto r = fixtures::run_tool({"latex", "-interaction=nonstopmode", "doc.tex"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // As a file manager runs it: the packaged program finds its tree by itself.
    std::string cnf = std::getenv("TEXMFCNF") ? std::getenv("TEXMFCNF") : "";
    unsetenv("TEXMFCNF");
    r = fixtures::run_tool(
        {root + "/usr/bin/ovelo-render", "--thumbnail", "128", dir + "/doc.dvi", dir + "/doc.png"});
    setenv("TEXMFCNF", cnf.c_str(), 1);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    render_test::Picture p;
    ASSERT_TRUE(render_test::read_png(dir + "/doc.png", p));
    EXPECT_EQ(std::max(p.width, p.height), 128);
    EXPECT_NEAR(p.width, 128 * 210 / 297, 2); // A4
    // Grey ink inside the page (the frame left out), in the top third where the text is: a
    // line of text averaged over 50 pixels is a light grey.
    int ink = 0;
    for (int y = 2; y < p.height / 3; ++y)
        for (int x = 2; x < p.width - 2; ++x)
            ink += p.at(x, y) < 224;
    EXPECT_GT(ink, 10);
}

// GNOME Files runs every thumbnailer in a bubblewrap sandbox: /usr read-only (here the
// system's with the package's files laid over it), ld.so.cache, the usrmerge links, private
// /proc and /dev, the output folder as /tmp and the input file, no HOME, no /etc/texmf, no
// /var. The packaged thumbnailer still draws a LaTeX page with outline and PK fonts and a
// figure, writes nothing but its file, and fails with one line.
TEST_F(PackageTest, TheThumbnailerDrawsInTheFileManagersSandbox) {
    if (fixtures::find_tool("bwrap").empty()) GTEST_SKIP() << "bwrap is not installed";
    if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    std::string dir = fixtures::fresh_test_dir("package/sandbox");
    std::vector<std::string> hidden; // bind options laid over the sandbox's /usr
    auto sandbox = [&](const std::string& out, const std::string& input,
                       const std::vector<std::string>& command) {
        std::vector<std::string> args = {"bwrap",
                                         "--overlay-src",
                                         "/usr",
                                         "--overlay-src",
                                         root + "/usr",
                                         "--ro-overlay",
                                         "/usr",
                                         "--ro-bind-try",
                                         "/etc/ld.so.cache",
                                         "/etc/ld.so.cache",
                                         "--symlink",
                                         "usr/bin",
                                         "/bin",
                                         "--symlink",
                                         "usr/lib",
                                         "/lib",
                                         "--symlink",
                                         "usr/lib64",
                                         "/lib64",
                                         "--symlink",
                                         "usr/sbin",
                                         "/sbin",
                                         "--proc",
                                         "/proc",
                                         "--dev",
                                         "/dev",
                                         "--chdir",
                                         "/",
                                         "--unshare-all",
                                         "--die-with-parent",
                                         "--clearenv",
                                         "--setenv",
                                         "PATH",
                                         "/usr/bin:/bin",
                                         "--bind",
                                         out,
                                         "/tmp",
                                         "--ro-bind",
                                         input,
                                         "/tmp/gnome-desktop-file-to-thumbnail.dvi"};
        args.insert(args.end(), hidden.begin(), hidden.end());
        args.insert(args.end(), command.begin(), command.end());
        return fixtures::run_tool(args);
    };
    fixtures::write_file(dir + "/probe.dvi", {});
    mkdir((dir + "/probe").c_str(), 0700);
    if (sandbox(dir + "/probe", dir + "/probe.dvi", {"/usr/bin/ovelo-render", "--version"})
            .exit_code != 0)
        GTEST_SKIP() << "bwrap cannot make its namespaces or overlay here";

    std::ofstream(dir + "/doc.tex")
        << "\\documentclass{article}\\usepackage[T1]{fontenc}\\usepackage{lmodern}\n"
           "\\usepackage{graphicx}\\begin{document}\\section{Thumbnails}\n"
           "Latin Modern outlines, $e^{i\\pi}+1=0$, and a figure:\n\n"
           "\\includegraphics[width=3cm]{fig.eps}\n\n"
           "{\\fontencoding{OT1}\\fontfamily{cmr}\\selectfont Computer Modern from PK files.}\n"
           "\\end{document}\n";
    std::ofstream(dir + "/fig.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 60\n"
                                       "0 0 moveto 100 60 lineto 100 0 lineto closepath fill\n";
    auto r = fixtures::run_tool({"latex", "-interaction=nonstopmode", "doc.tex"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> thumbnail = {"/usr/bin/ovelo-render", "--thumbnail", "256",
                                                "/tmp/gnome-desktop-file-to-thumbnail.dvi",
                                                "/tmp/gnome-desktop-thumbnailer.png"};

    // With the system's texmf.cnf under /usr (Debian's), and with none readable at all: the
    // program's own fallback paths over the TeX trees in /usr.
    fixtures::write_file(dir + "/empty.cnf", {});
    std::vector<std::string> no_configuration;
    r = fixtures::run_tool({"kpsewhich", "-all", "texmf.cnf"});
    for (const std::string& cnf : lines_of(r.output))
        if (cnf.rfind("/usr/", 0) == 0 && !std::filesystem::is_symlink(cnf))
            no_configuration.insert(no_configuration.end(), {"--ro-bind", dir + "/empty.cnf", cnf});
    for (const auto& over : {std::vector<std::string>{}, no_configuration}) {
        SCOPED_TRACE(over.empty() ? "system configuration" : "no texmf.cnf readable");
        hidden = over;
        const std::string out = dir + (over.empty() ? "/out" : "/out-bare");
        mkdir(out.c_str(), 0700);
        auto start = std::chrono::steady_clock::now();
        r = sandbox(out, dir + "/doc.dvi", thumbnail);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output, "page 1: /tmp/gnome-desktop-thumbnailer.png\n");
        EXPECT_LT(seconds, 2.0); // about 0.4 s on an idle machine
        // Nothing but the thumbnail (and the mount point of the input) in the output folder.
        r = fixtures::run_tool({"ls", "-A", out});
        EXPECT_EQ(r.output, "gnome-desktop-file-to-thumbnail.dvi\ngnome-desktop-thumbnailer.png\n");
        render_test::Picture p;
        ASSERT_TRUE(render_test::read_png(out + "/gnome-desktop-thumbnailer.png", p));
        EXPECT_EQ(p.height, 256);
        int ink = 0;
        for (int y = 10; y < p.height / 3; ++y)
            for (int x = 10; x < p.width - 10; ++x)
                ink += p.at(x, y) < 224;
        EXPECT_GT(ink, 200); // the heading, the text and the figure's place
    }
    hidden.clear();

    // What cannot be drawn: one line naming the program and the file, exit code 1.
    fixtures::write_file(dir + "/broken.dvi", {0xF7, 0x02, 0x01});
    mkdir((dir + "/broken").c_str(), 0700);
    r = sandbox(dir + "/broken", dir + "/broken.dvi", thumbnail);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output.find("ovelo-render: /tmp/gnome-desktop-file-to-thumbnail.dvi: "), 0u)
        << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

} // namespace
