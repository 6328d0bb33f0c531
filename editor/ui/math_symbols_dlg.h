// SPDX-License-Identifier: MIT
// "Math Symbols" (dialog 135): the palette. Every button acts at once on the view it was opened
// for; the palette stays open until its window is closed.
#pragma once

#include <QDialog>

class CQuilletView;
class QPushButton;

class CMathSymbolsDlg : public QDialog {
  public:
    explicit CMathSymbolsDlg(CQuilletView* view, QWidget* parent = nullptr);

    // The button with this control number, or nullptr.
    QPushButton* button(int id) const;

  private:
    CQuilletView* view_;
};
