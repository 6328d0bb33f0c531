// SPDX-License-Identifier: MIT
// Helpers of the viewer's window tests: one process set up like the viewer (options parsed
// once, since kpathsea can be set up only once), the headless window layer reset between
// tests, a fresh working directory per test, and a viewer started with start_up as WinMain
// does after parse_options.
//
// The DVI fixtures draw only rules, so they need no fonts: page i has a 200 by 200 pixel
// square whose centre is at page position (700 + 250 * (i / 5), 700 + 300 * (i % 5)) pixels at
// 600 dpi (the DVI origin sits one inch in), so the page shown can be read off the pixels.
#pragma once

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/headless/headless.h"
#include "platform/win/input.h"
#include "platform/win/win.h"
#include "tests/fixtures/builders/fixtures.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/cursor_pos.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

namespace ui_test {

// One DVI unit is one pixel at 600 dpi.
inline constexpr std::uint32_t pixel_num = 254000;
inline constexpr std::uint32_t pixel_den = 600;

// Centre of page i's square in unshrunk page pixels.
inline int square_x(int i) {
    return 700 + 250 * (i / 5);
}
inline int square_y(int i) {
    return 700 + 300 * (i % 5);
}

// A DVI file of `pages` pages of squares (at most 20, so that each has its own place). Page
// index `damaged` holds an unknown op-code (253) after its square.
inline fixtures::Bytes squares_dvi(int pages, int damaged = -1) {
    fixtures::DviWriter dvi;
    dvi.pre(pixel_num, pixel_den, 1000);
    for (int i = 0; i < pages; ++i) {
        dvi.bop(i + 1);
        dvi.push();
        dvi.right(250 * (i / 5));
        dvi.down(200 + 300 * (i % 5));
        dvi.set_rule(200, 200);
        dvi.pop();
        if (i == damaged) dvi.raw(253);
        dvi.eop();
    }
    fixtures::DviPost post;
    post.u = 1300;
    post.l = 1700;
    return dvi.finish(post);
}

struct Outcome {
    int exit_code = -1; // -1: returned normally
    std::string err;
};

// Runs fn with fatal exits caught and (with capture) standard error captured.
inline Outcome run_caught(const std::function<void()>& fn, bool capture = true) {
    runtime::set_exit_handler(runtime::throwing_exit_handler);
    Outcome o;
    std::fflush(stderr);
    if (capture) testing::internal::CaptureStderr();
    try {
        fn();
    } catch (const runtime::ProgramExit& e) {
        o.exit_code = e.code;
    }
    std::fflush(stderr);
    if (capture) o.err = testing::internal::GetCapturedStderr();
    return o;
}

inline std::string test_tmp() {
    const char* t = std::getenv("OVELO_TEST_TMP");
    return t != nullptr ? t : "/tmp";
}

// The home of the viewer under test, one per test program: ui_test and ui_sync_test run at the
// same time, and each saves a configuration at exit that the other's next start would read.
inline std::string ui_home() {
    return test_tmp() + "/" + program_invocation_short_name + "-home";
}
// The user configuration the viewer saves for that home.
inline std::string ui_user_cnf() {
    return ui_home() + "/.config/ovelo/ovelo.cnf";
}

class UiTest : public ::testing::Test {
  protected:
    static OptionValues& parsed() {
        static OptionValues values;
        return values;
    }

    static void SetUpTestSuite() {
        static bool initialised = false;
        if (initialised) return;
        initialised = true;
        // No user configuration is read, and the one saved at exit lands here.
        std::string home = ui_home();
        mkdir(test_tmp().c_str(), 0700);
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        // Windows destroyed by a reset save the configuration: none of it may reach this start.
        std::remove(ui_user_cnf().c_str());
        setenv("TMPDIR", test_tmp().c_str(), 1);
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        char a0[] = "ovelo";
        char* argv[] = {a0, nullptr};
        testing::internal::CaptureStderr();
        parse_options(1, argv);
        testing::internal::GetCapturedStderr();
        parsed() = option_values;
    }

    void SetUp() override {
        runtime::set_exit_handler(runtime::throwing_exit_handler);
        runtime::clear_recorded_message_boxes();
        headless::reset();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fixtures::fresh_test_dir(std::string("viewer-ui/") + info->test_suite_name() + "." +
                                       info->name());
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) old_dir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        reset_state();
        // A small paper, so that whole pages fit the headless screen at modest factors.
        option_values.paper = std::string("3in x 4in");
        set_paper();
        option_values.shrinkFactor = 4;
        std::remove(ui_user_cnf().c_str());
    }

