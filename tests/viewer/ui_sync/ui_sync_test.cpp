// SPDX-License-Identifier: MIT
// Ctrl + click on a word of a three-page latex document starts the configured editor at the
// word's line; a source position (given to the viewer or handed over by a second start) turns
// to the page of its line, scrolls it into view and outlines the box around the line's ink.
#include <fstream>
#include <thread>

#include "tests/viewer/sync/three_pages.h"
#include "tests/viewer/ui/ui_support.h"
#include "viewer/sync/synctex.h"
#include "viewer/ui/source_sync.h"

namespace ui_test {
namespace {

using sync_fixture::Ink;
using sync_fixture::three_pages;

constexpr COLORREF mark_red = 0x000000FF;

class SyncUiTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
        // A directory with a blank in its name: the file must still reach the editor whole.
        doc_dir = dir + "/my docs";
        mkdir(doc_dir.c_str(), 0700);
        option_values.paper = std::string("a4");
        set_paper();
        option_values.shrinkFactor = 3;
        headless::set_screen_size(1000, 1400);
        sync_forget();
    }
    void TearDown() override {
        source_request.reset();
        sync_forget();
        UiTest::TearDown();
    }

    void latex() {
        std::ofstream(doc_dir + "/doc.tex") << three_pages;
        auto result = fixtures::run_tool(
            {"latex", "-synctex=1", "-interaction=nonstopmode", "doc.tex"}, doc_dir);
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }

