// SPDX-License-Identifier: MIT
#include "editor/ui/quillet_view.h"

#include "editor/build.h"
#include "editor/completion.h"
#include "editor/font_generation.h"
#include "editor/latex_log.h"
#include "editor/main_document.h"
#include "editor/messages.h"
#include "editor/paths.h"
#include "editor/resources/resource.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "editor/tex_editing.h"
#include "editor/ui/error_pane.h"
#include "editor/ui/find_dlg.h"
#include "editor/ui/font_dlg.h"
#include "editor/ui/generate_fonts_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/math_symbols_dlg.h"
#include "editor/ui/output_dlg.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/tex_highlighter.h"
#include "editor/ui/text_macros_dlg.h"
#include "editor/ui/ui_support.h"

#include "platform/runtime/files.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <climits>

using namespace quillet_res;
using quillet_ui::qs;
using quillet_ui::ss;

namespace {
// The view's document layout. A change that replaces characters inside one line (the colouring
// of a line is one: it marks the line's characters as both removed and added) repaints that
// line only; the plain layout would take the range twice over, reach into the next line and
// repaint the whole text area for every key.
class CLineLayout : public QPlainTextDocumentLayout {
  public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

  protected:
    // Passes a change within one line on as an addition only. For a change of 41 characters at
    // position 100, the last one touched is 140, hence the - 1: position 141 may already be the
    // next line's first character. Pure insertions, pure removals and changes across lines reach
    // the base class as they came.
    void documentChanged(int from, int removed, int added) override {
        if (removed > 0 && added > 0 &&
            document()->findBlock(from) == document()->findBlock(from + added - 1)) {
            QPlainTextDocumentLayout::documentChanged(from, 0, added);
            return;
        }
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
};

// TeX sources are mostly Latin text, whose shaping (kerning, ligatures) an editor does not want
// and that costs much of the layout of a long line: it is left out where a script needs none.
QFont without_shaping(QFont font) {
    // The constructor and apply_view_font both send their font through here; a newly chosen font
    // would otherwise bring the shaping back.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}
} // namespace

// The margin left of the text with the number of every line in view.
class CLineNumberArea : public QWidget {
  public:
    explicit CLineNumberArea(CQuilletView* view) : QWidget(view), view_(view) {}
    // The height stays 0 because update_line_number_width sets the geometry itself.
    QSize sizeHint() const override { return {view_->line_number_width(), 0}; }

  protected:
    // The view does the painting, since the block geometry it needs comes from protected members
    // of QPlainTextEdit.
    void paintEvent(QPaintEvent* event) override { view_->paint_line_numbers(event); }

