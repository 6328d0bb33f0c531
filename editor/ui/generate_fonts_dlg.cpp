// SPDX-License-Identifier: MIT
#include "editor/ui/generate_fonts_dlg.h"

#include "editor/messages.h"
#include "editor/ui/dialog_fields.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/message_box.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using quillet_ui::qs;
using quillet_ui::ss;

// Mag as the framework shows a number: fifteen significant digits, so 55 / 600 reads
// 0.0916666666666667 and the resolution it gives is plain to see.
static QString mag_text(double mag) {
    return QString::number(mag, 'g', 15);
}

CGenerateFontsDlg::CGenerateFontsDlg(QWidget* parent)
    : QDialog(parent), font_name(new QLineEdit(this)), mode(new QLineEdit(this)),
      dpi(new QLineEdit(this)), base_dpi(new QLineEdit(this)), mag(new QLineEdit(this)) {
    setWindowTitle("Generate Fonts");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow("FontName:", font_name);
    form->addRow("Mode:", mode);
    form->addRow("DPI", dpi);
    form->addRow("Base DPI", base_dpi);
    form->addRow("Mag:", mag);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel takes no focus, so leaving a refused field for Cancel does not first check it.
    buttons->button(QDialogButtonBox::Cancel)->setFocusPolicy(Qt::NoFocus);
    dpi->installEventFilter(this);
    base_dpi->installEventFilter(this);

    m_settings = editor::read_fontgen_settings();
    font_name->setText(qs(m_settings.font_name));
    mode->setText(qs(m_settings.mode));
    dpi->setText(QString::number(m_settings.dpi));
    base_dpi->setText(QString::number(m_settings.base_dpi));
    mag->setText(mag_text(m_settings.mag));
    recompute_mag();
}

bool CGenerateFontsDlg::take_fields(int& dpi_value, int& base_value, double& mag_value) {
    return quillet_ui::take_int(dpi, 0, 1200, dpi_value) &&
           quillet_ui::take_int(base_dpi, 0, 1200, base_value) &&
           quillet_ui::take_double(mag, 0.0, 10.0, mag_value);
}

bool CGenerateFontsDlg::recompute_mag() {
    int d = 0;
    int b = 0;
    double m = 0;
    if (!take_fields(d, b, m)) return false;
    // With a Base DPI of 0 Mag is undefined: the field keeps what it shows.
    if (b >= 1) {
        m_settings.mag = editor::mag_for(d, b);
        mag->setText(mag_text(m_settings.mag));
    }
    return true;
}

bool CGenerateFontsDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only the user's moves count: the focus also goes when a message box opens.
    if (event->type() == QEvent::FocusOut && (watched == dpi || watched == base_dpi)) {
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            recompute_mag();
    }
    return QDialog::eventFilter(watched, event);
}

void CGenerateFontsDlg::accept() {
    int d = 0;
    int b = 0;
    double typed = 0;
    if (!take_fields(d, b, typed)) return;
    if (b < 1) {
        MessageBox(nullptr, editor::base_dpi_too_small, editor::message_caption,
                   MB_OK | MB_ICONEXCLAMATION);
        base_dpi->setFocus();
        base_dpi->selectAll();
        return;
    }
    double m = editor::mag_for(d, b);
    mag->setText(mag_text(m));
    // The recomputed Mag is checked too: Enter in the Base DPI field recomputes nothing before.
    double checked = 0;
    if (!quillet_ui::take_double(mag, 0.0, 10.0, checked)) return;
    m_settings.font_name = ss(font_name->text());
    m_settings.mode = ss(mode->text());
    m_settings.dpi = d;
    m_settings.base_dpi = b;
    m_settings.mag = m;
    editor::write_fontgen_settings(m_settings);
    QDialog::accept();
}
