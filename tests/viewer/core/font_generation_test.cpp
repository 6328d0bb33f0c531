// SPDX-License-Identifier: MIT
// Making a document's missing fonts all at once: which postamble fonts need mktexpk (those
// METAFONT can draw that have neither a PK file nor an outline), and the
// runner (in parallel, with progress, stoppable) against a stand-in mktexpk that logs.
#include "tests/viewer/core/core_support.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/runtime/dirs.h"
#include "platform/runtime/env.h"
#include "viewer/config/config_file.h"
#include "viewer/core/font_generation.h"

#include <kpathsea/kpathsea.h>

namespace core_test {
namespace {

class FontGeneration : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        any_glyph = kpse_format_info[kpse_any_glyph_format].program_enabled_p;
        kpse_format_info[kpse_any_glyph_format].program_enabled_p = true;
        // Copied into a string, because the pointer from getenv may no longer hold the old value
        // once setenv has run.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        kpse_format_info[kpse_any_glyph_format].program_enabled_p = any_glyph;
        setenv("PATH", old_path.c_str(), 1);
        CoreTest::TearDown();
    }

    // A stand-in mktexpk first on PATH: logs "start ARGS" and "end NAME", sleeping between.
    void fake_mktexpk(double seconds) {
        mkdir((dir + "/bin").c_str(), 0700);
        std::string script = dir + "/bin/mktexpk";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo \"start $*\" >> " << dir << "/log\n"
                              << "pwd >> " << dir << "/where\n"
                              << "sleep " << seconds << "\n"
                              << "for last; do :; done\n"
                              << "echo \"end $last\" >> " << dir << "/log\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir + "/bin:" + old_path).c_str(), 1);
    }
    std::vector<std::string> log() const {
        std::ifstream in(dir + "/log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    boolean any_glyph = false;
    std::string old_path;
};

// Two progress callbacks that record what they are told and differ in their answer: true lets the
// work go on, false stops it. The record is static because plain functions have no object to keep
// it in, so a test clears it first.
struct Progress {
    static std::vector<std::pair<int, int>>& calls() {
        static std::vector<std::pair<int, int>> c;
        return c;
    }
    static bool go_on(int done, int total) {
        calls().emplace_back(done, total);
        return true;
    }
    static bool stop(int done, int total) {
        calls().emplace_back(done, total);
        return false;
    }
};

TEST_F(FontGeneration, PostambleFontsThatNeedAPkFile) {
    dvi_file.magnification = 1000;
    fixtures::Bytes defs;
    // scale / design = 777 / 600 asks for 777 dpi, a size nobody has made here.
    auto def = [](std::uint32_t k, const char* name) {
        fixtures::DviFontDef d;
        d.k = k;
        d.scale = 777;
        d.design = 600;
        d.name = name;
        return d;
    };
    // METAFONT sources of our own: fonts that no font map draws from an outline, whichever
    // font packages the machine has.
    for (const char* name : {"tmfone", "tmftwo"})
        write(std::string(name) + ".mf", fixtures::Bytes{'e', 'n', 'd', '\n'});
    fixtures::put_fnt_def(defs, def(0, "tmfone")); // METAFONT only
    fixtures::put_fnt_def(defs, def(1, "cmr10"));  // an outline in the font map too
    fixtures::put_fnt_def(defs, def(2, "tmftwo"));
    fixtures::put_fnt_def(defs, def(3, "tmfone"));         // the same font again
    fixtures::put_fnt_def(defs, def(4, "nosuchfont1234")); // no METAFONT source
    defs.push_back(249);                                   // post_post
    write("defs.bin", defs);
    FILE* f = std::fopen("defs.bin", "rb");
    ASSERT_NE(f, nullptr);
    int after = 0;
    const std::vector<FontDefinition> definitions = read_font_definitions(f, after);
    std::fclose(f);
    EXPECT_EQ(after, 249); // post_post
    auto names = [](const std::vector<FontToMake>& fonts) {
        std::vector<std::string> out;
        for (const FontToMake& font : fonts)
            out.push_back(font.name + " " + std::to_string(font.dpi));
        return out;
    };
    EXPECT_EQ(names(fonts_to_make(definitions)),
              (std::vector<std::string>{"tmfone 777", "tmftwo 777"}));
    // METAFONT's bitmaps before outlines: the outline font is made too.
    set_entry("Fonts", "preferPK", "true");
    EXPECT_EQ(names(fonts_to_make(definitions)),
              (std::vector<std::string>{"tmfone 777", "cmr10 777", "tmftwo 777"}));
    set_entry("Fonts", "preferPK", "false");
    // Without font generation nothing is to be made.
    kpse_format_info[kpse_any_glyph_format].program_enabled_p = false;
    kpse_format_info[kpse_pk_format].program_enabled_p = false;
    EXPECT_TRUE(fonts_to_make(definitions).empty());
}

TEST_F(FontGeneration, RunsTogetherWithProgress) {
    fake_mktexpk(0.5);
    Progress::calls().clear();
    document_hooks.font_generation_progress = Progress::go_on;
    std::vector<FontToMake> fonts = {{"cmr10", 777}, {"cmbx10", 777}, {"cmti10", 777}};
    EXPECT_TRUE(generate_missing_fonts(fonts));
    EXPECT_FALSE(generating_fonts());
    std::vector<std::string> lines = log();
    ASSERT_EQ(lines.size(), 6u);
    // All three started before the first ended.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].rfind("start ", 0), 0u) << lines[i];
    // Into the per-user font directory, never beside the document.
    const std::string destination = runtime::font_directory_path() + "/pk/bdpi600";
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "start --bdpi 600 --mag 777/600 --dpi 777 --destdir " + destination + " cmbx10"),
        lines.end());
    ASSERT_FALSE(Progress::calls().empty());
    EXPECT_EQ(Progress::calls().front(), std::make_pair(0, 3));
    EXPECT_EQ(Progress::calls().back(), std::make_pair(3, 3));
}

