// SPDX-License-Identifier: MIT
#include "editor/ui/find_dlg.h"

#include "editor/messages.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

CFindDlg::CFindDlg(CQuilletView* view, QWidget* parent)
    : QDialog(parent), what(new QLineEdit(this)),
      whole_word(new QCheckBox("Match &whole word only", this)),
      match_case(new QCheckBox("Match &case", this)), up(new QRadioButton("&Up", this)),
      down(new QRadioButton("&Down", this)), find_next(new QPushButton("&Find Next", this)),
      with(new QLineEdit(this)), replace(new QPushButton("&Replace", this)),
      replace_all(new QPushButton("Replace &All", this)), view_(view),
      replace_row_(new QWidget(this)) {
    setWindowTitle("Find");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Fi&nd what:", this);
    label->setBuddy(what);
    row->addWidget(label);
    row->addWidget(what, 1);
    row->addWidget(find_next);
    layout->addLayout(row);
    // The replace fields sit in a widget of their own, so set_replace_mode can show or hide them
    // together; the zero margins keep them in line with the row above.
    auto* with_row = new QHBoxLayout(replace_row_);
    with_row->setContentsMargins(0, 0, 0, 0);
    auto* with_label = new QLabel("Replace w&ith:", this);
    with_label->setBuddy(with);
    with_row->addWidget(with_label);
    with_row->addWidget(with, 1);
    with_row->addWidget(replace);
    with_row->addWidget(replace_all);
    layout->addWidget(replace_row_);
    auto* direction = new QGroupBox("Direction", this);
    auto* dir_row = new QHBoxLayout(direction);
    dir_row->addWidget(up);
    dir_row->addWidget(down);
    down->setChecked(true);
    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(whole_word);
    checks->addWidget(match_case);
    options->addLayout(checks);
    options->addWidget(direction);
    layout->addLayout(options);
    auto* cancel = new QPushButton("Cancel", this);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Enter in a text field presses the default button, so it searches.
    find_next->setDefault(true);
    connect(find_next, &QPushButton::clicked, this, [this]() { OnFindNext(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(replace, &QPushButton::clicked, this, [this]() { OnReplace(); });
    connect(replace_all, &QPushButton::clicked, this, [this]() { OnReplaceAll(); });
    // Closed, the keys go back to the text they searched.
    connect(this, &QDialog::finished, this, [this]() {
        if (!view_) return;
        quillet_ui::return_keys_to(view_->window());
        view_->setFocus();
    });
    set_replace_mode(false);
    // An empty search text disables the three search buttons. The lambda is also called once by
    // hand below, because textChanged does not fire for the text the field starts with.
    auto enable = [this]() {
        bool any = !what->text().isEmpty();
        find_next->setEnabled(any);
        replace->setEnabled(any);
        replace_all->setEnabled(any);
    };
    connect(what, &QLineEdit::textChanged, this, enable);
    enable();
}

void CFindDlg::set_replace_mode(bool replacing) {
    replace_row_->setVisible(replacing);
    setWindowTitle(replacing ? "Replace" : "Find");
}

bool CFindDlg::replace_mode() const {
    // isHidden tells whether the row itself was hidden. isVisible would also be false while the
    // dialog is not on show, and would report Find mode for a Replace dialog not yet opened.
    return !replace_row_->isHidden();
}

// The direction is a parameter and not read from the radio buttons: only Find Next follows them,
// while the selection test and Replace All search forward.
QTextDocument::FindFlags CFindDlg::flags(bool backward) const {
    QTextDocument::FindFlags f;
    if (match_case->isChecked()) f |= QTextDocument::FindCaseSensitively;
    if (whole_word->isChecked()) f |= QTextDocument::FindWholeWords;
    if (backward) f |= QTextDocument::FindBackward;
    return f;
}

bool CFindDlg::OnFindNext() {
    if (!view_ || what->text().isEmpty()) return false;
    QTextDocument::FindFlags f = flags(up->isChecked());
    if (view_->find(what->text(), f)) return true;
    // Not found after the selection: go round from the other end, as users expect.
    QTextCursor saved = view_->textCursor();
    // The second search starts from a copy of the cursor put at the far end: the start when
    // searching down, the end when searching up. If the selection is the one match in the text,
    // this round finds it again and counts as a hit.
    QTextCursor from = saved;
    from.movePosition(up->isChecked() ? QTextCursor::End : QTextCursor::Start);
    view_->setTextCursor(from);
    if (view_->find(what->text(), f)) return true;
    // The failed round moved the cursor to an end of the text, so the user's selection is put
    // back.
    view_->setTextCursor(saved);
    editor::show_notice("Cannot find \"" + quillet_ui::ss(what->text()) + "\"");
    return false;
}

// Whether the selection is what a search for the text would select (its case and word rules).
bool CFindDlg::selection_matches() const {
    QTextCursor c = view_->textCursor();
    if (!c.hasSelection()) return false;
    // Searches forward from the selection's start and compares both ends. With "cat" sought and
    // "cats" selected, the start agrees but the end does not, so the selection is no match.
    QTextCursor found = view_->document()->find(what->text(), c.selectionStart(), flags(false));
    return !found.isNull() && found.selectionStart() == c.selectionStart() &&
           found.selectionEnd() == c.selectionEnd();
}

bool CFindDlg::OnReplace() {
    if (!view_ || what->text().isEmpty() || view_->isReadOnly()) return false;
    // A selection that is no match is left alone, so the first Replace after typing a text just
    // finds it and the next one replaces it. The result tells whether another match was found, not
    // whether something was replaced.
    if (selection_matches()) {
        QTextCursor c = view_->textCursor();
        c.insertText(with->text());
        view_->setTextCursor(c);
    }
    return OnFindNext();
}

int CFindDlg::OnReplaceAll() {
    if (!view_ || what->text().isEmpty() || view_->isReadOnly()) return 0;
    QTextDocument* doc = view_->document();
    QTextCursor edit(doc);
    // The block is opened on the document through a cursor of its own, and the insertions made
    // through the other cursors fall inside it. It must be closed again, also when nothing was
    // found, or later edits would join the same undo step.
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = doc->find(what->text(), 0, flags(false));
    while (!found.isNull()) {
        found.insertText(with->text());
        ++count;
        // The search goes on behind the inserted text, so a replacement that contains the search
        // text is not searched again: "a" to "aa" in "aba" gives "aabaa" and a count of 2.
        found = doc->find(what->text(), found.position(), flags(false));
    }
    edit.endEditBlock();
    editor::show_notice(count == 0 ? "Cannot find \"" + quillet_ui::ss(what->text()) + "\""
                                   : "Replaced " + std::to_string(count) +
                                         (count == 1 ? " time" : " times"));
    return count;
}
