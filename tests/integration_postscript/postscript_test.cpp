// Pages that draw in PostScript, through ovelo-render, against what dvips and Ghostscript make
// of the same pages at 600 dpi: TikZ, PSTricks, xy-pic's PostScript, graphicx's boxes and a
// rotated and scaled figure. A page without PostScript is the test's control.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/integration/render_support.h"

using namespace render_test;

namespace {

// The grey both sides are judged by (0 black): the same weights for gs's raster and the PNG.
std::uint8_t grey_of(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

// A binary PPM as grey values.
bool read_ppm(const std::string& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') // gs names itself in a comment
        in.ignore(1 << 20, '\n');
    in >> picture.width >> picture.height >> maxval;
    if (!in || magic != "P6" || maxval != 255) return false;
    in.get();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    picture.grey.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < picture.grey.size(); ++i)
        picture.grey[i] = grey_of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return static_cast<bool>(in);
}

// A rendered page as grey values.
bool read_page(const std::string& path, Picture& picture) {
    ColourPicture colours;
    if (!read_png(path, colours)) return false;
    picture.width = colours.width;
    picture.height = colours.height;
    picture.grey.resize(colours.pixels.size());
    for (std::size_t i = 0; i < colours.pixels.size(); ++i) {
        std::uint32_t c = colours.pixels[i];
        picture.grey[i] = grey_of(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    }
    return true;
}

// The reference shrunk by s (each s x s cell its mean), as a grey view at shrink s sees it.
Picture shrunk(const Picture& full, int s) {
    Picture out;
    out.width = full.width / s;
    out.height = full.height / s;
    out.grey.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sum = 0;
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i)
                    sum += full.at(x * s + i, y * s + j);
            out.grey[static_cast<std::size_t>(y) * out.width + x] =
                static_cast<std::uint8_t>(sum / (s * s));
        }
    return out;
}

