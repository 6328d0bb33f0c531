// SPDX-License-Identifier: MIT
#include "editor/ui/goto_line_dlg.h"

#include "editor/ui/dialog_fields.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGotoLineDlg::CGotoLineDlg(int line, QWidget* parent)
    : QDialog(parent), m_line(line), edit(new QLineEdit(this)) {
    setWindowTitle("Goto line");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Line:", this));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    edit->setText(QString::number(m_line));
    // With the number selected, the first key typed replaces it.
    edit->selectAll();
}

void CGotoLineDlg::accept() {
    int line = 0;
    // A refused entry leaves m_line and the open dialog as they were. The upper bound is fixed:
    // the dialog does not know how many lines the text has.
    if (!quillet_ui::take_int(edit, 1, 999999, line)) return;
    m_line = line;
    QDialog::accept();
}
