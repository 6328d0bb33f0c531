// SPDX-License-Identifier: MIT
// The output window (dialog 132): one output file of the last tool, whole, and "Goto Line",
// which jumps in the editing view to the place that the caret's output line names (opening
// another file when the line names one; asking for a line when it names none) and closes the
// window. After a TeX run it also lists the errors and warnings of the run's log with their
// counts; Enter or a double click on an entry goes to its place the same way.
#pragma once

#include "editor/latex_log.h"

#include <QDialog>
#include <string>

class CQuilletView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class COutputDlg : public QDialog {
  public:
    // `title` is the file's name ("latex-stdout.txt"); `view` receives Goto Line.
    COutputDlg(const QString& title, const std::string& path, CQuilletView* view,
               QWidget* parent = nullptr);

    QPlainTextEdit* edit;      // 1018
    QPushButton* close_button; // 1 "Close"
    QPushButton* goto_button;  // 1024 "Goto Line"
    QLabel* counts;            // "2 errors, 5 warnings"; hidden without a log
    QTreeWidget* entries;      // one row per error or warning; hidden without a log

    // Shows the log's entries above the output and gives the list the keys.
    void show_log(const editor::LogSummary& summary);

    // The output line in which the caret stands, at most 512 characters.
    std::string caret_line() const;
    void OnGotoLine();
    // Goes to the place of the entry's row and closes the window.
    void OnEntry(QTreeWidgetItem* item);

  private:
    CQuilletView* view_;
    editor::LogSummary summary_;
};
