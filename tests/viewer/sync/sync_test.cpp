// SPDX-License-Identifier: MIT
// SyncTeX queries on a three-page latex document with one known word per line: the ink of each
// word is found in what ovelo-render draws, a click there must name the word's line, and the
// line must give back a box around that ink on its page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/integration/render_support.h"
#include "tests/viewer/sync/three_pages.h"
#include "viewer/sync/synctex.h"

using namespace render_test;

namespace {

using sync_fixture::Ink;
using sync_fixture::three_pages;

// Line numbers of the words, as written below.
struct Word {
    const char* text;
    int page; // 0-based
    int line;
};
constexpr Word words[] = {{"Alpha", 0, 4},  {"Bravo", 0, 6}, {"Charlie", 1, 8},
                          {"Delta", 2, 10}, {"Echo", 2, 12}, {"Foxtrot", 2, 14}};

constexpr int shrink = 2;

// The text lines of a page drawn at `shrink`: runs of rows with ink, top to bottom (the paper
// frame along the edges is left out).
std::vector<Ink> text_lines(const Picture& p) {
    std::vector<Ink> lines;
    bool in_line = false;
    for (int y = 4; y < p.height - 4; ++y) {
        int first = -1, last = -1;
        for (int x = 4; x < p.width - 4; ++x)
            if (p.ink(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) {
            in_line = false;
            continue;
        }
        if (!in_line) lines.emplace_back();
        in_line = true;
        Ink& ink = lines.back();
        ink.left = std::min(ink.left, first * shrink);
        ink.right = std::max(ink.right, (last + 1) * shrink);
        ink.top = std::min(ink.top, y * shrink);
        ink.bottom = (y + 1) * shrink;
    }
    return lines;
}

class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
        dir = fixtures::fresh_test_dir(
            "viewer-sync/" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        dvi = dir + "/doc.dvi";
        sync_forget();
    }
    void TearDown() override { sync_forget(); }

    void latex(const std::string& source) {
        std::ofstream(dir + "/doc.tex") << source;
        auto result =
            fixtures::run_tool({"latex", "-synctex=1", "-interaction=nonstopmode", "doc.tex"}, dir);
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }

    // The text lines of each page as ovelo-render draws them.
    std::vector<std::vector<Ink>> ink_by_page() {
        auto result = render(
            {"-s", std::to_string(shrink), "-nogrey", "--output", "doc-%d.png", "doc.dvi"}, dir);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        std::vector<std::vector<Ink>> pages;
        for (int page = 1; page <= 3; ++page) {
            Picture p;
            EXPECT_TRUE(read_png(dir + "/doc-" + std::to_string(page) + ".png", p));
            pages.push_back(text_lines(p));
        }
        return pages;
    }

    std::string dir, dvi;
    SyncFrame frame; // 600 dpi, the DVI origin one inch in: the viewer's defaults
};

TEST_F(SyncTest, InkOfEachWordLeadsToItsLineAndBack) {
    latex(three_pages);
    auto pages = ink_by_page();
    ASSERT_EQ(pages[0].size(), 2u);
    ASSERT_EQ(pages[1].size(), 1u);
    ASSERT_EQ(pages[2].size(), 3u);
    std::vector<int> seen(3, 0);
    for (const Word& word : words) {
        SCOPED_TRACE(word.text);
        const Ink& ink = pages[word.page][seen[word.page]++];
        // The middle of the word's ink, and its first and last columns.
        int cy = (ink.top + ink.bottom) / 2;
        for (int x : {ink.left + 1, (ink.left + ink.right) / 2, ink.right - 2}) {
            SourceLine place;
            ASSERT_EQ(sync_source_at(dvi, word.page, x, cy, frame, place), SyncAnswer::found);
            EXPECT_EQ(place.line, word.line);
            EXPECT_EQ(place.file, dir + "/doc.tex");
        }

        std::vector<SyncBox> boxes;
        // Whatever page the viewer shows, the line's own page comes back.
        ASSERT_EQ(sync_boxes_of(dvi, dir + "/doc.tex", word.line, 0, frame, boxes),
                  SyncAnswer::found);
        ASSERT_FALSE(boxes.empty());
        bool holds_ink = false;
        for (const SyncBox& b : boxes) {
            EXPECT_EQ(b.page, word.page);
            holds_ink |= b.left <= ink.left && b.top <= ink.top && b.right >= ink.right &&
                         b.bottom >= ink.bottom;
        }
        // A box around that line only, not the page.
        EXPECT_LT(boxes[0].bottom - boxes[0].top, 2 * (ink.bottom - ink.top));
        EXPECT_TRUE(holds_ink) << ink.left << "," << ink.top << " " << ink.right << ","
                               << ink.bottom << " box " << boxes[0].left << "," << boxes[0].top
                               << " " << boxes[0].right << "," << boxes[0].bottom;
    }
}

TEST_F(SyncTest, SourceNamedOtherwise) {
    latex(three_pages);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(symlink((dir + "/doc.tex").c_str(), (dir + "/link.tex").c_str()), 0);
    std::vector<SyncBox> boxes;
    for (std::string name : {std::string("doc.tex"), std::string("./doc.tex"),
                             std::string("link.tex"), dir + "/./doc.tex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sync_boxes_of(dvi, name, 12, -1, frame, boxes), SyncAnswer::found);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].page, 2);
    }
    // A relative DVI path works from the current directory as well.
    SourceLine place;
    EXPECT_EQ(sync_source_at("doc.dvi", 2, boxes[0].left + 20, (boxes[0].top + boxes[0].bottom) / 2,
                             frame, place),
              SyncAnswer::found);
    EXPECT_EQ(place.line, 12);
    EXPECT_EQ(sync_boxes_of(dvi, "other.tex", 12, -1, frame, boxes), SyncAnswer::no_match);
    EXPECT_EQ(sync_boxes_of(dvi, "doc.tex", 0, -1, frame, boxes), SyncAnswer::no_match);
}

TEST_F(SyncTest, PointsOutsideEveryBox) {
    latex(three_pages);
    SourceLine place;
    struct Case {
        int page, x, y;
    };
    // Top left corner, the right margin beside "Alpha", far below the text, a page that is not
    // there, a negative page.
    for (Case c : {Case{0, 10, 10}, Case{0, 4400, 1130}, Case{0, 1500, 6000}, Case{3, 1200, 1130},
                   Case{-1, 1200, 1130}}) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.x << " " << c.y);
        EXPECT_EQ(sync_source_at(dvi, c.page, c.x, c.y, frame, place), SyncAnswer::no_match);
    }
}

