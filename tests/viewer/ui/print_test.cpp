// SPDX-License-Identifier: MIT
// File > Print: the pages asked for, at full resolution and without the view's frame, to the
// printer; a message without one; nothing on Cancel; the view as it was.
#include "tests/viewer/ui/ui_support.h"

namespace ui_test {
namespace {

class Print : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(start_on_squares(4, "book.dvi"));
    }
    static bool ink(const headless::PrintedPage& page, int x, int y) {
        std::uint32_t c = page.pixels[static_cast<std::size_t>(y) * page.width + x];
        return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80;
    }
};

TEST_F(Print, WithoutAPrinterItSaysSo) {
    command(2006);
    ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u);
    EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "No printer is installed.");
    EXPECT_EQ(status(0), "No printer is installed.");
    EXPECT_TRUE(headless::printed_pages().empty());
}

TEST_F(Print, TheAskedPagesGoToThePrinterAtFullResolution) {
    headless::set_printer(true, 600);
    int offered_from = 0, offered_to = 0;
    headless::push_print_answer([&](win::PrintRequest& request) {
        offered_from = request.from_page;
        offered_to = request.to_page;
        request.from_page = 2;
        request.to_page = 3;
        return true;
    });
    // The tool bar's Print button.
    EXPECT_TRUE(win::input::press_tool_button(toolbar_window, 2006));
    pump();
    EXPECT_EQ(offered_from, 1);
    EXPECT_EQ(offered_to, 4);
    EXPECT_EQ(headless::print_jobs(), 1);
    const auto& pages = headless::printed_pages();
    ASSERT_EQ(pages.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const headless::PrintedPage& page = pages[static_cast<std::size_t>(k)];
        SCOPED_TRACE(k);
        // The paper, 3 by 4 inches at 600 dpi, its corner the view's page pixel (1, 1).
        EXPECT_EQ(page.width, 1800);
        EXPECT_EQ(page.height, 2400);
        EXPECT_EQ(page.image_dpi, 600);
        int i = k + 1; // page index
        EXPECT_TRUE(ink(page, square_x(i) - 1, square_y(i) - 1));
        // The square's edges at full resolution: 200 pixels wide.
        EXPECT_TRUE(ink(page, square_x(i) - 100, square_y(i) - 1));
        EXPECT_FALSE(ink(page, square_x(i) - 103, square_y(i) - 1));
        // The other page's square is not on it, nor the view's frame.
        EXPECT_FALSE(ink(page, square_x(3 - i) - 1, square_y(3 - i) - 1));
        EXPECT_FALSE(ink(page, 0, 1000));
        EXPECT_FALSE(ink(page, 1000, 0));
    }
    EXPECT_EQ(status(0), "Printed 2 pages to headless");
    // The view is as it was.
    EXPECT_EQ(mane.shrink, 4);
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(shown_page(4), 0);
}

TEST_F(Print, CancelPrintsNothing) {
    headless::set_printer(true);
    headless::push_print_answer([](win::PrintRequest&) { return false; });
    command(2006);
    EXPECT_EQ(headless::print_jobs(), 0);
    EXPECT_EQ(status(0), "Printing cancelled.");
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
}

} // namespace
} // namespace ui_test
