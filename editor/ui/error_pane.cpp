/*
 * Shows the entries of a TeX log in a tree and takes the user from an entry to its place in the
 * source. show_log keeps a copy of the summary and fills the tree from it; a row carries its index
 * into that summary, which OnEntry reads back to find the file and line. Copy and rows must
 * therefore change together. The document kept by the same call goes along to goto_place with the
 * entry's file name.
 */
#include "editor/ui/error_pane.h"

#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using quillet_ui::qs;

void set_up_log_list(QTreeWidget* list) {
    list->setColumnCount(3);
    list->setHeaderLabels({"Kind", "Place", "Message"});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

// Clearing the list deletes the old items, so pointers to them end here. With no entries the
// result is null, and show_log then sets no current item.
QTreeWidgetItem* fill_log_entries(QTreeWidget* list, const editor::LogSummary& summary) {
    list->clear();
    QTreeWidgetItem* first = nullptr;
    QTreeWidgetItem* first_error = nullptr;
    for (size_t i = 0; i < summary.entries.size(); ++i) {
        const editor::LogEntry& e = summary.entries[i];
        const char* kind = e.kind == editor::LogKind::error     ? "Error"
                           : e.kind == editor::LogKind::warning ? "Warning"
                                                                : "Box";
        std::string place = e.file;
        if (e.line >= 0) place += (place.empty() ? "line " : ":") + std::to_string(e.line);
        auto* item = new QTreeWidgetItem(list, {kind, qs(place), qs(e.text)});
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        if (e.kind == editor::LogKind::error) {
            item->setForeground(0, QColor(0xB0, 0x00, 0x00));
            if (!first_error) first_error = item;
        }
        if (!first) first = item;
    }
    return first_error ? first_error : first;
}

CErrorPane::CErrorPane(CQuilletView* view, QWidget* parent)
    : QDockWidget("Error List", parent), counts(new QLabel(this)), entries(new QTreeWidget(this)),
      view_(view) {
    setObjectName("ErrorList");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(counts);
    layout->addWidget(entries, 1);
    setWidget(body);
    set_up_log_list(entries);
    counts->setText("No TeX run yet");
    connect(entries, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { OnEntry(item); });
}

void CErrorPane::show_log(const editor::LogSummary& summary, const std::string& document) {
    summary_ = summary;
    document_ = document;
    counts->setText(qs(editor::count_text(summary)));
    entries->setCurrentItem(fill_log_entries(entries, summary));
}

void CErrorPane::OnEntry(QTreeWidgetItem* item) {
    if (!item || !view_) return;
    size_t i = static_cast<size_t>(item->data(0, Qt::UserRole).toInt());
    if (i >= summary_.entries.size()) return;
    const editor::LogEntry e = summary_.entries[i]; // a copy: opening a file may refill the list
    goto_place(view_, e.file, e.line, false, document_);
    view_->setFocus(); // the view of the file gone to: the window makes it the pane's
}
