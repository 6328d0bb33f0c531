// SPDX-License-Identifier: MIT
// ovelo-render's command line, its messages and exit codes, and damaged input: truncated and
// randomly damaged DVI, PK and VF files end in a message and exit code 1, or draw what is
// readable; never a crash or a hang.
#include <filesystem>
#include <random>
#include <sys/stat.h>

#include "tests/integration/render_support.h"

using namespace render_test;
using fixtures::Bytes;

namespace {

// One DVI unit = one pixel at 600 dpi; fonts at 600 dpi with advances in pixels.
Bytes sample_pk() {
    fixtures::PkWriter pk;
    pk.pre();
    pk.glyph(fixtures::pixel_glyph(
        'A', {"..##..", ".#..#.", "#....#", "######", "#....#", "#....#"}, 8));
    pk.glyph(fixtures::pixel_glyph('B', {"#####.", "#....#", "#####.", "#....#", "#####."}, 8));
    return pk.finish();
}

Bytes sample_vf() {
    fixtures::VfWriter vf;
    fixtures::DviFontDef sub;
    sub.scale = 1 << 20;
    sub.design = 2020848; // 600 dpi inside a virtual font of conversion 1
    sub.name = "tstf";
    vf.pre().fnt_def(sub);
    fixtures::DviWriter m;
    m.set_char('A')
        .push()
        .down(-3)
        .set_char('B')
        .pop()
        .xxx("color push rgb 1 0 0")
        .set_char('A')
        .xxx("color pop");
    fixtures::VfChar c;
    c.code = 'a';
    c.tfm_width = 24 << 16;
    c.dvi = m.bytes();
    vf.character(c);
    return vf.finish();
}

// Three pages: text, rules and a virtual character; specials on the way.
Bytes sample_dvi() {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    for (int page = 1; page <= 3; ++page) {
        dvi.bop(page);
        if (page == 1)
            dvi.fnt_def(fixtures::pixel_font_def(0, "tstf"))
                .fnt_def(fixtures::pixel_font_def(1, "vtst"));
        dvi.down(40).right(30).fnt(0);
        dvi.push().set_char('A').set_char('B').set_rule(3, 20).pop();
        dvi.down(20).xxx("color push gray 0.5").set_char('B').xxx("color pop");
        dvi.down(20).fnt(1).set_char('a').raw(250).fnt(0).set_char('A').set_char('B').raw(251);
        dvi.eop();
    }
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    return dvi.finish(post);
}

// One page of glyphs and nothing else: no colour special touches the drawing colours.
Bytes plain_text_dvi() {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1);
    dvi.fnt_def(fixtures::pixel_font_def(0, "tstf"))
        .down(40)
        .right(30)
        .fnt(0)
        .set_char('A')
        .set_char('B')
        .set_char('A');
    dvi.eop();
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    return dvi.finish(post);
}

class RenderCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fixtures::fresh_test_dir(std::string("integration/") + info->name());
        ASSERT_TRUE(fixtures::write_file(dir + "/tstf.600pk", sample_pk()));
        ASSERT_TRUE(fixtures::write_file(dir + "/vtst.vf", sample_vf()));
        ASSERT_TRUE(fixtures::write_file(dir + "/doc.dvi", sample_dvi()));
    }
    fixtures::ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-paper", "2cmx1cm", "-nomakepk"});
        return render(args, dir);
    }
    std::string dir;
};

