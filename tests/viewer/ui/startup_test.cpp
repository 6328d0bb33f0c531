// SPDX-License-Identifier: MIT
// Start-up, the status bar and the title, the window frame's messages (size, move, activate,
// hand-over) and the ways out.
#include "tests/viewer/ui/ui_support.h"

#include <fcntl.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace ui_test {
namespace {

// Adds nothing to UiTest but a group name. Options that a start reads have to be set before
// start() or start_on_squares(). A test that brings up several fresh viewers in turn calls
// headless::reset() and reset_state() between them, because windows and options are shared
// globals.
class StartUp : public UiTest {};

TEST_F(StartUp, WithoutAFileShowsTheFrameAndAnEmptyGreyClientArea) {
    ASSERT_TRUE(start());
    EXPECT_EQ(title(), "Ovelo");
    EXPECT_EQ(status(0), "Ovelo 0.1.0, DVI viewer for Linux");
    EXPECT_EQ(status(1), "Page:");
    EXPECT_EQ(status(2), ""); // no pages to count
    EXPECT_EQ(status(3), "Scaling:");
    EXPECT_EQ(status(4), " 4");
    EXPECT_EQ(status(5), "Cursor Pos:");
    EXPECT_NE(toolbar_window, nullptr);
    EXPECT_FALSE(IsWindowVisible(magnifier_window));
    RECT r = client_rect();
    EXPECT_EQ(pixel(r.right / 2, r.bottom / 2), RGB(192, 192, 192));
    // Page and drawing commands have nothing to act on.
    type(" b");
    command(2015);
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(pixel(r.right / 2, r.bottom / 2), RGB(192, 192, 192));
}

TEST_F(StartUp, WithAFileShowsTheFirstPageItsTitleAndFields) {
    ASSERT_TRUE(start_on_squares(7, "paper.dvi"));
    EXPECT_EQ(title(), "Ovelo:  paper");
    EXPECT_EQ(status(2), "    1 of     7");
    EXPECT_EQ(status(4), " 4");
    EXPECT_EQ(shown_page(7), 0);
    // The page is white with the square, the border in ink, the rest of the client grey; the
    // page is centred in the window, which shows no scroll bars for it.
    EXPECT_EQ(page_pixel(10, 10), RGB(255, 255, 255));
    POINT corner = on_page(0, 10);
    EXPECT_TRUE(ink_at(corner.x, corner.y));
    RECT r = client_rect();
    ASSERT_GT(r.right, dvi_file.shrunk_page_width + 5);
    EXPECT_EQ(page_pixel(dvi_file.shrunk_page_width + 3, 10), RGB(192, 192, 192));
    EXPECT_EQ(pixel(2, 10), RGB(192, 192, 192));
    POINT o = page_origin(0);
    EXPECT_LE(std::abs(2 * o.x + dvi_file.shrunk_page_width - r.right), 1);
    EXPECT_LE(std::abs(2 * o.y + dvi_file.shrunk_page_height - r.bottom), 1);
    EXPECT_EQ(GetWindowLong(client_window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    // The working directory is the file's.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir);
    EXPECT_FALSE(temporary_directory().empty());
    struct stat st {};
    EXPECT_EQ(stat(temporary_directory().c_str(), &st), 0);
}

// Directories are dropped up to the last slash; a backslash does not separate, so "c:\d\e" stays
// whole. The ending is cut only when it is lower-case ".dvi" with something in front of it, which
// is why "paper.DVI" and ".dvi" are shown unchanged.
TEST_F(StartUp, TitleFollowsTheFileName) {
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {
        {"paper.DVI", "Ovelo:  paper.DVI"},
        {"a.dvi", "Ovelo:  a"},
        {".dvi", "Ovelo:  .dvi"},
        {"dir/x.dvi", "Ovelo:  x"},
        {"c:\\d\\e.dvi", "Ovelo:  c:\\d\\e"},
    };
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        set_file_title(c.name, true);
        EXPECT_EQ(title(), c.title) << c.name;
    }
}

// The argument counts pages from 1 and current_page from 0, so "3" gives index 2. The file is
// named without its ending and is still found as squares.dvi.
TEST_F(StartUp, StartPageArgument) {
    write("squares.dvi", squares_dvi(6));
    page_arg = std::string("3");
    ASSERT_TRUE(start(std::string("squares")));
    EXPECT_EQ(current_page, 2);
    EXPECT_EQ(status(2), "    3 of     6");
    EXPECT_EQ(shown_page(6), 2);
}

// An empty argument differs from an absent one: it asks for the last page, index 5 of six pages.
TEST_F(StartUp, EmptyStartPageShowsTheLastPage) {
    write("squares.dvi", squares_dvi(6));
    page_arg = std::string("");
    ASSERT_TRUE(start(std::string("squares.dvi")));
    EXPECT_EQ(current_page, 5);
}

// The six-page file accepts 1 to 6, and the two arguments lie just outside either end.
TEST_F(StartUp, StartPageOutOfRangeEndsWithTheUsage) {
    for (const char* arg : {"0", "7"}) {
        headless::reset();
        write("squares.dvi", squares_dvi(6));
        page_arg = std::string(arg);
        EXPECT_FALSE(start(std::string("squares.dvi")));
        EXPECT_EQ(exit_code, 1) << arg;
        EXPECT_NE(start_err.find("Usage"), std::string::npos) << start_err;
        // The refused start leaves its globals behind. reset_state() clears the options too, so
        // the paper size has to be set again for the next round.
        reset_state();
        option_values.paper = std::string("3in x 4in");
        set_paper();
    }
}

TEST_F(StartUp, MissingFileIsFatal) {
    EXPECT_FALSE(start(std::string("nothere.dvi")));
    EXPECT_EQ(exit_code, 1);
    ASSERT_FALSE(runtime::recorded_message_boxes().empty());
    EXPECT_EQ(runtime::recorded_message_boxes().back().text, "File not found : nothere.dvi");
}

TEST_F(StartUp, ZeroShrinkFactorFitsThePageToTheClientWindow) {
    option_values.shrinkFactor = 0;
    ASSERT_TRUE(start_on_squares(2));
    RECT c{}, m{};
    GetWindowRect(client_window, &c);
    GetWindowRect(main_window, &m);
    int cw = c.right - c.left, ch = c.bottom - c.top;
    // Both divisions round up, so a page slightly wider than the window gets the next larger
    // factor. A page of 1800 by 2400 in a window of 1000 by 700 would give 2 across and 4 down.
    // The smaller one, 2, is used: the page fits in one direction and may need scrolling in the
    // other.
    int sx = (dvi_file.page_width + cw - 1) / cw, sy = (dvi_file.page_height + ch - 1) / ch;
    EXPECT_EQ(mane.shrink, std::min(sx, sy));
    // The factor found replaces the 0 in the options.
    EXPECT_EQ(option_values.shrinkFactor, mane.shrink);
}

TEST_F(StartUp, ResizeRewritesTheFieldsAndKeepsThePosition) {
    option_values.bookMode = true;
    ASSERT_TRUE(start_on_squares(6));
    type(" ");
    EXPECT_EQ(status(2), "    2-    3 of     6");
    set_status_text("a message", 0);
    SendMessage(client_window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    std::string position = status(6);
    EXPECT_FALSE(position.empty());
    win::input::resize(main_window, 800, 600);
    pump();
    EXPECT_EQ(status(0), "Ovelo 0.1.0, DVI viewer for Linux");
    // The pair shown, as before the resize.
    EXPECT_EQ(status(2), "    2-    3 of     6");
    EXPECT_EQ(status(6), position);
    // The fields end at the client's right edge and are laid out right to left.
    int parts[7] = {};
    ASSERT_EQ(SendMessage(status_window, SB_GETPARTS, 7, reinterpret_cast<LPARAM>(parts)), 7);
    RECT r{};
    GetClientRect(main_window, &r);
    EXPECT_EQ(parts[6], r.right);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(parts[i], parts[i + 1]) << i;
    // The client window fills what tool bar and status bar leave.
    RECT tool{}, stat{}, client{};
    GetClientRect(toolbar_window, &tool);
    GetClientRect(status_window, &stat);
    GetWindowRect(client_window, &client);
    EXPECT_EQ(client.right - client.left, r.right);
    EXPECT_EQ(client.bottom - client.top, r.bottom - tool.bottom - stat.bottom);
}

// Negative offsets count from the right and bottom edges of the 1024 by 768 screen: "-10-20" puts
// a 600 by 400 window at 414,348. A window larger than the screen is cut to its size and placed at
// 0,0. One that would stick out is moved back without changing its size: 900 + 600 passes 1024, so
// x becomes 424.
TEST_F(StartUp, GeometryIsKeptAndSavedOnMoves) {
    struct Case {
        const char* geometry;
        int x, y, w, h;
    } cases[] = {
        {"600x400+10+20", 10, 20, 600, 400},
        {"600x400-10-20", 1024 - 600 - 10, 768 - 400 - 20, 600, 400},
        // Saved on a larger screen, or beside another viewer: kept on this one.
        {"1280x1024+25+25", 0, 0, 1024, 768},
        {"600x400+900+700", 1024 - 600, 768 - 400, 600, 400},
    };
    for (const Case& c : cases) {
        headless::reset();
        reset_state();
        option_values.geometry = std::string(c.geometry);
        ASSERT_TRUE(start(std::nullopt)) << c.geometry;
        RECT r{};
        GetWindowRect(main_window, &r);
        EXPECT_EQ(r.left, c.x) << c.geometry;
        EXPECT_EQ(r.top, c.y) << c.geometry;
        EXPECT_EQ(r.right - r.left, c.w) << c.geometry;
        EXPECT_EQ(r.bottom - r.top, c.h) << c.geometry;
        run_caught([] { CleanUp(); });
    }
    // Moving to negative coordinates stores 0 for them.
    win::input::move(main_window, -30, -40);
    pump();
    ASSERT_TRUE(option_values.geometry.has_value());
    // The size is that of the last case, whose window is still standing after the loop. The move
    // itself writes the option.
    EXPECT_EQ(*option_values.geometry, "600x400+0+0");
    win::input::move(main_window, 50, 60);
    pump();
    EXPECT_EQ(*option_values.geometry, "600x400+50+60");
}

// The headless screen is 1024 by 768.
TEST_F(StartUp, WithoutGeometryTheWindowTakesTheScreen) {
    ASSERT_TRUE(start());
    RECT r{};
    GetWindowRect(main_window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 768);
}

TEST_F(StartUp, CleanUpRemovesTheTemporaryDirectory) {
    ASSERT_TRUE(start());
    // A copy, because CleanUp() also empties the stored name; without it there would be no path
    // left to look up.
    std::string temp = temporary_directory();
    ASSERT_FALSE(temp.empty());
    run_caught([] { CleanUp(); });
    struct stat st {};
    EXPECT_NE(stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(temporary_directory().empty());
}

TEST_F(StartUp, QuitKeyEndsAtOnceWithoutSaving) {
    ASSERT_TRUE(start_on_squares(2));
    std::string temp = temporary_directory();
    win::input::type_text(main_window, "q");
    Outcome o = run_caught([] { win::pump_messages(); });
    EXPECT_EQ(o.exit_code, 0);
    struct stat st {};
    EXPECT_NE(stat(ui_user_cnf().c_str(), &st), 0);
    EXPECT_NE(stat(temp.c_str(), &st), 0);
}

TEST_F(StartUp, ExitSavesTheConfigurationAndQuits) {
    ASSERT_TRUE(start_on_squares(2));
    type("2s");
    command(2002);
    int code = -1;
    EXPECT_TRUE(win::quit_requested(&code));
    EXPECT_EQ(code, 0);
    std::ifstream saved(ui_user_cnf());
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("shrinkFactor=2"), std::string::npos) << text.str();
    int result = -1;
    run_caught([&] { result = message_loop(); });
    EXPECT_EQ(result, 0);
}

TEST_F(StartUp, WinMainReturnsWhenTheQueueIsEmpty) {
    // The headless GetMessage gives 0 on an empty queue, so WinMain's loop ends after start-up.
    ASSERT_TRUE(start_on_squares(1));
    // The code passed here must come back as the result of the loop. 3 can be confused neither
    // with the initial -1 nor with a normal end.
    PostQuitMessage(3);
    int result = -1;
    run_caught([&] { result = message_loop(); });
    EXPECT_EQ(result, 3);
}

// --- Suspension while inactive, autoScan ---------------------------------------------------

TEST_F(StartUp, DeactivationClosesTheFileAndActivationReopensItAtTheSameOffset) {
    ASSERT_TRUE(start_on_squares(3));
    ASSERT_NE(dvi_file.stream, nullptr);
    // Moves the stream to a known place. Deactivation has to record this offset before it closes
    // the file, and activation has to seek back to it.
    std::fseek(dvi_file.stream, 100, SEEK_SET);
    win::input::activate(main_window, WA_INACTIVE);
    pump();
    EXPECT_EQ(dvi_file.stream, nullptr);
    // State 1 means closed while the window is inactive, and 2 means opened again by an
    // activation.
    EXPECT_EQ(dvi_file.suspend_state, 1);
    EXPECT_EQ(dvi_file.suspend_path, dir + "/squares.dvi");
    EXPECT_EQ(dvi_file.suspend_offset, 100);
    // Activation by a mouse click has its own code and must reopen the file just as WA_ACTIVE
    // does.
    win::input::activate(main_window, WA_CLICKACTIVE);
    pump();
    ASSERT_NE(dvi_file.stream, nullptr);
    EXPECT_EQ(dvi_file.suspend_state, 2);
    EXPECT_EQ(std::ftell(dvi_file.stream), 100);
    // A second deactivation suspends again; a drawing meanwhile reopens the stream, and the
    // activation then does not open it a second time.
    win::input::activate(main_window, WA_INACTIVE);
    pump();
    EXPECT_EQ(dvi_file.suspend_state, 1);
    type(" ");
    EXPECT_EQ(shown_page(3), 1);
}

// Under POSIX a deleted file stays readable through a stream that is already open. The loss shows
// here because deactivation closes the stream and the file must then be found again by name.
TEST_F(StartUp, AFileDeletedWhileShownIsReportedNotFatal) {
    ASSERT_TRUE(start_on_squares(3));
    ASSERT_EQ(std::remove("squares.dvi"), 0);
    Outcome o = run_caught([] {
        win::input::activate(main_window, WA_INACTIVE);
        win::input::activate(main_window, WA_ACTIVE);
        win::pump_messages();
    });
    // An exit code of -1 means that the program did not end inside run_caught().
    EXPECT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(dvi_file.suspend_path, dir + "/squares.dvi");
    // Turning the page needs the file, so the drawing tries to reopen it, fails, and says so in
    // the message field.
    type(" ");
    EXPECT_EQ(o.exit_code, -1);
    EXPECT_EQ(status(0), "Cannot reopen dvi file.");
    EXPECT_EQ(dvi_file.stream, nullptr);
}

TEST_F(StartUp, AutoScanReloadsARewrittenFileOnActivation) {
    option_values.autoScan = true;
    ASSERT_TRUE(start_on_squares(2));
    EXPECT_EQ(status(2), "    1 of     2");
    win::input::activate(main_window, WA_INACTIVE);
    pump();
    // TeX writes a longer document meanwhile (a later modification time).
    write("squares.dvi", squares_dvi(5));
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // Ten seconds ahead, so that the time differs from the recorded one even if both writes fall
    // within the same clock tick. The access time in the first entry is simply set to now.
    times[1].tv_sec = time(nullptr) + 10;
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, "squares.dvi", times, 0);
    win::input::activate(main_window, WA_ACTIVE);
    pump();
    EXPECT_EQ(dvi_file.total_pages, 5);
    EXPECT_EQ(status(2), "    1 of     5");
    // A number before the space bar moves that many pages: from index 0 to index 4. That page
    // exists only in the new file, so its offsets must have been read again.
    type("4 ");
    EXPECT_EQ(shown_page(5), 4);
}

// TeX rewrites the file in place just after a drawing found it unchanged: the page offsets read
// before now point into other bytes. The window stays, says why the page is blank, and draws
// the new file once TeX has finished writing it.
TEST_F(StartUp, APageErrorWhileTeXRewritesTheFileWaitsForTheNewFile) {
    ASSERT_TRUE(start_on_squares(3));
    fixtures::Bytes half = squares_dvi(3);
    std::fill(half.begin(), half.end(), 255); // no op-code of DVI
    // Longer than the real file, so the old page offsets still fall inside it and reading there
    // yields a bad op-code, not the end of the file.
    half.resize(half.size() + 100, 255);
    write("squares.dvi", half);
    // The drawing's own check came just before TeX began: the time it saw is the old one.
    struct timespec times[2] = {
        {0, UTIME_OMIT},
        {dvi_file.recorded_mtime / 1000000000, dvi_file.recorded_mtime % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, "squares.dvi", times, 0), 0);
    Outcome o = run_caught([] {
        win::input::type_text(main_window, " ");
        win::pump_messages();
    });
    EXPECT_EQ(o.exit_code, -1) << o.err;
    EXPECT_EQ(status(0), "DVI file is being rewritten");
    EXPECT_TRUE(waiting_for_rewrite());
    type(" "); // still being written: nothing is drawn from it
    EXPECT_EQ(status(0), "DVI file is being rewritten");

    write("squares.dvi", squares_dvi(5)); // TeX is done
    // Each look waits 20 ms longer than the polling interval, so the timer is due when the queue
    // is pumped. The limit of ten keeps a viewer that does not recover from hanging the test.
    for (int look = 0; look < 10 && waiting_for_rewrite(); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rewrite_poll_ms + 20));
        pump();
    }
    EXPECT_FALSE(waiting_for_rewrite());
    EXPECT_EQ(dvi_file.total_pages, 5);
    // Both space bars counted although neither page could be drawn: the index went from 0 to 2,
    // and the new file opens there.
    EXPECT_EQ(status(2), "    3 of     5");
    EXPECT_EQ(shown_page(5), 2);
}

