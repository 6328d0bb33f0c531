// SPDX-License-Identifier: MIT
#include "platform/qtbox/qt_message_box.h"

#include <QMessageBox>
#include <QString>

#include "platform/runtime/message_box.h"

namespace qtbox {

// Translates the flags in type into a QMessageBox, blocks in exec until it is answered, and maps
// the pressed button back to an ID. The icon is read from bits 4 to 7 and the button set from bits
// 0 to 3, independently of each other; higher bits are ignored.
int run_message_box(QWidget* parent, const QString& text, const QString& caption, unsigned type) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    // MB_OK lands here, as does a button set without a case above.
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // No listed button came back, so the answer depends on the requested set: MB_OK has no
        // cancel to report.
        return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
}

} // namespace qtbox
