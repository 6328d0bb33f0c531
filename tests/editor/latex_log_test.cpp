// SPDX-License-Identifier: MIT
// The log parser on excerpts of real latex logs (TeX Live 2022), and the places single output
// lines name.
#include "editor/latex_log.h"
#include "editor/output_line.h"

#include <gtest/gtest.h>

using namespace editor;

namespace {

// Tables of log excerpts and single output lines are run through parse_latex_log and
// place_in_output_line, and the results compared with what each row expects. For a whole log, the
// common head is put in front of the excerpt, so the parser starts with the document's file open,
// and then the entries are compared in order, followed by the counts and the pages. Further tests
// cover wrapped file names, the wording of the counts and the limits on numbers and line length.
// The rows hold literal log text, in which line breaks, blanks and brackets matter.
struct Expected {
    LogKind kind;
    const char* file;
    // It is -1 if the log gives no line for the entry, as for "There were undefined references."
    int line;
    // Only the beginning of the entry's text, without the "file:line:" or "! " in front of it.
    const char* text_start;
};

struct LogCase {
    const char* name;
    // The part that follows head, which has already opened ./doc.tex.
    const char* log;
    std::vector<Expected> entries;
    // Taken from the log's closing summary: 0 for "No pages of output", -1 if the run stopped
    // before writing one.
    int pages;
};

// Lets a failed comparison print a word instead of the enum's bytes or number.
std::string kind_name(LogKind k) {
    return k == LogKind::error ? "error" : k == LogKind::warning ? "warning" : "bad box";
}

// The head of a log as latex writes it, down to the document's own file.
const char* const head = "This is pdfTeX, Version 3.141592653-2.6-1.40.24 (TeX Live 2022/Debian) "
                         "(preloaded format=latex 2026.12.21)  21 DEC 2026 14:08\n"
                         "entering extended mode\n"
                         " restricted \\write18 enabled.\n"
                         " %&-line parsing enabled.\n"
                         "**doc.tex\n"
                         "(./doc.tex\n"
                         "LaTeX2e <2022-11-01> patch level 1\n"
                         "(/usr/share/texlive/texmf-dist/tex/latex/base/article.cls\n"
                         "Document Class: article 2022/07/02 v1.4n Standard LaTeX document class\n"
                         "(/usr/share/texlive/texmf-dist/tex/latex/base/size10.clo\n"
                         "File: size10.clo 2022/07/02 v1.4n Standard LaTeX file (size option)\n"
                         ")\n"
                         "\\c@part=\\count185\n"
                         ")\n";

const LogCase log_cases[] = {
    {"file-line-error: errors, a wrapped message, an \\input file and its box",
     R"(./doc.tex:5: Undefined control sequence.
l.5 \undefinedcommand
                     
The control sequence at the end of the top line
of your error message was never \def'ed. If you have
misspelled it (e.g., `\hobx'), type `I' and the correct
spelling (e.g., `I\hbox'). Otherwise just continue,
and I'll forget about whatever was undefined.

(./chap1.tex
./chap1.tex:1: Undefined control sequence.
l.1 Some text in a chapter \undefinedinchapter
                                               here.
The control sequence at the end of the top line
of your error message was never \def'ed.

Overfull \hbox (87.24551pt too wide) detected at line 3
\T1/cmr/m/n/10 A box that is far too wide for one inch (see
 []

)

./doc.tex:9: LaTeX Error: \begin{itemize} on input line 7 ended by \end{enumera
te}.

See the LaTeX manual or LaTeX Companion for explanation.
Type  H <return>  for immediate help.
 ...                                              
                                                  
l.9 \end{enumerate}
                   
Your command was ignored.

Overfull \hbox (153.04323pt too wide) in paragraph at lines 13--14
[]\T1/cmr/m/n/10 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
 []

[1

] (./doc.aux)

LaTeX Warning: There were undefined references.

 ) 
Here is how much of TeX's memory you used:
 664 strings out of 478052
Output written on doc.dvi (1 page, 772 bytes).
)",
     {{LogKind::error, "./doc.tex", 5, "Undefined control sequence."},
      {LogKind::error, "./chap1.tex", 1, "Undefined control sequence."},
      {LogKind::bad_box, "./chap1.tex", 3, "Overfull \\hbox (87.24551pt too wide) detected"},
      {LogKind::error, "./doc.tex", 9,
       "LaTeX Error: \\begin{itemize} on input line 7 ended by \\end{enumerate}."},
      {LogKind::bad_box, "./doc.tex", 13, "Overfull \\hbox (153.04323pt too wide) in paragraph"},
      {LogKind::warning, "./doc.tex", -1, "LaTeX Warning: There were undefined references."}},
     1},

    {"without file-line-error: the file from the open files, the line from l.N",
     R"(
LaTeX Warning: Reference `nolabel' on page 1 undefined on input line 4.


LaTeX Warning: Citation `nocite' on page 1 undefined on input line 4.

! Undefined control sequence.
l.5 \undefinedcommand
                     
(./chap1.tex
! Undefined control sequence.
l.1 Some text in a chapter \undefinedinchapter (an aside
                                               here.
The control sequence at the end of the top line

)
! Missing $ inserted.
<inserted text> 
                $
l.12 
     
I've inserted a begin-math/end-math symbol since I think
you left one out. Proceed, with fingers crossed.

[1] [2] [3] (./doc.aux) )
Output written on doc.dvi (3 pages, 1772 bytes).
)",
     {{LogKind::warning, "./doc.tex", 4, "LaTeX Warning: Reference `nolabel' on page 1"},
      {LogKind::warning, "./doc.tex", 4, "LaTeX Warning: Citation `nocite'"},
      {LogKind::error, "./doc.tex", 5, "Undefined control sequence."},
      {LogKind::error, "./chap1.tex", 1, "Undefined control sequence."},
      {LogKind::error, "./doc.tex", 12, "Missing $ inserted."}},
     3},

    {"package warnings over several lines, a file name with blanks, a LaTeX warning continued",
     R"(
Package hyperref Warning: Token not allowed in a PDF string (Unicode):
(hyperref)                removing `math shift' on input line 4.

(./sub dir/part two.tex
! Undefined control sequence.
l.1 In part two \alsoundefined
                              .
The control sequence at the end of the top line

)
Overfull \vbox (72.27pt too high) detected at line 7
 []


LaTeX Warning: Custom warning
               spanning two lines on input line 8.

[1

]

Package rerunfilecheck Warning: File `pw.out' has changed.
(rerunfilecheck)                Rerun to get outlines right
(rerunfilecheck)                or use package `bookmark'.

 )
Output written on doc.dvi (1 page, 2772 bytes).
)",
     {{LogKind::warning, "./doc.tex", 4,
       "Package hyperref Warning: Token not allowed in a PDF string (Unicode): removing"},
      {LogKind::error, "./sub dir/part two.tex", 1, "Undefined control sequence."},
      {LogKind::bad_box, "./doc.tex", 7, "Overfull \\vbox (72.27pt too high)"},
      {LogKind::warning, "./doc.tex", 8, "LaTeX Warning: Custom warning spanning two lines on"},
      {LogKind::warning, "./doc.tex", -1,
       "Package rerunfilecheck Warning: File `pw.out' has changed. Rerun to get outlines "
       "right or use package `bookmark'."}},
     1},

