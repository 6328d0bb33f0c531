// Pages of raw PostScript drawn by dvips and Ghostscript: which specials make such a page, the
// window's way of not waiting, the failures, and what a document may not do through them.
#include "tests/viewer/specials/page_support.h"

#include <chrono>
#include <filesystem>

#include "platform/runtime/files.h"
#include "viewer/config/config_file.h"
#include "viewer/specials/postscript/postscript.h"

namespace specials_test {
namespace {

TEST(PostscriptSpecials, WhatOnlyAPostScriptInterpreterCanDraw) {
    struct Case {
        const char* text;
        bool postscript;
    };
    const Case cases[] = {
        {"ps:: 0 0 moveto", true},      // pgf
        {"ps::[begin]", true},          // pgf's opening, without a box
        {"ps:tx@Dict begin", true},     // PSTricks
        {"\" 1 0 0 setrgbcolor", true}, // the literal form
        {"ps: gsave currentpoint currentpoint translate 30 neg rotate", true}, // graphicx
        {"ps::[begin] 100 50 0 0 100 50 startTexFig", false},                  // psfig's box
        {"ps::[end] endTexFig", false},
        {"ps: plotfile fig.eps", false},
        {"psfile=fig.eps llx=0", false},
        {"PSfile=fig.eps", false},
        {"!/pgfsys 1 def", false}, // headers draw nothing on their page
        {"header=pstricks.pro", false},
        {"ps:SDict begin H.S end", false}, // hyperref's pdfmarks
        {"ps:: SDict begin [/View [/XYZ H.V] /DEST pdfmark end", false},
        {"color push Red", false},
        {"papersize=210mm,297mm", false},
        {"psx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_postscript_special(c.text), c.postscript) << c.text;
}

TEST(PostscriptSpecials, NoNameFromTheDocumentReachesGhostscript) {
    PostscriptPage page;
    page.dvi_path = "/home/u/%pipe%x.dvi";
    page.page = 2;
    page.width = 100;
    page.height = 200;
    std::vector<std::string> dvips = postscript_dvips_command("/usr/bin/dvips", page, "/s/p.ps");
    for (const char* flag : {"-R2", "-M"})
        EXPECT_NE(std::find(dvips.begin(), dvips.end(), flag), dvips.end()) << flag;
    EXPECT_EQ(dvips.back(), page.dvi_path);
    std::vector<std::string> gs = postscript_gs_command("/usr/bin/gs", page, "/s/p%d.ppm");
    EXPECT_NE(std::find(gs.begin(), gs.end(), "-dSAFER"), gs.end());
    EXPECT_NE(std::find(gs.begin(), gs.end(), "-sOutputFile=/s/p%%d.ppm"), gs.end());
    for (const std::string& word : gs)
        EXPECT_EQ(word.find("pipe"), std::string::npos) << word;
}

bool have_tools() {
    return !fixtures::find_tool("gs").empty() && !fixtures::find_tool("dvips").empty();
}

// A red square of 50 big points drawn by PostScript alone, beside text.
const char* const red_square = "\\noindent Text \\special{\" 1 0 0 setrgbcolor 0 0 moveto 50 0 "
                               "rlineto 0 50 rlineto -50 0 rlineto fill}\n";

class PostscriptTest : public LatexTest {
  protected:
    void SetUp() override {
        LatexTest::SetUp();
        if (!have_tools()) GTEST_SKIP() << "dvips or gs is not installed";
        set_postscript_waiting(true);
        setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
    }
    void TearDown() override {
        set_postscript_waiting(false);
        set_postscript_time_limit(postscript_time_limit);
        release_postscript();
        document_hooks = DocumentHooks{};
        LatexTest::TearDown();
    }
    RECT red_box(int shrink) const { return box_of(red, 0, 0, 3000 / shrink, 3000 / shrink); }
};

TEST_F(PostscriptTest, TheSquareLandsAtItsSpecial) {
    latex("square", red_square, "");
    std::string err = render(0, 3);
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    RECT box = red_box(3);
    // 50 big points at 200 pixels per inch: 139 pixels, standing on the baseline right of the
    // text's start at (201, 201 + the first baseline).
    EXPECT_NEAR(box.right - box.left + 1, 139, 2);
    EXPECT_NEAR(box.bottom - box.top + 1, 139, 2);
    EXPECT_GT(box.left, 201);
    EXPECT_LT(box.left, 300);
    EXPECT_NE(box_of(black, 150, 150, 260, 260).left, -1); // the text
}

TEST_F(PostscriptTest, WindowDoesNotWaitForThePage) {
    latex("async", red_square, "");
    set_postscript_waiting(false);
    static int started, finished;
    static std::string status;
    started = finished = 0;
    document_hooks.figure_started = [] { ++started; };
    document_hooks.figure_finished = [] { ++finished; };
    document_hooks.status_text = [](const char* text, int) { status = text; };
    render(0, 3);
    EXPECT_EQ(status, "Rendering PostScript");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(red_box(3).left, -1);
    EXPECT_NE(box_of(black, 150, 150, 260, 260).left, -1); // drawn the ordinary way meanwhile
    render(0, 3);                                          // a redraw meanwhile starts nothing new
    EXPECT_TRUE(postscript_pending());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (postscript_pending() && std::chrono::steady_clock::now() < deadline)
        poll_postscript();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(status, "");
    render(0, 3);
    EXPECT_NE(red_box(3).left, -1);
    EXPECT_FALSE(postscript_pending()); // from the cache
}

void poll_until_done() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (postscript_pending() && std::chrono::steady_clock::now() < deadline)
        poll_postscript();
    EXPECT_FALSE(postscript_pending());
}

// The window's first page of the document starts one dvips run over the pages around it; the
// others then come from that run, each page its own, with no dvips run of their own (here a
// dvips that fails stands in for the real one once the pages are written).
TEST_F(PostscriptTest, PagesTurnedToLaterNeedGhostscriptAlone) {
    latex("block",
          std::string(red_square) + "\\newpage\\noindent\\hspace*{0.5in}" + red_square +
              "\\newpage Plain\\newpage\\noindent\\hspace*{1in}" + red_square,
          "");
    set_postscript_waiting(false);
    render(0, 3);
    poll_until_done();
    render(0, 3);
    RECT first = red_box(3);
    ASSERT_NE(first.left, -1);
    const char* path = std::getenv("PATH");
    std::string saved = path != nullptr ? path : "";
    std::filesystem::create_directories(dir + "/bin");
    write_text("bin/dvips", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(dir + "/bin/dvips", std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(fixtures::find_tool("gs"), dir + "/bin/gs");
    setenv("PATH", (dir + "/bin").c_str(), 1);
    struct Turn {
        int page;
        int right; // from the first page's square, in pixels at shrink 3
    };
    for (Turn turn : {Turn{3, 200}, Turn{1, 100}}) {
        SCOPED_TRACE(turn.page);
        std::string err = render(turn.page, 3);
        poll_until_done();
        err += render(turn.page, 3);
        EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
        RECT got = red_box(3);
        expect_box(got,
                   RECT{first.left + turn.right, first.top, first.right + turn.right, first.bottom},
                   2, "the page's own square");
    }
    setenv("PATH", saved.c_str(), 1);
}

// Once the page shown is made, the window makes the next one, without a word: it is drawn
// at once when turned to, even with the programs gone meanwhile.
TEST_F(PostscriptTest, TheNextPageIsMadeAhead) {
    latex("ahead", std::string(red_square) + "\\newpage\\noindent\\hspace*{1in}" + red_square, "");
    set_postscript_waiting(false);
    static int finished;
    static std::vector<std::string> statuses;
    finished = 0;
    statuses.clear();
    document_hooks.figure_finished = [] { ++finished; };
    document_hooks.status_text = [](const char* text, int) { statuses.emplace_back(text); };
    render(0, 3);
    poll_until_done();
    EXPECT_EQ(finished, 1); // the page shown; the next one comes unasked
    EXPECT_EQ(statuses, (std::vector<std::string>{"Rendering PostScript", ""}));
    const char* path = std::getenv("PATH");
    std::string saved = path != nullptr ? path : "";
    setenv("PATH", (dir + "/nothing").c_str(), 1);
    std::string err = render(1, 3);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    EXPECT_FALSE(postscript_pending());
    EXPECT_NE(red_box(3).left, -1);
}

// A character of a virtual font that draws in PostScript: the special is in the font's
// character, not on the page, and the page is still drawn from its PostScript.
TEST_F(PostscriptTest, SpecialsInVirtualFontCharacters) {
    write_text("psbox.vpl", "(DESIGNSIZE R 10.0)\n"
                            "(MAPFONT D 0 (FONTNAME cmr10) (FONTDSIZE R 10.0))\n"
                            "(CHARACTER C A (CHARWD R 0.75) (CHARHT R 0.683)\n"
                            "   (MAP (SPECIAL \" 1 0 0 setrgbcolor 0 0 moveto 50 0 rlineto 0 50 "
                            "rlineto -50 0 rlineto fill) (SETCHAR C A)))\n");
    auto made = fixtures::run_tool({"vptovf", "psbox.vpl", "psbox.vf", "psbox.tfm"}, dir);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    latex("macro", "\\font\\psbox=psbox \\noindent Text {\\psbox A}\n", "");
    std::string err = render(0, 3);
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    RECT box = red_box(3);
    EXPECT_NEAR(box.right - box.left + 1, 139, 2);
    EXPECT_NEAR(box.bottom - box.top + 1, 139, 2);
    // Off, the character is drawn as its font has it, the special named as not drawn.
    read_configuration_text("[Figures]\npostscript=false\n");
    special_warnings_on = true;
    err = render(0, 3);
    special_warnings_on = false;
    set_entry("Figures", "postscript", "true");
    EXPECT_EQ(red_box(3).left, -1);
    EXPECT_NE(err.find("PostScript special \"\" 1 0 0 setrgbcolor"), std::string::npos) << err;
}

// The magnifier draws the page at shrink 1 straight into its own window: the page's PostScript
// is made at that shrink too, and the glass over the square shows the square.
TEST_F(PostscriptTest, TheMagnifierShowsThePicture) {
    latex("glass", red_square, "");
    render(0, 3);
    RECT square = red_box(3);
    ASSERT_NE(square.left, -1);
    const int size = 100;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP glass = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, glass);
    PatBlt(dc, 0, 0, size, size, WHITENESS);
    DrawWindow record = mane;
    record.window = reinterpret_cast<HWND>(std::uintptr_t{0x4D});
    record.shrink = 1;
    record.base_x = (square.left + square.right) / 2 * 3 - size / 2;
    record.base_y = (square.top + square.bottom) / 2 * 3 - size / 2;
    record.width = record.height = record.max_x = record.max_y = size;
    record.min_x = record.min_y = 0;
    HDC page_dc = draw_dc;
    draw_dc = dc;
    off_screen_mode = false;
    testing::internal::CaptureStderr();
    redraw_both_passes(record);
    std::string err = testing::internal::GetCapturedStderr();
    off_screen_mode = true;
    draw_dc = page_dc;
    EXPECT_EQ(err.find("Cannot draw"), std::string::npos) << err;
    int reds = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            reds += gdi::bitmap_pixel(glass, x, y) == red;
    EXPECT_EQ(reds, size * size);
    SelectObject(dc, old);
    DeleteObject(glass);
    DeleteDC(dc);
}

TEST_F(PostscriptTest, FailuresDrawThePageTheOrdinaryWayWithOneMessage) {
    write_text("victim.txt", "keep me\n");
    set_postscript_time_limit(1);
    struct Case {
        const char* special;
        const char* message;
    };
    const Case cases[] = {
        {"\" {} loop", "Ghostscript ran longer than 1 seconds and was stopped"},
        {"\" (victim.txt) deletefile", "Ghostscript failed (exit code 1)"},
        {"\" nosuchoperator", "Ghostscript failed (exit code 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.special);
        release_postscript();
        latex("fails", std::string("\\noindent Text \\special{") + c.special + "}\n", "");
        auto start = std::chrono::steady_clock::now();
        std::string err = render(0, 3);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(
            err.find(std::string("ovelo: Cannot draw the PostScript of page 1: ") + c.message),
            std::string::npos)
            << err;
        EXPECT_NE(box_of(black, 150, 150, 260, 260).left, -1);
        std::string again = render(0, 3);
        EXPECT_EQ(again.find("Cannot draw"), std::string::npos) << again;
    }
    EXPECT_TRUE(runtime::is_regular_file("victim.txt"));
}

TEST_F(PostscriptTest, WithoutGhostscriptOneMessageForAllPages) {
    latex("nogs", std::string(red_square) + "\\newpage\n" + red_square, "");
    const char* path = std::getenv("PATH");
    std::string saved = path != nullptr ? path : "";
    setenv("PATH", (dir + "/nothing").c_str(), 1);
    std::string first = render(0, 3), second = render(1, 3);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(first.find("Cannot draw the PostScript of page 1: dvips was not found"),
              std::string::npos)
        << first;
    EXPECT_EQ(second.find("Cannot draw"), std::string::npos) << second;
    EXPECT_NE(box_of(black, 150, 150, 260, 260).left, -1); // the ordinary drawing
    render(1, 3);                                          // found again once it is there
    EXPECT_NE(red_box(3).left, -1);
}

TEST_F(PostscriptTest, NoShellCommandFromTheDocument) {
    // dvips would run a figure name in backquotes through the shell; it refuses and says so.
    latex("shell", std::string(red_square) + "\\special{psfile=\"`touch ran.txt\"}\n", "");
    std::string err = render(0, 3);
    EXPECT_NE(err.find("Cannot draw the PostScript of page 1: dvips failed (exit code 1)"),
              std::string::npos)
        << err;
    EXPECT_FALSE(runtime::is_regular_file("ran.txt"));
}

TEST_F(PostscriptTest, SiteCanTurnItOff) {
    latex("off", red_square, "");
    read_configuration_text("[Figures]\npostscript=false\n");
    special_warnings_on = true;
    std::string err = render(0, 3);
    EXPECT_FALSE(postscript_enabled());
    EXPECT_EQ(red_box(3).left, -1);
    EXPECT_NE(err.find("PostScript special \"\" 1 0 0 setrgbcolor"), std::string::npos) << err;
    set_entry("Figures", "postscript", "true");
    render(0, 3);
    EXPECT_NE(red_box(3).left, -1);
}

} // namespace
} // namespace specials_test
