// SPDX-License-Identifier: MIT
// Quillet's editing view on a 5 MB LaTeX source (about 120 000 lines of text, mathematics,
// comments and environments, see bench/README.md): opening it in a shown window with the
// colouring and the line numbers, and one key typed in its middle. Then keystrokes on a file of
// 20 000 lines of 2 000 characters each, from the key event to the repainted window, with the
// colouring, the line numbers, the brace and \begin/\end marks and the structure pane. Last,
// Build on a 30-page document with a bibliography and an index against the same programs run
// by a shell in the same order.
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/tex_highlighter.h"

#include "editor/build.h"
#include "editor/environment.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "editor/ui/structure_pane.h"
#include "editor/ui/ui_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "quillet_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

const char* const chunk = "\\section{Results of the %d-th run}\n"
                          "%% measured on the bench, see the appendix\n"
                          "The value $x_{%d}^2 + \\alpha\\beta$ grows with the load, as\n"
                          "\\begin{equation}\n"
                          "  \\int_0^\\infty e^{-t^2}\\,dt = \\frac{\\sqrt\\pi}{2} \\label{eq:%d}\n"
                          "\\end{equation}\n"
                          "shows. In \\textbf{bold} and \\emph{slanted} words: see~\\ref{eq:%d}.\n"
                          "\\begin{itemize}\n"
                          "  \\item first {\\itshape point}, 50\\%% of it\n"
                          "  \\item second point \\[ a + b \\]\n"
                          "\\end{itemize}\n\n";

// The 5 MB document, written once.
const std::string& document() {
    static std::string path;
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() / "quillet_bench_5mb.tex").string();
    std::ofstream out(path, std::ios::binary);
    std::string text;
    char buffer[1024];
    for (int i = 0; text.size() < 5u * 1024 * 1024; ++i) {
        std::snprintf(buffer, sizeof buffer, chunk, i, i, i, i);
        text += buffer;
    }
    out << text;
    return path;
}

void open_document(benchmark::State& state, bool coloured) {
    app();
    QString path = QString::fromStdString(document());
    for (auto _ : state) {
        CMainFrame frame;
        frame.resize(900, 700);
        if (!coloured) frame.GetActiveView()->highlighter()->setDocument(nullptr);
        frame.show();
        QApplication::processEvents();
        frame.OpenDocumentFile(path);
        QApplication::processEvents(); // colouring still pending, layout, the first paint
        benchmark::DoNotOptimize(frame.GetActiveView()->document()->blockCount());
        state.PauseTiming();
        frame.GetActiveDocument()->SetModifiedFlag(false);
        state.ResumeTiming();
    }
}

void BM_Open5MB(benchmark::State& state) {
    open_document(state, true);
}
void BM_Open5MBUncoloured(benchmark::State& state) {
    open_document(state, false);
}

// One key typed in the middle of the document and painted, then one that opens mathematics
// that the rest of the line (not the rest of the file) takes on.
void BM_KeyInTheMiddle(benchmark::State& state) {
    app();
    CMainFrame frame;
    frame.resize(900, 700);
    frame.show();
    frame.OpenDocumentFile(QString::fromStdString(document()));
    QApplication::processEvents();
    CQuilletView* view = frame.GetActiveView();
    QTextCursor c(view->document()->findBlockByNumber(view->document()->blockCount() / 2));
    view->setTextCursor(c);
    view->ensureCursorVisible();
    QApplication::processEvents();
    for (auto _ : state) {
        view->textCursor().insertText(state.range(0) ? "$" : "x");
        QApplication::processEvents();
    }
    frame.GetActiveDocument()->SetModifiedFlag(false);
}

// 20 000 lines of exactly 2 000 characters: paragraphs of 40 lines with a blank line after
// each; every paragraph opens with a section and a label, an itemize begins on its second line
// and ends on its 39th. The lines are prose with a formula or a command in each sentence of
// about 100 characters, or (`dense`) markup with a command, a group or a formula every few
// characters, the most colour changes a line can have.
const std::string& long_lines_document(bool dense) {
    static std::string paths[2];
    std::string& path = paths[dense];
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() /
            (dense ? "quillet_bench_long_dense.tex" : "quillet_bench_long_prose.tex"))
               .string();
    std::ofstream out(path, std::ios::binary);
    char buffer[256];
    for (int line = 0; line < 20000; ++line) {
        std::string text;
        if (line % 40 == 0) {
            std::snprintf(buffer, sizeof buffer, "\\section{Section %d}\\label{sec:%d} ", line,
                          line);
            text += buffer;
        }
        if (line % 40 == 1) text += "\\begin{itemize} \\item ";
        std::string ending = line % 40 == 38 ? " \\end{itemize}" : "";
        for (int i = 0; text.size() < 2000 - ending.size(); ++i) {
            if (dense)
                std::snprintf(buffer, sizeof buffer,
                              "The value $x_{%d}^2 + \\alpha$ grows with \\textbf{load} and "
                              "\\emph{time}, see~\\ref{eq:%d}. ",
                              i, line);
            else
                std::snprintf(buffer, sizeof buffer,
                              i % 2 ? "The measured values grow with the load of run %d and fall "
                                      "again as $x_%d$ does when the bench cools. "
                                    : "Each of the figures agrees with the one before it within "
                                      "the error given in \\emph{table %d} of part %d. ",
                              i, line);
            text += buffer;
        }
        text.resize(2000 - ending.size(), ' ');
        out << text << ending << '\n';
        if (line % 40 == 39) out << '\n';
    }
    return path;
}

