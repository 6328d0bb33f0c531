// SPDX-License-Identifier: MIT
// The editing-font dialog (dialog 131): a face from the display's font families, a size from
// 6 to 12, and a sample in the chosen font. OK writes FontName and FontSize to "Options".
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

class CFontDlg : public QDialog {
  public:
    explicit CFontDlg(QWidget* parent = nullptr);

    QComboBox* faces; // 1011, sorted
    QComboBox* sizes; // 1012
    QLabel* sample;   // 1014

    void accept() override;

    // The face and size chosen now.
    QString face() const;
    int size() const;

  private:
    void fill_sizes(int size);
    void redraw_sample();
};