TEST_F(RenderCliTest, WritesEveryPageWithProgressLines) {
    auto r = run({"doc.dvi"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("page 1: doc-1.png\npage 2: doc-2.png\npage 3: doc-3.png\n"),
              std::string::npos)
        << r.output;
    Picture p;
    ASSERT_TRUE(read_png(dir + "/doc-2.png", p));
    // The page is the document's 300 + 1in offset wide at shrink 3, plus the border.
    EXPECT_EQ(p.width, (300 + 600 + 2) / 3 + 2);
    EXPECT_EQ(p.height, (200 + 600 + 2) / 3 + 2);
    // A at h = 1in + 30 (+1.5 shrunk pixels), v = 1in + 40: ink near (212, 215) shrunk.
    EXPECT_GT(p.ink_in(205, 205, 235, 220), 5);
}

TEST_F(RenderCliTest, RangesPatternsAndViewerOptions) {
    auto r = run({"--pages", "2-3", "--output", "out/p%d.png", "-s", "1", "doc"});
    // The output directory does not exist: a clear message and exit code 1.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("ovelo-render: cannot open"), std::string::npos) << r.output;

    r = run({"--pages", "2-3", "--output", "p%d.png", "-s", "1", "doc"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("page 1:"), std::string::npos);
    EXPECT_NE(r.output.find("page 2: p2.png\npage 3: p3.png\n"), std::string::npos) << r.output;
    Picture p;
    ASSERT_TRUE(read_png(dir + "/p3.png", p));
    EXPECT_EQ(p.width, 300 + 600 + 2);
    // The A glyph drawn unshrunk, 1-bit: its top row "..##.." at (632, 636 - 6 + 1)...
    EXPECT_TRUE(p.ink(1 + 600 + 30 + 2, 1 + 600 + 40));

    r = run({"--pages", "2", "doc.dvi"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("page 2: doc-2.png\n"), std::string::npos);
}

// Reverse video shows light text on a dark page, whichever way the page is drawn, on a page
// with colour specials and on one without.
TEST_F(RenderCliTest, ReverseVideoIsDarkWithLightInk) {
    ASSERT_TRUE(fixtures::write_file(dir + "/plain.dvi", plain_text_dvi()));
    for (std::string mode : {"direct", "off-screen"}) {
        for (std::string file : {"doc.dvi", "plain.dvi"}) {
            std::string what = mode + ", " + file;
            Picture normal, reversed;
            for (bool rv : {false, true}) {
                std::vector<std::string> args = {"--pages", "1", "--output", "rv%d.png"};
                if (rv) args.push_back("-rv");
                if (mode == "off-screen") args.push_back("-inmemory");
                args.push_back(file);
                auto r = run(args);
                ASSERT_EQ(r.exit_code, 0) << what << ": " << r.output;
                ASSERT_TRUE(read_png(dir + "/rv1.png", rv ? reversed : normal));
            }
            EXPECT_LT(reversed.at(reversed.width / 2, 5), 64) << what << ": the page is dark";
            // Where the normal page has ink, the reversed one is light.
            int ink = 0, light = 0;
            for (int y = 205; y < 220; ++y) {
                for (int x = 205; x < 235; ++x) {
                    ink += normal.at(x, y) < 128;
                    light += reversed.at(x, y) > 128;
                }
            }
            EXPECT_GT(ink, 0) << what;
            EXPECT_NEAR(light, ink, 2) << what;
        }
    }
}

// The first page, fitted so that the longer side is SIZE, whether that shrinks or enlarges
// the page; a file name that looks like an option is still the file.
TEST_F(RenderCliTest, ThumbnailOfTheFirstPageHasTheAskedLongerSide) {
    ASSERT_TRUE(fixtures::write_file(dir + "/-doc.dvi", sample_dvi()));
    // At 64 pixels the 6-pixel glyphs are a faint grey; enlarged they are black.
    struct Case {
        int size, darkest_below;
    };
    for (auto [size, darkest_below] : {Case{64, 255}, Case{1500, 64}}) {
        SCOPED_TRACE(size);
        auto r = run({"--thumbnail", std::to_string(size), "-doc.dvi", "thumb.png"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        Picture p;
        ASSERT_TRUE(read_png(dir + "/thumb.png", p));
        // The page is 902 x 802 pixels with its border: wider than high.
        EXPECT_EQ(p.width, size);
        EXPECT_NEAR(p.height, size * 804 / 904, 1);
        // Ink where the glyphs are (the first line at 1in + 30, 1in + 40), none above it.
        const int side = size;
        auto at = [&](int x, int y) { return p.at(x * side / 904, y * side / 804); };
        int darkest = 255;
        for (int y = 610; y < 650; y += 2)
            for (int x = 620; x < 680; x += 2)
                darkest = std::min(darkest, at(x, y));
        EXPECT_LT(darkest, darkest_below);
        EXPECT_EQ(at(300, 300), 255);
    }
}

// Asked for help or the version, each program answers on standard output with exit code 0,
// without a display and before it looks at any file.
TEST_F(RenderCliTest, HelpAndVersionOnStandardOutputWithoutADisplay) {
    const std::string bin = std::string(std::getenv("OVELO_TREE")) + "/bin/";
    struct Case {
        std::string program, argument, begins;
        std::vector<std::string> holds;
    } const cases[] = {
        {"ovelo-render",
         "--help",
         "Usage: ovelo-render [--output PATTERN]",
         {"--pages RANGE", "--jobs N", "--thumbnail SIZE FILE OUTPUT", "[-paper <papertype>]"}},
        {"ovelo-render", "--version", "ovelo-render (ovelo) 0.1.0\n", {"MIT License"}},
        {"ovelo",
         "-help",
         "ovelo(k) version 0.1.0\nPreview a DVI file under the X11",
         {"\nUsage: ovelo [+[<page>]] [-s <shrink>]"}},
        {"ovelo", "--version", "ovelo(k) version 0.1.0\n", {"MIT License"}},
        {"quillet", "--help", "Usage: quillet [+LINE] [FILE]\n", {"--version"}},
        {"quillet", "--version", "quillet (ovelo) 0.1.0\n", {"MIT License"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.argument);
        // Standard output alone; a window program would abort here if it wanted a display.
        auto r = fixtures::run_tool({"sh", "-c",
                                     "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                     "\"$0\" \"$1\" 2> /dev/null",
                                     bin + c.program, c.argument},
                                    dir);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.substr(0, c.begins.size()), c.begins) << r.output;
        for (const std::string& text : c.holds)
            EXPECT_NE(r.output.find(text), std::string::npos) << text;
    }
}

// A run that goes well says nothing on standard error; the drawing's traces are for -debug.
TEST_F(RenderCliTest, QuietUnlessDebugging) {
    struct Case {
        std::vector<std::string> debug;
        std::string err;
    } const cases[] = {
        {{}, ""},
        {{"-debug", "16"}, "reconfig() is erasing background\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"sh",
                                            "-c",
                                            "\"$0\" \"$@\" 2>&1 > /dev/null",
                                            render_test::render_program(),
                                            "-paper",
                                            "2cmx1cm",
                                            "-nomakepk",
                                            "--jobs",
                                            "1"};
        command.insert(command.end(), c.debug.begin(), c.debug.end());
        command.push_back("doc.dvi");
        auto r = fixtures::run_tool(command, dir);
        EXPECT_EQ(r.exit_code, 0);
        if (c.err.empty()) {
            EXPECT_EQ(r.output, "");
        } else {
            EXPECT_EQ(r.output.substr(0, c.err.size()), c.err);
        }
    }
}

TEST_F(RenderCliTest, BadArgumentsAndFilesExitWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--pages", "4", "doc.dvi"}, "ovelo-render: page range 4 is outside 1-3"},
        {{"--pages", "0", "doc.dvi"}, "ovelo-render: page range 0 is outside 1-3"},
        {{"--pages", "3-2", "doc.dvi"}, "ovelo-render: page range 3-2 is outside 1-3"},
        {{"--pages", "x", "doc.dvi"}, "ovelo-render: bad page range x (N, N-M or all)"},
        {{"--pages", "1-2-3", "doc.dvi"}, "ovelo-render: bad page range 1-2-3 (N, N-M or all)"},
        {{"--output", "page.png", "doc.dvi"},
         "ovelo-render: the output pattern page.png must hold one %d"},
        {{"--output", "%s-%d.png", "doc.dvi"}, "must hold one %d"},
        {{"--output", "%d-%d.png", "doc.dvi"}, "must hold one %d"},
        {{"--jobs", "0", "doc.dvi"}, "ovelo-render: bad job count 0 (a number from 1)"},
        {{"--jobs", "two", "doc.dvi"}, "ovelo-render: bad job count two (a number from 1)"},
        {{"--jobs", "2-3", "doc.dvi"}, "ovelo-render: bad job count 2-3 (a number from 1)"},
        {{"--jobs"}, "Usage: ovelo-render"},
        {{"--pages"}, "Usage: ovelo-render"},
        {{}, "Usage: ovelo-render"},
        {{"missing.dvi"}, "ovelo-render: missing.dvi: File not found : missing.dvi"},
        {{"-s", "-2", "doc.dvi"}, "Usage: ovelo"},
        {{"-paper", "quarto", "doc.dvi"},
         "ovelo-render: doc.dvi: Don't recognize paper type quarto (us, usr, legal, "},
        {{"empty.dvi"}, "ovelo-render: empty.dvi has no pages"},
        {{"--thumbnail", "0", "doc.dvi", "t.png"},
         "ovelo-render: bad thumbnail size 0 (1 to 4096)"},
        {{"--thumbnail", "64px", "doc.dvi", "t.png"}, "bad thumbnail size 64px"},
        {{"--thumbnail", "9999", "doc.dvi", "t.png"}, "bad thumbnail size 9999"},
        {{"--thumbnail", "64", "doc.dvi"}, "Usage: ovelo-render"},
        {{"--thumbnail", "64", "missing.dvi", "t.png"}, ": File not found : "},
        {{"--thumbnail", "64", "empty.dvi", "t.png"}, "has no pages"},
        {{"--thumbnail", "64", "doc.dvi", "no/such/dir.png"}, "ovelo-render: cannot open"},
    };
    fixtures::DviWriter empty;
    empty.pre(254000, 600, 1000);
    fixtures::write_file(dir + "/empty.dvi", empty.finish());
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = render(c.args, dir);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST_F(RenderCliTest, MessagesAsTheViewerWritesThem) {
    Bytes broken = sample_dvi();
    broken[0] = 0;
    fixtures::write_file(dir + "/broken.dvi", broken);
    auto r = run({"broken.dvi"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("ovelo-render: broken.dvi: Not a DVI file.\n"), std::string::npos)
        << r.output;

    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop().push().eop();
    fixtures::write_file(dir + "/stack.dvi", dvi.finish());
    r = run({"stack.dvi"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("ovelo-render: stack.dvi: Page 1: stack not empty at EOP, offset "),
              std::string::npos)
        << r.output;
}

// A FIFO, a device or a directory where the document names a file: the DVI file, a PK or VF
// font found in the document's directory, an em:graph picture. Each is refused at once with the
// message a missing or unreadable file gets; nothing waits for a writer.
TEST_F(RenderCliTest, FilesThatAreNotRegularNeverHang) {
    for (const char* name : {"pipe.dvi", "fifof.600pk", "vfifo.vf", "fifo.bmp", "cmr10.600pk"})
        ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0) << name;
    std::filesystem::create_directory(dir + "/folder.bmp");
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.bmp");
    auto one_page = [&](const std::string& file, auto&& body) {
        fixtures::DviWriter dvi;
        dvi.pre(254000, 600, 1000);
        dvi.bop(1);
        body(dvi);
        dvi.eop();
        fixtures::DviPost post;
        post.u = 300;
        post.l = 200;
        fixtures::write_file(dir + "/" + file, dvi.finish(post));
    };
    one_page("fonts.dvi", [](fixtures::DviWriter& dvi) {
        dvi.fnt_def(fixtures::pixel_font_def(0, "fifof"))
            .fnt_def(fixtures::pixel_font_def(1, "vfifo"));
        dvi.down(40).right(30).fnt(0).set_char('A').fnt(1).set_char('a');
    });
    // A FIFO beside the document in place of a font the system has: the search goes on to it.
    one_page("system-font.dvi", [](fixtures::DviWriter& dvi) {
        dvi.fnt_def(fixtures::pixel_font_def(0, "cmr10"));
        dvi.down(40).right(30).fnt(0).set_char('A');
    });
    one_page("pictures.dvi", [](fixtures::DviWriter& dvi) {
        dvi.fnt_def(fixtures::pixel_font_def(0, "tstf"));
        dvi.down(40).right(30).fnt(0).set_char('A');
        for (const char* picture : {"fifo.bmp", "folder.bmp", "zero.bmp"})
            dvi.xxx(std::string("em:graph ") + picture + ",1in,1in");
    });
    struct Case {
        const char* file;
        int exit_code;
        std::vector<const char*> messages;
    } cases[] = {
        {"pipe.dvi", 1, {"File not found : pipe.dvi"}},
        // Passed over: fifof has no other file, vfifo falls back to the alternate font.
        {"fonts.dvi",
         1,
         {"Can't find font fifof.600pk", "can't find font vfifo; using cmr10 instead",
          "Not all pixel/font files were found"}},
        {"system-font.dvi", 0, {}},
        {"pictures.dvi",
         0,
         {"ovelo: Error, fifo.bmp is not a DIB!", "ovelo: Error, folder.bmp is not a DIB!",
          "ovelo: Error, zero.bmp is not a DIB!"}},
    };
    for (const Case& c : cases) {
        auto r = fixtures::run_tool({"timeout", "20", render_program(), "-paper", "2cmx1cm",
                                     "-nomakepk", "--output", "n%d.png", c.file},
                                    dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.file << "\n" << r.output;
        for (const char* message : c.messages)
            EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
        if (c.messages.empty()) {
            EXPECT_EQ(r.output.find("find font"), std::string::npos) << r.output;
        }
    }
}

// Several workers: the lines come in page order. A page that cannot be drawn is told with its
// number, not written, and the run goes on with the pages after it; it ends with code 1.
TEST_F(RenderCliTest, WorkersKeepPageOrderAndGoOnPastBadPages) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    for (int page = 1; page <= 7; ++page) {
        dvi.bop(page);
        if (page == 1) dvi.fnt_def(fixtures::pixel_font_def(0, "tstf"));
        dvi.down(40).right(30).fnt(0).set_char('A');
        if (page == 3 || page == 5) dvi.push(); // not popped
        dvi.eop();
    }
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    fixtures::write_file(dir + "/bad.dvi", dvi.finish(post));
    for (std::string jobs : {"1", "3", "12"}) {
        SCOPED_TRACE("--jobs " + jobs);
        auto r = run({"--jobs", jobs, "doc.dvi"});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find("page 1: doc-1.png\npage 2: doc-2.png\npage 3: doc-3.png\n"),
                  std::string::npos)
            << r.output;

        for (int page = 1; page <= 7; ++page)
            std::filesystem::remove(dir + "/bad-" + std::to_string(page) + ".png");
        r = run({"--jobs", jobs, "--output", "bad-%d.png", "bad.dvi"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        std::string lines;
        for (int page : {1, 2, 4, 6, 7})
            lines += "page " + std::to_string(page) + ": bad-" + std::to_string(page) + ".png\n";
        std::string progress;
        std::size_t at = 0;
        while ((at = r.output.find("page ", at)) != std::string::npos) {
            std::size_t end = r.output.find('\n', at);
            progress += r.output.substr(at, end + 1 - at);
            at = end;
        }
        EXPECT_EQ(progress, lines) << r.output;
        for (int page = 1; page <= 7; ++page) {
            bool bad = page == 3 || page == 5;
            EXPECT_EQ(std::filesystem::exists(dir + "/bad-" + std::to_string(page) + ".png"), !bad)
                << page;
            std::string message = "ovelo-render: bad.dvi: Page " + std::to_string(page) +
                                  ": stack not empty at EOP, offset ";
            EXPECT_EQ(r.output.find(message) != std::string::npos, bad) << page << r.output;
            EXPECT_EQ(r.output.find(message), r.output.rfind(message)) << "told once";
        }
        EXPECT_EQ(r.output.find("!failed"), std::string::npos) << r.output;
    }
}

// Damages the bytes: a few random bytes changed, or cut at a random length.
Bytes damage(const Bytes& good, std::mt19937& random) {
    Bytes bytes = good;
    if (random() % 3 == 0) return fixtures::truncated(bytes, random() % bytes.size());
    int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
        bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST_F(RenderCliTest, DamagedFilesNeverCrash) {
    std::mt19937 random(20261221);
    const Bytes dvi = sample_dvi(), pk = sample_pk(), vf = sample_vf();
    int failures = 0, successes = 0;
    for (int round = 0; round < 150; ++round) {
        int which = round % 3;
        fixtures::write_file(dir + "/doc.dvi", which == 0 ? damage(dvi, random) : dvi);
        fixtures::write_file(dir + "/tstf.600pk", which == 1 ? damage(pk, random) : pk);
        fixtures::write_file(dir + "/vtst.vf", which == 2 ? damage(vf, random) : vf);
        auto r = run({"--output", "f%d.png", "doc.dvi"});
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1)
            << "round " << round << " exit " << r.exit_code << "\n"
            << r.output;
        if (r.exit_code == 1) {
            ++failures;
            // Always with a message: a box, an interpreter error or a usage/render line.
            EXPECT_TRUE(r.output.find("ovelo: ") != std::string::npos ||
                        r.output.find("ovelo-render: ") != std::string::npos ||
                        r.output.find("File not found") != std::string::npos ||
                        r.output.find("Win32Error") != std::string::npos)
                << "round " << round << "\n"
                << r.output;
        } else {
            ++successes;
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

} // namespace
