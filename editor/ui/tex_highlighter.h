// SPDX-License-Identifier: MIT
// CTeXHighlighter: colours the editing view's text by its TeX syntax (control sequences,
// comments, mathematics, braces, environment names). Colours only, and bold for environment
// names: the face and size stay the editing font's. Each line's colours come from the line and
// the state the line before ended in (mathematics left open), so an edit recolours its line
// and only as many lines after it as the change of state reaches.
//
// Long lines may be coloured in the columns the view shows only (set_columns_for): Qt draws
// every colour run of a line, those outside the window too, and lays a line out in as many
// pieces as it has runs. The bold of environment names is kept everywhere, as it moves the text
// after it, so the colouring never moves a character. coloured_columns tells which columns a
// line was coloured in; the view colours a line again when it shows others.
#pragma once

#include "editor/tex_syntax.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>
#include <climits>
#include <functional>
#include <utility>

class CTeXHighlighter : public QSyntaxHighlighter {
  public:
    explicit CTeXHighlighter(QTextDocument* document);

    // The format the view gives a kind of span.
    const QTextCharFormat& format_of(editor::SyntaxKind kind) const {
        return formats_[static_cast<size_t>(kind)];
    }

    // The columns [first, last) of a line to colour; without it, all of them.
    using ColumnsFor = std::function<std::pair<int, int>(const QTextBlock&)>;
    void set_columns_for(ColumnsFor columns_for) { columns_for_ = std::move(columns_for); }
    // The columns a line was coloured in: {0, INT_MAX} when all its colours are there.
    std::pair<int, int> coloured_columns(const QTextBlock& block) const;

  protected:
    void highlightBlock(const QString& text) override;

  private:
    std::array<QTextCharFormat, 5> formats_;
    ColumnsFor columns_for_;
};
