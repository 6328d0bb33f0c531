// SPDX-License-Identifier: MIT
// CTeXHighlighter: colours the editing view's text by its TeX syntax (control sequences,
// comments, mathematics, braces, environment names). Colours only, and bold for environment
// names: the face and size stay the editing font's. Each line's colours come from the line and
// the state the line before ended in (mathematics left open), so an edit recolours its line
// and only as many lines after it as the change of state reaches.
#pragma once

#include "editor/tex_syntax.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>

class CTeXHighlighter : public QSyntaxHighlighter {
  public:
    explicit CTeXHighlighter(QTextDocument* document);

    // The format the view gives a kind of span.
    const QTextCharFormat& format_of(editor::SyntaxKind kind) const {
        return formats_[static_cast<size_t>(kind)];
    }

  protected:
    void highlightBlock(const QString& text) override;

  private:
    std::array<QTextCharFormat, 5> formats_;
};