  private:
    CQuilletView* view_;
};

CQuilletView::CQuilletView(QWidget* parent) : QPlainTextEdit(parent) {
    // One block is one line, the unit TeX's messages and Goto count in.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* text = new QTextDocument(this);
    // QPlainTextEdit works only with a QPlainTextDocumentLayout, and a fresh QTextDocument has
    // another kind, so the layout goes in before setDocument.
    text->setDocumentLayout(new CLineLayout(text));
    setDocument(text);
    highlighter_ = new CTeXHighlighter(document());
    // The highlighter asks for columns with the margin on either side (true), while
    // update_colour_columns tests with the bare window (false). That difference is what lets short
    // scrolls pass without new colouring.
    highlighter_->set_columns_for(
        [this](const QTextBlock& block) { return colour_columns(block, true); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { update_colour_columns(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { update_colour_columns(); });
    numbers_ = new CLineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this](int) { update_line_number_width(); });
    // A non-zero dy is a scroll, so the painted numbers are shifted with the text; otherwise only
    // the strip beside the changed rectangle is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            numbers_->scroll(0, dy);
        else
            numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &CQuilletView::highlight_matching_brace);
    update_line_number_width();
    completer_ = new QCompleter(this);
    completer_->setWidget(this);
    // The names from completion_list are chosen for the caret's context already, so the completer
    // must not filter them again.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setModel(new QStringListModel(completer_));
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            &CQuilletView::complete_with);
    // Comes last because the font change reaches changeEvent at once, and that uses numbers_ and
    // highlighter_.
    setFont(without_shaping(font()));
}

QWidget* CQuilletView::line_number_area() const {
    return numbers_;
}

// Room for the largest line number plus 8 pixels: 12345 lines give 5 digits. At least 3 digits are
// reserved, so the margin does not move while a short file grows past 9 or 99 lines.
int CQuilletView::line_number_width() const {
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

void CQuilletView::update_line_number_width() {
    // The margin keeps the text clear of a strip at the left, and the number area is laid over
    // exactly that strip; both have to use the same width.
    setViewportMargins(line_number_width(), 0, 0, 0);
    QRect r = contentsRect();
    numbers_->setGeometry(r.left(), r.top(), line_number_width(), r.height());
}

namespace {
// Sees only the caret's line, and only what is left of the caret, so a command begun on an earlier
// line gives no context.
editor::CompletionContext context_at_caret(const QPlainTextEdit* edit) {
    QTextCursor cursor = edit->textCursor();
    return editor::completion_context(ss(cursor.block().text().left(cursor.positionInBlock())));
}
} // namespace

QStringList CQuilletView::completion_list() const {
    editor::CompletionContext context = context_at_caret(this);
    if (context.kind == editor::CompletionKind::none) return {};
    QStringList list;
    for (const std::string& name : editor::completions(context, ss(toPlainText()), main_document()))
        list << qs(name);
    return list;
}

void CQuilletView::OnComplete() {
    if (isReadOnly()) return;
    QStringList list = completion_list();
    if (list.isEmpty()) {
        completer_->popup()->hide();
        return;
    }
    // A single candidate goes in directly only when the list is closed. With the list open this is
    // called for each key typed, and the text must not complete itself under the user's hands.
    if (list.size() == 1 && !completer_->popup()->isVisible()) {
        complete_with(list.front());
        return;
    }
    static_cast<QStringListModel*>(completer_->model())->setStringList(list);
    QRect at = cursorRect();
    // Wide enough for the longest name plus the scroll bar, since a completer's popup takes its
    // width from this rectangle.
    at.setWidth(completer_->popup()->sizeHintForColumn(0) +
                completer_->popup()->verticalScrollBar()->sizeHint().width() + 8);
    completer_->complete(at);
    // Selects the first name, so that Enter or Tab has something to take.
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void CQuilletView::complete_with(const QString& name) {
    // Worked out afresh, because more may have been typed since the list was filled.
    editor::CompletionContext context = context_at_caret(this);
    if (context.kind == editor::CompletionKind::none) return;
    QTextCursor cursor = textCursor();
    // The prefix is UTF-8 but the cursor moves in UTF-16 units: an e with an acute accent is two
    // bytes and one step. After \ref{eq: the three characters "eq:" are selected and the full name
    // replaces them.
    int typed = static_cast<int>(QString::fromStdString(context.prefix).size());
    // The replacement and the closing brace undo as one step.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, typed);
    cursor.insertText(name);
    // An argument is closed unless its brace is there already.
    QChar next = document()->characterAt(cursor.position());
    // In \cite{kn,lam} completed after "kn" a comma follows, so no brace is added; at the end of
    // the line one is. Commands take none.
    if (context.kind != editor::CompletionKind::command && next != '}' && next != ',')
        cursor.insertText("}");
    cursor.endEditBlock();
    setTextCursor(cursor);
    completer_->popup()->hide();
}

void CQuilletView::keyPressEvent(QKeyEvent* event) {
    if (completer_->popup()->isVisible()) {
        // The list takes these keys itself.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The popup offers its keys to this widget first and acts on them only if they come
            // back ignored.
            event->ignore();
            return;
        default:
            break;
        }
    }
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QPlainTextEdit::keyPressEvent(event);
        // The list follows what is typed; a brace after \begin, \ref or \cite opens it.
        if (completer_->popup()->isVisible() || event->text() == "{") {
            // Read after the base class has handled the key, so the typed character, or a
            // deletion, is already in the context.
            editor::CompletionContext context = context_at_caret(this);
            bool argument = context.kind == editor::CompletionKind::environment ||
                            context.kind == editor::CompletionKind::reference ||
                            context.kind == editor::CompletionKind::citation;
            // An open list is refreshed after every such key, and OnComplete hides it once nothing
            // matches. A closed one opens only right behind the brace of an argument that is still
            // empty.
            if (completer_->popup()->isVisible() || (argument && context.prefix.empty()))
                OnComplete();
        }
        return;
    }
    // With a modifier, a selection or read-only text, Enter keeps its plain meaning; the rest of
    // this method is for closing an environment.
    if (event->modifiers() != Qt::NoModifier || isReadOnly() || textCursor().hasSelection()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor cursor = textCursor();
    QTextBlock block = cursor.block();
    std::string before = ss(block.text().left(cursor.positionInBlock()));
    std::string rest = ss(block.text().mid(cursor.positionInBlock()));
    std::string name = editor::environment_opened_at_end(before);
    // Only the next line that is not blank decides whether the environment is closed already. If
    // ordinary text stands there, it counts as open, even when its \end comes further down.
    QTextBlock next = block.next();
    while (next.isValid() && next.text().trimmed().isEmpty())
        next = next.next();
    bool closed = next.isValid() && editor::closes_environment(ss(next.text()), name);
    // Text to the right of the caret also rules the closing out, as it would end up behind the new
    // \end.
    if (name.empty() || closed || !QString::fromStdString(rest).trimmed().isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QString indent;
    // Copies the blanks and tabs of the opening line as they are, so \end lines up with its
    // \begin.
    for (QChar c : block.text()) {
        if (c != ' ' && c != '\t') break;
        indent += c;
    }
    cursor.beginEditBlock();
    // For an indented \begin{itemize} this adds an indented empty line and an indented
    // \end{itemize}. The insertion leaves the cursor behind \end; one block back and then to the
    // end of that block puts it on the empty line, after the indent.
    cursor.insertText("\n" + indent + "\n" + indent + "\\end{" + qs(name) + "}");
    cursor.movePosition(QTextCursor::PreviousBlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

namespace {
// Qt lays a line out again for every paint (its shaping is dropped after each layout unless
// the line keeps it), and a key repaints the whole text area: with lines of thousands of
// characters that is nearly all of a keystroke. The lines on the screen keep their glyphs;
// when the kept lines pass this many characters, those off the screen drop theirs (about 40
// bytes a character), so scrolling through a large file does not keep it all shaped.
constexpr qsizetype shaped_kept_limit = 1 << 20;
} // namespace

void CQuilletView::paintEvent(QPaintEvent* event) {
    // Before the base class paints, so that the layouts made during this very paint are the ones
    // kept.
    keep_visible_lines_shaped();
    QPlainTextEdit::paintEvent(event);
}

// Turns on glyph caching for the lines on the screen, and once the running total passes the limit
// takes it away from all the others.
void CQuilletView::keep_visible_lines_shaped() {
    QTextBlock first = firstVisibleBlock();
    if (!first.isValid()) return;
    QPointF offset = contentOffset();
    int bottom = viewport()->height();
    int visible = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        // A line is counted once, when its caching is switched on. Later edits do not correct the
        // total, so it is an estimate until the recount below.
        if (!layout->cacheEnabled()) {
            layout->setCacheEnabled(true);
            shaped_kept_ += block.length();
        }
        ++visible;
        // Tested after the line is counted, so the last, partly visible line is included.
        if (blockBoundingGeometry(block).translated(offset).bottom() > bottom) break;
    }
    // The limit is 1,048,576 characters. Until it is passed, a paint looks at the visible lines
    // only and never walks the whole document.
    if (shaped_kept_ <= shaped_kept_limit) return;
    int first_number = first.blockNumber();
    int number = 0;
    // Counted anew from the lines that stay, which also clears out whatever edits had made
    // inexact.
    shaped_kept_ = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++number) {
        QTextLayout* layout = block.layout();
        if (!layout->cacheEnabled()) continue;
        if (number >= first_number && number < first_number + visible) {
            shaped_kept_ += block.length();
            continue;
        }
        // An empty layout pass lets the glyphs go; the line is laid out again when it is shown.
        layout->setCacheEnabled(false);
        layout->beginLayout();
        layout->endLayout();
    }
}

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    update_line_number_width();
    // A wider window can uncover columns of a long line that were not coloured yet.
    update_colour_columns();
}

// Gives the first and last column of a line worth colouring for the present horizontal scroll; {0,
// INT_MAX} means the whole line. The scroll position counts as pixels from the line's start.
std::pair<int, int> CQuilletView::colour_columns(const QTextBlock& block, bool ahead) const {
    // Shorter lines are coloured in full: they cost little, and need no colouring on a scroll.
    constexpr int long_line = 512;
    if (block.length() <= long_line) return {0, INT_MAX};
    double left = horizontalScrollBar()->value();
    double width = viewport()->width();
    // Colours for a window's width either side: a scroll by less needs none new.
    double margin = ahead ? width : 0;
    // Scrolled to 3000 in a window 800 wide, the range is 2200 to 4600 with the margin and 3000 to
    // 3800 without.
    double from = std::max(0.0, left - margin);
    double to = left + width + margin;
    // The line's layout, when it is one of its present text.
    QTextLayout* layout = block.layout();
    // A block's length counts its separator, hence the - 1. Without wrapping a finished layout has
    // exactly one line; any other state means the layout cannot be used to find columns.
    if (layout && layout->lineCount() == 1 &&
        layout->lineAt(0).textLength() == block.length() - 1) {
        QTextLine line = layout->lineAt(0);
        // One column more, so that a character cut by the right edge is included.
        return {line.xToCursor(from), line.xToCursor(to) + 1};
    }
    // Not laid out (a line being changed): the columns it had, else bounds that hold for any
    // character of the font: none is narrower than the narrowest printable ASCII one (marks
    // that take no room aside), none wider than the widest glyph or a tab.
    auto had = highlighter_->coloured_columns(block);
    // INT_MAX here means no narrower range is on record, so the estimate below takes over.
    if (had.second != INT_MAX) return had;
    QFontMetricsF metrics(font());
    double narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c)
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QLatin1Char(c)));
    QFont bold = font();
    bold.setBold(true);
    double widest = std::max({metrics.maxWidth(), QFontMetricsF(bold).maxWidth(),
                              document()->defaultTextOption().tabStopDistance()});
    // Dividing by the widest gives a column no later than the true first, by the narrowest one no
    // earlier than the true last. With 20 and 4 pixels, 2200 to 4600 becomes columns 110 to 1151.
    // The lower limit of 1.0 prevents a division by zero.
    return {static_cast<int>(from / std::max(widest, 1.0)),
            static_cast<int>(to / std::max(narrowest, 1.0)) + 1};
}