    {"a missing package: the emergency stop gives the error its line, no pages",
     R"(
! LaTeX Error: File `nonexistentpkg.sty' not found.

Type X to quit or <RETURN> to proceed,
or enter new name. (Default extension: sty)

Enter file name: 
! Emergency stop.
<read *> 
         
l.3 \begin
          {document}^^M
*** (cannot \read from terminal in nonstop modes)

 
Here is how much of TeX's memory you used:
No pages of output.
)",
     {{LogKind::error, "./doc.tex", 3, "LaTeX Error: File `nonexistentpkg.sty' not found."}},
     0},

    {"a run that was stopped: no summary, underfull boxes while output is active",
     R"(
Underfull \vbox (badness 10000) has occurred while \output is active []

Underfull \hbox (badness 10000) in alignment at lines 20--25
[]|[] 
 []

! TeX capacity exceeded, sorry [main memory size=5000000].
\x ->\x 
        
l.6 \def\x{\x}\x
)",
     {{LogKind::bad_box, "./doc.tex", -1, "Underfull \\vbox (badness 10000) has occurred"},
      {LogKind::bad_box, "./doc.tex", 20, "Underfull \\hbox (badness 10000) in alignment"},
      {LogKind::error, "./doc.tex", 6, "TeX capacity exceeded, sorry"}},
     -1},
};

TEST(LatexLog, RealLogExcerpts) {
    for (const LogCase& c : log_cases) {
        SCOPED_TRACE(c.name);
        // The head closes the brackets of size10.clo and article.cls but not that of ./doc.tex, so
        // an entry outside any further file belongs to ./doc.tex.
        LogSummary s = parse_latex_log(std::string(head) + c.log);
        // Has to stop the test on a mismatch, since the loop uses the same index for both lists.
        ASSERT_EQ(s.entries.size(), c.entries.size());
        int errors = 0;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const Expected& want = c.entries[i];
            const LogEntry& got = s.entries[i];
            SCOPED_TRACE(got.text);
            EXPECT_EQ(kind_name(got.kind), kind_name(want.kind));
            EXPECT_EQ(got.file, want.file);
            EXPECT_EQ(got.line, want.line);
            // rfind with position 0 can match only at the start, so this asks whether the text
            // begins with text_start. Continuation lines are joined with one blank, and the
            // "(hyperref)" mark in front of them is dropped.
            EXPECT_EQ(got.text.rfind(want.text_start, 0), 0u);
            errors += want.kind == LogKind::error;
        }
        EXPECT_EQ(s.errors, errors);
        // Bad boxes count as warnings. The first case has 6 entries, 3 of them errors, which
        // leaves 3: two overfull boxes and one LaTeX warning.
        EXPECT_EQ(s.warnings, static_cast<int>(c.entries.size()) - errors);
        EXPECT_EQ(s.pages, c.pages);
    }
}

