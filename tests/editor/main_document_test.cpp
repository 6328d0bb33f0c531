/*
 * Checks how the main TeX document of a part is found: first from a root comment near the top of
 * its text, then from the document remembered for the part's folder, and last the part itself. The
 * first test runs the line parser alone on strings. The second sends paths and texts through the
 * whole lookup, with an in-memory profile as the settings store, and its later steps depend on the
 * folder entries stored by the earlier ones.
 */
#include "editor/main_document.h"
#include "editor/profile.h"
#include "test_support.h"

using namespace editor;

TEST(MainDocument, RootLine) {
    struct Case {
        const char* text;
        const char* target;
    } cases[] = {
        {"% !TEX root = ../main.tex\n\\section{A}", "../main.tex"},
        {"%!TeX root=main.tex\r\nx", "main.tex"},
        {"  %  !tex   root =  my main.tex  \n", "my main.tex"},
        {"\\chapter{x}\n% !TEX root = late.tex\n", "late.tex"},
        {"% !TEX program = xelatex\n% !TEX root = b.tex", "b.tex"},
        {"% TEX root = a.tex", ""},    // no "!"
        {"% !TEXroot = a.tex", ""},    // one word is no key
        {"% !TEX root =\n", ""},       // nothing named
        {"x % !TEX root = a.tex", ""}, // only a line that is the comment
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(root_line_target(c.text), c.target);
    }
    // With this many newlines in front, the comment stands on the first line that is no longer
    // searched. Dropping one newline moves it to the last searched line, so the two checks pin the
    // limit from both sides.
    std::string late(root_line_search_lines, '\n');
    EXPECT_EQ(root_line_target(late + "% !TEX root = a.tex"), ""); // past the first lines
    EXPECT_EQ(root_line_target(late.substr(1) + "% !TEX root = a.tex"), "a.tex");
}

TEST(MainDocument, RootLineThenFolderThenThePartItself) {
    static MemoryProfile memory; // in force after the test too
    // The profile is static, so a repeated run in the same process would otherwise start with the
    // entries of the run before.
    memory.values.clear();
    set_profile(memory.profile());
    std::string dir = editor_test::fresh_directory();
    editor_test::write_file(dir + "/thesis", "a file without extension");
    // The target is relative to the part's folder and ".." is resolved: chap plus ../main.tex
    // gives main.tex one level up. That file is never written, so it need not exist to be
    // returned.
    EXPECT_EQ(main_document_for(dir + "/chap/one.tex", "% !TEX root = ../main.tex\n"),
              dir + "/main.tex");
    EXPECT_EQ(main_document_for(dir + "/chap/one.tex", "% !TEX root = ../main\n"),
              dir + "/main.tex"); // no such file: the .tex one
    EXPECT_EQ(main_document_for(dir + "/chap/one.tex", "% !TEX root = ../thesis\n"),
              dir + "/thesis"); // the file as named exists
    EXPECT_EQ(main_document_for(dir + "/chap/one.tex", "% !TEX root = /abs/m.tex\n"), "/abs/m.tex");

    EXPECT_EQ(main_document_for(dir + "/chap/one.tex", "text"), dir + "/chap/one.tex");
    set_main_document_of_folder(dir + "/chap", dir + "/book.tex");
    // A second folder, so that clearing the first can be shown to leave other entries alone.
    set_main_document_of_folder(dir + "/other", dir + "/other.tex");
    EXPECT_EQ(main_document_for(dir + "/chap/two.tex", "text"), dir + "/book.tex");
    EXPECT_EQ(main_document_for(dir + "/chap/two.tex", "% !TEX root = x.tex"),
              dir + "/chap/x.tex"); // the line wins
    EXPECT_EQ(main_document_of_folder(dir + "/other"), dir + "/other.tex");
    // An empty document removes the folder's entry, and the lookup falls back to the part itself.
    set_main_document_of_folder(dir + "/chap", "");
    EXPECT_EQ(main_document_for(dir + "/chap/two.tex", "text"), dir + "/chap/two.tex");
    EXPECT_EQ(main_document_of_folder(dir + "/other"), dir + "/other.tex");

    // The oldest of too many folders is forgotten.
    for (int i = 0; i < 40; ++i)
        set_main_document_of_folder(dir + "/f" + std::to_string(i), dir + "/m.tex");
    EXPECT_EQ(main_document_of_folder(dir + "/f39"), dir + "/m.tex");
    EXPECT_EQ(main_document_of_folder(dir + "/f0"), "");
}
