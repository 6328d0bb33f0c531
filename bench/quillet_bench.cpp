// SPDX-License-Identifier: MIT
// Quillet's editing view on a 5 MB LaTeX source (about 120 000 lines of text, mathematics,
// comments and environments, see bench/README.md): opening it in a shown window with the
// colouring and the line numbers, and one key typed in its middle.
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/tex_highlighter.h"

#include <QApplication>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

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

} // namespace

BENCHMARK(BM_Open5MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open5MBUncoloured)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
