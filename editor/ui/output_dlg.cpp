// SPDX-License-Identifier: MIT
#include "editor/ui/output_dlg.h"

#include "editor/ui/error_pane.h"

#include "editor/latex_log.h"

#include "editor/output_line.h"
#include "editor/tex_commands.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/files.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

// Shows one output file read-only and turns a place in it into a jump in the editing view. The
// constructor builds the window and loads the file, with the log's list and counts hidden;
// show_log fills and reveals them afterwards. Both ways out, OnGotoLine from the caret's line and
// OnEntry from a list row, end in goto_place with the view's last run document and then close the
// window.
COutputDlg::COutputDlg(const QString& title, const std::string& path, CQuilletView* view,
                       QWidget* parent)
    : QDialog(parent), edit(new QPlainTextEdit(this)), close_button(new QPushButton("Close", this)),
      goto_button(new QPushButton("Goto Line", this)), counts(new QLabel(this)),
      entries(new QTreeWidget(this)), view_(view) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(close_button);
    row->addWidget(goto_button);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(counts);
    layout->addWidget(entries, 1);
    layout->addWidget(edit, 2); // the field fills the window below the buttons
    counts->hide();
    entries->hide();
    set_up_log_list(entries);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // setReadOnly leaves selection by mouse only, so this has to come after it: Goto Line works
    // from the caret, which the keys must be able to move as well.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    close_button->setDefault(true);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(goto_button, &QPushButton::clicked, this, &COutputDlg::OnGotoLine);
    // Enter, and a double click on this desktop, activate an entry.
    connect(entries, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { OnEntry(item); });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        // On a 1280 by 1000 area at 0,0 the window takes 1260 by 970 at 10,10; below a width of
        // 640 the layout's own size stands.
        if (r.width() >= 640) setGeometry(r.x() + 10, r.y() + 10, r.width() - 20, r.height() - 30);
    }
    QFont font;
    if (quillet_ui::profile_editing_font(font)) {
        edit->setFont(font);
        entries->setFont(font);
    }

    auto bytes = runtime::read_whole_file(path);
    // An unreadable file leaves the field empty, without a message.
    if (bytes) {
        // One line per line feed on screen; the text the view shows keeps no carriage returns.
        QString text = quillet_ui::qs(editor::output_text_of(*bytes));
        text.remove(QLatin1Char('\r'));
        edit->setPlainText(text);
    }
}

void COutputDlg::show_log(const editor::LogSummary& summary) {
    // Kept as a copy, since OnEntry looks its row up here long after the caller's summary may be
    // gone.
    summary_ = summary;
    counts->setText(quillet_ui::qs(editor::count_text(summary)));
    QTreeWidgetItem* first = fill_log_entries(entries, summary);
    counts->show();
    entries->setVisible(!summary.entries.empty());
    if (first) {
        // Enter goes to the first error straight away (else to the first warning).
        entries->setCurrentItem(first);
        entries->setFocus();
    }
}

std::string COutputDlg::caret_line() const {
    QString line = edit->textCursor().block().text().left(editor::output_line_limit);
    return quillet_ui::ss(line);
}

void COutputDlg::OnGotoLine() {
    editor::SourcePlace place = editor::place_in_output_line(caret_line());
    if (place.file.empty() && place.line > 0) {
        // "l.17 \foo", "at line 17": in the file TeX was reading then.
        QString before = edit->toPlainText().left(edit->textCursor().block().position());
        place.file = editor::file_open_at_end(quillet_ui::ss(before));
    }
    // With ask set, a line that names no place brings up the line prompt instead of doing nothing.
    if (view_) goto_place(view_, place.file, place.line, true, view_->last_run_document());
    accept();
}

void COutputDlg::OnEntry(QTreeWidgetItem* item) {
    if (!item) return;
    // The row carries its index into summary_.entries. A negative number turns into a huge size_t
    // and so fails the range check too.
    size_t i = static_cast<size_t>(item->data(0, Qt::UserRole).toInt());
    if (i >= summary_.entries.size()) return;
    const editor::LogEntry& e = summary_.entries[i];
    if (view_) goto_place(view_, e.file, e.line, false, view_->last_run_document());
    accept();
}
