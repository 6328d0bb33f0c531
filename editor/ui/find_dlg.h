// SPDX-License-Identifier: MIT
// The framework's Find dialog for the edit view: find what, match case, whole word, direction,
// Find Next; as the Replace dialog also replace with, Replace and Replace All. It stays open
// beside the view (modeless); each Find Next searches from the selection. When it closes, the
// keys go back to the text.
#pragma once

#include <QDialog>
#include <QTextDocument>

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
    QLineEdit* with;
    QPushButton* replace;
    QPushButton* replace_all;

    // Find, or Find and Replace (the replace fields shown).
    void set_replace_mode(bool replacing);
    bool replace_mode() const;

    // Selects the next match, going round the end of the text; a miss says so and leaves the
    // selection.
    bool OnFindNext();
    // Replaces the selection when it is a match, then finds the next one.
    bool OnReplace();
    // Replaces every match in the text as one undo step; returns how many.
    int OnReplaceAll();

  private:
    QTextDocument::FindFlags flags(bool backward) const;
    bool selection_matches() const;

    CQuilletView* view_;
    QWidget* replace_row_;
};
