// SPDX-License-Identifier: MIT
#include "editor/ui/about_dlg.h"

#include "editor/resources/resources.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The row layout is made without a parent; adding it to the dialog's layout gives it one, so Qt
// frees it with the labels and buttons when the dialog goes.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Quillet");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(quillet_res::program_icon().pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(new QLabel("Quillet Version 1.01", this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    // Without this connection OK would leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}
