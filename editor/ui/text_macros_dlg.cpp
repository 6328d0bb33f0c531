// SPDX-License-Identifier: MIT
#include "editor/ui/text_macros_dlg.h"

#include "editor/ui/ui_support.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

using quillet_ui::qs;
using quillet_ui::ss;

CTextMacrosDlg::CTextMacrosDlg(QWidget* parent)
    : QDialog(parent), names(new QComboBox(this)), text(new QPlainTextEdit(this)),
      insert_button(new QPushButton("Insert", this)),
      delete_button(new QPushButton("Delete", this)) {
    setWindowTitle("TextMacros");
    auto* layout = new QVBoxLayout(this);
    names->setEditable(true);
    names->setInsertPolicy(QComboBox::NoInsert); // the list is kept sorted by the macro store
    layout->addWidget(names);
    layout->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(insert_button);
    row->addWidget(delete_button);
    layout->addLayout(row);
    insert_button->setDefault(true);
    // An auto-default button takes over the Return key when it gets the focus; Delete must not.
    delete_button->setAutoDefault(false);
    connect(insert_button, &QPushButton::clicked, this, &CTextMacrosDlg::OnInsert);
    connect(delete_button, &QPushButton::clicked, this, &CTextMacrosDlg::OnDelete);
    connect(names, &QComboBox::activated, this, &CTextMacrosDlg::OnSelect);

    list_ = editor::load_macros();
    fill_names();
    // Adding the first name to an empty box selects it. This undoes that, so the dialog opens
    // blank unless the last macro is still in the list.
    names->setCurrentIndex(-1);
    names->setEditText(QString());
    std::string last = editor::last_macro_name();
    int found = editor::find_macro(list_, last);
    if (found >= 0) {
        names->setEditText(qs(last));
        text->setPlainText(quillet_ui::widget_text_from_crlf(list_.entries[found].text));
    }
}

// Rows follow the order of list_.entries, because OnSelect uses the row as an index into them.
// Call it after each change of the list while the dialog stays open.
void CTextMacrosDlg::fill_names() {
    names->clear();
    for (const auto& e : list_.entries)
        names->addItem(qs(e.name));
}

void CTextMacrosDlg::OnSelect(int index) {
    if (index >= 0 && index < static_cast<int>(list_.entries.size()))
        text->setPlainText(quillet_ui::widget_text_from_crlf(list_.entries[index].text));
}

void CTextMacrosDlg::OnInsert() {
    // toRawText keeps no-break spaces, which toPlainText would turn into plain ones. Its paragraph
    // separators become line ends in crlf_text_from_widget. m_text is set before accept, as the
    // caller reads it after the dialog closes.
    m_text = quillet_ui::crlf_text_from_widget(text->document()->toRawText());
    editor::store_macro(list_, ss(names->currentText()), m_text);
    accept();
}

void CTextMacrosDlg::OnDelete() {
    editor::delete_macro(list_, ss(names->currentText()));
    fill_names();
    // Refilling selects the first remaining macro, so the fields are blanked again.
    names->setCurrentIndex(-1);
    names->setEditText(QString());
    text->clear();
}
