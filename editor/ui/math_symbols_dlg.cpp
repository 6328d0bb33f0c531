// SPDX-License-Identifier: MIT
#include "editor/ui/math_symbols_dlg.h"

#include "editor/palette.h"
#include "editor/ui/quillet_view.h"

#include <QGridLayout>
#include <QPushButton>
#include <algorithm>

// Builds the palette as a grid of push buttons from the table that palette_buttons hands out. A
// click passes the button's control number to the view's palette_press, and the same number in
// decimal is the widget's object name, which is how button() finds it again.
CMathSymbolsDlg::CMathSymbolsDlg(CQuilletView* view, QWidget* parent)
    : QDialog(parent), view_(view) {
    setWindowTitle("Math Symbols");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(2);
    size_t count = 0;
    const editor::PaletteButton* buttons = editor::palette_buttons(count);
    // Small keys of one width, as on the device's palette, not the style's wide dialog buttons.
    int key_width = 0;
    for (size_t i = 0; i < count; ++i)
        key_width = std::max(key_width, fontMetrics().horizontalAdvance(buttons[i].caption) + 16);
    for (size_t i = 0; i < count; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i].caption), this);
        b->setObjectName(QString::number(buttons[i].id));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one.
        b->setAutoDefault(false);
        b->setFixedWidth(key_width);
        b->setFocusPolicy(Qt::NoFocus); // the view's selection is what the buttons act on
        if (buttons[i].action == editor::PaletteAction::none) b->setEnabled(false);
        int id = buttons[i].id;
        connect(b, &QPushButton::clicked, this, [this, id]() {
            if (view_) view_->palette_press(id);
        });
        // Filled row by row: with 8 columns, say, entry 10 would land in row 1, column 2.
        grid->addWidget(b, static_cast<int>(i) / editor::palette_columns,
                        static_cast<int>(i) % editor::palette_columns);
    }
}

QPushButton* CMathSymbolsDlg::button(int id) const {
    return findChild<QPushButton*>(QString::number(id));
}
