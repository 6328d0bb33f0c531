// The output window (dialog 132): one output file of the last tool, whole, and "Goto Line",
// which jumps in the editing view to the line that the caret's output line names (or asks for
// one) and closes the window.
#pragma once

#include <QDialog>
#include <string>

class CQuilletView;
class QPlainTextEdit;
class QPushButton;

class COutputDlg : public QDialog {
  public:
    // `title` is the file's name ("latex-stdout.txt"); `view` receives Goto Line.
    COutputDlg(const QString& title, const std::string& path, CQuilletView* view,
               QWidget* parent = nullptr);

    QPlainTextEdit* edit;      // 1018
    QPushButton* close_button; // 1 "Close"
    QPushButton* goto_button;  // 1024 "Goto Line"

    // The output line in which the caret stands, at most 512 characters.
    std::string caret_line() const;
    void OnGotoLine();

  private:
    CQuilletView* view_;
};
