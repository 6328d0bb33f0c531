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
      view_(view) {
    setWindowTitle("Find");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Fi&nd what:", this);
    label->setBuddy(what);
    row->addWidget(label);
    row->addWidget(what, 1);
    row->addWidget(find_next);
    layout->addLayout(row);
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
    find_next->setDefault(true);
    connect(find_next, &QPushButton::clicked, this, [this]() { OnFindNext(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    auto enable = [this]() { find_next->setEnabled(!what->text().isEmpty()); };
    connect(what, &QLineEdit::textChanged, this, enable);
    enable();
}

bool CFindDlg::OnFindNext() {
    if (!view_ || what->text().isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (match_case->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (whole_word->isChecked()) flags |= QTextDocument::FindWholeWords;
    if (up->isChecked()) flags |= QTextDocument::FindBackward;
    if (view_->find(what->text(), flags)) return true;
    // Not found after the selection: go round from the other end, as users expect.
    QTextCursor saved = view_->textCursor();
    QTextCursor from = saved;
    from.movePosition(up->isChecked() ? QTextCursor::End : QTextCursor::Start);
    view_->setTextCursor(from);
    if (view_->find(what->text(), flags)) return true;
    view_->setTextCursor(saved);
    editor::show_notice("Cannot find \"" + quillet_ui::ss(what->text()) + "\"");
    return false;
}