// The file is still closed and reopened around the inactive time, but the page count stays at the
// old 2 although five pages are now on disk.
TEST_F(StartUp, WithoutAutoScanActivationDoesNotReload) {
    option_values.autoScan = false;
    ASSERT_TRUE(start_on_squares(2));
    win::input::activate(main_window, WA_INACTIVE);
    pump();
    EXPECT_EQ(dvi_file.suspend_state, 1);
    EXPECT_EQ(dvi_file.total_pages, 2);
    write("squares.dvi", squares_dvi(5));
    win::input::activate(main_window, WA_ACTIVE);
    EXPECT_EQ(dvi_file.suspend_state, 2);
    EXPECT_EQ(dvi_file.total_pages, 2);
}

// --- The hand-over ----------------------------------------------------------------------

struct HandOverCase {
    const char* directory; // relative to the test directory
    // May be given without its ending: "second" opens second.dvi.
    const char* file;
    // Zero-based like current_page, so 4 is shown as page 5.
    int page;
    int shrink;
};

// Plays the part of a second viewer: send() builds the record, passes it to the running window and
// gives back the window's answer.
class HandOverTest : public UiTest {
  protected:
    LRESULT send(const HandOverCase& c) {
        HandOver record{};
        std::snprintf(record.directory, sizeof record.directory, "%s/%s", dir.c_str(), c.directory);
        std::snprintf(record.file_name, sizeof record.file_name, "%s", c.file);
        record.page_index = c.page;
        record.shrink = c.shrink;
        auto bytes = encode_hand_over(record);
        // The structure only points at the bytes. SendMessage() returns after the window has
        // handled the message, so the local buffer lives long enough.
        COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
        LRESULT answer = 0;
        Outcome o = run_caught([&] {
            answer = SendMessage(main_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        });
        // Whatever the record asks for, a hand-over must not end the viewer that receives it.
        EXPECT_EQ(o.exit_code, -1) << o.err;
        pump();
        return answer;
    }
};

// Two names of 256 bytes each and two four-byte numbers make 520. The directory starts at 0, the
// file name at 256, the page at 512 and the shrink factor at 516. -2 is stored as FE FF FF FF,
// which the first and last of its bytes confirm. A record one byte short is refused.
TEST_F(HandOverTest, RecordLayoutIs520LittleEndianBytes) {
    HandOver record{};
    std::snprintf(record.directory, sizeof record.directory, "/d");
    std::snprintf(record.file_name, sizeof record.file_name, "f");
    record.page_index = 4;
    record.shrink = -2;
    auto bytes = encode_hand_over(record);
    ASSERT_EQ(bytes.size(), 520u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "/d");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 256), "f");
    EXPECT_EQ(bytes[512], 4);
    EXPECT_EQ(bytes[515], 0);
    EXPECT_EQ(bytes[516], 0xFE);
    EXPECT_EQ(bytes[519], 0xFF);
    HandOver back{};
    ASSERT_TRUE(decode_hand_over(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.page_index, 4);
    EXPECT_EQ(back.shrink, -2);
    EXPECT_FALSE(decode_hand_over(bytes.data(), 519, back));
}