    // The text lines shown in the client window, top to bottom.
    static std::vector<Ink> shown_lines() {
        RECT r = client_rect();
        std::vector<Ink> lines;
        bool in_line = false;
        for (int y = 0; y < r.bottom; ++y) {
            int first = -1, last = -1;
            for (int x = 8; x < r.right - 8; ++x)
                if (ink_at(x, y) && pixel(x, y) != mark_red) {
                    if (first < 0) first = x;
                    last = x;
                }
            // The paper frame is a full row or column of ink.
            if (first < 0 || last - first > r.right / 2) {
                in_line = false;
                continue;
            }
            if (!in_line) lines.emplace_back();
            in_line = true;
            Ink& ink = lines.back();
            ink.left = std::min(ink.left, first);
            ink.right = std::max(ink.right, last + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = y + 1;
        }
        return lines;
    }

    static int red_pixels() {
        RECT r = client_rect();
        int n = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                n += pixel(x, y) == mark_red;
        return n;
    }

    // A script as the editor: it writes its arguments, one a line, into args.txt.
    std::string fake_editor() {
        std::string script = dir + "/fake editor";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir
                              << "/args.txt.tmp\"\nmv \"" << dir << "/args.txt.tmp\" \"" << dir
                              << "/args.txt\"\n";
        chmod(script.c_str(), 0700);
        return script;
    }
    // What the editor was started with (it runs on its own: wait a while for it).
    std::vector<std::string> editor_arguments() {
        std::string path = dir + "/args.txt";
        for (int i = 0; i < 300 && access(path.c_str(), R_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        std::remove(path.c_str());
        return args;
    }

    static void ctrl_click(int x, int y) {
        win::input::mouse_button(client_window, WM_LBUTTONDOWN, x, y, MK_LBUTTON | MK_CONTROL);
        pump();
        win::input::mouse_button(client_window, WM_LBUTTONUP, x, y, MK_CONTROL);
        pump();
    }

    std::string doc_dir;
};

TEST_F(SyncUiTest, CtrlClickOnAWordStartsTheEditorAtItsLine) {
    latex();
    std::string editor = fake_editor();
    // The program in quotes (its name has a blank), %l inside a word, %f alone.
    set_entry("Tools", "editor", "\"" + editor + "\" --line=%l %f");
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    struct Case {
        int page;
        std::size_t index; // text line on the page
        int line;
    };
    for (Case c : {Case{0, 0, 4}, Case{0, 1, 6}, Case{2, 1, 12}, Case{2, 2, 14}}) {
        SCOPED_TRACE(c.line);
        current_page = c.page;
        step_page(0);
        pump();
        std::vector<Ink> lines = shown_lines();
        ASSERT_GT(lines.size(), c.index);
        const Ink& ink = lines[c.index];
        ctrl_click((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
        std::vector<std::string> args = editor_arguments();
        ASSERT_EQ(args.size(), 2u) << status(0);
        EXPECT_EQ(args[0], "--line=" + std::to_string(c.line));
        EXPECT_EQ(args[1], doc_dir + "/doc.tex");
        EXPECT_EQ(status(0), "Editing doc.tex at line " + std::to_string(c.line));
    }
    // A plain click is no search.
    std::vector<Ink> lines = shown_lines();
    win::input::mouse_button(client_window, WM_LBUTTONDOWN, lines[0].left + 2, lines[0].top + 2,
                             MK_LBUTTON);
    pump();
    EXPECT_EQ(access((dir + "/args.txt").c_str(), F_OK), -1);
}

TEST_F(SyncUiTest, WhatStopsAnInverseSearchIsInTheStatusLine) {
    latex();
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    std::vector<Ink> lines = shown_lines();
    ASSERT_EQ(lines.size(), 2u);
    int x = (lines[0].left + lines[0].right) / 2, y = (lines[0].top + lines[0].bottom) / 2;

    ctrl_click(3, 3);
    EXPECT_EQ(status(0), "No source line at this point");

    set_entry("Tools", "editor", dir + "/no-such-editor %l %f");
    ctrl_click(x, y);
    EXPECT_EQ(status(0),
              "Can't start the editor " + dir + "/no-such-editor: No such file or directory");

    std::remove((doc_dir + "/doc.synctex.gz").c_str());
    ctrl_click(x, y);
    EXPECT_EQ(status(0), "No SyncTeX file for doc.dvi");
}

TEST_F(SyncUiTest, SourcePositionTurnsToItsPageAndMarksTheLine) {
    latex();
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    EXPECT_EQ(current_page, 0);
    forward_search({doc_dir + "/doc.tex", 12});
    pump();
    EXPECT_EQ(current_page, 2);
    EXPECT_EQ(status(2), "    3 of     3");
    ASSERT_FALSE(sync_mark().empty());
    // The mark's outline is drawn around "Echo", the second line of page 3.
    std::vector<Ink> lines = shown_lines();
    ASSERT_EQ(lines.size(), 3u);
    const Ink& echo = lines[1];
    RECT box = sync_mark()[0];
    int s = mane.shrink;
    EXPECT_LE(box.left / s - scroll_x, echo.left);
    EXPECT_LE(box.top / s - scroll_y, echo.top);
    EXPECT_GE((box.right + s - 1) / s - scroll_x, echo.right);
    EXPECT_GE((box.bottom + s - 1) / s - scroll_y, echo.bottom);
    // It does not reach the lines above and below.
    EXPECT_GT(box.top / s - scroll_y, lines[0].bottom);
    EXPECT_LT((box.bottom + s - 1) / s - scroll_y, lines[2].top);
    EXPECT_GT(red_pixels(), 100);
    EXPECT_EQ(pixel(box.left / s - scroll_x - 1, (echo.top + echo.bottom) / 2), mark_red);

    // A window made smaller afterwards (a window manager fitting it in) still shows the line.
    win::input::resize(main_window, 700, 420);
    pump();
    {
        RECT c = client_rect();
        POINT o = page_origin(current_page);
        RECT m = sync_mark()[0];
        EXPECT_GE(m.top / s + o.y, 0);
        EXPECT_LE((m.bottom + s - 1) / s + o.y, c.bottom);
        EXPECT_GT(red_pixels(), 100);
    }
    // It stays while the user looks (no timer takes it away) and goes at the next key: the
    // page shows without the outline.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    pump();
    EXPECT_GT(red_pixels(), 100);
    type("x");
    EXPECT_TRUE(sync_mark().empty());
    EXPECT_EQ(red_pixels(), 0);

    // A redraw of the page removes a mark as well.
    forward_search({doc_dir + "/doc.tex", 4});
    pump();
    EXPECT_EQ(current_page, 0);
    EXPECT_GT(red_pixels(), 100);
    step_page(0);
    pump();
    EXPECT_EQ(red_pixels(), 0);
}

TEST_F(SyncUiTest, SyncTeXFileTooLargeIsSaidInTheStatusLine) {
    latex();
    std::string gz = doc_dir + "/doc.synctex.gz";
    ASSERT_TRUE(
        sync_fixture::write_padded_synctex(gz, sync_fixture::unpacked(gz), sync_max_unpacked()));
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    forward_search({doc_dir + "/doc.tex", 13});
    EXPECT_EQ(status(0), "The SyncTeX file of doc.dvi is too large (over 128 MB unpacked)");
    EXPECT_EQ(current_page, 0);
    ctrl_click(100, 100);
    EXPECT_EQ(status(0), "The SyncTeX file of doc.dvi is too large (over 128 MB unpacked)");
}

// Times is a virtual font: its base font is looked for while the page is drawn. Its "Finding
// font" goes once the page shows.
TEST_F(SyncUiTest, FindingAFontIsNotLeftInTheStatusLine) {
    std::ofstream(doc_dir + "/times.tex") << "\\documentclass{article}\\usepackage{times}\\begin{"
                                             "document}Times text.\\end{document}\n";
    auto result = fixtures::run_tool({"latex", "-interaction=nonstopmode", "times.tex"}, doc_dir);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    ASSERT_TRUE(start(doc_dir + "/times.dvi"));
    pump();
    EXPECT_EQ(status(0).rfind("Finding font", 0), std::string::npos) << status(0);
    EXPECT_EQ(status(2), "    1 of     1");
}

TEST_F(SyncUiTest, SourcePositionWithoutDataOrBoxesLeavesThePage) {
    latex();
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    current_page = 1;
    step_page(0);
    pump();
    forward_search({doc_dir + "/other.tex", 12});
    EXPECT_EQ(status(0), "Nothing on the pages from other.tex line 12");
    std::remove((doc_dir + "/doc.synctex.gz").c_str());
    forward_search({doc_dir + "/doc.tex", 12});
    EXPECT_EQ(status(0), "No SyncTeX file for doc.dvi");
    EXPECT_EQ(current_page, 1);
    EXPECT_TRUE(sync_mark().empty());
}

TEST_F(SyncUiTest, SecondStartHandsTheSourcePositionOver) {
    latex();
    // The first viewer was started with a position too.
    source_request = SourcePosition{doc_dir + "/doc.tex", 4};
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    EXPECT_EQ(current_page, 0);
    EXPECT_FALSE(sync_mark().empty());
    HWND first = main_window;
    // TeX runs again with a line more in front: the viewer must not answer from the old data.
    std::string moved = three_pages;
    moved.insert(moved.find("Alpha"), "%\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(doc_dir + "/doc.tex") << moved;
    auto result =
        fixtures::run_tool({"latex", "-synctex=1", "-interaction=nonstopmode", "doc.tex"}, doc_dir);
    ASSERT_EQ(result.exit_code, 0) << result.output;

    // "ovelo --source 13:doc.tex doc.dvi" from the document's directory: the start hands over
    // and ends, without -single.
    source_request.reset();
    ASSERT_EQ(chdir(doc_dir.c_str()), 0);
    char a0[] = "ovelo", a1[] = "--source", a2[] = "13:doc.tex", a3[] = "doc.dvi";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int argc = 4;
    take_source_option(argc, argv);
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "doc.dvi");
    EXPECT_EQ(argv[2], nullptr);
    ASSERT_TRUE(source_request);
    EXPECT_EQ(source_request->file, doc_dir + "/doc.tex");
    dvi_name = std::string("doc.dvi");
    bool again = true;
    Outcome o = run_caught([&] { again = start_up(GetModuleHandle(nullptr), SW_SHOW); });
    EXPECT_EQ(o.exit_code, -1) << o.err;
    EXPECT_FALSE(again);
    main_window = first;
    pump();
    EXPECT_EQ(current_page, 2);
    ASSERT_FALSE(sync_mark().empty());
    // Line 13 is now "Echo", the second line of page 3.
    std::vector<Ink> lines = shown_lines();
    ASSERT_EQ(lines.size(), 3u);
    int s = mane.shrink;
    EXPECT_GT(sync_mark()[0].top / s - scroll_y, lines[0].bottom);
    EXPECT_LT((sync_mark()[0].bottom + s - 1) / s - scroll_y, lines[2].top);
}

// A viewer started without -single is still the one a forward search on its document reaches,
// by any name of the file; the second start ends there.
TEST_F(SyncUiTest, SourcePositionReachesTheViewerOfItsDocumentWithoutSingle) {
    latex();
    option_values.singleInstance = false;
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    ASSERT_EQ(current_page, 0);
    HWND first = main_window;
    ASSERT_EQ(symlink((doc_dir + "/doc.dvi").c_str(), (dir + "/linked.dvi").c_str()), 0);
    const struct {
        const char* cwd;
        const char* dvi;
        const char* position;
        int page;
    } cases[] = {
        {"my docs", "doc.dvi", "13:doc.tex", 2},
        {"my docs", "doc", "4:doc.tex", 0},
        {"my docs", "../linked", "13:doc.tex", 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chdir((dir + "/" + c.cwd).c_str()), 0);
        char a0[] = "ovelo", a1[] = "--source";
        std::string a2 = c.position;
        char* argv[] = {a0, a1, a2.data(), nullptr};
        int argc = 3;
        take_source_option(argc, argv);
        dvi_name = std::string(c.dvi);
        bool again = true;
        Outcome o = run_caught([&] { again = start_up(GetModuleHandle(nullptr), SW_SHOW); });
        EXPECT_EQ(o.exit_code, -1) << o.err;
        EXPECT_FALSE(again) << c.dvi << " " << c.position;
        main_window = first;
        pump();
        EXPECT_EQ(current_page, c.page) << c.dvi << " " << c.position;
        EXPECT_FALSE(sync_mark().empty());
    }
}

// A viewer refuses a position meant for another document, and records that are not whole.
TEST_F(SyncUiTest, ViewerOfAnotherDocumentRefusesTheSourcePosition) {
    latex();
    ASSERT_TRUE(start(doc_dir + "/doc.dvi"));
    std::ofstream(dir + "/other.dvi") << "x";
    auto send = [](std::vector<std::uint8_t> bytes) {
        COPYDATASTRUCT data{document_source_data_word, static_cast<DWORD>(bytes.size()),
                            bytes.empty() ? nullptr : bytes.data()};
        return SendMessage(main_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    SourcePosition line13{doc_dir + "/doc.tex", 13};
    std::vector<std::uint8_t> whole = encode_document_source(doc_dir + "/doc.dvi", line13);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } refused[] = {
        {"another document", encode_document_source(dir + "/other.dvi", line13)},
        {"a document that is not there", encode_document_source(dir + "/gone.dvi", line13)},
        {"no document", encode_source_position(line13)},
        {"cut short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1)},
        {"empty", {}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(send(c.bytes), FALSE) << c.what;
        pump();
        EXPECT_EQ(current_page, 0) << c.what;
        EXPECT_TRUE(sync_mark().empty()) << c.what;
    }
    EXPECT_EQ(send(whole), TRUE);
    pump();
    EXPECT_EQ(current_page, 2);
}

} // namespace
} // namespace ui_test