void CQuilletView::update_colour_columns() {
    if (!highlighter_ || !highlighter_->document()) return;
    QPointF offset = contentOffset();
    int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // The geometry first: it lays the line out, which gives its columns exactly.
        QRectF where = blockBoundingGeometry(block).translated(offset);
        auto [first, last] = colour_columns(block, false);
        auto [had_first, had_last] = highlighter_->coloured_columns(block);
        // Recolours only when the bare window leaves the coloured range. Coloured at scroll 3000
        // with a width of 800, a line covers 2200 to 4600: scroll 3500 shows up to 4300 and costs
        // nothing, 3900 shows up to 4700 and colours the line again.
        if (first < had_first || last > had_last) highlighter_->rehighlightBlock(block);
        if (where.bottom() > bottom) break;
    }
}

void CQuilletView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The margin follows the editing font.
    if (event->type() == QEvent::FontChange) {
        numbers_->setFont(font());
        update_line_number_width();
        update_colour_columns();
    }
}

// Walks down from the first visible line and adds up block heights, so each number sits level with
// the top of its line. Lines above the exposed rectangle are stepped over, and the walk ends below
// it.
void CQuilletView::paint_line_numbers(QPaintEvent* event) {
    QPainter p(numbers_);
    p.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    p.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int height = fontMetrics().height();
    // The caret's line is drawn bold; highlight_matching_brace repaints the area on each caret
    // move to keep that true.
    int current = textCursor().blockNumber();
    while (block.isValid() && top <= event->rect().bottom()) {
        int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            QFont f = font();
            f.setBold(block.blockNumber() == current);
            p.setFont(f);
            p.drawText(0, top, numbers_->width() - 4, height, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
}

namespace {
// How far the partner of a brace is looked for, in lines and in characters: enough for any
// group a person reads, and typing in a long file (or one of very long lines) stays quick.
constexpr int brace_search_lines = 2000;
// Tested before each line, so a single line longer than this is still searched to its end.
// matching_environment uses both limits too.
constexpr qsizetype brace_search_chars = 200000;

// Borrows the string's own storage: the view is valid only while that QString lives unchanged.
// Positions found in it are UTF-16 units, the same as cursor positions.
std::u16string_view view_of_text(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}
} // namespace

// Gives the document positions of the brace at the caret and of its partner. {-1, -1} means no
// brace touches the caret; -1 for the partner alone means none was found.
std::pair<int, int> CQuilletView::matching_braces() const {
    QTextCursor cursor = textCursor();
    QTextBlock block = cursor.block();
    QString text = block.text();
    std::vector<int> braces = editor::brace_positions(view_of_text(text));
    int at = cursor.positionInBlock();
    // The brace right after the caret, else the one right before it.
    int index = -1;
    // In {a}{b} with the caret between the groups, the brace after it at 3 is taken, not the one
    // before it at 2.
    for (size_t i = 0; i < braces.size(); ++i)
        if (braces[i] == at) index = static_cast<int>(i);
    if (index < 0)
        for (size_t i = 0; i < braces.size(); ++i)
            if (braces[i] == at - 1) index = static_cast<int>(i);
    if (index < 0) return {-1, -1};
    int own = block.position() + braces[static_cast<size_t>(index)];
    // An opening brace searches down the text, a closing one up.
    bool forward = text[braces[static_cast<size_t>(index)]] == QLatin1Char('{');
    int depth = 0;
    qsizetype searched = 0;
    for (int lines = 0;
         block.isValid() && lines < brace_search_lines && searched < brace_search_chars; ++lines) {
        QString line = lines == 0 ? text : block.text();
        searched += line.size();
        std::vector<int> here = lines == 0 ? braces : editor::brace_positions(view_of_text(line));
        int n = static_cast<int>(here.size());
        // The caret's line starts at the brace itself, which brings depth to 1. Further lines
        // start at the end nearest to it: the first brace going down, the last going up. A line
        // without braces gives no turn at all.
        int k = lines == 0 ? index : (forward ? 0 : n - 1);
        for (; k >= 0 && k < n; k += forward ? 1 : -1) {
            bool open = line[here[static_cast<size_t>(k)]] == QLatin1Char('{');
            // Braces of the starting kind add one, the other kind takes one away. From the first
            // brace of {a{b}c} the depth runs 1, 2, 1, 0, and 0 is the partner.
            depth += open == forward ? 1 : -1;
            if (depth == 0) return {own, block.position() + here[static_cast<size_t>(k)]};
        }
        block = forward ? block.next() : block.previous();
    }
    // Reached at the end of the text, and also when the search has used up its lines or
    // characters.
    return {own, -1};
}

// The same search as matching_braces, for \begin and \end. Each result is a range of document
// positions, first the token at the caret and then its partner, with {-1, -1} for one that is
// missing.
std::pair<std::pair<int, int>, std::pair<int, int>> CQuilletView::matching_environment() const {
    const std::pair<int, int> none{-1, -1};
    QTextCursor cursor = textCursor();
    QTextBlock block = cursor.block();
    // Token positions count bytes of UTF-8; the text of the line up to the caret tells how many.
    auto utf16_at = [](const QString& text, size_t byte) {
        // Converts the text before the byte and counts its UTF-16 units: behind a leading e with
        // an acute accent, byte 2 is column 1.
        return static_cast<int>(QString::fromUtf8(ss(text).substr(0, byte)).size());
    };
    QString text = block.text();
    std::vector<editor::EnvironmentToken> tokens = editor::environment_tokens(ss(text));
    int at = cursor.positionInBlock();
    int index = -1;
    // Both edges of a token count as touching it. Where two tokens meet at the caret the later one
    // wins, as the loop does not stop at the first hit.
    for (size_t i = 0; i < tokens.size(); ++i)
        if (utf16_at(text, tokens[i].start) <= at && at <= utf16_at(text, tokens[i].end))
            index = static_cast<int>(i);
    if (index < 0) return {none, none};
    const editor::EnvironmentToken own = tokens[static_cast<size_t>(index)];
    auto range = [&](const QTextBlock& b, const QString& t, const editor::EnvironmentToken& k) {
        return std::pair<int, int>{b.position() + utf16_at(t, k.start),
                                   b.position() + utf16_at(t, k.end)};
    };
    std::pair<int, int> mine = range(block, text, own);
    int depth = 0;
    qsizetype searched = 0;
    for (int lines = 0;
         block.isValid() && lines < brace_search_lines && searched < brace_search_chars; ++lines) {
        QString line = lines == 0 ? text : block.text();
        searched += line.size();
        std::vector<editor::EnvironmentToken> here =
            lines == 0 ? tokens : editor::environment_tokens(ss(line));
        int n = static_cast<int>(here.size());
        int k = lines == 0 ? index : (own.begin ? 0 : n - 1);
        for (; k >= 0 && k < n; k += own.begin ? 1 : -1) {
            const editor::EnvironmentToken& t = here[static_cast<size_t>(k)];
            // Only tokens of the same name are counted, so an equation inside an itemize leaves
            // the depth alone, and so does a different environment that was never closed.
            if (t.name != own.name) continue;
            depth += t.begin == own.begin ? 1 : -1;
            if (depth == 0) return {mine, range(block, line, t)};
        }
        block = own.begin ? block.next() : block.previous();
    }
    return {mine, none};
}

void CQuilletView::highlight_matching_brace() {
    QList<QTextEdit::ExtraSelection> marks;
    auto [mine, other] = matching_environment();
    if (mine.first >= 0) {
        QTextCharFormat f;
        // Green when both ends are found, red when this one stands alone.
        f.setBackground(other.first >= 0 ? QColor(0xD8, 0xF0, 0xD0) : QColor(0xFF, 0xB0, 0xB0));
        for (auto [from, to] : {mine, other}) {
            if (from < 0) continue;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(document());
            mark.cursor.setPosition(from);
            mark.cursor.setPosition(to, QTextCursor::KeepAnchor);
            mark.format = f;
            marks.append(mark);
        }
    }
    auto [own, partner] = matching_braces();
    if (own >= 0) {
        QTextCharFormat f;
        // A brace without a partner shows so in red.
        f.setBackground(partner >= 0 ? QColor(0xB0, 0xE0, 0xFF) : QColor(0xFF, 0xB0, 0xB0));
        for (int pos : {own, partner}) {
            // A missing partner is -1, which is no position to put a cursor on.
            if (pos < 0) continue;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(document());
            mark.cursor.setPosition(pos);
            mark.cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
            mark.format = f;
            marks.append(mark);
        }
    }
    // Replaces the former marks as a whole; away from any brace or environment the list is empty
    // and the old marks vanish.
    setExtraSelections(marks);
    numbers_->update(); // the current line's number is bold
}

CQuilletView::~CQuilletView() {
    // Its parent is the window, which can outlive this view, so it would stay behind with a
    // dangling view. Deleting null does nothing if it was never opened.
    delete find_.data(); // a window of its own, that searches this view
}

void CQuilletView::OnUpdate() {
    apply_view_font();
}

void CQuilletView::apply_view_font() {
    QFont font;
    // Without a font in the profile the present one stays.
    if (quillet_ui::profile_editing_font(font)) setFont(without_shaping(font));
}

// Runs the view's share of the menu commands. False tells the caller that the id is none of them.
bool CQuilletView::on_command(int id) {
    switch (id) {
    case ID_EDIT_UNDO:
        undo();
        return true;
    case ID_EDIT_REDO:
        redo();
        return true;
    case ID_EDIT_REPEAT:
        OnEditFindNext();
        return true;
    case ID_EDIT_REPLACE:
        OnEditFind(true);
        return true;
    case ID_EDIT_COMPLETE:
        OnComplete();
        return true;
    case ID_EDIT_CUT:
        cut();
        return true;
    case ID_EDIT_COPY:
        copy();
        return true;
    case ID_EDIT_PASTE:
        paste();
        return true;
    case ID_EDIT_FIND:
        OnEditFind();
        return true;
    case ID_EDIT_GOTO:
        OnEditGoto();
        return true;
    case ID_EDIT_FONT:
        OnEditFont();
        return true;
    case ID_TEX_RUN:
        OnRunTeX();
        return true;
    case ID_TEX_BUILD:
        OnBuild();
        return true;
    case ID_TEX_STOP:
        OnStop();
        return true;
    case ID_TEX_OVELO:
        OnRunOvelo();
        return true;
    case ID_TEX_SHOW_IN_OVELO:
        OnShowInOvelo();
        return true;
    case ID_TEX_SET_MAIN:
        OnSetMainDocument();
        return true;
    case ID_TEX_CLEAR_MAIN:
        OnClearMainDocument();
        return true;
    case ID_TEX_GENERATE_FONT:
        OnGenerateFont();
        return true;
    case ID_TEX_SHOW_OUTPUT:
        OnShowLastOutput();
        return true;
    case ID_TEX_MACROS:
        OnTextMacros();
        return true;
    case ID_TEX_SYMBOLS:
        OnMathSymbols();
        return true;
    default:
        return false;
    }
}

namespace {
CQuilletView* view_of(void* context) {
    return static_cast<CQuilletView*>(context);
}
} // namespace

// Lets the editing logic work on this view without knowing Qt. Positions are character positions
// of the document, and the target holds a bare pointer to the view, so it must not outlive it.
editor::EditTarget CQuilletView::edit_target() {
    editor::EditTarget t;
    t.context = this;
    t.get_selection = [](void* c, long& start, long& end) {
        QTextCursor cursor = view_of(c)->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    };
    t.set_selection = [](void* c, long start, long end) {
        QTextCursor cursor = view_of(c)->textCursor();
        cursor.setPosition(static_cast<int>(start));
        // start becomes the anchor and end the caret, so the caret always lands at end.
        cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        view_of(c)->setTextCursor(cursor);
    };
    t.replace_selection = [](void* c, const std::string& utf8) {
        // textCursor() returns a copy: without setting it back, the view's own caret would not
        // follow the insertion. A selection is replaced by the new text.
        QTextCursor cursor = view_of(c)->textCursor();
        cursor.insertText(quillet_ui::widget_text_from_crlf(utf8));
        view_of(c)->setTextCursor(cursor);
    };
    t.length = [](void* c) {
        // The last position of the document is past its last character.
        return static_cast<long>(view_of(c)->document()->characterCount() - 1);
    };
    t.scroll_caret = [](void* c) { view_of(c)->ensureCursorVisible(); };
    return t;
}

// An insertion from the palette or a macro is one step of the normal undo history, whatever
// number of edits it takes.
namespace {
// Opens an edit block on the document and closes it on every way out of the scope. Blocks on one
// document nest, so edits made through other cursors meanwhile join the same undo step.
struct OneUndoStep {
    QTextCursor cursor;
    explicit OneUndoStep(QTextDocument* doc) : cursor(doc) { cursor.beginEditBlock(); }
    ~OneUndoStep() { cursor.endEditBlock(); }
    OneUndoStep(const OneUndoStep&) = delete;
    OneUndoStep& operator=(const OneUndoStep&) = delete;
};
} // namespace

void CQuilletView::insert_text(const std::string& utf8, bool caret_into_brackets) {
    OneUndoStep step(document());
    editor::insert_at_selection(edit_target(), utf8, caret_into_brackets);
}

void CQuilletView::palette_press(int id) {
    // One button may lead to several edits through the target; they are undone together.
    OneUndoStep step(document());
    editor::press_palette_button(edit_target(), id);
}

void goto_line(CQuilletView* view, int line) {
    if (line == -1) {
        CGotoLineDlg dlg(1, view->window());
        if (quillet_ui::run_dialog(dlg) != QDialog::Accepted) return;
        line = dlg.m_line;
    }
    QTextBlock block = line >= 1 ? view->document()->findBlockByNumber(line - 1) : QTextBlock();
    if (!block.isValid()) {
        editor::show_notice("No such line");
        return;
    }
    QTextCursor cursor(block);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

void goto_place(CQuilletView* view, const std::string& file, int line, bool ask,
                const std::string& main) {
    CQuilletDoc* doc = view->GetDocument();
    if (!file.empty() && doc) {
        QString current = doc->GetPathName();
        std::string run_on = main.empty() ? view->main_document() : main;
        // A relative name is taken from the folder of the document TeX ran on, not from that of
        // the file being edited: with /a/book.tex as main, ch/one.tex means /a/ch/one.tex.
        QString base = run_on.empty() ? QDir::currentPath() : QFileInfo(qs(run_on)).absolutePath();
        QString target = QDir::cleanPath(QDir(base).absoluteFilePath(qs(file)));
        QString canonical = QFileInfo(target).canonicalFilePath();
        // The canonical paths are compared, so a symbolic link to the current file does not open
        // it twice. The path is empty when the target does not exist, and then the frame gets to
        // try it.
        if (canonical.isEmpty() || canonical != QFileInfo(current).canonicalFilePath()) {
            // The file opens in a tab of its own (or its tab comes to the front).
            auto* frame = dynamic_cast<CMainFrame*>(view->window());
            if (!frame || !frame->OpenDocumentFile(target)) return;
            // From here on the jump is made in the view of the opened file, no longer in the
            // caller's.
            view = frame->GetActiveView();
            // Remembers the main document of the run, so that a run started from the opened part
            // finds it again.
            if (!main.empty()) view->note_part_of(ss(view->GetDocument()->GetPathName()), main);
        }
    }
    // With line -1 and ask off the file is opened and the caret left where it is.
    if (line >= 0 || ask) goto_line(view, line);
}

// Names the file TeX should run on for this view; empty for an unnamed document.
std::string CQuilletView::main_document() const {
    if (!doc_ || doc_->GetPathName().isEmpty()) return {};
    // The root line stands among the first lines: only those are read.
    std::string head;
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < editor::root_line_search_lines && block.isValid(); ++i) {
        head += ss(block.text()) + "\n";
        block = block.next();
    }
    std::string part = ss(QFileInfo(doc_->GetPathName()).absoluteFilePath());
    std::string main = editor::main_document_for(part, head);
    // The answer is the file itself, so nothing else was named as its main document; only then
    // does the one noted by an earlier jump count.
    if (main == QDir::cleanPath(qs(part)).toStdString()) {
        auto it = part_of_.find(part);
        if (it != part_of_.end()) return it->second;
    }
    return main;
}

void CQuilletView::note_part_of(const std::string& part, const std::string& main) {
    // A document is not noted as a part of itself.
    if (part != main) part_of_[part] = main;
}

void CQuilletView::OnSetMainDocument() {
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return;
    }
    QString chosen = quillet_ui::ask_file_name(window(), false, qs(main_document()));
    if (chosen.isEmpty()) return;
    QString folder = QFileInfo(doc_->GetPathName()).absolutePath();
    // Kept for the folder, so it applies to other documents there as well. The message below asks
    // main_document() again and thus shows what a run will really use.
    editor::set_main_document_of_folder(ss(folder), ss(QFileInfo(chosen).absoluteFilePath()));
    if (auto* frame = dynamic_cast<QMainWindow*>(window()))
        frame->statusBar()->showMessage("Main document: " + qs(main_document()), 10000);
}

void CQuilletView::OnClearMainDocument() {
    if (!doc_ || doc_->GetPathName().isEmpty()) return;
    std::string part = ss(QFileInfo(doc_->GetPathName()).absoluteFilePath());
    editor::set_main_document_of_folder(ss(QFileInfo(doc_->GetPathName()).absolutePath()), "");
    // The noted main document must go as well, or main_document() would go on returning it.
    part_of_.erase(part);
    if (auto* frame = dynamic_cast<QMainWindow*>(window()))
        frame->statusBar()->showMessage("Main document: " + qs(main_document()), 10000);
}

void CQuilletView::OnEditFindNext() {
    if (find_ && !find_->what->text().isEmpty())
        find_->OnFindNext();
    else
        OnEditFind();
}

void CQuilletView::OnEditFind(bool replacing) {
    // Made at first use and then kept, so the search text survives closing and reopening.
    if (!find_) find_ = new CFindDlg(this, window());
    find_->set_replace_mode(replacing);
    QTextCursor cursor = textCursor();
    // selectedText() marks line breaks with the paragraph separator; a selection over several
    // lines leaves the former search text in place.
    if (cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator))
        find_->what->setText(cursor.selectedText());
    find_->show();
    find_->raise();
    find_->activateWindow();
}

