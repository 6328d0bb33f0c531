// SPDX-License-Identifier: MIT
// Opening DVI files: preamble and postamble checks, the page index, page sizes, names and
// reloading.
#include <sys/stat.h>
#include <utime.h>

#include "tests/viewer/core/core_support.h"

using namespace core_test;
using fixtures::Bytes;

namespace {

// A well-formed file with `pages` empty pages (each with a NOP so the BOPs differ).
Bytes plain_dvi(int pages, const fixtures::DviPostPost& trailer = {},
                fixtures::DviPost post = small_post()) {
    // The preamble takes 15 bytes, so the first BOP lies at byte 15, a position that cases below
    // count on. Each page is 47 bytes long: 45 for the BOP with its ten counts and back pointer,
    // one for the NOP and one for the EOP.
    auto dvi = pixel_dvi();
    for (int i = 0; i < pages; ++i)
        dvi.bop(i + 1).nop().eop();
    // The post and trailer go in as given, so a test can damage the end of the file while its
    // pages stay well-formed.
    return dvi.finish(post, trailer);
}

// One kind of damage and the report it must bring. The bytes are built when the loop reaches the
// case, and message leaves out the "Fatal Error: " that the loop puts in front.
struct BrokenCase {
    const char* what;
    std::function<Bytes()> make;
    const char* message;
};

class DviOpenTest : public CoreTest {};

// Where a case starts from a valid file it breaks one thing, so the message tells which check
// caught it. Several kinds of damage share a message; the trace text tells them apart when a case
// fails.
TEST_F(DviOpenTest, MalformedFilesAreFatalWithTheirMessage) {
    const std::vector<BrokenCase> cases = {
        {"empty file", [] { return Bytes{}; }, "Not a DVI file."},
        {"first byte not PRE",
         [] {
             Bytes b = plain_dvi(1);
             // A DVI file has to begin with PRE, byte 247.
             b[0] = 0;
             return b;
         },
         "Not a DVI file."},
        {"preamble id 3",
         [] {
             Bytes b = plain_dvi(1);
             // The byte after PRE is the format id, which is 2 in a valid file.
             b[1] = 3;
             return b;
         },
         "Wrong version of DVI output for this program"},
        {"three 223 bytes",
         [] {
             fixtures::DviPostPost t;
             // The format asks for at least four 223 bytes at the end, so three is the largest
             // count that must fail.
             t.trailer = 3;
             return plain_dvi(1, t);
         },
         "DVI file corrupted"},
        {"no 223 at all",
         [] {
             fixtures::DviPostPost t;
             t.trailer = 0;
             return plain_dvi(1, t);
         },
         "DVI file corrupted"},
        {"nothing but 223s after a cut preamble",
         [] {
             // The cut leaves the 15 preamble bytes and no page. Going back over the 223s, the
             // reader lands on byte 14, the comment length 0, and takes it for the id; hence the
             // complaint about the version.
             Bytes b = fixtures::truncated(plain_dvi(1), 15);
             b.insert(b.end(), 40, 223);
             return b;
         },
         "Wrong version of DVI output for this program"},
        {"cut before the trailer",
         [] {
             Bytes b = plain_dvi(1);
             return fixtures::truncated(b, b.size() - 12);
         },
         "DVI file corrupted"},
        {"trailer id 3",
         [] {
             fixtures::DviPostPost t;
             // The id is stored twice, in the preamble and again before the 223s. The preamble's
             // copy is right here, so the error has to come from the second one.
             t.id = 3;
             return plain_dvi(1, t);
         },
         "Wrong version of DVI output for this program"},
        {"last page's back pointer to itself",
         [] {
             Bytes b = plain_dvi(2);
             std::size_t end = b.size();
             // Skipping the 223s leaves end just past the id byte. The id is then at end - 1 and
             // the four-byte postamble pointer at end - 5.
             while (b[end - 1] == 223)
                 --end;
             std::uint32_t post = fixtures::peek_be(b, end - 5, 4);
             // POST is one byte, followed by the pointer to the last BOP.
             std::uint32_t last_bop = fixtures::peek_be(b, post + 1, 4);
             // A BOP is one opcode byte and ten four-byte counts, so its back pointer starts at 1
             // + 40 = 41. Pointing it at its own page makes a chain that never reaches the first
             // page; the reader must refuse it instead of following it round.
             fixtures::poke_be(b, last_bop + 41, last_bop, 4);
             return b;
         },
         "DVI file corrupted"},
        {"postamble pointer at the BOP",
         [] {
             fixtures::DviPostPost t;
             // Byte 15 is inside the file but holds the first page's BOP, so the opcode found
             // there is the wrong one.
             t.q = 15;
             return plain_dvi(1, t);
         },
         "Postamble doesn't begin with POST"},
        {"postamble pointer beyond the file",
         [] {
             fixtures::DviPostPost t;
             // The value still fits a signed 32-bit integer, so it is a large offset and not a
             // negative one. It gets the same message as a pointer to the wrong opcode.
             t.q = 0x7FFFFFF0;
             return plain_dvi(1, t);
         },
         "Postamble doesn't begin with POST"},
        {"magnification differs",
         [] {
             auto post = small_post();
             // The preamble is left alone, so the two copies of the magnification disagree.
             post.mag = 2000;
             return plain_dvi(1, {}, post);
         },
         "Postamble doesn't match preamble"},
        {"numerator differs",
         [] {
             auto post = small_post();
             // The magnification agrees this time, which shows that the numerator is compared too.
             post.num = 1;
             return plain_dvi(1, {}, post);
         },
         "Postamble doesn't match preamble"},
        {"NOP among the font definitions",
         [] {
             auto dvi = pixel_dvi();
             dvi.bop().eop();
             // The end is written piece by piece here, because finish leaves no place to slip a
             // byte between POST and post_post. Byte 138 is NOP.
             dvi.post(small_post()).raw(138).post_post();
             return dvi.bytes();
         },
         "Non-fntdef command found in postamble"},
        {"a font that does not exist",
         [] {
             auto dvi = pixel_dvi();
             // No character is set in this font: the definition alone is enough to make opening
             // fail.
             dvi.bop().fnt_def(font_def(0, "nosuchfont")).eop();
             return dvi.finish(small_post());
         },
         "Not all pixel/font files were found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the program's global state, so what a failed open leaves behind must be
        // cleared before the next one.
        reset_core();
        write("bad.dvi", c.make());
        Outcome o = run_caught([] {
            dvi_file.name = "bad.dvi";
            open_document();
        });
        // A fatal error ends in an exit with status 1, which run_caught records along with the
        // text of the message box. A call that returns normally leaves exit_code at -1.
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.box, std::string("Fatal Error: ") + c.message);
    }
}

// The box names the last path component without its directory, and starts with "Error:" where
// damaged files get "Fatal Error:".
TEST_F(DviOpenTest, MissingFileShowsFileNotFound) {
    Outcome o = run_caught([] {
        dvi_file.name = "/no/such/dir/paper";
        open_document();
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.box, "Error: File not found : paper");
}

// Every file has its own page count, so total_pages proves which one was read. For "a.dv" both
// a.dv and a.dv.dvi exist, and the two pages show that the suffixed one wins.
TEST_F(DviOpenTest, NamesWithoutSuffixTryDotDviFirst) {
    write("paper.dvi", plain_dvi(1));
    write("a.dv.dvi", plain_dvi(2));
    write("a.dv", plain_dvi(3));
    write("x", plain_dvi(4));
    mkdir("x.dvi", 0700); // a directory of the suffixed name: the plain name is used
    struct Case {
        const char* given;
        const char* opened;
        int pages;
    } cases[] = {{"paper", "paper.dvi", 1},
                 {"paper.dvi", "paper.dvi", 1},
                 {"a.dv", "a.dv.dvi", 2},
                 {"x", "x", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        reset_core();
        Outcome o = run_caught([&] { open(c.given); });
        EXPECT_EQ(o.exit_code, -1) << o.box;
        EXPECT_EQ(dvi_file.name, c.opened);
        EXPECT_EQ(dvi_file.total_pages, c.pages);
    }
}

// Usual files end in a handful of 223s. With 700 of them the reader has to go a long way back
// before it meets the id byte.
TEST_F(DviOpenTest, LongTrailerIsReadBackwardsThroughTheFile) {
    fixtures::DviPostPost t;
    t.trailer = 700;
    write("long.dvi", plain_dvi(3, t));
    Outcome o = run_caught([this] { open("long.dvi"); });
    ASSERT_EQ(o.exit_code, -1) << o.box;
    EXPECT_EQ(dvi_file.total_pages, 3);
}

TEST_F(DviOpenTest, PageIndexFollowsTheBackPointers) {
    auto dvi = pixel_dvi();
    std::vector<std::size_t> bops;
    for (int i = 0; i < 5; ++i) {
        // The offset is taken before the BOP is written, since back pointers and the index name
        // the position of the BOP byte itself.
        bops.push_back(dvi.offset());
        dvi.bop(i + 1);
        // Page i gets i NOPs, so the pages are 46, 47, 48 bytes long and so on, and the offsets
        // run 15, 61, 108, 156, 205. An index built on equal page lengths or in reverse order
        // would not match.
        for (int k = 0; k < i; ++k)
            dvi.nop();
        dvi.eop();
    }
    write("five.dvi", dvi.finish(small_post()));
    run_caught([this] { open("five.dvi"); });
    ASSERT_EQ(dvi_file.page_offsets.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dvi_file.page_offsets[i], bops[i]);
}

TEST_F(DviOpenTest, FactorsAndPageSizes) {
    // TeX's own units: 1 sp = 1/65536 pt; at 600 dpi one inch (72.27 pt) is 600 pixels.
    fixtures::DviWriter dvi;
    // Magnification 2000 doubles every length, so an inch in the file covers 1200 pixels.
    dvi.pre(fixtures::dvi_tex_num, fixtures::dvi_tex_den, 2000);
    dvi.bop().eop();
    fixtures::DviPost post;
    // The cast drops the fraction, 4736286.72 to 4736286, which puts the width a hair under 1200
    // pixels.
    post.u = static_cast<std::uint32_t>(72.27 * 65536); // one inch wide (magnified: two)
    post.l = static_cast<std::uint32_t>(72.27 * 65536 / 2);
    write("tex.dvi", dvi.finish(post));
    // Offsets, paper and shrink factor are set before opening, because the page sizes are worked
    // out from them while the file loads.
    x_offset_pixels = 10;
    y_offset_pixels = 20;
    paper_width_pixels = 500;  // narrower than the document
    paper_height_pixels = 900; // taller than the document
    mane.shrink = 3;
    Outcome o = run_caught([this] { open("tex.dvi"); });
    ASSERT_EQ(o.exit_code, -1) << o.box;
    // conversion turns a DVI unit into 1/65536ths of a pixel, with the magnification included.
    EXPECT_NEAR(dvi_file.conversion * 72.27 * 65536, 2 * 600 * 65536, 1);
    // A thousandth of an inch is 0.6 pixels at 600 dpi, doubled by the magnification.
    EXPECT_DOUBLE_EQ(dvi_file.mil_pixels, 1.2);
    EXPECT_EQ(dvi_file.doc_width, 1199 + 10); // 1199.99 truncated
    EXPECT_EQ(dvi_file.page_width, 1209);
    EXPECT_EQ(dvi_file.doc_height, 599 + 20);
    EXPECT_EQ(dvi_file.page_height, 900);
    // Shrinking rounds up, so a partly filled last pixel is kept, and adds two: (1209 + 2) / 3 =
    // 403, then 405.
    EXPECT_EQ(dvi_file.shrunk_page_width, (1209 + 2) / 3 + 2);
    EXPECT_EQ(dvi_file.shrunk_page_height, 300 + 2);

    // Another paper: the page is the larger of it and the document, so it can shrink again.
    paper_height_pixels = 400;
    paper_width_pixels = 1500;
    ASSERT_NE(paper_changed_hook, nullptr);
    // The hook must recompute the sizes from the loaded document without opening it again. The
    // height falls from 900 to the document's own 599 + 20 = 619, while the width grows to the
    // paper's 1500.
    paper_changed_hook();
    EXPECT_EQ(dvi_file.page_height, 619);
    EXPECT_EQ(dvi_file.page_width, 1500);
    EXPECT_EQ(dvi_file.shrunk_page_height, (619 + 2) / 3 + 2);
    EXPECT_EQ(dvi_file.shrunk_page_width, 500 + 2);
}

TEST_F(DviOpenTest, NoPagesLoadsAndDrawsOnlyThePaper) {
    write("empty.dvi", pixel_dvi().finish(small_post()));
    Outcome o = run_caught([this] {
        open("empty.dvi");
        render();
    });
    ASSERT_EQ(o.exit_code, -1) << o.box << o.err;
    EXPECT_EQ(dvi_file.total_pages, 0);
    EXPECT_EQ(current_page, 0);
    // ink_count leaves the frame out, so zero here and ink at the corner do not contradict each
    // other.
    EXPECT_EQ(ink_count(), 0);
    EXPECT_TRUE(ink(0, 0)); // the paper frame
}

TEST_F(DviOpenTest, RewrittenFileIsReloadedAndThePageClamped) {
    write("doc.dvi", plain_dvi(5));
    run_caught([this] { open("doc.dvi"); });
    // Pages count from 0, so this is the last of the five.
    current_page = 4;
    EXPECT_TRUE(refresh_document());

    write("doc.dvi", plain_dvi(2));
    struct utimbuf later {
        2000000000, 2000000000
    };
    // A time far ahead makes the change visible even when both writes fall within the same second.
    utime("doc.dvi", &later);
    int reloads = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    // That pointer is good only as long as this test runs.
    static int* counter;
    counter = &reloads;
    document_hooks.document_reloaded = [] { ++*counter; };
    // False means the document was read again, true that the loaded one still stands. Page 4 no
    // longer exists among two pages, so current_page drops to 1.
    EXPECT_FALSE(refresh_document());
    EXPECT_EQ(dvi_file.total_pages, 2);
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(refresh_document());

    request_reload(); // same file, unchanged: read again all the same
    EXPECT_FALSE(refresh_document());
    EXPECT_EQ(reloads, 2);
}

TEST_F(DviOpenTest, ReloadErrorsGoToTheContext) {
    write("doc.dvi", plain_dvi(1));
    run_caught([this] { open("doc.dvi"); });
    unlink("doc.dvi");
    // Once a document is open, a failed reload throws DocumentError to the caller where the first
    // open would exit.
    try {
        refresh_document();
        FAIL() << "no document_error";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.message, "Cannot reopen dvi file.");
    }
    // The file is back, but its first byte is not PRE, so the error now comes from the content.
    write("doc.dvi", Bytes{1, 2, 3});
    try {
        refresh_document();
        FAIL() << "no document_error";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.message, "Not a DVI file.");
    }
    // A directory or a FIFO in the file's place is not opened at all (a FIFO would wait).
    unlink("doc.dvi");
    // mkdir and mkfifo have the same signature, so one loop covers both.
    for (int (*make)(const char*, mode_t) : {mkdir, mkfifo}) {
        ASSERT_EQ(make("doc.dvi", 0700), 0);
        try {
            refresh_document();
            FAIL() << "no document_error";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.message, "Cannot reopen dvi file.");
        }
        std::remove("doc.dvi"); // the directory or the FIFO
    }
}

