// SPDX-License-Identifier: MIT
// "TeX Options" (dialog 130): the TeX program, its options and additional arguments, whether
// the previewer runs after a successful TeX run, and whether TeX writes SyncTeX data. Reads the
// profile on opening and writes it after OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CTeXOptionsDlg : public QDialog {
  public:
    explicit CTeXOptionsDlg(QWidget* parent = nullptr);

    QLineEdit* program;   // 1000 TeXProg
    QLineEdit* options;   // 1019 TeXOptions
    QLineEdit* args;      // 1001 TeXArgs
    QCheckBox* run_ovelo; // 1002 RunOvelo
    QCheckBox* synctex;   // SyncTeX, for the search between the source and the viewer

    // Takes the fields, closes, then writes the keys.
    void accept() override;
};
