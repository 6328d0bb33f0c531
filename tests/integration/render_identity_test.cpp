// SPDX-License-Identifier: MIT
// ovelo-render's fast paths against the plain drawing path, byte for byte: real LaTeX
// documents (text and mathematics, colour and page-colour specials, a virtual font) in every
// page depth the program draws on. The reference is drawn in a forked child the way the program
// drew before its fast paths: the general block transfer of the software GDI, glyphs through
// XPutImage, every grey page at the colour depth, one page at a time, in one process; ovelo-render
// runs with one worker and with several.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/png_export.h"
#include "platform/runtime/exit.h"
#include "tests/integration/render_support.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/page_needs.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"

using namespace render_test;

namespace {

const char* const plain_pages = R"(\documentclass{article}
\usepackage{amsmath}
\begin{document}
\section{Quadrature}
Let $f$ be continuous on $[a,b]$. Then
\[ \int_a^b f(x)\,dx = \lim_{n\to\infty} \sum_{k=1}^{n} f(\xi_k)\,\Delta x_k , \qquad
   \sqrt{\alpha^2+\beta^2} \le |\alpha| + |\beta| . \]
Some \textbf{bold}, \textit{italic} and \texttt{typewriter} text; kerned pairs AV, To, fi.
\begin{align} f(x) &= \sum_{n=0}^{\infty} \frac{f^{(n)}(0)}{n!} x^n \\
  g(y) &= \prod_{i=1}^{m} (1 - y_i) \end{align}
\newpage
\section{Rules}
\rule{3cm}{0.4pt}\quad\rule{1pt}{2cm}\quad\rule{0.2mm}{0.2mm}
{\Large Large} {\small small} {\tiny tiny} $\displaystyle\binom{n}{k}^{2}$
\newpage
\thispagestyle{empty}
\rule{5cm}{1cm}
\end{document}
)";

const char* const colour_pages = R"(\documentclass{article}
\usepackage[dvips]{color}
\begin{document}
Black text, then {\color{red} red text $x^2$} and {\color[rgb]{0,0.5,1} blue} again black.
\colorbox{yellow}{boxed} \fcolorbox{blue}{green}{framed}
\newpage
\pagecolor{cyan}
A page of another colour with {\color{white} white} and black text.
\newpage
\pagecolor{white}
Plain text after the coloured page.
\end{document}
)";

const char* const virtual_font = R"(\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{ae}
\begin{document}
Virtual fonts: \"a\"o\ss{} fi ffl -- ``quoted''.
\end{document}
)";

struct Document {
    const char* name;
    const char* source;
};
const Document corpus[] = {
    {"plain", plain_pages}, {"colour", colour_pages}, {"virtual", virtual_font}};

struct Mode {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> reference; // the reference's options when they differ
};
const Mode modes[] = {
    {"grey", {"-s", "3"}, {}},
    {"grey_in_memory", {"-s", "3", "-inmemory"}, {}},
    {"grey_gamma", {"-s", "2", "-gamma", "1.6"}, {}},
    {"grey_reverse", {"-s", "4", "-rv"}, {}},
    // Unshrunk glyphs have no grey levels: the pages are those of -nogrey, to the byte.
    {"grey_unshrunk", {"-s", "1"}, {"-s", "1", "-nogrey"}},
    {"mono", {"-s", "3", "-nogrey"}, {}},
    {"mono_unshrunk", {"-s", "1", "-nogrey"}, {}},
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Draws every page as the program did with only the general paths, in a child of this test
// (the viewer's state is process-wide); writes PREFIX-N.png. Returns the child's exit code.
int reference_render(const std::string& dir, const std::string& dvi,
                     const std::vector<std::string>& options, const std::string& prefix) {
    pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stderr)) _exit(2);
        std::vector<std::string> words{"ovelo"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(dir + "/" + dvi);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        gdi::set_fast_transfers(false);
        set_direct_transfers(false);
        set_lean_page_depths(false);
        parse_options(static_cast<int>(argv.size()) - 1, argv.data());
        off_screen_mode = true;
        mane.window = nullptr;
        mane.shrink = start_shrink_factor > 1 ? start_shrink_factor : 1;
        if (!option_values.inMemory && mane.shrink > 1) colour_page_depth = 32;
        init_colors();
        init_drawing_surface();
        dvi_file.name = *dvi_name;
        set_directory_dvifile();
        open_document();
        if (!reconfig()) _exit(3);
        for (int page = 0; page < dvi_file.total_pages; ++page) {
            current_page = page;
            redraw_whole_page();
            if (!gdi::write_png(maneDIB, prefix + "-" + std::to_string(page + 1) + ".png"))
                _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class RenderIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (fixtures::find_tool("latex").empty()) GTEST_SKIP() << "latex is not installed";
    }
    // Typesets a document of the corpus in a fresh directory; returns its page count.
    int typeset(const Document& doc) {
        dir = fixtures::fresh_test_dir(std::string("integration/identity-") + doc.name);
        std::ofstream(dir + "/" + doc.name + ".tex") << doc.source;
        auto result =
            fixtures::run_tool({"latex", "-interaction=nonstopmode", std::string(doc.name)}, dir);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        std::string log = slurp(dir + "/" + doc.name + ".log");
        std::size_t at = log.find("Output written on ");
        std::size_t open = log.find('(', at);
        return at == std::string::npos ? 0 : std::atoi(log.c_str() + open + 1);
    }
    std::string dir;
};

TEST_F(RenderIdentityTest, FastPathsWriteTheBytesOfThePlainPath) {
    for (const Document& doc : corpus) {
        int pages = typeset(doc);
        ASSERT_GT(pages, 0) << doc.name;
        std::string dvi = std::string(doc.name) + ".dvi";
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(doc.name) + " " + mode.name);
            std::string ref = dir + "/ref-" + mode.name, out = std::string("new-") + mode.name;
            ASSERT_EQ(reference_render(dir, dvi,
                                       mode.reference.empty() ? mode.options : mode.reference, ref),
                      0);
            // One worker, and more workers than pages (one page each, some idle).
            for (std::string jobs : {"1", "4"}) {
                std::vector<std::string> args{"--jobs", jobs, "--output", out + "-%d.png"};
                args.insert(args.end(), mode.options.begin(), mode.options.end());
                args.push_back(dvi);
                auto result = render(args, dir);
                ASSERT_EQ(result.exit_code, 0) << result.output;
                for (int page = 1; page <= pages; ++page) {
                    std::string expected = slurp(ref + "-" + std::to_string(page) + ".png");
                    ASSERT_FALSE(expected.empty());
                    EXPECT_TRUE(expected ==
                                slurp(dir + "/" + out + "-" + std::to_string(page) + ".png"))
                        << "page " << page << ", --jobs " << jobs;
                }
            }
        }
    }
}

} // namespace
