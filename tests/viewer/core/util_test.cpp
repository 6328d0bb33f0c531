// SPDX-License-Identifier: MIT
// Fatal errors, the font-file budget, big-endian reading, string resources and the
// current-point lines.
#include <sys/resource.h>

#include "tests/viewer/core/core_support.h"

using namespace core_test;
using fixtures::Bytes;

namespace {

// Tests here change process-wide state such as the font registry, the file budget, debug flags,
// the last error and the descriptor limit, so each sets the values it depends on itself.
class UtilTest : public CoreTest {
  protected:
    // A registry font whose file is open, as a loaded bitmap font has it.
    Font* open_font(const std::string& name, std::uint16_t last_use) {
        write(name, Bytes{1, 2, 3});
        auto font = std::make_unique<Font>();
        font->name = name;
        font->file_path = name;
        font->file = std::fopen(name.c_str(), "rb");
        font->last_use = last_use;
        font->flags = FONT_IN_USE | FONT_LOAD_ATTEMPTED;
        // The new font goes to the head of the list, so the font opened last is met first. The tie
        // test below depends on that order. The registry owns the font; callers get a plain
        // pointer.
        font->next = std::move(font_registry);
        font_registry = std::move(font);
        // An open font file takes one slot of the budget, which close_a_file() gives back. Tests
        // that need an exact budget therefore set it after calling this.
        --font_file_budget;
        return font_registry.get();
    }
};

// Every case is read twice from the same bytes. FF FF is 255 * 256 + 255 = 65535 unsigned; with
// the top bit of the first byte set, the signed reading is 65535 - 65536 = -1. 7F FF has that bit
// clear, so both readings agree.
TEST(ReadNumbers, BigEndianSignedAndUnsigned) {
    struct Case {
        Bytes bytes;
        int n;
        std::uint32_t unsigned_value;
        std::int32_t signed_value;
    } cases[] = {
        {{0xFF, 0xFF}, 2, 65535, -1},
        {{0x7F, 0xFF}, 2, 32767, 32767},
        {{0x80}, 1, 128, -128},
        {{0x12, 0x34, 0x56}, 3, 0x123456, 0x123456},
        {{0xFF, 0x00, 0x00, 0x01}, 4, 0xFF000001u, static_cast<std::int32_t>(0xFF000001u)},
        {{0x01}, 3, 0x01FFFF, 0x01FFFF}, // missing bytes read as 255
    };
    for (const auto& c : cases) {
        Bytes copy = c.bytes;
        FILE* f = fmemopen(copy.data(), copy.size(), "rb");
        EXPECT_EQ(read_unsigned(f, c.n), c.unsigned_value);
        // Besides going back to the start, this clears the end-of-file state that the case with
        // missing bytes leaves behind.
        std::rewind(f);
        EXPECT_EQ(read_signed(f, c.n), c.signed_value);
        std::fclose(f);
    }
}

TEST_F(UtilTest, OopsShowsAFatalErrorBoxAndExitsWithOne) {
    Outcome o = run_caught([] { oops("Font file disappeared:  %s", "x.pk"); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.box, "Fatal Error: Font file disappeared:  x.pk");
    EXPECT_EQ(runtime::recorded_message_boxes().back().type,
              unsigned(MB_ICONSTOP | MB_SETFOREGROUND));

    // A message of 600 characters is cut: 521 of them reach the box.
    std::string longer(600, 'x');
    Outcome cut = run_caught([&] { oops("%s", longer.c_str()); });
    EXPECT_EQ(runtime::recorded_message_boxes().back().text.size(), 521u);
    (void)cut;
}

// Kept at file scope because the message box hook is a plain function and cannot capture a local.
std::vector<std::string> refused_boxes;
int refusing_box(HWND, const char* text, const char* caption, unsigned) {
    refused_boxes.push_back(std::string(caption) + ": " + text);
    // Zero is how MessageBox says that it could not show the box.
    return 0;
}

TEST_F(UtilTest, OopsWhoseBoxCannotBeShownReportsThat) {
    refused_boxes.clear();
    runtime::set_message_box_proc(refusing_box);
    SetLastError(8);
    Outcome o = run_caught([] { oops("no room"); });
    runtime::set_message_box_proc(nullptr);
    EXPECT_EQ(o.exit_code, 1);
    // The second box is refused as well, yet no third follows and the exit code stays 1. The 8 is
    // the last error set before oops() ran.
    EXPECT_EQ(refused_boxes,
              (std::vector<std::string>{"Fatal Error: no room", "Win32Error: util/oops(): 8"}));
}

TEST_F(UtilTest, SystemErrorReportsTheLastErrorCode) {
    Outcome o = run_caught([] {
        // Set inside the caught call, directly before the report, so nothing in between can
        // replace the code.
        SetLastError(1400);
        report_system_error("CreateDIB/CreateDIBSection");
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.box, "Win32Error: CreateDIB/CreateDIBSection: 1400");
}

TEST_F(UtilTest, BudgetClosesAFileOnlyAtTenOrLess) {
    Font* a = open_font("a.pk", 5);
    write("other", Bytes{1});
    font_file_budget = 11;
    FILE* f = open_budgeted("other", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(a->file, nullptr);
    // Still 11 after a plain fclose: open_budgeted() takes no slot itself, so whoever keeps the
    // file open has to count it.
    EXPECT_EQ(font_file_budget, 11);

    font_file_budget = 10;
    // With this flag the closing is announced on standard output, so the single line expected
    // below also shows that it happened once.
    debug_flags = DBG_OPEN;
    Outcome o = run_caught([] {
        FILE* g = open_budgeted("other", "rb");
        if (g != nullptr) std::fclose(g);
    });
    debug_flags = 0;
    EXPECT_EQ(o.out, "Calling close_a_file()\n");
    EXPECT_EQ(a->file, nullptr);
    EXPECT_EQ(font_file_budget, 11);
}

// The list runs third (3), second (9), first (3). On the tie the font further down goes, so first
// is closed before third; taking only strictly smaller stamps would have closed third.
TEST_F(UtilTest, CloseAFilePicksTheOldestAndTheLaterOnEqualStamps) {
    Font* first = open_font("first.pk", 3); // later in the list
    Font* second = open_font("second.pk", 9);
    Font* third = open_font("third.pk", 3); // head of the list
    close_a_file();
    EXPECT_EQ(first->file, nullptr);
    EXPECT_NE(second->file, nullptr);
    EXPECT_NE(third->file, nullptr);
    close_a_file();
    EXPECT_EQ(third->file, nullptr);
}

TEST_F(UtilTest, TooManyOpenFilesClosesAFontFileAndRetriesOnce) {
    Font* a = open_font("a.pk", 1);
    write("other", Bytes{1});
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for exactly the descriptors open now: the next open fails with EMFILE.
    int highest = dup(0);
    ASSERT_GE(highest, 0);
    close(highest);
    // dup() returns the lowest free number, so all numbers below it are taken, and the limit is
    // one above the largest number allowed. With 0 to 5 open, highest is 6 and a limit of 6 leaves
    // no number until a font file is closed.
    struct rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    FILE* f = open_budgeted("other", "rb");
    // Put back before any assertion, since a failing ASSERT leaves the test at once and would keep
    // the tight limit for later tests.
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(a->file, nullptr);
    EXPECT_EQ(font_file_budget, 1); // set to 0, then the closed file's slot came back
}

// Follows the LoadString contract: at most capacity - 1 characters and a terminator, with the
// length returned without it. An unknown id returns 0 and leaves the buffer alone.
int test_strings(void*, unsigned id, wchar_t* buffer, int capacity) {
    const wchar_t* text = id == 1 ? L"Grid mode off" : id == 2 ? L"caf\u00e9" : nullptr;
    if (text == nullptr) return 0;
    int n = 0;
    while (text[n] != 0 && n < capacity - 1) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = 0;
    return n;
}

TEST(LoadString, ConvertsToEightBitText) {
    set_string_resource_proc(test_strings);
    char buffer[32] = "unchanged";
    EXPECT_EQ(load_string(nullptr, 3, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(load_string(nullptr, 1, buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "Grid mode off");
    // The result counts characters of the resource, not bytes written: the four characters become
    // five bytes, as the last one takes two in UTF-8.
    EXPECT_EQ(load_string(nullptr, 2, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "caf\xc3\xa9");
    // Room for four letters and the terminator.
    char small[5];
    load_string(nullptr, 1, small, sizeof small);
    EXPECT_STREQ(small, "Grid");
    set_string_resource_proc(nullptr);
}

TEST(CurrentPoint, MoveToAndLineTo) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, with row 0 at the top.
    info.bmiHeader = {40, 10, -10, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 10, 10, WHITENESS);

    POINT previous{};
    EXPECT_TRUE(move_to(dc, 2, 3, nullptr));
    // Hands back the point set by the call before, which passed null because it did not want the
    // old one.
    EXPECT_TRUE(move_to(dc, 1, 1, &previous));
    EXPECT_EQ(previous.x, 2);
    EXPECT_EQ(previous.y, 3);
    EXPECT_TRUE(line_to(dc, 5, 1));
    EXPECT_EQ(current_point.x, 5);
    // The line runs along row 1 from x = 1 to 5, so (3, 1) is inked while (3, 2), a row below,
    // keeps the white fill.
    EXPECT_EQ(gdi::bitmap_pixel(bitmap, 3, 1), RGB(0, 0, 0));
    EXPECT_EQ(gdi::bitmap_pixel(bitmap, 3, 2), RGB(255, 255, 255));
    // A failing polyline leaves the point alone.
    EXPECT_FALSE(line_to(nullptr, 9, 9));
    EXPECT_EQ(current_point.x, 5);
    EXPECT_EQ(current_point.y, 1);

    // The bitmap must be out of the device context before it is deleted, as GDI does not delete a
    // selected one.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