TEST_F(SyncTest, RewrittenFileIsReadAgain) {
    latex(three_pages);
    std::vector<SyncBox> boxes;
    ASSERT_EQ(sync_boxes_of(dvi, dir + "/doc.tex", 12, -1, frame, boxes), SyncAnswer::found);
    EXPECT_EQ(boxes[0].page, 2);
    // Two lines more in front: "Echo" is now on line 14, and line 12 is "Delta" on page 3.
    std::string moved = three_pages;
    moved.insert(moved.find("Alpha"), "%\n%\n");
    // The file's time may have a one-second grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    latex(moved);
    SourceLine place;
    ASSERT_EQ(sync_boxes_of(dvi, dir + "/doc.tex", 14, -1, frame, boxes), SyncAnswer::found);
    ASSERT_EQ(sync_source_at(dvi, 2, boxes[0].left + 20, (boxes[0].top + boxes[0].bottom) / 2,
                             frame, place),
              SyncAnswer::found);
    EXPECT_EQ(place.line, 14);
}

TEST_F(SyncTest, MissingOrDamagedFile) {
    latex(three_pages);
    SourceLine place;
    std::vector<SyncBox> boxes;
    EXPECT_EQ(sync_source_at(dir + "/none.dvi", 0, 1200, 1130, frame, place), SyncAnswer::no_data);
    std::string gz = dir + "/doc.synctex.gz";
    std::ifstream in(gz, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> files = {
        std::string(), whole.substr(0, whole.size() / 2), std::string("SyncTeX Version:1\n"),
        std::string("not a synctex file at all\n"), std::string(4096, '\xff'),
        // Without its Input line the parser reads through a null pointer.
        std::string("SyncTeX Version:1\nOutput:dvi\nMagnification:1000\nUnit:1\nX Offset:0\n"
                    "Y Offset:0\nContent:\n!100\n{1\n[1,7:0,0:10,10,0\n]\n}1\nPostamble:\n"
                    "Count:2\nPost scriptum:\n")};
    // And the saved reproducers, such as boxes outside any page: the parser takes that file, and
    // then a query read through a pointer it never set (the viewer died on a click).
    const char* source = std::getenv("OVELO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::size_t saved = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(source) + "/tests/robustness/inputs"))
        if (entry.path().extension() == ".synctex") {
            std::ifstream file(entry.path(), std::ios::binary);
            files.emplace_back(std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>());
            ++saved;
        }
    ASSERT_GT(saved, 0u);
    for (const std::string& damaged : files) {
        SCOPED_TRACE(damaged.size());
        std::ofstream(gz, std::ios::binary | std::ios::trunc) << damaged;
        sync_forget();
        SyncAnswer a = sync_source_at(dvi, 0, 1200, 1130, frame, place);
        EXPECT_NE(a, SyncAnswer::found);
        a = sync_boxes_of(dvi, dir + "/doc.tex", 4, -1, frame, boxes);
        EXPECT_NE(a, SyncAnswer::found);
    }
}

// gzip packs gigabytes of nothing into a few megabytes: a file over the bound is refused
// unread, at once, and says so; the same data within the bound is read. Reading ahead never
// holds up its caller (the window), whatever the file.
TEST_F(SyncTest, FileThatUnpacksTooLargeIsRefusedAtOnce) {
    latex(three_pages);
    std::string gz = dir + "/doc.synctex.gz";
    std::string head = sync_fixture::unpacked(gz);
    ASSERT_FALSE(head.empty());
    std::vector<SyncBox> boxes;
    SourceLine place;
    using clock = std::chrono::steady_clock;
    for (std::int64_t blank : {std::int64_t{1} << 20, std::int64_t{16} << 20}) {
        ASSERT_TRUE(sync_fixture::write_padded_synctex(gz, head, blank));
        sync_forget();
        auto start = clock::now();
        sync_prepare(dvi);
        // Bounds with room for a loaded machine: the fault they catch is a wait of seconds.
        EXPECT_LT(clock::now() - start, std::chrono::seconds(1)) << blank;
        EXPECT_EQ(sync_boxes_of(dvi, dir + "/doc.tex", 4, -1, frame, boxes), SyncAnswer::found)
            << blank;
        EXPECT_TRUE(sync_ready());
    }

    ASSERT_TRUE(sync_fixture::write_padded_synctex(gz, head, sync_max_unpacked()));
    sync_forget();
    auto start = clock::now();
    EXPECT_EQ(sync_data(dvi), SyncAnswer::too_large);
    EXPECT_EQ(sync_boxes_of(dvi, dir + "/doc.tex", 4, -1, frame, boxes), SyncAnswer::too_large);
    EXPECT_EQ(sync_source_at(dvi, 0, 1200, 1130, frame, place), SyncAnswer::too_large);
    // Counting what the file unpacks to takes a fraction of a second alone and a few on a busy
    // machine; parsing it would take far longer, and a hang for ever.
    EXPECT_LT(clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(boxes.empty());
}

} // namespace