// Counts the paints of the text area, to be sure each keystroke was drawn.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What is typed, and where, in the long-lines document.
enum class Keystroke {
    letter,        // a letter in the middle of a line of text
    open_brace,    // "{" in the middle of a line: a brace without a partner, looked for below
    in_begin_name, // a letter inside "\begin{itemize}": its \end looked for below
    dollar,        // "$" in the middle of a line: the rest of the paragraph coloured again
};

// One key press from its event to the window repainted (the press and the events it leaves,
// the paint among them); each is taken back with Backspace outside the timing.
void BM_KeystrokeLongLines(benchmark::State& state) {
    app();
    auto kind = static_cast<Keystroke>(state.range(0));
    CMainFrame frame;
    frame.resize(1200, 900);
    frame.show();
    frame.OpenDocumentFile(QString::fromStdString(long_lines_document(state.range(1) != 0)));
    frame.structure_pane()->show();
    QApplication::processEvents();
    CQuilletView* view = frame.GetActiveView();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    // Line 10 002 is the second line of a paragraph: "\begin{itemize} \item ...".
    QTextBlock block = view->document()->findBlockByNumber(10001 + 10001 / 40);
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   kind == Keystroke::in_begin_name ? 10 : 1000);
    view->setTextCursor(c);
    view->centerCursor();
    QApplication::processEvents();
    QChar key = kind == Keystroke::open_brace ? '{' : kind == Keystroke::dollar ? '$' : 'x';
    int painted = 0;
    for (auto _ : state) {
        int before = counter.paints;
        auto start = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, key.unicode(), Qt::NoModifier, QString(key));
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key.unicode(), Qt::NoModifier, QString(key));
        QApplication::sendEvent(view, &release);
        QApplication::processEvents();
        auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (counter.paints > before) ++painted;
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(view, &back);
        QApplication::processEvents();
    }
    state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    frame.GetActiveDocument()->SetModifiedFlag(false);
}

// The text area repainted with nothing changed: the drawing's own share of a keystroke, and
// (`uncoloured`) the same without the colouring.
void BM_RepaintLongLines(benchmark::State& state) {
    app();
    CMainFrame frame;
    frame.resize(1200, 900);
    if (state.range(1)) frame.GetActiveView()->highlighter()->setDocument(nullptr);
    frame.show();
    frame.OpenDocumentFile(QString::fromStdString(long_lines_document(state.range(0) != 0)));
    frame.structure_pane()->show();
    QApplication::processEvents();
    CQuilletView* view = frame.GetActiveView();
    QTextCursor c(view->document()->findBlockByNumber(10001 + 10001 / 40));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 1000);
    view->setTextCursor(c);
    view->centerCursor();
    QApplication::processEvents();
    for (auto _ : state) {
        view->viewport()->repaint();
        QApplication::processEvents();
    }
}

// The structure pane after a letter typed into a line, as it shows the change a moment after
// typing stops (`whole`: 0, the line read again; 1, the whole text read, as when the pane is
// shown or another document comes to the front).
void BM_StructureLongLines(benchmark::State& state) {
    app();
    CMainFrame frame;
    frame.resize(1200, 900);
    frame.show();
    frame.OpenDocumentFile(QString::fromStdString(long_lines_document(true)));
    frame.structure_pane()->show();
    QApplication::processEvents();
    CQuilletView* view = frame.GetActiveView();
    QTextCursor c(view->document()->findBlockByNumber(10001 + 10001 / 40));
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 1000);
    for (auto _ : state) {
        c.insertText("x");
        if (state.range(0))
            frame.structure_pane()->set_view(view);
        else
            frame.structure_pane()->refresh();
        QApplication::processEvents();
    }
    state.counters["entries"] = frame.structure_pane()->entries->topLevelItemCount();
    frame.GetActiveDocument()->SetModifiedFlag(false);
}