void CQuilletView::OnEditGoto() {
    goto_line(this, -1);
}

void CQuilletView::OnEditFont() {
    CFontDlg dlg(window());
    if (quillet_ui::run_dialog(dlg) == QDialog::Accepted) apply_view_font();
}

// Saves and gives the path to run on. An empty result means do not run, and the user has been told
// why.
std::string CQuilletView::prepare_run() {
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return {};
    }
    auto* frame = dynamic_cast<CMainFrame*>(window());
    if (!(frame ? frame->SaveBeforeRun() : doc_->OnSaveDocument(doc_->GetPathName()))) {
        editor::show_notice("Save failed");
        return {};
    }
    std::string path = main_document();
    // The main document need not be the file just saved, so it has its own check.
    if (!runtime::is_regular_file(path)) {
        editor::show_error("Cannot find the main document %s", path.c_str());
        return {};
    }
    return path;
}

void CQuilletView::OnRunTeX() {
    editor::TeXSettings settings = editor::read_tex_settings();
    std::string path = prepare_run();
    if (path.empty()) return;
    auto* frame = dynamic_cast<CMainFrame*>(window());
    // Set before the run, since the error pane and the output windows resolve the log's file names
    // against it.
    last_run_document_ = path;
    // Taken from the file system's clock before the tool starts, because read_run_log compares it
    // with the log's time stamp.
    auto started = std::filesystem::file_time_type::clock::now();
    int result = editor::run_tex_on(settings, path);
    read_run_log(path, started, result);
    if (frame && frame->close_pending()) return; // the user is leaving: no output windows
    // A stopped tool that still ended with 0 shows its output too.
    if (result > 0 || editor::last_run_stopped())
        OnShowLastOutput();
    else if (result == 0 && settings.run_ovelo)
        OnRunOvelo();
}

