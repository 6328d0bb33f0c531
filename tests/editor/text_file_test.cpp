// SPDX-License-Identifier: MIT
#include "editor/text_file.h"
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace editor;

// Checks that document text survives the trip from file bytes to editor text and back, and that
// saving to disk keeps a file's mode and links. The first two tests run tables of bytes through a
// load or decode call, pass the detected properties to the matching save call and expect the
// original bytes again. The last one saves real files in a fresh directory.
TEST(TextFile, LineEndsAndMarkOnLoadAndSave) {
    struct Case {
        std::string bytes;
        // Line feeds load as CR LF, so "a\nb\n" and "a\r\nb\r\n" give the same text; line_end
        // alone tells them apart when saving.
        std::string text;
        LineEnd line_end;
        // False for EF BB BF followed by E9: the bytes as a whole are not valid UTF-8, so the
        // first three stay in the text as Latin-1 characters.
        bool mark;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n", LineEnd::lf, false},
        {"a\r\nb\r\n", "a\r\nb\r\n", LineEnd::crlf, false},
        {"\nfirst", "\r\nfirst", LineEnd::lf, false},
        {"a\n\nb", "a\r\n\r\nb", LineEnd::lf, false},
        {"a\rb", "a\rb", LineEnd::cr, false}, // the view shows a lone carriage return as a break
        {"a\r", "a\r", LineEnd::cr, false},
        {"", "", LineEnd::lf, false},
        {"no end", "no end", LineEnd::lf, false},
        {"\xEF\xBB\xBFx\r\n", "x\r\n", LineEnd::crlf, true},
        {"\xEF\xBB\xBF\xe9", "\xc3\xaf\xc2\xbb\xc2\xbf\xc3\xa9", LineEnd::lf, false}, // Latin-1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        DecodedText d = load_document_text(c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.line_end, c.line_end);
        EXPECT_EQ(d.byte_order_mark, c.mark);
        EXPECT_EQ(document_file_bytes(d.text, d.encoding, d.line_end, d.byte_order_mark), c.bytes);
    }
}

TEST(TextFile, EncodingsRoundTrip) {
    struct Case {
        std::string bytes;
        Encoding encoding;
        std::string text;
    } cases[] = {
        {"plain", Encoding::utf8, "plain"},
        {"caf\xc3\xa9 \xe2\x82\xac", Encoding::utf8, "caf\xc3\xa9 \xe2\x82\xac"},
        {"caf\xe9", Encoding::latin1, "caf\xc3\xa9"},
        {"\xc3", Encoding::latin1, "\xc3\x83"},                         // cut sequence
        {"\xc0\xaf", Encoding::latin1, "\xc3\x80\xc2\xaf"},             // overlong form
        {"\xed\xa0\x80", Encoding::latin1, "\xc3\xad\xc2\xa0\xc2\x80"}, // surrogate
        {"\xa0\xff", Encoding::latin1, "\xc2\xa0\xc3\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        DecodedText d = decode_file_text(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.text, c.text);
        // Text read as Latin-1 must fit Latin-1 again to be saved; UTF-8 rows are exempt because
        // the euro sign does not fit.
        EXPECT_TRUE(fits_latin1(d.text) || c.encoding == Encoding::utf8);
        EXPECT_EQ(encode_file_text(d.text, d.encoding), c.bytes); // saved back as it was
    }
    EXPECT_FALSE(fits_latin1("caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_TRUE(fits_latin1("caf\xc3\xa9"));
}

TEST(TextFile, AtomicSaveKeepsModeAndFollowsLinks) {
    std::string dir = editor_test::fresh_directory();
    std::string path = dir + "/doc.tex";
    editor_test::write_file(path, "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(save_file_atomically(path, "new\r\n"));
    EXPECT_EQ(editor_test::read_file(path), "new\r\n");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::string link = dir + "/link.tex";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(save_file_atomically(link, "via link"));
    EXPECT_EQ(editor_test::read_file(path), "via link");
    struct stat lst {};
    // lstat describes the link itself; stat would follow it and report a regular file even with
    // the link intact.
    lstat(link.c_str(), &lst);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));

    EXPECT_TRUE(save_file_atomically(dir + "/fresh.tex", ""));
    EXPECT_FALSE(save_file_atomically(dir + "/no/such/dir.tex", "x"));
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    // doc.tex, link.tex and fresh.tex; the failed save adds nothing.
    EXPECT_EQ(files, 3);
}
