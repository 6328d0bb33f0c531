// SPDX-License-Identifier: MIT
#include "editor/ui/tex_highlighter.h"

#include <QTextBlockUserData>
#include <algorithm>
#include <string_view>

namespace {
// Marks a line that was coloured in part: in which columns.
struct ColouredColumns : QTextBlockUserData {
    ColouredColumns(int first, int last) : first(first), last(last) {}
    int first;
    int last;
};
} // namespace

CTeXHighlighter::CTeXHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    using K = editor::SyntaxKind;
    auto set = [this](K kind, QColor colour, bool bold = false) {
        // The kind's value is the index, so it must stay below the array's size of five.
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

std::pair<int, int> CTeXHighlighter::coloured_columns(const QTextBlock& block) const {
    // The cast holds only as long as nothing but highlightBlock sets user data on this document's
    // blocks.
    auto* part = static_cast<const ColouredColumns*>(block.userData());
    return part ? std::pair{part->first, part->last} : std::pair{0, INT_MAX};
}

void CTeXHighlighter::highlightBlock(const QString& text) {
    int state = previousBlockState();
    // Qt gives -1 when there is no line before or it has no state yet.
    if (state < 0) state = editor::outside;
    // A view of the string's own UTF-16 units, without a copy, so span columns are also QString
    // positions.
    std::u16string_view line(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
    auto [first, last] = columns_for_ ? columns_for_(currentBlock()) : std::pair{0, INT_MAX};
    bool cut = false;
    for (const editor::SyntaxSpan& s : editor::tex_spans(line, state)) {
        int start = s.start;
        int end = s.start + s.length;
        if (s.kind != editor::SyntaxKind::environment) {
            // With columns 100 to 200, a span 90..110 is trimmed to 100..110 and sets cut; a span
            // 10..20 becomes 100..20 and is not coloured.
            int from = std::max(start, first);
            int to = std::min(end, last);
            if (from != start || to != end) cut = true;
            start = from;
            end = to;
        }
        if (end > start) setFormat(start, end - start, format_of(s.kind));
    }
    // When this differs from the block's former state, Qt goes on to colour the next line.
    setCurrentBlockState(state);
    // The block owns the data and deletes what it had. Null marks a fully coloured line.
    setCurrentBlockUserData(cut ? new ColouredColumns(first, last) : nullptr);
}