void CQuilletView::OnBuild() {
    editor::TeXSettings settings = editor::read_tex_settings();
    std::string path = prepare_run();
    if (path.empty()) return;
    auto* frame = dynamic_cast<CMainFrame*>(window());
    last_run_document_ = path;
    // The callback shows each step as it starts or reports; the empty step afterwards clears the
    // display.
    editor::BuildResult b = editor::build_document(settings, path, [frame](const std::string& s) {
        if (frame) frame->set_build_step(qs(s));
    });
    if (frame) frame->set_build_step({});
    last_log_ = b.log;
    // Stored with the log, so that OnShowLastOutput can tell whether another program has run
    // since.
    last_log_program_ = editor::last_program();
    show_log_in_pane();
    if (frame) frame->set_run_result(qs(b.status));
    if (frame && frame->close_pending()) return;
    // A failed build with a negative result opens no output windows, and the viewer starts only
    // after a good one.
    if (!b.ok && b.result >= 0)
        OnShowLastOutput();
    else if (b.ok && settings.run_ovelo)
        OnRunOvelo();
}

void CQuilletView::show_log_in_pane() {
    auto* frame = dynamic_cast<CMainFrame*>(window());
    if (!frame || !last_log_) return;
    CErrorPane* pane = frame->error_pane();
    pane->show_log(*last_log_, last_run_document_);
    // The pane opens by itself only when there is something to list, and is not closed here when
    // there is not. In a frame 600 high it gets 150; below 320 the minimum of 80 applies.
    if (!last_log_->entries.empty() && pane->isHidden()) {
        pane->show();
        // A quarter of the window: the text keeps the most of it.
        frame->resizeDocks({pane}, {std::max(80, frame->height() / 4)}, Qt::Vertical);
    }
}

