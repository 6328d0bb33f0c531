// SPDX-License-Identifier: MIT
#include "editor/palette.h"

#include <gtest/gtest.h>

#include <set>

using namespace editor;

namespace {
// A plain text with a selection; one byte is one character here.
struct Buffer {
    std::string text;
    // Selection as offsets into text, end exclusive; start equal to end is a bare caret.
    long start = 0;
    long end = 0;
    int scrolls = 0;
};
// Wires the callbacks to the buffer by address, so the buffer must outlive the returned target.
// The lambdas capture nothing and reach the buffer through the context pointer alone.
EditTarget target_of(Buffer& b) {
    EditTarget t;
    t.context = &b;
    t.get_selection = [](void* c, long& s, long& e) {
        s = static_cast<Buffer*>(c)->start;
        e = static_cast<Buffer*>(c)->end;
    };
    // Stores the positions unchecked, so a button that moved past either end of the text would
    // show up in the expected caret.
    t.set_selection = [](void* c, long s, long e) {
        static_cast<Buffer*>(c)->start = s;
        static_cast<Buffer*>(c)->end = e;
    };
    // Leaves the caret behind the inserted text, as an edit control does. A button with braces
    // must then step back: \frac{} put in at 1 leaves the caret at 8, and the table expects 7,
    // between the braces.
    t.replace_selection = [](void* c, const std::string& text) {
        auto& b = *static_cast<Buffer*>(c);
        b.text.replace(b.start, b.end - b.start, text);
        b.start = b.end = b.start + static_cast<long>(text.size());
    };
    t.length = [](void* c) { return static_cast<long>(static_cast<Buffer*>(c)->text.size()); };
    t.scroll_caret = [](void* c) { ++static_cast<Buffer*>(c)->scrolls; };
    return t;
}
} // namespace

TEST(Palette, ButtonsActOnTheSelection) {
    struct Case {
        const char* text;
        long start, end;
        int button;
        const char* result;
        long caret_start, caret_end;
    } cases[] = {
        {"", 0, 0, 1042, "\\sum_{}", 6, 6},
        {"x", 1, 1, 1010, "x\\frac{}", 7, 7},
        {"", 0, 0, 1009, "\\sqrt{}", 6, 6},
        {"a", 1, 1, 1038, "a^{}", 3, 3},
        {"", 0, 0, 1013, "()", 1, 1},
        {"abc", 0, 3, 1014, "{}", 1, 1}, // replaces the selection
        {"abc", 1, 2, 1011, "a$c", 2, 2},
        {"", 0, 0, 1048, "\\geq", 4, 4},
        {"", 0, 0, 1034, " ", 1, 1},
        {"", 0, 0, 1029, "0", 1, 1},
        {"abc", 1, 2, 1032, "abc", 0, 1}, // both ends move
        {"abc", 0, 0, 1032, "abc", 0, 0},
        {"abc", 1, 2, 1033, "abc", 2, 3},
        {"abc", 3, 3, 1033, "abc", 3, 3},
        {"abc", 2, 2, 1040, "ac", 1, 1},
        {"abc", 1, 3, 1040, "", 0, 0}, // the selection and one more
        {"abc", 0, 0, 1040, "abc", 0, 0},
        {"abc", 1, 1, 1039, "abc", 1, 1},
        {"abc", 1, 1, 4711, "abc", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Buffer b{c.text, c.start, c.end};
        // The backward delete widens the selection by one at its start before removing it: 1 to 3
        // in "abc" becomes 0 to 3 and empties the text, while a caret at 2 removes only "b". At
        // position 0 nothing is removed. An id that is not in the table, such as 4711, changes
        // nothing.
        press_palette_button(target_of(b), c.button);
        EXPECT_EQ(b.text, c.result);
        EXPECT_EQ(b.start, c.caret_start);
        EXPECT_EQ(b.end, c.caret_end);
    }
}

TEST(Palette, TableHasEveryButtonOnce) {
    size_t count = 0;
    const PaletteButton* buttons = palette_buttons(count);
    EXPECT_EQ(count, 39u);
    EXPECT_GT(count, size_t(palette_columns) * 5); // six rows
    std::set<int> ids;
    for (size_t i = 0; i < count; ++i)
        ids.insert(buttons[i].id);
    // The set drops repeated ids, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), count);
    EXPECT_STREQ(find_palette_button(1010)->text, "\\frac{}"); // one pair of braces only
}
