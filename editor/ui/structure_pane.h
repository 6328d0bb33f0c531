// The structure pane: the document's parts, chapters, sections, labels and input files as a
// tree (sections under their chapter, labels and inputs under their section), kept up to date
// a moment after the text changes. Activating an entry puts the caret on its line. The frame
// docks it left of the text, hidden until the user shows it (TeX menu, "Structure").
//
// While it is shown, the pane keeps the entries of the whole text and reads again only the
// lines an edit touched (the entries after them move by the lines it added or removed); the
// whole text is read when the pane is shown, for another document, and after an edit of very
// many lines.
#pragma once

#include "editor/tex_editing.h"

#include <QDockWidget>
#include <vector>

class CQuilletView;
class QTimer;
class QTreeWidget;

class CStructurePane : public QDockWidget {
  public:
    explicit CStructurePane(CQuilletView* view, QWidget* parent = nullptr);

    // Reads the text again now (otherwise 300 ms after the last change).
    void refresh();
    // The view whose text the pane shows (the window's active one); read at once when shown.
    void set_view(CQuilletView* view);

    QTreeWidget* entries;

  private:
    // Takes an edit of the text into the kept entries.
    void take_change(int position, int added);
    void read_all();

    CQuilletView* view_;
    QTimer* later_;
    QMetaObject::Connection changes_;        // of the view's text
    std::vector<editor::OutlineEntry> kept_; // of the whole text, by line
    bool kept_valid_ = false;
    int kept_lines_ = 0;                      // the line count they are for
    std::vector<editor::OutlineEntry> shown_; // what the tree shows
};