void CQuilletView::OnStop() {
    int run = editor::stop_running_program();
    if (run == 0) return;
    if (auto* frame = dynamic_cast<QMainWindow*>(window()))
        frame->statusBar()->showMessage("Stopping " + qs(editor::last_program()) + "...");
    // The run's number goes along, so that a different run started within the grace time is not
    // the one meant. The timer belongs to this view and does not fire once it is destroyed.
    QTimer::singleShot(stop_grace_ms, this, [run]() { editor::kill_running_program(run); });
}

void CQuilletView::OnRunOvelo() {
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return;
    }
    editor::run_ovelo_on(main_document());
}

// The caret's line on the page, through the viewer's SyncTeX search; the document is not saved
// (the page shows what TeX made of it last).
void CQuilletView::OnShowInOvelo() {
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return;
    }
    std::string part = ss(QFileInfo(doc_->GetPathName()).absoluteFilePath());
    std::string main = main_document();
    // SyncTeX lines count from 1, blocks from 0. The part is passed only when it differs from the
    // main document.
    editor::show_in_ovelo_on(main, textCursor().blockNumber() + 1, main == part ? "" : part);
}

void CQuilletView::read_run_log(const std::string& document_path,
                                std::filesystem::file_time_type started, int result) {
    // Dropped first, so that a run without a log does not show the entries of the one before.
    last_log_.reset();
    if (result < 0) return;
    std::string program = editor::output_base_of(editor::last_program());
    std::string log = editor::log_path_for(document_path);
    std::error_code error;
    // A missing log sets the error instead of throwing. One second of slack is allowed: for a run
    // started at 04.7 seconds, a log stamped 04.0 counts and one stamped 03.5 does not.
    auto written = std::filesystem::last_write_time(log, error);
    // A log older than the run is an earlier run's: this one ended before writing any.
    auto bytes = !error && written >= started - std::chrono::seconds(1)
                     ? runtime::read_whole_file(log)
                     : std::nullopt;
    QString text;
    if (bytes) {
        last_log_ = editor::parse_latex_log(*bytes);
        last_log_program_ = editor::last_program();
        text = qs(editor::run_result_text(program, *last_log_));
    } else {
        text = qs(program + ": no log file, exit code " + std::to_string(result));
    }
    // A stopped run says so, whatever its log or exit code gave.
    if (editor::last_run_stopped()) text = qs(program + ": " + editor::stopped_line);
    if (auto* frame = dynamic_cast<CMainFrame*>(window())) frame->set_run_result(text);
    show_log_in_pane();
}

