// SPDX-License-Identifier: MIT
// The framework's Find dialog for the edit view: find what, match case, whole word, direction,
// Find Next. It stays open beside the view (modeless); each Find Next searches from the
// selection.
#pragma once

#include <QDialog>

class CQuilletView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindDlg : public QDialog {
  public:
    explicit CFindDlg(CQuilletView* view, QWidget* parent = nullptr);

    QLineEdit* what;
    QCheckBox* whole_word;
    QCheckBox* match_case;
    QRadioButton* up;
    QRadioButton* down;
    QPushButton* find_next;

    // Selects the next match, going round the end of the text; a miss says so and leaves the
    // selection.
    bool OnFindNext();

  private:
    CQuilletView* view_;
};