    void TearDown() override {
        run_caught([] { CleanUp(); });
        runtime::set_cleanup(nullptr);
        headless::reset();
        reset_state();
        if (!old_dir.empty() && chdir(old_dir.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_dir;
    }

    static void reset_state() {
        release_page_bitmap();
        release_document();
        dvi_file = DviFile{};
        release_all_fonts();
        current_page = 0;
        grid_mode = 0;
        off_screen_mode = false;
        foreground_pass = true;
        mane = DrawWindow{nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        target_window = mane;
        option_values = parsed();
        set_paper();
        dvi_name.reset();
        page_arg.reset();
        debug_flags = 0;
        key_prefix = KeyPrefix{};
        ruler_unit = "pt";
        mouse_x = mouse_y = 0;
        recent_files.clear();
        discard_shrunk_copies();
    }

    void write(const std::string& name, const fixtures::Bytes& bytes) {
        ASSERT_TRUE(fixtures::write_file(name, bytes));
    }

    // Starts the viewer on name (none: without a file) as WinMain does after parse_options;
    // false when start-up ended (or exited: the code is in exit_code).
    bool start(std::optional<std::string> name = std::nullopt) {
        dvi_name = name;
        bool ok = false;
        Outcome o = run_caught([&] { ok = start_up(GetModuleHandle(nullptr), SW_SHOW); });
        exit_code = o.exit_code;
        start_err = o.err;
        if (ok) pump();
        return ok;
    }

    // Writes a squares file and starts on it.
    bool start_on_squares(int pages, const std::string& name = "squares.dvi") {
        write(name, squares_dvi(pages));
        return start(name);
    }

    static void pump() {
        // Standard error stays as it is: a test may be capturing it.
        Outcome o = run_caught([] { win::pump_messages(); }, false);
        EXPECT_EQ(o.exit_code, -1);
    }

    // Lets the rewrite watcher look at the file (it lets a version through once it stayed the
    // same for one look) until the message field no longer says the file is being written, ten
    // looks at most.
    static void let_the_watcher_look() {
        for (int look = 0; look < 10 && status(0) == being_rewritten; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rewrite_poll_ms + 20));
            pump();
        }
    }

    static void type(const char* text) {
        win::input::type_text(main_window, text);
        pump();
    }
    static void chr(int c) {
        PostMessage(main_window, WM_CHAR, static_cast<WPARAM>(c), 1);
        pump();
    }
    static void key(int vk, unsigned mods = win::input::none, int repeat = 1) {
        win::input::key_down(main_window, vk, mods, repeat);
        pump();
        win::input::key_up(main_window, vk, mods);
        pump();
    }
    static void command(int id) {
        SendMessage(main_window, WM_COMMAND, static_cast<WPARAM>(id), 0);
        pump();
    }

    static std::string status(int field) {
        char text[512] = "";
        SendMessage(status_window, SB_GETTEXT, static_cast<WPARAM>(field),
                    reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::string title() {
        char text[512] = "";
        GetWindowText(main_window, text, sizeof text);
        return text;
    }
    static RECT client_rect() {
        RECT r{};
        GetClientRect(client_window, &r);
        return r;
    }
    static COLORREF pixel(int x, int y) {
        return gdi::bitmap_pixel(win::window_surface(client_window), x, y);
    }
    // A pixel of the current page by its position on the (shrunk) page, wherever the window
    // shows the page (a page smaller than the window is centred in it).
    static COLORREF page_pixel(int x, int y) {
        POINT o = page_origin(current_page);
        return pixel(o.x + x, o.y + y);
    }
    // The client position of page position (x, y) of the current page.
    static POINT on_page(int x, int y) {
        POINT o = page_origin(current_page);
        return POINT{o.x + x, o.y + y};
    }
    static bool ink_at(int x, int y) {
        COLORREF c = pixel(x, y);
        return (c & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0x80;
    }
    // The page whose square shows at the current shrink and scroll position; -1 for none,
    // -2 for more than one.
    static int shown_page(int pages = 20) {
        int found = -1;
        RECT r = client_rect();
        POINT o = page_origin(current_page);
        for (int i = 0; i < pages; ++i) {
            int x = square_x(i) / mane.shrink + o.x, y = square_y(i) / mane.shrink + o.y;
            if (x < 0 || y < 0 || x >= r.right || y >= r.bottom) continue;
            if (ink_at(x, y)) found = found == -1 ? i : -2;
        }
        return found;
    }

    std::string dir;
    std::string old_dir;
    int exit_code = -1;
    std::string start_err;
};

} // namespace ui_test