// A page turned a quarter clockwise turned back: the top row of the result is the right column.
Picture turned_back(const Picture& page) {
    Picture out;
    out.width = page.height;
    out.height = page.width;
    out.grey.resize(page.grey.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.grey[static_cast<std::size_t>(y) * out.width + x] =
                static_cast<std::uint8_t>(page.at(page.width - 1 - y, x));
    return out;
}

// Ink F1 of a rendered page against the reference (ink: darker than half), over the paper
// inside the page frame; reference pixel (x, y) is page pixel (x, y). With a tolerance of one
// pixel an ink pixel is matched by ink among its eight neighbours on the other side, as two
// rasterisers of one outline differ in the pixels along its edges.
double ink_f1(const Picture& page, const Picture& reference, int tolerance) {
    const int width = std::min(page.width, reference.width) - 2;
    const int height = std::min(page.height, reference.height) - 2;
    auto near_ink = [&](const Picture& p, int x, int y) {
        for (int j = std::max(2, y - tolerance); j <= std::min(height - 1, y + tolerance); ++j)
            for (int i = std::max(2, x - tolerance); i <= std::min(width - 1, x + tolerance); ++i)
                if (p.ink(i, j)) return true;
        return false;
    };
    long long page_ink = 0, page_matched = 0, reference_ink = 0, reference_matched = 0;
    for (int y = 2; y < height; ++y)
        for (int x = 2; x < width; ++x) {
            if (page.ink(x, y)) {
                ++page_ink;
                page_matched += near_ink(reference, x, y);
            }
            if (reference.ink(x, y)) {
                ++reference_ink;
                reference_matched += near_ink(page, x, y);
            }
        }
    if (page_ink == 0 || reference_ink == 0) return page_ink == reference_ink ? 1 : 0;
    double precision = double(page_matched) / page_ink;
    double recall = double(reference_matched) / reference_ink;
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

const char* const document = R"(\documentclass{article}
\usepackage[dvips]{graphicx}
\usepackage{rotating}
\usepackage{tikz}
\usetikzlibrary{shadings}
\usepackage{pstricks,pst-node,pst-plot}
\usepackage[all,dvips]{xy}
\pagestyle{empty}
\begin{document}
TikZ:
\begin{tikzpicture}
\draw[thick] (0,0) rectangle (3,2);
\fill[blue!40] (4,1) circle (1);
\shade[left color=red,right color=yellow] (0,-2) rectangle (3,-1);
\draw[domain=0:3,smooth] plot (\x,{sin(\x r)});
\node[rotate=30,draw,fill=green!20] at (5,-1.5) {rotated node};
\end{tikzpicture}
\newpage
PSTricks:
\begin{pspicture}(0,-1)(8,4)
\psframe[linewidth=2pt](0,0)(3,2)
\psframe[fillstyle=solid,fillcolor=yellow](3.5,0)(5,1.5)
\psplot[plotpoints=50]{0}{6}{x 57.3 mul sin 1 add}
\rput{30}(6,3){\rnode{A}{\psframebox{rotated}}}
\rput(1,3.5){\rnode{B}{node}}
\ncline{->}{B}{A}
\psaxes[ticks=none,labels=none](0,0)(6,2)
\end{pspicture}
\newpage
xy-pic:
\[ \xymatrix{ A \ar[r]^f \ar@/_1pc/[rr]_h & B \ar[r]^g \ar@{=>}[d] & C \\
   *+[F]{D} & E \ar@{.>}[l] } \]
\newpage
\rotatebox{30}{rotated by thirty} \quad \scalebox{2}[1.5]{scaled}
\quad \reflectbox{reflected} \quad \resizebox{3cm}{!}{resized to three centimetres}
\begin{sidewaystable}
\begin{tabular}{|l|r|}\hline Side & ways \\ table & 42 \\\hline\end{tabular}
\end{sidewaystable}
\newpage
\includegraphics[angle=30,scale=0.5]{shapes.eps}
\scalebox{0.5}{\rotatebox{-20}{\includegraphics{shapes.eps}}}
\newpage
Plain text, no PostScript at all.
\end{document}
)";

const char* const shapes_eps = "%!PS-Adobe-3.0 EPSF-3.0\n"
                               "%%BoundingBox: 0 0 200 100\n"
                               "1 0 0 setrgbcolor 0 0 100 100 rectfill\n"
                               "0 0 1 setrgbcolor 4 setlinewidth 100 0 moveto 200 100 lineto "
                               "stroke\n"
                               "0 setgray 0 0 200 100 rectstroke\n"
                               "showpage\n";

// The sideways table floats to a page of its own, after the boxes; the plain page is the
// viewer's own drawing, not compared here.
const char* const kinds[] = {"TikZ",           "PSTricks",      "xy-pic",
                             "graphicx boxes", "sidewaystable", "rotated and scaled figures"};
constexpr int pages = 6;

class PostscriptPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"latex", "dvips", "gs"})
            if (fixtures::find_tool(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        dir = fixtures::fresh_test_dir("integration/postscript");
        std::ofstream(dir + "/kinds.tex") << document;
        std::ofstream(dir + "/shapes.eps") << shapes_eps;
        auto result = fixtures::run_tool({"latex", "-interaction=nonstopmode", "kinds.tex"}, dir);
        if (result.exit_code != 0 && result.output.find("not found") != std::string::npos)
            GTEST_SKIP() << "a picture package is missing:\n" << result.output;
        ASSERT_EQ(result.exit_code, 0) << result.output;
        // The user's configuration file is the test's own.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_config = config;
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        std::filesystem::create_directories(dir + "/config/ovelo");
    }
    void TearDown() override {
        if (saved_config.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    }

    // Every page of `dvi` as dvips and gs draw it at 600 dpi, anti-aliased or not, on the paper
    // the document asks for: its top-left corner is the viewer's, whatever paper the viewer
    // shows.
    void reference(const std::string& dvi, const std::vector<std::string>& options) {
        std::vector<std::string> dvips{"dvips", "-q", "-R2", "-D", "600", "-o", "reference.ps"};
        dvips.insert(dvips.end(), options.begin(), options.end());
        dvips.push_back(dvi);
        auto ps = fixtures::run_tool(dvips, dir);
        ASSERT_EQ(ps.exit_code, 0) << ps.output;
        for (const char* bits : {"1", "4"}) {
            auto gs = fixtures::run_tool(
                {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r600",
                 std::string("-dTextAlphaBits=") + bits, std::string("-dGraphicsAlphaBits=") + bits,
                 std::string("-sOutputFile=reference-") + bits + "-%d.ppm", "reference.ps"},
                dir);
            ASSERT_EQ(gs.exit_code, 0) << gs.output;
        }
    }

    // A document to compare: what each page shows, and how its reference is made and read.
    struct Document {
        std::string dvi;
        std::vector<std::string> names;
        int reference_top = 0; // the reference's rows from this one on are the page's
        std::vector<std::string> dvips_options, viewer_options;
        bool turned = false; // the reference shows the page turned a quarter clockwise
    };

    // Each page of the document drawn in 1-bit (shrink 1) and grey (shrink 3) against the
    // reference: ink F1 at least 0.97.
    void expect_pages_match(const Document& document) {
        const std::string& dvi = document.dvi;
        const std::vector<std::string>& names = document.names;
        const int reference_top = document.reference_top;
        reference(dvi, document.dvips_options);
        if (HasFatalFailure()) return;
        struct Mode {
            const char* name;
            std::vector<std::string> options;
            int shrink;
            const char* reference_bits;
            int tolerance; // grey levels of another rasteriser differ along every edge
        };
        const Mode modes[] = {{"1-bit", {"-nogrey", "-s", "1"}, 1, "1", 0},
                              {"grey", {"-s", "3"}, 3, "4", 1}};
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            std::vector<std::string> options = mode.options;
            options.insert(options.end(), document.viewer_options.begin(),
                           document.viewer_options.end());
            auto result = render_pages(mode.name, options, "2", dvi);
            ASSERT_EQ(result.exit_code, 0) << result.output;
            EXPECT_EQ(result.output.find("Cannot draw"), std::string::npos) << result.output;
            for (std::size_t page = 1; page <= names.size(); ++page) {
                SCOPED_TRACE(names[page - 1]);
                Picture drawn, full;
                ASSERT_TRUE(
                    read_page(dir + "/" + mode.name + "-" + std::to_string(page) + ".png", drawn));
                ASSERT_TRUE(read_ppm(dir + "/reference-" + mode.reference_bits + "-" +
                                         std::to_string(page) + ".ppm",
                                     full));
                if (reference_top > 0) {
                    full.grey.erase(full.grey.begin(),
                                    full.grey.begin() +
                                        static_cast<std::ptrdiff_t>(reference_top) * full.width);
                    full.height -= reference_top;
                }
                if (document.turned) full = turned_back(full);
                Picture reference = mode.shrink == 1 ? full : shrunk(full, mode.shrink);
                double f1 = ink_f1(drawn, reference, mode.tolerance);
                std::cout << mode.name << " " << names[page - 1] << ": ink F1 " << f1;
                if (mode.tolerance > 0)
                    std::cout << " (pixel for pixel " << ink_f1(drawn, reference, 0) << ")";
                std::cout << "\n";
                EXPECT_GE(f1, 0.97);
            }
        }
    }

    fixtures::ToolResult render_pages(const std::string& name, std::vector<std::string> options,
                                      const char* jobs = "2",
                                      const std::string& dvi = "kinds.dvi") {
        std::vector<std::string> args{"--jobs", jobs, "--output", name + "-%d.png"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dvi);
        return render(args, dir);
    }

    std::string file(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string dir, saved_config;
};

TEST_F(PostscriptPageTest, PagesMatchDvipsAndGhostscript) {
    expect_pages_match(
        {"kinds.dvi", std::vector<std::string>(std::begin(kinds), std::end(kinds)), 0, {}, {}});
}

// A real TikZ example as TeX Live ships it with pgfplots' documentation (logarithmic axes,
// plot marks, a legend, a rotated axis label), read where it is installed. It is set on A4,
// which dvips hands gs as 842 big points high while it places the text from the paper's exact
// 297 mm: gs's raster, counted from the paper's bottom, has the page one row lower than the
// document means it (and than the viewer draws it) at 600 dpi.
TEST_F(PostscriptPageTest, TheTikzExampleOfTheDocumentationMatches) {
    auto tree = fixtures::run_tool({"kpsewhich", "-var-value", "TEXMFDIST"}, dir);
    std::string example =
        tree.output.substr(0, tree.output.find('\n')) + "/doc/latex/pgfplots/pgfplotsexample.tex";
    if (!std::filesystem::is_regular_file(example))
        GTEST_SKIP() << example << " is not installed (texlive-pictures-doc)";
    auto result = fixtures::run_tool({"latex", "-interaction=nonstopmode", example}, dir);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    expect_pages_match({"pgfplotsexample.dvi", {"pgfplots' example"}, 1, {}, {}});
}

// dvips turns the page of a `landscape` special on its side on portrait paper; the viewer shows
// the paper on its side and the page upright, its PostScript too.
TEST_F(PostscriptPageTest, LandscapePagesAreUpright) {
    std::ofstream(dir + "/landscape.tex")
        << "\\special{landscape}\\nopagenumbers\n"
           "Upright text, a box beside it. \\special{\" 0 0 1 setrgbcolor 0 0 moveto 100 0 "
           "rlineto 0 50 rlineto -100 0 rlineto fill}\n"
           "\\bye\n";
    auto result = fixtures::run_tool({"tex", "-interaction=nonstopmode", "landscape.tex"}, dir);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    expect_pages_match(
        {"landscape.dvi", {"landscape"}, 0, {"-t", "letter"}, {"-paper", "usr"}, true});
}

// Without PostScript (ovelo.cnf) the pages are the viewer's own drawing: no pictures, text
// upright, and -warnspecials names each special left out once on its page. A page without
// PostScript is the same either way, byte for byte.
TEST_F(PostscriptPageTest, TurnedOffThePagesAreTheViewersOwn) {
    auto on = render_pages("on", {"-s", "3"});
    ASSERT_EQ(on.exit_code, 0) << on.output;
    std::ofstream(dir + "/config/ovelo/ovelo.cnf") << "[Figures]\npostscript=false\n";
    auto off = render_pages("off", {"-s", "3", "-warnspecials"}, "1");
    ASSERT_EQ(off.exit_code, 0) << off.output;
    EXPECT_EQ(file("on-7.png"), file("off-7.png"));
    EXPECT_NE(file("on-1.png"), file("off-1.png"));
    auto blue_fill = [&](const char* name) { // the circle's blue!40
        ColourPicture tikz;
        EXPECT_TRUE(read_png(dir + "/" + name, tikz));
        return tikz.count(0xFF9999, 0, 0, tikz.width, tikz.height);
    };
    EXPECT_GT(blue_fill("on-1.png"), 10000);
    EXPECT_EQ(blue_fill("off-1.png"), 0);
    // TikZ writes "ps:: restore " for each of its scopes; it is named once.
    const std::string restore = "PostScript special \"ps:: restore \" not drawn\n";
    std::size_t first = off.output.find(restore);
    EXPECT_NE(first, std::string::npos) << off.output;
    std::size_t again = off.output.find(restore, first + 1);
    std::size_t second_page = off.output.find("page 2:");
    EXPECT_TRUE(again == std::string::npos || again > second_page) << off.output;
    EXPECT_EQ(on.output.find("not drawn"), std::string::npos) << on.output;
}

} // namespace