TEST_F(HandOverTest, OpensTheFileInTheSendersDirectoryAtItsPageAndShrink) {
    ASSERT_TRUE(start_on_squares(2, "first.dvi"));
    // Scrolled down in the first document; the second one starts at its top.
    type("1s");
    SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
    ASSERT_EQ(scroll_y, 500);
    mkdir((dir + "/other").c_str(), 0700);
    write("other/second.dvi", squares_dvi(8));
    EXPECT_EQ(send({"other", "second", 4, 3}), TRUE);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir + "/other");
    EXPECT_EQ(title(), "Ovelo:  second");
    EXPECT_EQ(current_page, 4);
    EXPECT_EQ(mane.shrink, 3);
    EXPECT_EQ(status(2), "    5 of     8");
    EXPECT_EQ(status(4), " 3");
    EXPECT_EQ(scroll_y, 0);
    EXPECT_EQ(shown_page(8), 4);
    EXPECT_EQ(recent_files[0], dir + "/other/second.dvi");
}

// The three records name a file that does not exist, an empty name, and a directory that ends in
// .dvi. They ask for shrink 2 while the viewer stands at 4, so a record applied only in part would
// show. The answer is TRUE even though nothing was opened.
TEST_F(HandOverTest, MissingFileOrDirectoryLeavesTheViewerAsItWas) {
    ASSERT_TRUE(start_on_squares(3, "first.dvi"));
    mkdir((dir + "/sub").c_str(), 0700);
    mkdir((dir + "/sub/adir.dvi").c_str(), 0700);
    struct Case {
        HandOverCase record;
        const char* caption;
    } cases[] = {
        {{"sub", "gone", 0, 2}, "gone.dvi"},
        {{"sub", "", 0, 2}, ".dvi"},
        {{"sub", "adir", 0, 2}, "adir.dvi"},
    };
    for (const Case& c : cases) {
        // Clears the boxes of the previous case, so that the count of one below belongs to this
        // record.
        runtime::clear_recorded_message_boxes();
        EXPECT_EQ(send(c.record), TRUE);
        ASSERT_EQ(runtime::recorded_message_boxes().size(), 1u) << c.caption;
        EXPECT_EQ(runtime::recorded_message_boxes()[0].text, "Can't find file !");
        EXPECT_EQ(runtime::recorded_message_boxes()[0].caption, c.caption);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(std::string(cwd), dir) << c.caption;
        EXPECT_EQ(title(), "Ovelo:  first");
        EXPECT_EQ(mane.shrink, 4);
        EXPECT_EQ(dvi_file.total_pages, 3);
    }
}

