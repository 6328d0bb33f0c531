/*
 * Shows a document's outline as a tree and keeps it in step with edits at little cost. Each change
 * of the text reaches take_change, which patches kept_ and restarts the timer; after a pause of
 * 300 ms refresh compares kept_ with shown_ and rebuilds the tree only if they differ. kept_ must
 * stay sorted by line and agree with kept_lines_, since take_change finds and shifts entries by
 * them. Whenever kept_valid_ is false, the next refresh goes through read_all.
 */
#include "editor/ui/structure_pane.h"

#include "editor/tex_editing.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"

#include <QHeaderView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>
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
        // The greatest depth: entries of this kind are siblings of each other and never become a
        // parent.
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
    // Edits made while the pane is hidden only clear kept_valid_, so the tree has to catch up when
    // it appears.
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
    // Otherwise edits of the former document would still arrive and be applied to the entries of
    // the new one.
    disconnect(changes_);
    view_ = view;
    kept_valid_ = false;
    changes_ = connect(view_->document(), &QTextDocument::contentsChange, this,
                       [this](int position, int, int added) { take_change(position, added); });
    if (!isHidden()) refresh();
}

namespace {
// The entries of one line (number from 1).
void read_line(const QTextBlock& block, std::vector<editor::OutlineEntry>& into) {
    for (editor::OutlineEntry& e : editor::document_outline(quillet_ui::ss(block.text()))) {
        e.line = block.blockNumber() + 1;
        into.push_back(std::move(e));
    }
}

bool same(const std::vector<editor::OutlineEntry>& a, const std::vector<editor::OutlineEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.kind == y.kind && x.line == y.line && x.text == y.text;
    });
}

// More lines than this in one edit: the whole text is read again.
constexpr int lines_read_by_edit = 2000;
} // namespace

void CStructurePane::take_change(int position, int added) {
    if (isHidden()) {
        kept_valid_ = false;
        return;
    }
    // Starting a running timer begins its 300 ms again, so steady typing does not rebuild the tree
    // at each key.
    later_->start();
    if (!kept_valid_) return;
    QTextDocument* text = view_->document();
    int lines = text->blockCount();
    int moved = lines - kept_lines_; // lines the edit added (or, below 0, removed)
    kept_lines_ = lines;
    // characterCount includes the final paragraph separator, so its value less 1 is the last
    // position findBlock accepts; the reported end is held to that.
    int end = std::min(position + added, text->characterCount() - 1);
    QTextBlock first = text->findBlock(position);
    QTextBlock last = text->findBlock(end);
    if (!first.isValid() || !last.isValid() ||
        last.blockNumber() - first.blockNumber() > lines_read_by_edit) {
        kept_valid_ = false;
        return;
    }
    // Lines first..last (from 1) now stand where first..last - moved stood.
    int from = first.blockNumber() + 1;
    int old_to = last.blockNumber() + 1 - moved;
    auto begin = std::lower_bound(kept_.begin(), kept_.end(), from,
                                  [](const editor::OutlineEntry& e, int l) { return e.line < l; });
    auto stop = std::upper_bound(begin, kept_.end(), old_to,
                                 [](int l, const editor::OutlineEntry& e) { return l < e.line; });
    // Done before the erase, which makes stop invalid.
    for (auto it = stop; it != kept_.end(); ++it)
        it->line += moved;
    std::vector<editor::OutlineEntry> read;
    for (QTextBlock b = first;; b = b.next()) {
        read_line(b, read);
        if (b == last) break;
    }
    // The new entries go in where the old ones stood, which keeps kept_ sorted for the next binary
    // search.
    auto at = kept_.erase(begin, stop);
    kept_.insert(at, std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
}

void CStructurePane::read_all() {
    kept_.clear();
    QTextDocument* text = view_->document();
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next())
        read_line(b, kept_);
    kept_lines_ = text->blockCount();
    kept_valid_ = true;
}

void CStructurePane::refresh() {
    // A direct call does the pending run's work, so the timer is dropped.
    later_->stop();
    if (!kept_valid_) read_all();
    // Leaving an equal tree alone keeps the user's selection and folded branches, which clear
    // would lose.
    if (same(kept_, shown_) && entries->topLevelItemCount() > 0) return;
    shown_ = kept_;
    entries->clear();
    // Depths grow strictly along the chain. After a chapter (1), a section (2) and a label (6),
    // the next section pops the label and the old section and goes under the chapter. With nothing
    // shallower open, an entry goes to the top level.
    std::vector<std::pair<int, QTreeWidgetItem*>> open; // the chain of entries above, by depth
    for (const editor::OutlineEntry& e : shown_) {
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
