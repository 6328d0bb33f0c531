// SPDX-License-Identifier: MIT
// CMainFrame: the main window. It builds the menu bar, accelerators, the command bar's tool
// buttons and the status bar from the resource tables, owns the document and its view, and
// carries out the framework's file commands (New, Open, Save, Save As, the recent-file list of
// four entries, Exit: each asking to save a modified document first) and "TeX Options...".
// Every command is known by its number: command(id) runs it as the menu does.
#pragma once

#include "editor/text_file.h"

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

class CErrorPane;
class CStructurePane;
class CQuilletDoc;
class CQuilletView;
class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow {
  public:
    CMainFrame();
    ~CMainFrame() override;

    CQuilletView* GetActiveView() const { return view_; }
    CQuilletDoc* GetActiveDocument() const { return doc_.get(); }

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
    bool SaveModified(); // false: the user cancelled
    bool OnFileNew();
    bool OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    // Run TeX's save: as Save, but a document without unsaved edits is not written (a file
    // changed on disk meanwhile is read again instead).
    bool SaveBeforeRun();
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
    // Every `ms` (60 s unless a test says otherwise) a document with unsaved changes is written
    // to its recovery file; one without has none.
    void set_autosave_interval(int ms);
    void autosave();
    // At start-up: offers the recovery files an earlier run left, newest first; Yes puts the
    // text back into its document (as changed), No deletes the file. Stops after one restore.
    void offer_recovery();
    // For a window that offers nothing at its start (tests): recovery files from now on.
    void skip_recovery_offer() { recovery_checked_ = true; }

    // A document file that another program changed, replaced or removed: one without unsaved
    // edits is read again (the caret keeps its line); for one with unsaved edits the user is
    // asked once for each new state of the file whether to reload it, keep their text or save
    // it under another name. Runs when the file or its folder changes and when the window is
    // activated; while a tool runs, afterwards.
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
    bool SaveAsInsteadOf(const QString& read_only);
    void update_caret();
    // Watches the document's file and its folder (after every open, save and new document).
    void watch_document();
    // Save's question when the file changed on disk since it was read: true to write anyway.
    bool confirm_overwrite();
    // The document leaves the window (saved, or its changes given up): its recovery file goes.
    void forget_recovery();
    void forget_recovery_of(const std::string& path);
    void build_menus();
    void build_command_bar();
    void rebuild_recent_menu();
    void write_recent_files(QStringList files);

    CQuilletView* view_;
    std::unique_ptr<CQuilletDoc> doc_;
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
    editor::FileStamp asked_about_; // the disk state the user was last asked about
};
