// The error list as a pane beside the text: the errors, warnings and boxes of the last TeX run's
// log, updated after every run and build. Activating an entry (Enter, a double click) goes to
// its file and line, TeX's names taken from the folder of the document it ran on. The frame
// docks it below the text; the user may move, float or close it (TeX menu, "Error List").
#pragma once

#include "editor/latex_log.h"

#include <QDockWidget>
#include <string>

class CQuilletView;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// Fills a list with the log's entries (Kind, Place, Message; each item's index in the summary
// as its user data) and returns the item to start on: the first error, else the first entry.
QTreeWidgetItem* fill_log_entries(QTreeWidget* list, const editor::LogSummary& summary);
// The list's columns and look, as the output window and the pane share them.
void set_up_log_list(QTreeWidget* list);

class CErrorPane : public QDockWidget {
  public:
    explicit CErrorPane(CQuilletView* view, QWidget* parent = nullptr);

    // The log of a run on `document` (empty summary: nothing to list).
    void show_log(const editor::LogSummary& summary, const std::string& document);
    void OnEntry(QTreeWidgetItem* item);
    // The view entries are opened from: the window's active one.
    void set_view(CQuilletView* view) { view_ = view; }

    QLabel* counts;
    QTreeWidget* entries;

  private:
    CQuilletView* view_;
    editor::LogSummary summary_;
    std::string document_;
};
