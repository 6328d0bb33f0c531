// SPDX-License-Identifier: MIT
// "About Quillet" (dialog 100): the program's icon and its name with the version.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
