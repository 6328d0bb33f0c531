// SPDX-License-Identifier: MIT
#include "editor/ui/tex_highlighter.h"

#include <string_view>

CTeXHighlighter::CTeXHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    using K = editor::SyntaxKind;
    auto set = [this](K kind, QColor colour, bool bold = false) {
        QTextCharFormat& f = formats_[static_cast<size_t>(kind)];
        f.setForeground(colour);
        if (bold) f.setFontWeight(QFont::Bold);
    };
    set(K::control_sequence, QColor(0x00, 0x30, 0xA0));
    set(K::comment, QColor(0x70, 0x80, 0x70));
    set(K::math, QColor(0x90, 0x20, 0x90));
    set(K::brace, QColor(0xA0, 0x50, 0x00));
    set(K::environment, QColor(0x00, 0x70, 0x70), true);
}

void CTeXHighlighter::highlightBlock(const QString& text) {
    int state = previousBlockState();
    if (state < 0) state = editor::outside;
    std::u16string_view line(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
    for (const editor::SyntaxSpan& s : editor::tex_spans(line, state))
        setFormat(s.start, s.length, format_of(s.kind));
    setCurrentBlockState(state);
}
