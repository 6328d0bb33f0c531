// SPDX-License-Identifier: MIT
// The magnifying glass: shown while a button is held, at that button's -mgs size, centred on
// the pointer, with the page at its full resolution; gone when the button is let go.
#include "tests/viewer/ui/ui_support.h"

#include "viewer/ui/magnifier.h"

namespace ui_test {
namespace {

class Magnifier : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(start_on_squares(3));
    }
    static COLORREF glass_pixel(int x, int y) {
        return gdi::bitmap_pixel(win::window_surface(magnifier_window), x, y);
    }
    static bool glass_ink(int x, int y) {
        COLORREF c = glass_pixel(x, y);
        return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80;
    }
};

TEST_F(Magnifier, AHeldButtonShowsThePageAroundThePointerAtItsSize) {
    struct Case {
        UINT down, up;
        unsigned held;
        int size;
    } cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 1},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 2},
    };
    // The pointer on the left edge of page 1's square (a 200 pixel square at full resolution).
    int edge_x = square_x(0) - 100;
    POINT at = on_page(edge_x / mane.shrink, square_y(0) / mane.shrink);
    for (const Case& c : cases) {
        ASSERT_FALSE(IsWindowVisible(magnifier_window));
        win::input::mouse_button(client_window, c.down, at.x, at.y, c.held);
        pump();
        ASSERT_TRUE(IsWindowVisible(magnifier_window)) << c.size;
        EXPECT_TRUE(magnifier_shown());
        RECT glass{}, client{};
        GetWindowRect(magnifier_window, &glass);
        GetClientRect(magnifier_window, &client);
        const MagnifierSize& size = magnifier_sizes[static_cast<std::size_t>(c.size)];
        EXPECT_EQ(glass.right - glass.left, size.width) << c.size;
        EXPECT_EQ(glass.bottom - glass.top, size.height) << c.size;
        POINT screen = at;
        ClientToScreen(client_window, &screen);
        EXPECT_LE(std::abs((glass.left + glass.right) / 2 - screen.x), 1);
        EXPECT_LE(std::abs((glass.top + glass.bottom) / 2 - screen.y), 1);
        // At full resolution: ink starts right of the middle, white left of it, and the square
        // is 200 glass pixels high.
        int mx = client.right / 2, my = client.bottom / 2;
        EXPECT_TRUE(glass_ink(mx + 4, my)) << c.size;
        EXPECT_EQ(glass_pixel(mx - 8, my), RGB(255, 255, 255)) << c.size;
        if (client.bottom > 220) {
            EXPECT_TRUE(glass_ink(mx + 4, my - 95));
            EXPECT_FALSE(glass_ink(mx + 4, my - 105));
        }
        // It follows the pointer (with the button held) and goes when the button is let go.
        win::input::mouse_move(client_window, at.x + 10, at.y, c.held);
        pump();
        EXPECT_EQ(magnified_point().x / 4, (edge_x + 10 * mane.shrink) / 4);
        win::input::mouse_button(client_window, c.up, at.x + 10, at.y, 0);
        pump();
        EXPECT_FALSE(IsWindowVisible(magnifier_window)) << c.size;
    }
    // The view is as it was: its factor, and no mark of the glass on it.
    EXPECT_EQ(mane.shrink, 4);
    EXPECT_EQ(shown_page(3), 0);
}

TEST_F(Magnifier, ASizeSwitchedOffShowsNothingAndCtrlClickIsNoGlass) {
    magnifier_sizes[1] = MagnifierSize{0, 0};
    POINT at = on_page(100, 100);
    win::input::mouse_button(client_window, WM_MBUTTONDOWN, at.x, at.y, MK_MBUTTON);
    pump();
    EXPECT_FALSE(IsWindowVisible(magnifier_window));
    win::input::mouse_button(client_window, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON | MK_CONTROL);
    pump();
    EXPECT_FALSE(IsWindowVisible(magnifier_window));
    magnifier_sizes[1] = MagnifierSize{400, 250};
}

} // namespace
} // namespace ui_test
