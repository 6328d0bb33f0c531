// SPDX-License-Identifier: MIT
// The request of Quillet's command line and its hand-over record.
#include "editor/open_request.h"

#include <gtest/gtest.h>

using namespace editor;

TEST(OpenRequest, LineAndFileFromTheArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        int line;
    } cases[] = {
        {{"quillet"}, "", 0},
        {{"quillet", "doc.tex"}, "doc.tex", 0},
        {{"quillet", "+12", "my doc.tex"}, "my doc.tex", 12},
        {{"quillet", "+12"}, "", 12},
        // Not a line number: the word is the file's name.
        {{"quillet", "+0", "x.tex"}, "+0", 0},
        {{"quillet", "+x.tex"}, "+x.tex", 0},
        {{"quillet", "+99999999999", "x.tex"}, "+99999999999", 0},
    };
    for (const Case& c : cases) {
        // A "+" word counts as the line only if it is a positive number that fits; otherwise it
        // becomes the file and the word after it is not used.
        OpenRequest r = parse_open_request(c.args);
        EXPECT_EQ(r.file, c.file) << c.args.size();
        EXPECT_EQ(r.line, c.line) << c.file;
    }
}

TEST(OpenRequest, HandOverRecord) {
    OpenRequest sent{"/my docs/\"odd\" name.tex", 300};
    std::string bytes = encode_open_request(sent);
    // The line follows the four letters as four bytes, lowest first: 300 is 0x12C, hence 2C 01 00
    // 00. The length 8 is given because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(0, 8), std::string("QLT1\x2C\x01\0\0", 8));
    auto got = decode_open_request(bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->file, sent.file);
    EXPECT_EQ(got->line, 300);
    EXPECT_TRUE(decode_open_request(encode_open_request({})));
    // A last line byte of 0x80 sets the top bit, which makes a signed 32-bit line negative. The
    // eleven-byte record has a zero byte inside its file name. Both give their length, as the text
    // would otherwise end at its first zero byte.
    for (std::string bad : {std::string("QLT1\1\0\0"), std::string("XLT1\1\0\0\0a"),
                            std::string("QLT1\0\0\0\x80", 8), std::string("QLT1\1\0\0\0a\0b", 11)})
        EXPECT_FALSE(decode_open_request(bad)) << bad.size();
}