TEST_F(HandOverTest, ABrokenFileIsReportedInTheStatusBar) {
    ASSERT_TRUE(start_on_squares(3, "first.dvi"));
    write("broken.dvi", fixtures::Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(send({".", "broken.dvi", 0, 4}), TRUE);
    // It may be TeX's, half-written: only the version that stays as it is is the file's own.
    EXPECT_EQ(status(0), "DVI file is being rewritten");
    let_the_watcher_look();
    EXPECT_EQ(status(0), "Not a DVI file.");
    EXPECT_EQ(dvi_file.stream, nullptr);
    EXPECT_TRUE(runtime::recorded_message_boxes().empty());
}

TEST_F(HandOverTest, SecondStartHandsOverAndEnds) {
    // The first viewer holds the lock; a second start with singleInstance in the same
    // process (the headless backend shares the lock) sends its record and ends with 0.
    option_values.singleInstance = true;
    ASSERT_TRUE(start_on_squares(2, "first.dvi"));
    mkdir((dir + "/b").c_str(), 0700);
    write("b/next.dvi", squares_dvi(9));
    // The second start takes its working directory as the sender's, so the bare name "next" has to
    // be looked up in b.
    ASSERT_EQ(chdir((dir + "/b").c_str()), 0);
    dvi_name = std::string("next");
    page_arg = std::string("5");
    option_values.shrinkFactor = 2;
    HWND first = main_window;
    // Starts as true, so that false can only have come from start_up(). It returns to its caller
    // here and does not exit, hence the code of -1.
    bool again = true;
    Outcome o = run_caught([&] { again = start_up(GetModuleHandle(nullptr), SW_SHOW); });
    EXPECT_EQ(o.exit_code, -1) << o.err;
    EXPECT_FALSE(again);
    // The first viewer's windows are still the ones in use.
    main_window = first;
    EXPECT_EQ(title(), "Ovelo:  next");
    EXPECT_EQ(current_page, 4);
    EXPECT_EQ(mane.shrink, 2);
}

} // namespace
} // namespace ui_test

