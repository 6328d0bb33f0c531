// SPDX-License-Identifier: MIT
// CQuilletView: the edit view, a plain-text edit widget that holds the whole document, and the
// commands that act on it (find, goto, font, the TeX menu's tool runs, macros and symbols).
//
// The view owns its Find dialog. The document (CQuilletDoc) and the frame own the view's
// surroundings; the view reaches its document through GetDocument(). Everything that needs no
// window is done by the editor's logic library; the view only connects it to the widget.
#pragma once

#include "editor/latex_log.h"
#include "editor/palette.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

class CFindDlg;
class QCompleter;
class CTeXHighlighter;
class CLineNumberArea;
class QTextBlock;

// How long Stop lets a tool end on SIGTERM before it sends SIGKILL.
inline constexpr int stop_grace_ms = 2000;
class CQuilletDoc;

class CQuilletView : public QPlainTextEdit {
  public:
    explicit CQuilletView(QWidget* parent = nullptr);
    ~CQuilletView() override;

    void set_document(CQuilletDoc* doc) { doc_ = doc; }
    CQuilletDoc* GetDocument() const { return doc_; }

    // The framework's update after a document was created or loaded: the profile's font.
    void OnUpdate();
    // Applies FontName/FontSize from the profile; an empty FontName leaves the font alone.
    void apply_view_font();

    // A view command by number; false when the view has no handler for it.
    bool on_command(int id);

    // The edit control for the palette and the macros.
    editor::EditTarget edit_target();
    // Replaces the selection with `utf8` (lines joined by CR LF), as one undo step.
    void insert_text(const std::string& utf8, bool caret_into_brackets);
    // One palette button, as one undo step.
    void palette_press(int id);

    // Find, or Replace (`replacing`): the dialog, with the selection as the text to find.
    void OnEditFind(bool replacing = false);
    // The last search again; the Find dialog when there was none.
    void OnEditFindNext();
    void OnEditGoto();
    void OnEditFont();
    void OnRunTeX();
    // Build: TeX, bibtex or biber, makeindex and TeX again until the document settles.
    void OnBuild();
    // Ends the tool the editor waits for: SIGTERM, then SIGKILL after 2 s if it still runs.
    void OnStop();
    void OnRunOvelo();
    void OnShowInOvelo();
    void OnGenerateFont();
    void OnShowLastOutput();
    void OnTextMacros();
    void OnMathSymbols();

    CFindDlg* find_dialog() const;

    // Completion (Ctrl+Space, and by itself after "\begin{", "\ref{", "\cite{" and their kin):
    // the names that fit what the caret stands in, in a list to choose from; one name alone is
    // put in at once. complete_with puts a chosen name in place of what was typed of it.
    void OnComplete();
    QStringList completion_list() const;
    void complete_with(const QString& name);
    QCompleter* completer() const { return completer_; }

    // The file TeX is run on for this document (see editor/main_document.h); a part opened from
    // the error list of a run counts as a part of that run's document. Empty without a path.
    std::string main_document() const;
    // The document the last TeX run was on (empty before the first).
    const std::string& last_run_document() const { return last_run_document_; }
    // Takes `part` as a part of `main` for this session (the error list opened it).
    void note_part_of(const std::string& part, const std::string& main);
    // The TeX menu's Set Main Document (asks for the file) and Clear Main Document, both for the
    // document's folder.
    void OnSetMainDocument();
    void OnClearMainDocument();

    // The margin with the line numbers, and its width for the current font and line count.
    QWidget* line_number_area() const;
    int line_number_width() const;
    void paint_line_numbers(QPaintEvent* event);
    CTeXHighlighter* highlighter() const { return highlighter_; }
    // The positions of the brace next to the caret and its partner, when there is a pair
    // (-1 each otherwise); they are shown highlighted.
    std::pair<int, int> matching_braces() const;
    // The same for "\begin{NAME}" and "\end{NAME}": the document ranges [start, end) of the one
    // the caret is in and of its partner (the partner's {-1, -1} when it has none within the
    // search's reach); both {-1, -1} when the caret is in neither.
    std::pair<std::pair<int, int>, std::pair<int, int>> matching_environment() const;

  protected:
    // Enter right after "\begin{NAME}" also writes the "\end{NAME}" (unless the next line is
    // it already) and leaves the caret on the empty line between them.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The log of the last TeX run, when it wrote one.
    const std::optional<editor::LogSummary>& last_log() const { return last_log_; }

  private:
    // What a run needs first: a name, the document saved, the main document there. Its path,
    // or empty (after the message) when there is nothing to run.
    std::string prepare_run();
    // The error list pane shows the last log (when there is one).
    void show_log_in_pane();
    // Reads the log of the run just ended and puts its result in the status line.
    void read_run_log(const std::string& document_path, std::filesystem::file_time_type started,
                      int result);

    void update_line_number_width();
    // Long lines are coloured in the columns the window shows and a window's width either side
    // (`ahead`; else the columns shown only). After a scroll, a resize or a new font the lines
    // in sight that lack colours in the columns shown are coloured again.
    std::pair<int, int> colour_columns(const QTextBlock& block, bool ahead) const;
    void update_colour_columns();
    void highlight_matching_brace();
    // The lines on the screen keep their shaped glyphs between paints (see paintEvent).
    void keep_visible_lines_shaped();

    CQuilletDoc* doc_ = nullptr;
    CTeXHighlighter* highlighter_ = nullptr;
    CLineNumberArea* numbers_ = nullptr;
    std::optional<editor::LogSummary> last_log_;
    std::string last_log_program_; // the program that wrote it
    std::string last_run_document_;
    std::map<std::string, std::string> part_of_; // part -> the main document whose list opened it
    QPointer<CFindDlg> find_;
    QCompleter* completer_ = nullptr;
    qsizetype shaped_kept_ = 0; // characters of the lines whose glyphs are kept, about
};

// Moves the caret to the start of `line` (from 1) and scrolls it into view; -1 asks for the
// line first (CGotoLineDlg). A line beyond the text shows "No such line" and moves nothing.
void goto_line(CQuilletView* view, int line);

// Goes to `line` of `file`, a name as TeX gives it (relative to the folder of `main`, the
// document TeX ran on; empty: the view's main document). When that is not the document, it is
// opened first in a tab of its own (or its tab is made the active one), and counts as a part of
// `main`; an empty name is the document. Line -1 asks for a line when `ask`, else the caret
// stays.
void goto_place(CQuilletView* view, const std::string& file, int line, bool ask = true,
                const std::string& main = {});
