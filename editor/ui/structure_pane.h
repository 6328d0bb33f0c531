// The structure pane: the document's parts, chapters, sections, labels and input files as a
// tree (sections under their chapter, labels and inputs under their section), kept up to date
// a moment after the text changes. Activating an entry puts the caret on its line. The frame
// docks it left of the text, hidden until the user shows it (TeX menu, "Structure").
#pragma once

#include <QDockWidget>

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
    CQuilletView* view_;
    QTimer* later_;
    QMetaObject::Connection changes_; // of the view's text
};