namespace ui_test {
namespace {

// Off-screen mode draws the page bitmap in page coordinates and copies it at the scroll
// position: what it shows must be what direct mode shows, scrolled or not.
TEST_F(StartUp, OffScreenModeShowsWhatDirectModeShows) {
    // Indexed by the mode: 0 holds the direct drawing, 1 the off-screen one.
    std::vector<COLORREF> shown[2];
    for (bool in_memory : {false, true}) {
        headless::reset();
        reset_state();
        option_values.paper = std::string("3in x 4in");
        set_paper();
        // At 600 dpi and shrink 2 the four-inch paper is 1200 pixels high, more than the 768 of
        // the screen, so there is room to scroll to 500.
        option_values.shrinkFactor = 2;
        option_values.inMemory = in_memory;
        ASSERT_TRUE(start_on_squares(5));
        // Without this check two runs in the same mode would also compare equal and prove nothing.
        ASSERT_EQ(off_screen_mode, in_memory);
        type("4 ");
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
        ASSERT_EQ(scroll_y, 500);
        pump();
        EXPECT_EQ(shown_page(5), 4) << in_memory;
        RECT r = client_rect();
        // Samples every fifth pixel in both directions, in the same order for both modes, so equal
        // indexes mean equal places.
        for (int y = 0; y < r.bottom; y += 5)
            for (int x = 0; x < r.right; x += 5)
                shown[in_memory].push_back(pixel(x, y));
        run_caught([] { CleanUp(); });
    }
    // Equal lengths are required before the loop below uses one index for both lists.
    ASSERT_EQ(shown[0].size(), shown[1].size());
    std::size_t differ = 0;
    // Adds 1 for each differing sample, so a mismatch is reported as one number instead of a
    // failure for each pixel.
    for (std::size_t i = 0; i < shown[0].size(); ++i)
        differ += shown[0][i] != shown[1][i];
    EXPECT_EQ(differ, 0u);
}

} // namespace
} // namespace ui_test

namespace ui_test {
namespace {

TEST_F(StartUp, ClosingTheWindowSavesAndNothingSavesAfterCleanUp) {
    std::string cnf = ui_user_cnf();
    struct stat st {};
    ASSERT_TRUE(start_on_squares(2));
    win::input::close(main_window);
    EXPECT_TRUE(win::quit_requested());
    EXPECT_EQ(stat(cnf.c_str(), &st), 0);
    run_caught([] { message_loop(); });
    std::remove(cnf.c_str());

    // Exit leaves the windows standing; when they go after CleanUp emptied the
    // configuration, their WM_DESTROY must not write it.
    headless::reset();
    reset_state();
    ASSERT_TRUE(start_on_squares(2));
    command(2002);
    EXPECT_EQ(stat(cnf.c_str(), &st), 0);
    std::remove(cnf.c_str());
    run_caught([] { message_loop(); });
    headless::reset();
    EXPECT_NE(stat(cnf.c_str(), &st), 0);
}

} // namespace
} // namespace ui_test