TEST_F(DviOpenTest, OtherFileRequestErrors) {
    write("doc.dvi", plain_dvi(1));
    run_caught([this] { open("doc.dvi"); });
    // The dialog is cancelled and the old file has gone.
    document_hooks.choose_dvi_file = [](std::string&) { return false; };
    // This records a request; the dialog's answer is dealt with in the next refresh_document.
    request_other_file();
    unlink("doc.dvi");
    write("doc.dvi", plain_dvi(1));
    struct utimbuf earlier {
        1000000000, 1000000000
    }; // older than the recorded time
    utime("doc.dvi", &earlier);
    // With mode 0 the file can still be examined but not opened, which is what the old file's
    // fallback must report.
    chmod("doc.dvi", 0);
    if (FILE* probe = std::fopen("doc.dvi", "rb")) { // running as root: permissions do not hold
        std::fclose(probe);
        GTEST_SKIP() << "files stay readable for this user";
    }
    try {
        refresh_document();
        FAIL() << "no document_error";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.message, "Could not open old file");
    }
}

TEST_F(DviOpenTest, OtherFileFromTheDialog) {
    write("doc.dvi", plain_dvi(1));
    write("other.dvi", plain_dvi(4));
    run_caught([this] { open("doc.dvi"); });
    current_page = 0;
    static std::string title;
    document_hooks.choose_dvi_file = [](std::string& path) {
        path = "other.dvi";
        return true;
    };
    document_hooks.set_file_title = [](const char* name) { title = name; };
    request_other_file();
    struct utimbuf now {
        1500000000, 1500000000
    };
    utime("doc.dvi", &now);
    // The dialog's choice wins over rereading doc.dvi, though that file's time has changed as
    // well.
    EXPECT_FALSE(refresh_document());
    EXPECT_EQ(dvi_file.name, "other.dvi");
    EXPECT_EQ(dvi_file.total_pages, 4);
    EXPECT_EQ(title, "other.dvi");

    // A dialog that yields nothing without an old file to fall back on.
    document_hooks.choose_dvi_file = [](std::string&) { return false; };
    dvi_file.name.clear();
    EXPECT_FALSE(choose_document(true, true));
}

