// SPDX-License-Identifier: MIT
// "Goto line" (dialog 142): asks for a line number from 1 to 999999.
#pragma once

#include <QDialog>

class QLineEdit;

class CGotoLineDlg : public QDialog {
  public:
    explicit CGotoLineDlg(int line = 1, QWidget* parent = nullptr);

    int m_line;      // the line shown at first; after OK, the line entered
    QLineEdit* edit; // 1023

    void accept() override; // refuses values outside 1..999999 and stays open
};
