// SPDX-License-Identifier: MIT
// Find, selection and copy in the window, on the text of a LaTeX document: the Find box from
// `/` and Ctrl+Shift+F, F3 and Shift+F3 from page to page and round the document, the matches
// shown inverted, and Shift + drag with Ctrl+C putting the words on the clipboard.
#include "tests/viewer/ui/ui_support.h"

#include <chrono>
#include <fstream>

#include "viewer/text/page_text.h"
#include "viewer/ui/find.h"

namespace ui_test {
namespace {

class Find : public UiTest {
  protected:
    // Three pages; the word looked for is on pages 2 and (twice) 3.
    bool start_on_document() {
        if (fixtures::find_tool("latex").empty()) return false;
        std::ofstream(dir + "/find.tex")
            << "\\documentclass{article}\\pagestyle{empty}\\begin{document}\n"
               "First page words.\\newpage\n"
               "Here is the Zanzibar office.\\newpage\n"
               "And zanzibar again, then Zanzibar twice.\n\\end{document}\n";
        auto latex = fixtures::run_tool({"latex", "-interaction=nonstopmode", "find.tex"}, dir);
        EXPECT_EQ(latex.exit_code, 0) << latex.output;
        option_values.shrinkFactor = 2;
        return latex.exit_code == 0 && start("find.dvi");
    }

    static void answer_find_box(const char* text) {
        headless::push_dialog_script([text](HWND dialog) {
            SetDlgItemText(dialog, IDC_FIND_TEXT, text);
            win::input::click(GetDlgItem(dialog, IDOK));
        });
    }

    // The client rectangle of chars [first, end) of the current page's text.
    static RECT chars_rect(std::size_t first, std::size_t end) {
        const PageText& text = page_text(current_page);
        RECT r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        POINT o = page_origin(current_page);
        for (std::size_t i = first; i < end; ++i) {
            const TextBox& b = text.chars[i].box;
            r.left = std::min<LONG>(r.left, text_view_x(b.left, mane.shrink) + o.x);
            r.top = std::min<LONG>(r.top, text_view_y(b.top, mane.shrink) + o.y);
            r.right = std::max<LONG>(r.right, text_view_x(b.right, mane.shrink) + o.x);
            r.bottom = std::max<LONG>(r.bottom, text_view_y(b.bottom, mane.shrink) + o.y);
        }
        return r;
    }

    // The chars of the first occurrence of word on the current page.
    static std::pair<std::size_t, std::size_t> chars_of(const std::string& word) {
        const PageText& text = page_text(current_page);
        std::size_t at = text.text.find(word);
        EXPECT_NE(at, std::string::npos) << word << " in " << text.text;
        if (at == std::string::npos) return {0, 0};
        return {char_at_offset(text, at), char_at_offset(text, at + word.size() - 1) + 1};
    }

