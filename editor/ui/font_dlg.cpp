// SPDX-License-Identifier: MIT
#include "editor/ui/font_dlg.h"

#include "editor/profile.h"
#include "editor/ui/ui_support.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using quillet_ui::qs;
using quillet_ui::ss;

CFontDlg::CFontDlg(QWidget* parent)
    : QDialog(parent), faces(new QComboBox(this)), sizes(new QComboBox(this)),
      sample(new QLabel("ABCDEFGHIJKLMNOPQRSTUVW", this)) {
    setWindowTitle("Font");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow("Font:", faces);
    form->addRow("Size:", sizes);
    layout->addLayout(form);
    layout->addWidget(sample);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    editor::EditorFont current = editor::read_editor_font();
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    faces->addItems(families);
    int at = faces->findText(qs(current.name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored face that this display lacks falls back to the first family in the list.
    faces->setCurrentIndex(at >= 0 ? at : 0);
    fill_sizes(current.size);
    redraw_sample();

    // The activated signal fires for the user's choices and not for changes made by code, so
    // refilling the sizes here does not set off the handler below. size() is read before
    // fill_sizes clears the list, which keeps the chosen size.
    connect(faces, &QComboBox::activated, this, [this](int) {
        fill_sizes(size());
        redraw_sample();
    });
    connect(sizes, &QComboBox::activated, this, [this](int) { redraw_sample(); });
}

QString CFontDlg::face() const {
    return faces->currentText();
}
int CFontDlg::size() const {
    return sizes->currentText().toInt();
}

// Offers 6 to 12 and selects the given size; one outside the list, such as 14, selects 6.
void CFontDlg::fill_sizes(int size) {
    sizes->clear();
    for (int s = 6; s <= 12; ++s)
        sizes->addItem(QString::number(s));
    int at = sizes->findText(QString::number(size));
    sizes->setCurrentIndex(at >= 0 ? at : 0);
}

void CFontDlg::redraw_sample() {
    sample->setFont(quillet_ui::editing_font(face(), size()));
}

// The settings are taken from what the lists show, so a fallback face or size is written as well.
// Cancel goes through reject and writes nothing.
void CFontDlg::accept() {
    editor::EditorFont f;
    f.name = ss(face());
    f.size = size();
    editor::write_editor_font(f);
    QDialog::accept();
}
