// SPDX-License-Identifier: MIT
// "Generate Fonts" (dialog 133): font name, Metafont mode, DPI, Base DPI and Mag. Mag is always
// recomputed as DPI / Base DPI (on opening, when DPI or Base DPI loses the focus, and on OK),
// so what the user types into it is replaced. OK writes the "FontGen" keys.
#pragma once

#include "editor/font_generation.h"

#include <QDialog>

class QLineEdit;

class CGenerateFontsDlg : public QDialog {
  public:
    explicit CGenerateFontsDlg(QWidget* parent = nullptr);

    QLineEdit* font_name; // 1011
    QLineEdit* mode;      // 1003
    QLineEdit* dpi;       // 1005
    QLineEdit* base_dpi;  // 1006
    QLineEdit* mag;       // 1004

    // The settings after OK.
    editor::FontGenSettings m_settings;

    // Takes the fields (a refused one gets its message); then Mag = DPI / Base DPI when the
    // Base DPI is at least 1. False when a field was refused.
    bool recompute_mag();
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool take_fields(int& dpi_value, int& base_value, double& mag_value);
};
