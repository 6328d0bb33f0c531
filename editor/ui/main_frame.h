// SPDX-License-Identifier: MIT
// CMainFrame: the main window. It builds the menu bar, accelerators, the command bar's tool
// buttons and the status bar from the resource tables, owns the open documents (one tab each,
// each with its view, its undo, caret, unsaved state, file watch and recovery file), and
// carries out the framework's file commands (New, Open, Close, Save, Save As, the recent-file
// list of four entries, Exit: closing asks to save a modified document first) and "TeX
// Options...". The menu's commands act on the active document, the current tab.
// Every command is known by its number: command(id) runs it as the menu does.
#pragma once

#include "editor/text_file.h"

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class CErrorPane;
class CStructurePane;
class CQuilletDoc;
class CQuilletView;
class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow {
  public:
    CMainFrame();
    ~CMainFrame() override;

    CQuilletView* GetActiveView() const { return view_; }
    CQuilletDoc* GetActiveDocument() const { return doc_; }

    // The open documents, in the order of their tabs (there is always at least one).
    int document_count() const;
    CQuilletDoc* document_at(int index) const;
    int active_index() const;
    void activate(int index);
    // The document open for `path` (any spelling of the same file), or nullptr.
    CQuilletDoc* document_for(const QString& path) const;
    QTabWidget* tabs() const { return tabs_; }
    // File Close: the document at `index` leaves the window, after asking to save it when it has
    // unsaved edits; false when the user cancelled. The last one is replaced by a new document.
    bool close_document(int index);

    // Runs a command by number; false when nothing handles it.
    bool command(int id);
    // The action of a command (menu item, accelerator, tool button), or nullptr.
    QAction* action(int id) const;
    QToolBar* command_bar() const { return bar_; }
    // The error list pane (docked below the text; shown once a run has something to list).
    CErrorPane* error_pane() const { return errors_; }
    CStructurePane* structure_pane() const { return structure_; }
    // File Reload: the file read again; unsaved changes are given up only when the user agrees.
    bool OnFileReload();
    // The step of a build that is running now ("Build: bibtex"), for the status line while its
    // program runs; empty when no build runs.
    void set_build_step(const QString& step) { build_step_ = step; }
    const QString& build_step() const { return build_step_; }

    // The framework's document handling.
    bool SaveModified(); // the active document; false: the user cancelled
    // A new document in a tab of its own (the active one when that is an empty, unnamed and
    // unchanged document).
    bool OnFileNew();
    bool OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    // Run TeX's save: as Save, but a document without unsaved edits is not written (a file
    // changed on disk meanwhile is read again instead).
    // The other open documents with unsaved edits and a name are saved as well: the run may
    // read any of them.
    bool SaveBeforeRun();
    // Opens a file in a tab of its own; a file open already is made the active document (and
    // read again when it has no unsaved edits).
    bool OpenDocumentFile(const QString& path);
    // The file named at start-up: opened, or, when there is no such file, a new empty document
    // of that name that the first save creates.
    bool OpenOrCreateDocumentFile(const QString& path);
    void OnTeXOptions();
    void OnAppAbout();

    // The recent-file list, newest first (at most four).
    QStringList recent_files() const;
    void add_recent_file(const QString& path);
    void remove_recent_file(const QString& path);

    void update_title();
    // While the editor waits for a tool: the text is read-only and every command but Stop is
    // off (the window keeps painting and the menus open); afterwards all is as before, and a
    // close asked for meanwhile (which stopped the tool) goes on.
    void set_busy(bool busy);
    // Whether the window closes as soon as the running tool has ended.
    bool close_pending() const { return close_after_run_; }

    // The status line's text after a tool run ("latex: 1 page, 0 errors, 2 warnings").
    void set_run_result(const QString& text);
    QString run_result() const;
    // Every `ms` (60 s unless a test says otherwise) each document with unsaved changes is
    // written to its recovery file; one without has none.
    void set_autosave_interval(int ms);
    void autosave();
    // At start-up: offers the recovery files an earlier run left, newest first; Yes puts the
    // text back into its document (as changed, in a tab of its own), No deletes the file.
    void offer_recovery();
    // For a window that offers nothing at its start (tests): recovery files from now on.
    void skip_recovery_offer() { recovery_checked_ = true; }

    // Document files that another program changed, replaced or removed: one without unsaved
    // edits is read again (the caret keeps its line); for one with unsaved edits the user is
    // asked (on its tab) once for each new state of the file whether to reload it, keep their
    // text or save it under another name. Runs when a file or its folder changes and when the
    // window is activated; while a tool runs, afterwards.
    void check_disk_file();
    // The question above (a QMessageBox run through the dialog runner).
    static constexpr const char* reload_button = "&Reload";
    static constexpr const char* keep_button = "&Keep Mine";
    static constexpr const char* save_as_button = "Save &As...";

    // The caret's place in the status bar: "Ln 3, Col 7" (both from 1).
    QString caret_text() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Tab;
    Tab* add_tab();
    Tab* active_tab() const;
    Tab* tab_of(const QWidget* view) const;
    // An empty, unnamed, unchanged document that a New or an Open may take the place of.
    bool pristine(const Tab& tab) const;
    void on_tab_changed();
    // The tab's document becomes a new, empty, unnamed one.
    void start_new_document(Tab& tab);
    void update_tab_label(Tab& tab);
    void check_disk_file_of(Tab& tab);
    // The recovery file's slot of an unnamed document: the lowest no other one uses.
    int free_unnamed_slot(const Tab* except) const;
    bool SaveAsInsteadOf(const QString& read_only);
    void update_caret();
    // Watches the documents' files and folders (after every open, save, close and new document).
    void watch_document();
    // Save's question when the file changed on disk since it was read: true to write anyway.
    bool confirm_overwrite();
    // The document leaves the window (saved, or its changes given up): its recovery file goes.
    void forget_recovery();
    void forget_recovery_of(const std::string& path, int unnamed_slot);
    void build_menus();
    void build_command_bar();
    void rebuild_recent_menu();
    void write_recent_files(QStringList files);

    QTabWidget* tabs_ = nullptr;
    std::vector<std::unique_ptr<Tab>> open_;
    CQuilletView* view_ = nullptr; // the active tab's
    CQuilletDoc* doc_ = nullptr;
    QToolBar* bar_ = nullptr;
    QLabel* ready_ = nullptr;
    QLabel* caret_ = nullptr;
    QTimer* autosave_ = nullptr;
    // Until the last run's recovery files have been offered, none is written or removed.
    bool recovery_checked_ = false;
    std::map<int, QAction*> actions_;
    QMenu* file_menu_ = nullptr;
    QAction* recent_placeholder_ = nullptr;
    std::vector<QAction*> recent_actions_;
    std::map<QAction*, bool> enabled_before_busy_;
    bool close_after_run_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    CErrorPane* errors_ = nullptr;
    CStructurePane* structure_ = nullptr;
    QString build_step_;
    bool checking_disk_ = false;
    bool check_after_run_ = false;
};