// The makers would sleep for 30 seconds, but the first progress call answers stop. The runner must
// then end them and return false without asking again. An "end" line would mean that a maker had
// been left to finish.
TEST_F(FontGeneration, StoppingEndsTheRunningMakers) {
    fake_mktexpk(30);
    Progress::calls().clear();
    document_hooks.font_generation_progress = Progress::stop;
    std::vector<FontToMake> fonts = {{"cmr10", 777}, {"cmbx10", 777}};
    EXPECT_FALSE(generate_missing_fonts(fonts));
    EXPECT_FALSE(generating_fonts());
    EXPECT_EQ(Progress::calls().size(), 1u);
    for (const std::string& line : log())
        EXPECT_EQ(line.rfind("end", 0), std::string::npos) << line;
}

// Font names come from the document: one that could read as an option or a path is never
// handed to mktexpk, and mktexpk works elsewhere than in the document's directory.
TEST_F(FontGeneration, OnlyPlainNamesAreMadeAndNeverHere) {
    fake_mktexpk(0);
    for (const char* name : {"--help", "-x", "tmfone"})
        write(std::string(name) + ".mf", fixtures::Bytes{'e', 'n', 'd', '\n'});
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"cmr10", true},         {"ec-lmr10", true},    {"t1_x.y", true},  {"--help", false},
        {"-x", false},           {"../../x", false},    {"/tmp/x", false}, {".x", false},
        {"a b", false},          {"a;b", false},        {"x\nmf", false},  {"", false},
        {"--destdir=/x", false}, {"$(touch y)", false},
    };
    std::vector<FontToMake> fonts;
    for (const Case& c : cases) {
        EXPECT_EQ(plain_font_name(c.name), c.plain) << c.name;
        fonts.push_back({c.name, 777});
    }
    EXPECT_TRUE(generate_missing_fonts(fonts));
    std::vector<std::string> started;
    for (const std::string& line : log())
        if (line.rfind("start ", 0) == 0) started.push_back(line.substr(line.rfind(' ') + 1));
    std::sort(started.begin(), started.end()); // they run side by side
    EXPECT_EQ(started, (std::vector<std::string>{"cmr10", "ec-lmr10", "t1_x.y"}));
    std::ifstream where(dir + "/where");
    for (std::string line; std::getline(where, line);)
        EXPECT_NE(line, runtime::current_directory());

    // The postamble's fonts: a name that is not plain is not listed, whatever files it has.
    dvi_file.magnification = 1000;
    fixtures::Bytes defs;
    for (const char* name : {"--help", "-x", "tmfone"}) {
        fixtures::DviFontDef d;
        d.k = static_cast<std::uint32_t>(defs.size());
        d.scale = 777;
        d.design = 600;
        d.name = name;
        fixtures::put_fnt_def(defs, d);
    }
    defs.push_back(249);
    write("defs.bin", defs);
    FILE* f = std::fopen("defs.bin", "rb");
    ASSERT_NE(f, nullptr);
    int after = 0;
    std::vector<FontToMake> wanted = fonts_to_make(read_font_definitions(f, after));
    std::fclose(f);
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(wanted[0].name, "tmfone");
}

} // namespace
} // namespace core_test