// A 30-page article: sections with labels and references, a citation and two index entries in
// every paragraph, a bibliography of 40 entries (plain style) and an index (makeidx).
std::string build_document_path() {
    std::string dir = std::string(BENCH_DIR) + "/quillet_build";
    std::filesystem::create_directories(dir);
    std::ofstream bib(dir + "/refs.bib", std::ios::binary);
    for (int i = 0; i < 40; ++i)
        bib << "@book{key" << i << ",\n  author = {Author " << char('A' + i % 26) << ". Writer" << i
            << "},\n  title = {On the subject number " << i
            << "},\n  publisher = {Press},\n  year = {" << 1950 + i << "}\n}\n";
    std::ofstream tex(dir + "/doc.tex", std::ios::binary);
    tex << "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n"
           "\\begin{document}\n\\tableofcontents\n";
    const char* words = "The measured values grow with the load and fall again when the "
                        "bench cools; the figures of each run agree within their error. ";
    for (int section = 0; section < 30; ++section) {
        tex << "\\section{Part " << section << "}\\label{sec:" << section << "}\n";
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            for (int sentence = 0; sentence < 5; ++sentence)
                tex << words;
            int n = section * 5 + paragraph;
            tex << "See \\cite{key" << n % 40 << "} and section~\\ref{sec:" << (section + 1) % 30
                << "}.\\index{term " << n % 60 << "}\\index{load!case " << n % 7 << "}\n\n";
        }
        tex << "\\newpage\n";
    }
    tex << "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\printindex\n\\end{document}\n";
    return dir + "/doc.tex";
}

// What a build leaves beside the document: removed before each, so each runs every step.
void remove_build_output(const std::string& document) {
    for (const char* ext :
         {".aux", ".bbl", ".blg", ".idx", ".ind", ".ilg", ".log", ".dvi", ".toc", ".synctex.gz"}) {
        std::filesystem::path p(document);
        p.replace_extension(ext);
        std::filesystem::remove(p);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Build (F6) in a shown window against a shell running the programs Build ran, in its order
// and with its arguments, each output to a file as Build's is. The two run in turn, alternating
// which goes first; each from a folder without the earlier build's files. The iteration time
// is Build's; the counters give the medians of both and of their paired differences. With
// `logic` the editor's build runs without the window (no waiting thread, no status line).
void BM_Build30Pages(benchmark::State& state) {
    app();
    editor::environment_setup(std::string(OVELO_TREE) + "/bin/quillet");
    std::string document = build_document_path();
    std::string dir = std::filesystem::path(document).parent_path().string();
    // The steps a build from nothing takes, found once by the editor's own build.
    remove_build_output(document);
    editor::TeXSettings settings = editor::read_tex_settings();
    settings.run_ovelo = false;
    editor::BuildResult plan = editor::build_document(settings, document);
    if (!plan.ok) {
        state.SkipWithError(plan.status.c_str());
        return;
    }
    editor::ToolCommand tex = editor::tex_command(editor::tex_root(), settings, document);
    std::string script = "cd '" + dir + "'";
    for (const std::string& step : plan.steps) {
        std::string line;
        if (step.starts_with("bibtex"))
            line = "bibtex doc";
        else if (step.starts_with("makeindex"))
            line = "makeindex doc.idx";
        else {
            line = "latex";
            for (const std::string& a : tex.arguments)
                line += " '" + a + "'";
        }
        // bibtex's exit code 1 is its warnings.
        script += step.starts_with("bibtex") ? " && { " + line + " >out.txt 2>&1 || [ $? -eq 1 ]; }"
                                             : " && " + line + " >out.txt 2>&1";
    }
    std::string shell = "sh -c \"" + script + "\"";

    CMainFrame frame;
    frame.resize(900, 700);
    frame.show();
    quillet_ui::install_busy_runner(&frame);
    frame.OpenDocumentFile(QString::fromStdString(document));
    QApplication::processEvents();
    std::vector<double> quillet, programs, difference;
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            remove_build_output(document);
            bool quillet_turn = (turn == 0) == (quillet.size() % 2 == 0);
            auto start = std::chrono::steady_clock::now();
            if (quillet_turn) {
                if (state.range(0))
                    editor::build_document(settings, document);
                else
                    frame.GetActiveView()->OnBuild();
                ours = seconds_since(start);
            } else {
                if (std::system(shell.c_str()) != 0) state.SkipWithError("the shell's run failed");
                theirs = seconds_since(start);
            }
        }
        if (!std::filesystem::exists(dir + "/doc.ind") ||
            !std::filesystem::exists(dir + "/doc.bbl"))
            state.SkipWithError("Build left no index or no bibliography");
        state.SetIterationTime(ours);
        quillet.push_back(ours * 1000);
        programs.push_back(theirs * 1000);
        difference.push_back((ours - theirs) * 1000);
    }
    editor::set_busy_runner(nullptr);
    std::string steps;
    for (const std::string& s : plan.steps)
        steps += (steps.empty() ? "" : ", ") + s;
    state.SetLabel(steps);
    state.counters["build_ms"] = median(quillet);
    state.counters["shell_ms"] = median(programs);
    state.counters["over_ms"] = median(difference);
}

} // namespace

BENCHMARK(BM_Open5MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open5MBUncoloured)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeLongLines)
    ->ArgNames({"key", "dense"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintLongLines)
    ->ArgNames({"dense", "uncoloured"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructureLongLines)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Build30Pages)
    ->ArgName("logic")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_MAIN();
