// SPDX-License-Identifier: MIT
// Links in the window: the hand and the target over a link, a click that goes to a
// destination on another page and URL Back that returns, a URL handed to the opener (a stub
// found on PATH) or refused, and the borders the document asks for.
#include "tests/viewer/ui/ui_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "viewer/links/link_index.h"
#include "viewer/ui/links_ui.h"

namespace ui_test {
namespace {

constexpr int url_back_command = 40049;

// A 300 by 50 pixel rule whose baseline starts at page pixel (700, y) (the DVI origin is one
// inch in), inside the marks hyperref's dvips driver writes, with the annotation given.
void hyperref_link(fixtures::DviWriter& dvi, int y, const std::string& annotation) {
    dvi.push();
    dvi.down(y - 600);
    dvi.right(100);
    dvi.xxx("ps:SDict begin H.S end");
    dvi.set_rule(50, 300);
    dvi.down(-50);
    dvi.xxx("ps:SDict begin H.R end");
    dvi.down(50);
    dvi.xxx("ps:SDict begin [" + annotation + "/Subtype /Link H.B /ANN pdfmark end");
    dvi.pop();
}

void hypertex_link(fixtures::DviWriter& dvi, int y, const std::string& href) {
    dvi.push();
    dvi.down(y - 600);
    dvi.right(100);
    dvi.xxx("html:<a href=\"" + href + "\">");
    dvi.set_rule(50, 300);
    dvi.xxx("html:</a>");
    dvi.pop();
}

// Page 1 holds the links (rules at y = 900, 1200, 1500), page 3 the destination "there" at
// y = 1700; border is the first link's /Border.
fixtures::Bytes links_dvi(const std::string& border = "/Border [0 0 1]") {
    fixtures::DviWriter dvi;
    dvi.pre(pixel_num, pixel_den, 1000);
    dvi.bop(1);
    hyperref_link(dvi, 900, "/Color [1 0 0]" + border + "/Dest (there) cvn");
    hypertex_link(dvi, 1200, "https://example.org/x?a=1&b=2");
    hypertex_link(dvi, 1500, "javascript:alert(1)");
    dvi.eop();
    dvi.bop(2);
    dvi.eop();
    dvi.bop(3);
    dvi.push();
    dvi.down(1100);
    dvi.xxx("ps:SDict begin H.S end");
    dvi.down(-40);
    dvi.xxx("ps:SDict begin H.R end");
    dvi.xxx("ps:SDict begin [/View [/XYZ H.V]/Dest (there) cvn /DEST pdfmark end");
    dvi.pop();
    dvi.eop();
    fixtures::DviPost post;
    post.u = 1300;
    post.l = 1700;
    return dvi.finish(post);
}

class Links : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        links::forget_links();
    }
    // The client position of page pixel (x, y) of the current page.
    static POINT at_page_pixel(int x, int y) {
        return on_page(x / mane.shrink + 1, y / mane.shrink + 1);
    }
    static void move(POINT p) {
        win::input::mouse_move(client_window, p.x, p.y, 0);
        pump();
    }
    static void click(POINT p) {
        move(p);
        win::input::mouse_button(client_window, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
        pump();
        win::input::mouse_button(client_window, WM_LBUTTONUP, p.x, p.y, 0);
        pump();
    }
    static bool back_hidden() {
        return SendMessage(toolbar_window, TB_ISBUTTONHIDDEN, url_back_command, 0) != 0;
    }
    static bool red(COLORREF c) {
        return (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40;
    }
    // A stub opener first on PATH that writes its arguments to `opened`.
    void stub_opener() {
        std::string bin = dir + "/bin";
        mkdir(bin.c_str(), 0700);
        std::ofstream(bin + "/xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dir << "/opened.tmp && mv " << dir
            << "/opened.tmp " << dir << "/opened\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        old_path = path != nullptr ? path : "";
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    }
    std::string opened(int wait_ms) {
        for (int waited = 0; waited <= wait_ms; waited += 50) {
            std::ifstream in(dir + "/opened");
            if (in) {
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    void TearDown() override {
        if (!old_path.empty()) setenv("PATH", old_path.c_str(), 1);
        UiTest::TearDown();
    }
    std::string old_path;
};

TEST_F(Links, AClickGoesToTheDestinationAndUrlBackReturns) {
    write("links.dvi", links_dvi());
    ASSERT_TRUE(start("links.dvi"));
    EXPECT_TRUE(back_hidden());
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    std::string before = status(0);
    // Over the link: the hand and its target; off it again: the arrow and the message back.
    move(at_page_pixel(850, 880));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    EXPECT_EQ(status(0), "Go to there");
    move(at_page_pixel(850, 1000));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(status(0), before);
    // Leaving the window from a link (to the tool bar, say) gives the arrow back as well.
    move(at_page_pixel(850, 880));
    PostMessage(client_window, WM_MOUSELEAVE, 0, 0);
    pump();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(status(0), before);

    click(at_page_pixel(850, 880));
    EXPECT_EQ(current_page, 2);
    EXPECT_EQ(status(0), "Page 3: there");
    EXPECT_FALSE(IsWindowVisible(magnifier_window)); // a click on a link shows no glass
    EXPECT_FALSE(back_hidden());

    command(url_back_command);
    EXPECT_EQ(current_page, 0);
    EXPECT_TRUE(back_hidden());
    command(url_back_command);
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(status(0), "No link to go back from");

    // Alt+Left is the same, as in a browser.
    click(at_page_pixel(850, 880));
    EXPECT_EQ(current_page, 2);
    key(VK_LEFT, win::input::alt);
    EXPECT_EQ(current_page, 0);
}

TEST_F(Links, APressMovedOffTheLinkFollowsNothing) {
    write("links.dvi", links_dvi());
    ASSERT_TRUE(start("links.dvi"));
    POINT on = at_page_pixel(850, 880), off = at_page_pixel(850, 1000);
    move(on);
    win::input::mouse_button(client_window, WM_LBUTTONDOWN, on.x, on.y, MK_LBUTTON);
    pump();
    win::input::mouse_move(client_window, off.x, off.y, MK_LBUTTON);
    pump();
    win::input::mouse_button(client_window, WM_LBUTTONUP, off.x, off.y, 0);
    pump();
    EXPECT_EQ(current_page, 0);
}

TEST_F(Links, UrlsGoToTheOpenerAsOneArgumentAndOthersAreRefused) {
    stub_opener();
    write("links.dvi", links_dvi());
    ASSERT_TRUE(start("links.dvi"));
    click(at_page_pixel(850, 1180));
    EXPECT_EQ(opened(5000), "https://example.org/x?a=1&b=2\n");
    EXPECT_EQ(status(0), "Opening https://example.org/x?a=1&b=2");
    EXPECT_EQ(current_page, 0);

    std::remove((dir + "/opened").c_str());
    click(at_page_pixel(850, 1480));
    EXPECT_EQ(status(0), "Not opened: only http, https, ftp, mailto and file links are followed "
                         "(javascript:alert(1))");
    EXPECT_EQ(opened(300), "");
}

TEST_F(Links, BordersAsTheDocumentAsks) {
    struct Case {
        const char* border;
        bool drawn;
    };
    const Case cases[] = {{"/Border [0 0 1]", true}, {"/Border [0 0 0]", false}};
    for (const Case& c : cases) {
        links::forget_links();
        write("links.dvi", links_dvi(c.border));
        ASSERT_TRUE(start("links.dvi"));
        // The box is one point (8 pixels) round the rule; its top edge crosses x = 850.
        int top = (850 - 9) / mane.shrink + 1;
        bool found = false;
        for (int y = top - 2; y <= top + 2; ++y)
            found |= red(page_pixel(850 / mane.shrink, y));
        EXPECT_EQ(found, c.drawn) << c.border;
        // Never over the rule itself, and none round the hypertex links.
        EXPECT_FALSE(red(page_pixel(850 / mane.shrink, 880 / mane.shrink))) << c.border;
        for (int y = 1130 / mane.shrink; y < 1220 / mane.shrink; ++y)
            ASSERT_FALSE(red(page_pixel(850 / mane.shrink, y))) << c.border;
        run_caught([] { CleanUp(); });
        headless::reset();
        reset_state();
        option_values.paper = std::string("3in x 4in");
        set_paper();
        option_values.shrinkFactor = 4;
    }
}

TEST_F(Links, WhatTheOpenerIsGiven) {
    std::ofstream(dir + "/note.txt") << "x";
    std::ofstream(dir + "/two words.txt") << "x";
    std::ofstream(dir + "/prog.sh") << "#!/bin/sh\n";
    chmod((dir + "/prog.sh").c_str(), 0755);
    std::ofstream(dir + "/app.desktop") << "[Desktop Entry]\n";
    mkdir((dir + "/folder").c_str(), 0700);
    using links::LinkKind;
    struct Case {
        LinkKind kind;
        std::string target;
        std::string argument; // empty: refused
    };
    const Case cases[] = {
        {LinkKind::url, "http://example.org", "http://example.org"},
        {LinkKind::url, "HTTPS://example.org/a b", "HTTPS://example.org/a b"},
        {LinkKind::url, "ftp://example.org/f", "ftp://example.org/f"},
        {LinkKind::url, "mailto:someone@example.org", "mailto:someone@example.org"},
        {LinkKind::url, "file://" + dir + "/note.txt", dir + "/note.txt"},
        {LinkKind::url, "file://localhost" + dir + "/note.txt", dir + "/note.txt"},
        {LinkKind::url, "file:two%20words.txt", dir + "/two words.txt"},
        {LinkKind::file, "note.txt#part", dir + "/note.txt"},
        {LinkKind::url, "file://elsewhere/etc/hosts", ""},
        {LinkKind::url, "file:missing.txt", ""},
        {LinkKind::file, "prog.sh", ""},
        {LinkKind::file, "app.desktop", ""},
        {LinkKind::file, "folder", ""},
        {LinkKind::url, "javascript:alert(1)", ""},
        {LinkKind::url, "run:prog.sh", ""},
        {LinkKind::url, "http:", ""},
        {LinkKind::url, "http://example.org/\nX", ""},
        {LinkKind::destination, "section.1", ""},
    };
    for (const Case& c : cases) {
        links::Link link;
        link.kind = c.kind;
        link.target = c.target;
        std::string refusal;
        std::string argument = opener_argument(link, refusal);
        EXPECT_EQ(argument, c.argument) << c.target;
        EXPECT_EQ(refusal.empty(), !c.argument.empty()) << c.target << ": " << refusal;
    }
}

} // namespace
} // namespace ui_test

namespace ui_test {
namespace {

// Three A4 pages of running text with hyperref's links in every paragraph: a page turn, and
// the reading of a page's links, stay within a frame of the display (16 ms).
TEST_F(Links, PageTurnsWithLinksStayWithinAFrame) {
    if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    std::string tex = "\\documentclass[a4paper]{article}\n"
                      "\\usepackage[margin=2cm]{geometry}\n"
                      "\\usepackage[dvips]{hyperref}\n"
                      "\\begin{document}\n"
                      "\\section{Start}\\label{start}\n";
    for (int i = 0; i < 48; ++i)
        tex += "The previewer draws one page at a time (see Section~\\ref{start} and "
               "\\hyperlink{t" +
               std::to_string(i) + "}{this place}) at an integer shrink factor, with grey " +
               "glyphs whose sixteen levels follow a \\href{https://example.org/" +
               std::to_string(i) +
               "}{gamma-corrected palette}. Each glyph is decoded on first use and kept "
               "\\hypertarget{t" +
               std::to_string(i) + "}{until} the factor changes.\n\n";
    tex += "\\end{document}\n";
    std::ofstream(dir + "/full.tex") << tex;
    for (int run = 0; run < 2; ++run) {
        fixtures::ToolResult r =
            fixtures::run_tool({"latex", "-interaction=nonstopmode", "full.tex"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    option_values.paper = std::string("a4");
    set_paper();
    option_values.shrinkFactor = 3;
    option_values.grey = true;
    ASSERT_TRUE(start(std::string(dir + "/full.dvi"))) << start_err;
    ASSERT_GE(dvi_file.total_pages, 3);
    auto time_ms = [](auto&& fn) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
            .count();
    };
    auto turn = [&](int vk) {
        return time_ms([&] {
            win::input::key_down(main_window, vk, 0, 1, 0);
            win::pump_messages();
        });
    };
    testing::internal::CaptureStderr();
    double first = turn(VK_RETURN);
    std::vector<double> again, reading;
    for (int i = 0; i < 10; ++i) {
        again.push_back(turn(VK_BACK));
        again.push_back(turn(VK_RETURN));
    }
    for (int i = 0; i < 5; ++i)
        for (int page = 0; page < 3; ++page) {
            links::forget_links();
            reading.push_back(time_ms([&] { links::page_links(page); }));
        }
    testing::internal::GetCapturedStderr();
    const links::PageLinks* page = links::page_links(0);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->links.size(), 20u);
    std::sort(again.begin(), again.end());
    std::sort(reading.begin(), reading.end());
    double turned = again[again.size() / 2], read = reading[reading.size() / 2];
    std::printf("page turn with links: first visit %.1f ms, seen before median %.1f ms; a page's "
                "links read in %.1f ms (median)\n",
                first, turned, read);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(turned, 16);
    EXPECT_LT(read, 16);
#endif
}

} // namespace
} // namespace ui_test

namespace ui_test {
namespace {

// A link that latex breaks over two lines gets a box on each line, with either driver.
TEST_F(Links, ALinkBrokenOverLinesHasABoxOnEachLine) {
    if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    for (const char* driver : {"dvips,breaklinks", "hypertex"}) {
        links::forget_links();
        std::ofstream(dir + "/broken.tex")
            << "\\documentclass{article}\n\\usepackage[" << driver
            << "]{hyperref}\n\\begin{document}\nSome words before the link start it far to "
               "the right: \\href{https://example.org/}{a link long enough to go on past the "
               "end of this line and into the next one}.\n\\end{document}\n";
        fixtures::ToolResult r =
            fixtures::run_tool({"latex", "-interaction=nonstopmode", "broken.tex"}, dir);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        ASSERT_TRUE(start(std::string(dir + "/broken.dvi"))) << start_err;
        const links::PageLinks* page = links::page_links(0);
        ASSERT_NE(page, nullptr) << driver;
        ASSERT_EQ(page->links.size(), 1u) << driver;
        const std::vector<links::Box>& boxes = page->links[0].boxes;
        ASSERT_EQ(boxes.size(), 2u) << driver;
        EXPECT_LE(boxes[0].bottom, boxes[1].top) << driver; // one line below the other
        EXPECT_GT(boxes[0].left, boxes[1].left) << driver;  // starts right, goes on at the left
        run_caught([] { CleanUp(); });
        headless::reset();
        reset_state();
    }
}

} // namespace
} // namespace ui_test