    static double ink_share(const RECT& r) {
        int ink = 0, all = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++all)
                ink += ink_at(x, y);
        return all > 0 ? static_cast<double>(ink) / all : 0;
    }
};

TEST_F(Find, GoesFromPageToPageAndShowsTheMatches) {
    if (!start_on_document()) GTEST_SKIP() << "latex is not installed";
    ASSERT_EQ(current_page, 0);
    // Letters compared without case.
    answer_find_box("ZANZIBAR");
    chr('/');
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(status(STATUS_MESSAGE), "\"ZANZIBAR\" on page 2");
    auto [first, end] = chars_of("Zanzibar");
    double shown = ink_share(chars_rect(first, end));

    struct Step {
        int vk;
        unsigned mods;
        int page;
    };
    const Step steps[] = {
        {VK_F1 + 2, win::input::none, 2},  // page 3, "zanzibar again"
        {VK_F1 + 2, win::input::none, 2},  // page 3, "Zanzibar twice"
        {VK_F1 + 2, win::input::none, 1},  // round the document to page 2
        {VK_F1 + 2, win::input::shift, 2}, // back, round to the last match
        {VK_F1 + 2, win::input::shift, 2}, {VK_F1 + 2, win::input::shift, 1},
    };
    for (const Step& s : steps) {
        key(s.vk, s.mods);
        EXPECT_EQ(current_page, s.page) << (s.mods ? "Shift+F3" : "F3");
    }

    // Nothing found: said, with a beep, and the page stays.
    int beeps = headless::beep_count();
    headless::push_dialog_script([](HWND dialog) {
        SetDlgItemText(dialog, IDC_FIND_TEXT, "nowhere");
        win::input::click(GetDlgItem(dialog, IDOK));
    });
    key('F', win::input::ctrl | win::input::shift);
    ASSERT_EQ(headless::shown_dialogs().size(), 2u);
    EXPECT_EQ(headless::shown_dialogs()[1].caption, "Find");
    EXPECT_EQ(status(STATUS_MESSAGE), "\"nowhere\" not found");
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(headless::beep_count(), beeps + 1);
    // The match was shown inverted: its box held far more ink than it does now, plain.
    double plain = ink_share(chars_rect(first, end));
    EXPECT_GT(shown, plain + 0.2) << shown << " " << plain;
}

TEST_F(Find, ShiftDragSelectsAndCtrlCCopies) {
    if (!start_on_document()) GTEST_SKIP() << "latex is not installed";
    chr('n');
    ASSERT_EQ(current_page, 1);
    auto [first, end] = chars_of("Here is the");
    RECT from = chars_rect(first, first + 1), to = chars_rect(end - 1, end);
    const unsigned held = MK_LBUTTON | MK_SHIFT;
    int y = (from.top + from.bottom) / 2;
    win::input::mouse_button(client_window, WM_LBUTTONDOWN, from.left + 1, y, held);
    pump();
    win::input::mouse_move(client_window, (to.left + to.right) / 2, y, held);
    pump();
    win::input::mouse_button(client_window, WM_LBUTTONUP, (to.left + to.right) / 2, y, MK_SHIFT);
    pump();
    EXPECT_EQ(copied_text(), "Here is the");
    // The selection shows inverted, and no magnifying glass came up for the button.
    EXPECT_GT(ink_share(chars_rect(first, end)), 0.6);
    EXPECT_FALSE(IsWindowVisible(magnifier_window));
    chr(3); // Ctrl+C
    EXPECT_EQ(headless::clipboard_text(), "Here is the");
}

// 500 full pages (40 lines of 60 letters in cmr10), the word only on the last: Find reads
// every page's text, without drawing, in under half a second.
TEST_F(Find, FiveHundredPagesSearchedInAMoment) {
    if (fixtures::run_tool({"kpsewhich", "cmr10.tfm"}).output.empty())
        GTEST_SKIP() << "cmr10 is not installed";
    constexpr std::int32_t pt = 1 << 16;
    fixtures::DviWriter dvi;
    fixtures::DviFontDef cmr;
    cmr.name = "cmr10";
    dvi.pre();
    constexpr int pages = 500;
    for (int page = 0; page < pages; ++page) {
        dvi.bop(page + 1);
        if (page == 0) dvi.fnt_def(cmr);
        dvi.fnt(0);
        for (int line = 0; line < 40; ++line) {
            dvi.push().down((20 + 12 * line) * pt);
            for (int w = 0; w < 10; ++w) {
                const char* word = page == pages - 1 && line == 39 && w == 9 ? "quokka" : "lorems";
                for (const char* c = word; *c != '\0'; ++c)
                    dvi.set_char(static_cast<unsigned char>(*c));
                dvi.right(3 * pt + pt / 3);
            }
            dvi.pop();
        }
        dvi.eop();
    }
    fixtures::DviPost post;
    post.u = 700 * pt;
    post.l = 500 * pt;
    write("long.dvi", dvi.finish(post));
    ASSERT_TRUE(start("long.dvi"));
    // The best of three searches, each reading every page's text afresh: the figure is the
    // search's, not that of a moment the shared machine was busy.
    double seconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        forget_page_text();
        step_page(-current_page);
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(find_text("quokka"));
        seconds = std::min(
            seconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        EXPECT_EQ(current_page, pages - 1);
    }
#if defined(__SANITIZE_ADDRESS__)
    const double limit = 40; // instrumented: the figure to compare is the plain build's
#else
    // The aim is under half a second (printed below); the bound leaves room for a loaded
    // machine, as the fault it catches (pages drawn or fonts read to find text) costs seconds.
    const double limit = 1.5;
#endif
    EXPECT_LT(seconds, limit);
    std::printf("find over %d pages: %.3f s\n", pages, seconds);
}

} // namespace
} // namespace ui_test
