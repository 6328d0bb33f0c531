// SPDX-License-Identifier: MIT
// "TextMacros" (dialog 134): choose or name a macro, edit its text, Insert (stores it and
// closes with success; the view then inserts the text) or Delete (the dialog stays open).
// Closing the window cancels. The dialog owns the macro list it read on opening.
#pragma once

#include "editor/macros.h"

#include <QDialog>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class CTextMacrosDlg : public QDialog {
  public:
    explicit CTextMacrosDlg(QWidget* parent = nullptr);

    QComboBox* names;           // 1005, editable, sorted
    QPlainTextEdit* text;       // 1018
    QPushButton* insert_button; // 1007, default
    QPushButton* delete_button; // 1008

    // After Insert: the text to insert (lines joined by carriage return and line feed).
    std::string m_text;

    void OnInsert();
    void OnDelete();
    void OnSelect(int index);
    const editor::MacroList& macros() const { return list_; }

  private:
    void fill_names();
    editor::MacroList list_;
};
