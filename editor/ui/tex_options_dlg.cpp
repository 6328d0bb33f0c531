// SPDX-License-Identifier: MIT
#include "editor/ui/tex_options_dlg.h"

#include "editor/profile.h"
#include "editor/ui/ui_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using quillet_ui::qs;
using quillet_ui::ss;

// The fields have the dialog as parent, so Qt deletes them with it.
CTeXOptionsDlg::CTeXOptionsDlg(QWidget* parent)
    : QDialog(parent), program(new QLineEdit(this)), options(new QLineEdit(this)),
      args(new QLineEdit(this)), run_ovelo(new QCheckBox("Run Ovelo", this)),
      synctex(new QCheckBox("SyncTeX", this)) {
    setWindowTitle("TeX Options");
    auto* layout = new QVBoxLayout(this);
    // Made without a parent; addLayout hands it to the outer layout.
    auto* form = new QFormLayout;
    form->addRow("TeX Program:", program);
    form->addRow("TeX Options:", options);
    options->setToolTip("Unless these name an -interaction mode or -[no-]file-line-error, TeX "
                        "runs with -interaction=nonstopmode -file-line-error");
    form->addRow("Additional Args:", args);
    layout->addLayout(form);
    layout->addWidget(run_ovelo);
    layout->addWidget(synctex);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // accept is virtual, so OK reaches the override below. Cancel goes to reject, which writes
    // nothing to the profile.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    editor::TeXSettings s = editor::read_tex_settings();
    program->setText(qs(s.program));
    options->setText(qs(s.options));
    args->setText(qs(s.args));
    run_ovelo->setChecked(s.run_ovelo);
    synctex->setChecked(s.synctex);
}

void CTeXOptionsDlg::accept() {
    // Starts fresh and not from the profile, so each setting the dialog is to keep must be copied
    // from its field here, as the constructor copies it in.
    editor::TeXSettings s;
    s.program = ss(program->text());
    s.options = ss(options->text());
    s.args = ss(args->text());
    s.run_ovelo = run_ovelo->isChecked();
    s.synctex = synctex->isChecked();
    QDialog::accept();
    // Works from the local copy and needs no widget once the dialog has closed.
    editor::write_tex_settings(s);
}