void CQuilletView::OnShowLastOutput() {
    editor::OutputPlan plan = editor::plan_last_output();
    // The log's list goes with the first window of the TeX run it belongs to.
    const editor::LogSummary* log =
        last_log_ && last_log_program_ == editor::last_program() ? &*last_log_ : nullptr;
    // Entries without any output file still need a window to be listed in, so one is made with no
    // path and an empty text field.
    if (plan.files.empty() && log && !log->entries.empty())
        plan.files.push_back({editor::output_base_of(editor::last_program()) + ".log", {}});
    else if (!plan.notice.empty()) {
        editor::show_notice(plan.notice);
        return;
    }
    for (const auto& file : plan.files) {
        COutputDlg dlg(qs(file.title), file.path, this, window());
        if (log) dlg.show_log(*log);
        // Only the first window lists the entries; the others, opened one after another, show
        // their file alone.
        log = nullptr;
        quillet_ui::run_dialog(dlg);
    }
}

namespace {
// The view a font generation runs for, so a failing tool's output can be shown.
CQuilletView* generating_view = nullptr;
// The callback takes no argument, so the view reaches it through generating_view, which is set
// only while generate_font runs.
void show_generation_output() {
    if (generating_view) generating_view->OnShowLastOutput();
}
} // namespace

void CQuilletView::OnGenerateFont() {
    CGenerateFontsDlg dlg(window());
    if (quillet_ui::run_dialog(dlg) != QDialog::Accepted) return;
    generating_view = this;
    editor::generate_font(dlg.m_settings, show_generation_output);
    generating_view = nullptr;
}

void CQuilletView::OnTextMacros() {
    CTextMacrosDlg dlg(window());
    // The macro's text goes in with the caret option off, so the caret is not moved into its
    // brackets.
    if (quillet_ui::run_dialog(dlg) == QDialog::Accepted) insert_text(dlg.m_text, false);
}

void CQuilletView::OnMathSymbols() {
    CMathSymbolsDlg dlg(this, window());
    quillet_ui::run_dialog(dlg);
}

CFindDlg* CQuilletView::find_dialog() const {
    return find_.data();
}
