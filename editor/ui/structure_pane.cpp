#include "editor/ui/structure_pane.h"

#include "editor/tex_editing.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <vector>

using quillet_ui::qs;

namespace {
// How deep an entry of each kind sits; labels and inputs go under whatever comes before them.
int depth_of(editor::OutlineKind kind) {
    switch (kind) {
    case editor::OutlineKind::part:
        return 0;
    case editor::OutlineKind::chapter:
        return 1;
    case editor::OutlineKind::section:
        return 2;
    case editor::OutlineKind::subsection:
        return 3;
    case editor::OutlineKind::subsubsection:
        return 4;
    case editor::OutlineKind::paragraph:
        return 5;
    default:
        return 6;
    }
}

QString label_of(const editor::OutlineEntry& e) {
    switch (e.kind) {
    case editor::OutlineKind::label:
        return "label: " + qs(e.text);
    case editor::OutlineKind::input:
        return "input: " + qs(e.text);
    default:
        return qs(e.text);
    }
}
} // namespace

CStructurePane::CStructurePane(CQuilletView* view, QWidget* parent)
    : QDockWidget("Structure", parent), entries(new QTreeWidget(this)), view_(view),
      later_(new QTimer(this)) {
    setObjectName("Structure");
    setWidget(entries);
    entries->setHeaderHidden(true);
    entries->setUniformRowHeights(true);
    later_->setSingleShot(true);
    later_->setInterval(300);
    connect(later_, &QTimer::timeout, this, &CStructurePane::refresh);
    set_view(view);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) refresh();
    });
    connect(entries, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        if (!item) return;
        goto_line(view_, item->data(0, Qt::UserRole).toInt());
        view_->setFocus();
    });
}

void CStructurePane::set_view(CQuilletView* view) {
    disconnect(changes_);
    view_ = view;
    changes_ = connect(view_->document(), &QTextDocument::contentsChanged, this, [this]() {
        if (!isHidden()) later_->start();
    });
    if (!isHidden()) refresh();
}

void CStructurePane::refresh() {
    later_->stop();
    entries->clear();
    std::vector<std::pair<int, QTreeWidgetItem*>> open; // the chain of entries above, by depth
    for (const editor::OutlineEntry& e :
         editor::document_outline(quillet_ui::ss(view_->toPlainText()))) {
        int depth = depth_of(e.kind);
        while (!open.empty() && open.back().first >= depth)
            open.pop_back();
        auto* item =
            open.empty() ? new QTreeWidgetItem(entries) : new QTreeWidgetItem(open.back().second);
        item->setText(0, label_of(e));
        item->setData(0, Qt::UserRole, e.line);
        open.emplace_back(depth, item);
    }
    entries->expandAll();
}