TEST_F(DviOpenTest, OtherFileRequestWithoutDialogFallsBackToTheOldFile) {
    write("doc.dvi", plain_dvi(1));
    run_caught([this] { open("doc.dvi"); });
    request_other_file(); // no dialog installed: the old file is read again
    EXPECT_FALSE(refresh_document());
    EXPECT_EQ(dvi_file.name, "doc.dvi");
    // The request was used up by the first refresh, so the second finds nothing to do.
    EXPECT_TRUE(refresh_document());
}

// The capacity counts the closing NUL. "paper.dvi" needs 10 bytes and is left without a suffix at
// 9, while "pape.dvi" needs exactly 9 and fits. An existing suffix is recognised in any letter
// case, but "dvi" without a dot is a plain name.
TEST(DviNames, AppendDviExtension) {
    struct Case {
        const char* path;
        std::size_t capacity;
        const char* result;
    } cases[] = {{"paper", 64, "paper.dvi"}, {"paper.DVI", 64, "paper.DVI"},
                 {"a.dv", 64, "a.dv.dvi"},   {"dvi", 64, "dvi.dvi"},
                 {"paper", 9, "paper"},      {"pape", 9, "pape.dvi"}};
    for (const auto& c : cases) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.path);
        append_dvi_extension(buffer, c.capacity);
        EXPECT_STREQ(buffer, c.result) << c.path;
    }
    EXPECT_STREQ(last_path_component("a/b\\c:d.dvi"), "d.dvi");
}