TEST(LatexLog, WrappedFileNamesAndCounts) {
    // A path longer than a log line is broken at 79 characters.
    std::string path = "/usr/share/texlive/texmf-dist/tex/latex/l3backend/very-long-directory-"
                       "name/l3backend-dvips.def";
    // With the bracket the name has 95 characters, so 79 stay on the first line and the last 16,
    // "ackend-dvips.def", go to the next.
    std::string opened = "(" + path;
    std::string log = opened.substr(0, log_line_length) + "\n" + opened.substr(log_line_length) +
                      "\nFile: l3backend-dvips.def\n"
                      "! Undefined control sequence.\nl.2 \\x\n\n)\n";
    LogSummary s = parse_latex_log(log);
    ASSERT_EQ(s.entries.size(), 1u);
    // The file is still open when the error comes, so the error carries the path as put together
    // from both lines.
    EXPECT_EQ(s.entries[0].file, path);
    EXPECT_EQ(s.entries[0].line, 2);

    // Only a count of 1 takes the singular; 0 is worded like 2. The fields are then set by hand to
    // try the opposite pair.
    EXPECT_EQ(count_text(s), "1 error, 0 warnings");
    s.errors = 2;
    s.warnings = 1;
    EXPECT_EQ(count_text(s), "2 errors, 1 warning");
    EXPECT_TRUE(parse_latex_log("").entries.empty());
    // A package name with a NUL in it, then a line shorter than its "(NAME)" mark.
    const char nul_name[] = "Package a\0b Warning: x\n(a\n";
    // The explicit length keeps the text behind the NUL, which a plain conversion from a C string
    // would cut off; the - 1 leaves out the terminator of the literal.
    s = parse_latex_log(std::string(nul_name, sizeof nul_name - 1));
    ASSERT_EQ(s.entries.size(), 1u);
    // The 22 characters are the first line alone, NUL included. "(a" is too short to hold the mark
    // "(a", NUL, "b)", so it is not joined as a continuation.
    EXPECT_EQ(s.entries[0].text, std::string("Package a\0b Warning: x", 22));
}

// Each row gives one line of output and the place it should name. Blanks are allowed in a file
// name, leading zeros do not change a number, and a time of day such as 12:30:45 is not taken for
// a file and line.
TEST(OutputLine, PlacesNamedByOneLine) {
    struct Case {
        const char* line;
        // Empty if the line gives a number but no file, as "l.17" does.
        const char* file;
        // It is -1 if no place was found.
        int number;
    } cases[] = {
        {"Overfull \\hbox (badness 10000) detected at line 17", "", 17},
        {"Underfull \\hbox (badness 10000) in paragraph at lines 12--15", "", 12},
        {"./doc.tex:7: Undefined control sequence.", "./doc.tex", 7},
        {"./chap 1.tex:12: LaTeX Error: Something's wrong.", "./chap 1.tex", 12},
        {"/abs/path/doc.tex:3:", "/abs/path/doc.tex", 3},
        {"l.17 \\foo", "", 17},
        {"l.4", "", 4},
        {"l.x17", "", -1},
        {"LaTeX Warning: Reference `a' on page 1 undefined on input line 9.", "", 9},
        {"Date: 12:30:45 local", "", -1},
        {"! Undefined control sequence.", "", -1},
        {"Overfull \\vbox (3.0pt too high) detected at line x17", "", -1},
        {"text at 3 line twelve", "", -1},
        {"at line 5", "", -1},            // " at " needs the blank in front
        {"seen at line 5 line 9", "", 5}, // the first number counts
        {" line 4 found at last", "", 4},
        {"detected at line 0042)", "", 42},
        {"at line 99999999999999999", "", -1},
        {"./doc.tex:99999999999999:", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SourcePlace p = place_in_output_line(c.line);
        // A number too large for a line number gives up the file as well:
        // "./doc.tex:99999999999999:" yields an empty name and -1.
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.line, c.number);
    }
    // The phrase begins at index 510, still inside the limit, but its 7 stands at index 519, so no
    // number is found.
    std::string long_line(510, 'x');
    EXPECT_EQ(place_in_output_line(long_line + " at line 7").line, -1); // beyond 512 characters
}

} // namespace