TEST_F(DviOpenTest, SetDirectoryMakesTheFilesDirectoryCurrent) {
    mkdir("sub", 0700);
    write("sub/paper.dvi", plain_dvi(1));
    dvi_file.name = "sub/paper";
    // The call does three things: it finds the suffixed file, changes into its directory and cuts
    // the name down to what is valid from there.
    set_directory_dvifile();
    EXPECT_EQ(dvi_file.name, "paper.dvi");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir + "/sub");
}

TEST_F(DviOpenTest, RecentFiles) {
    recent_files.clear();
    Outcome o = run_caught([] { push_current_used(); });
    EXPECT_EQ(o.err, "push_current_used : error, no valid dvi_name\n");
    // None of these files is written, so a name enters the list whether or not the file exists.
    // Entries are stored as full paths, newest first.
    for (const char* name : {"a.dvi", "b.dvi", "c.dvi", "d.dvi"}) {
        dvi_file.name = name;
        push_current_used();
    }
    ASSERT_EQ(recent_files.size(), 4u);
    EXPECT_EQ(recent_files.front(), dir + "/d.dvi");
    int rebuilt = 0;
    static int* counter;
    counter = &rebuilt;
    document_hooks.recent_files_changed = [] { ++*counter; };
    // The "file:" prefix is dropped before comparing. The match is already in front, so its old
    // spelling stays and no change is announced.
    dvi_file.name = "file:D.DVI"; // the same file in other letter case
    push_current_used();
    EXPECT_EQ(recent_files.front(), dir + "/d.dvi");
    EXPECT_EQ(rebuilt, 0);
    // The list holds four entries, so a fifth pushes out the oldest, a.dvi.
    dvi_file.name = "e.dvi";
    push_current_used();
    EXPECT_EQ(recent_files.size(), 4u);
    EXPECT_EQ(recent_files.front(), dir + "/e.dvi");
    EXPECT_EQ(recent_files.back(), dir + "/b.dvi");
    EXPECT_EQ(rebuilt, 1);
    // A file the list holds moves to the front, once; empty slots (a fresh configuration's)
    // make room first.
    dvi_file.name = "c.dvi";
    push_current_used();
    EXPECT_EQ(recent_files, (std::vector<std::string>{dir + "/c.dvi", dir + "/e.dvi",
                                                      dir + "/d.dvi", dir + "/b.dvi"}));
    recent_files.assign(4, std::string());
    push_current_used();
    EXPECT_EQ(recent_files, std::vector<std::string>{dir + "/c.dvi"});
    EXPECT_EQ(rebuilt, 3);
    // The list is global; emptying it keeps these entries away from later tests.
    recent_files.clear();
}

} // namespace
