// SPDX-License-Identifier: MIT
#include "editor/ui/main_frame.h"

#include "editor/messages.h"
#include "editor/profile.h"
#include "editor/recovery.h"
#include "editor/resources/resources.h"
#include "editor/text_file.h"
#include "editor/ui/about_dlg.h"
#include "editor/ui/error_pane.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/structure_pane.h"
#include "editor/ui/tex_options_dlg.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <ctime>

using namespace quillet_res;
using quillet_ui::qs;
using quillet_ui::ss;

namespace {
// The count sets the range of menu commands, the number of profile keys and the length of the
// stored list, so these stay in step.
constexpr int recent_file_count = 4;
const char* const recent_section = "Recent File List";
} // namespace

// One open document: its view (the tab's page) and what the window keeps for it.
struct CMainFrame::Tab {
    // Not owned here: the view is a child of the tab widget, and whoever drops a tab while the
    // window lives deletes the view as well.
    CQuilletView* view = nullptr;
    std::unique_ptr<CQuilletDoc> doc;
    editor::FileStamp asked_about; // the disk state the user was last asked about
    int unnamed_slot = 0;          // its recovery file's, while it has no name
};

CMainFrame::CMainFrame() {
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->setTabBarAutoHide(true); // one document looks as it always did
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus); // the keys stay in the text
    setCentralWidget(tabs_);
    // The first tab comes before the signal connections and the panes: add_tab itself sets view_
    // and doc_ when there is no view yet, and the panes below are constructed with view_.
    add_tab();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int) { on_tab_changed(); });
    connect(tabs_, &QTabWidget::tabCloseRequested, this,
            [this](int index) { close_document(index); });
    errors_ = new CErrorPane(view_, this);
    addDockWidget(Qt::BottomDockWidgetArea, errors_);
    errors_->hide();
    structure_ = new CStructurePane(view_, this);
    addDockWidget(Qt::LeftDockWidgetArea, structure_);
    structure_->hide();
    // The menus connect to the visibility of both panes, so the panes must exist by now; the
    // command bar in turn takes its actions from the ones made for the menus.
    build_menus();
    build_command_bar();
    ready_ = new QLabel(resource_string(AFX_IDS_IDLEMESSAGE), this);
    statusBar()->addWidget(ready_, 1);
    caret_ = new QLabel(this);
    statusBar()->addPermanentWidget(caret_);
    update_caret();
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this,
            [this](const QString&) { check_disk_file(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString&) { check_disk_file(); });
    autosave_ = new QTimer(this);
    connect(autosave_, &QTimer::timeout, this, [this]() { autosave(); });
    autosave_->start(60 * 1000);
    setWindowIcon(program_icon());
    resize(640, 480);
    update_title();
}

CMainFrame::~CMainFrame() {
    // The panes go first: they hold the active view.
    delete errors_;
    delete structure_;
    errors_ = nullptr;
    structure_ = nullptr;
    // Then the views, while the window's record of its documents is still there; nothing they
    // signal on the way reaches the window.
    disconnect(tabs_, nullptr, this, nullptr);
    // Both the view and its text document have handlers that reach this window, so both are cut
    // off.
    for (const auto& t : open_) {
        disconnect(t->view, nullptr, this, nullptr);
        disconnect(t->view->document(), nullptr, this, nullptr);
    }
    // Deletes the views as children of the tab widget. The document objects in open_ outlive them,
    // since members are destroyed after this body.
    delete tabs_;
    tabs_ = nullptr;
    view_ = nullptr;
    doc_ = nullptr;
}

// Adds an empty document and returns its record without making it active, except for the first
// one. The pointer stays good while the tab is open: the list holds unique_ptrs, so its growth
// moves the pointers and not the records.
CMainFrame::Tab* CMainFrame::add_tab() {
    auto tab = std::make_unique<Tab>();
    tab->view = new CQuilletView(tabs_);
    tab->doc = std::make_unique<CQuilletDoc>(tab->view);
    tab->unnamed_slot = free_unnamed_slot(nullptr);
    CQuilletView* view = tab->view;
    connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this, view]() {
        if (view == view_) update_caret();
    });
    // The handler keeps the view and looks up its record at each signal, so a view whose record
    // has already left open_ is ignored.
    connect(view->document(), &QTextDocument::modificationChanged, this, [this, view](bool) {
        if (Tab* t = tab_of(view)) update_tab_label(*t);
        if (view == view_) update_title();
    });
    Tab* added = tab.get();
    open_.push_back(std::move(tab));
    // Right of the active tab, as a browser opens a link.
    int at = tabs_->count() == 0 ? 0 : tabs_->currentIndex() + 1;
    // With tab 1 of 0 to 2 active, the new tab goes in at 2.
    tabs_->insertTab(at, view, added->doc->GetTitle());
    if (!view_) {
        view_ = view;
        doc_ = added->doc.get();
    }
    return added;
}

// A null view gives null, so document_at and close_document can pass on what the tab widget
// returns for an index out of range.
CMainFrame::Tab* CMainFrame::tab_of(const QWidget* view) const {
    for (const auto& t : open_)
        if (t->view == view) return t.get();
    return nullptr;
}

CMainFrame::Tab* CMainFrame::active_tab() const {
    return tab_of(view_);
}

int CMainFrame::document_count() const {
    return tabs_->count();
}

CQuilletDoc* CMainFrame::document_at(int index) const {
    Tab* t = tab_of(tabs_->widget(index));
    return t ? t->doc.get() : nullptr;
}

int CMainFrame::active_index() const {
    return tabs_->indexOf(view_);
}

// The tab widget reports the change before setCurrentIndex returns, so view_ and doc_ already name
// the new tab on the next line. Many callers here depend on that. An index out of range does
// nothing.
void CMainFrame::activate(int index) {
    if (index >= 0 && index < tabs_->count()) tabs_->setCurrentIndex(index);
}

CQuilletDoc* CMainFrame::document_for(const QString& path) const {
    if (path.isEmpty()) return nullptr;
    QFileInfo wanted(path);
    QString canonical = wanted.canonicalFilePath();
    QString absolute = QDir::cleanPath(wanted.absoluteFilePath());
    for (const auto& t : open_) {
        QString name = t->doc->GetPathName();
        if (name.isEmpty()) continue;
        QFileInfo info(name);
        // The cleaned absolute path also matches a file that does not exist; the canonical path
        // finds the same file through a link. A missing file has an empty canonical path, and
        // without the check for that any two missing files would count as one.
        if (QDir::cleanPath(info.absoluteFilePath()) == absolute ||
            (!canonical.isEmpty() && info.canonicalFilePath() == canonical))
            return t->doc.get();
    }
    return nullptr;
}

// Such a tab holds nothing to lose, so New and Open use it instead of adding another.
bool CMainFrame::pristine(const Tab& tab) const {
    return tab.doc->GetPathName().isEmpty() && !tab.doc->IsModified() &&
           tab.view->document()->isEmpty();
}

// Finds the lowest number that no other unnamed document holds: with 0 and 2 taken it gives 1.
// Documents with a name do not count, as their recovery files go by the path. The tab in `except`
// is passed over, so it may get its own number again.
int CMainFrame::free_unnamed_slot(const Tab* except) const {
    for (int slot = 0;; ++slot) {
        bool used = false;
        for (const auto& t : open_)
            used |= t.get() != except && t->doc->GetPathName().isEmpty() && t->unnamed_slot == slot;
        if (!used) return slot;
    }
}

// Moves view_, doc_, the panes, the caret display and the title to the tab on show. Apart from the
// first add_tab and the destructor, view_ and doc_ change nowhere else in this class's code here.
void CMainFrame::on_tab_changed() {
    Tab* t = tab_of(tabs_->currentWidget());
    if (!t) return;
    view_ = t->view;
    doc_ = t->doc.get();
    if (errors_) errors_->set_view(view_);
    if (structure_) structure_->set_view(view_);
    update_caret();
    update_title();
}

void CMainFrame::update_tab_label(Tab& tab) {
    int index = tabs_->indexOf(tab.view);
    // The view has no index while it is outside the tab widget, as during its removal.
    if (index < 0) return;
    tabs_->setTabText(index, tab.doc->GetTitle() + (tab.doc->IsModified() ? "*" : ""));
    tabs_->setTabToolTip(index, tab.doc->GetPathName());
}

// Returns false, with the tab still open, when a tool is running, when the user cancels or when
// the save fails. The document is made active first because SaveModified and forget_recovery work
// on doc_.
bool CMainFrame::close_document(int index) {
    Tab* t = tab_of(tabs_->widget(index));
    if (!t || quillet_ui::tool_running()) return false;
    if (t->view != view_) activate(index); // the question names the document on its tab
    if (!SaveModified()) return false;
    forget_recovery();
    if (tabs_->count() == 1) {
        // The window keeps one document: an empty one in place of the last.
        start_new_document(*t);
        view_->setFocus();
        return true;
    }
    // removeTab takes the page out but does not delete it. view_ has to leave this view before it
    // is deleted below, which the following call makes sure of.
    tabs_->removeTab(tabs_->indexOf(t->view)); // the next tab becomes the active one
    on_tab_changed();
    auto it = std::find_if(open_.begin(), open_.end(), [t](const auto& p) { return p.get() == t; });
    // The record leaves open_ before the view is deleted, so a late signal finds no tab. `gone`
    // keeps the document object alive until the function ends, after its view.
    std::unique_ptr<Tab> gone = std::move(*it);
    open_.erase(it);
    delete gone->view;
    watch_document();
    view_->setFocus();
    return true;
}

void CMainFrame::build_menus() {
    size_t count = 0;
    const MenuItem* items = menu_items(count);
    std::map<std::string, QMenu*> menus;
    for (size_t i = 0; i < count; ++i) {
        const MenuItem& item = items[i];
        // A reference into the map: the first item that names a menu creates it, and later items
        // with that name join it. The menus thus stand in the order of their first items.
        QMenu*& menu = menus[item.menu];
        if (!menu) menu = menuBar()->addMenu(item.menu);
        if (std::string(item.text) == "-") {
            menu->addSeparator();
            continue;
        }
        auto* a = new QAction(QString::fromUtf8(item.text), this);
        if (const char* prompt = resource_string(item.command)) {
            QString tip = QString::fromUtf8(prompt);
            // The text up to the first line feed is the status prompt: "Save it\nSave" would give
            // "Save it".
            a->setStatusTip(tip.section('\n', 0, 0));
        }
        int id = item.command;
        connect(a, &QAction::triggered, this, [this, id]() { command(id); });
        menu->addAction(a);
        actions_[id] = a;
        // The place of this item marks where the recent files go; rebuild_recent_menu inserts them
        // before it and needs both pointers.
        if (id == ID_FILE_MRU_FILE1) {
            file_menu_ = menu;
            recent_placeholder_ = a;
            a->setEnabled(false);
        }
    }
    // Accelerators; those without a menu item (the panes) become window actions.
    size_t accel_count = 0;
    const Accelerator* accel = accelerators(accel_count);
    // The keys are gathered per command first, because setShortcuts replaces the whole list and a
    // command may have several.
    std::map<int, QList<QKeySequence>> keys;
    for (size_t i = 0; i < accel_count; ++i)
        keys[accel[i].command].append(QKeySequence(accel[i].keys));
    for (auto& [id, sequences] : keys) {
        QAction* a = action(id);
        if (!a) {
            a = new QAction(this);
            int command_id = id;
            connect(a, &QAction::triggered, this, [this, command_id]() { command(command_id); });
            // A shortcut works only for an action that belongs to a widget, so one without a menu
            // item is added to the window itself.
            addAction(a);
            actions_[id] = a;
        }
        a->setShortcuts(sequences);
    }
    rebuild_recent_menu();
    if (QAction* stop = action(ID_TEX_STOP)) stop->setEnabled(false); // until a tool runs
    if (QAction* outline = action(ID_VIEW_STRUCTURE)) {
        outline->setCheckable(true);
        // The check mark follows isHidden and not the signal's argument, which is also false when
        // the pane is merely covered by another docked in the same place.
        connect(structure_, &QDockWidget::visibilityChanged, outline,
                [this, outline](bool) { outline->setChecked(!structure_->isHidden()); });
    }
    if (QAction* list = action(ID_VIEW_ERROR_LIST)) {
        list->setCheckable(true);
        connect(errors_, &QDockWidget::visibilityChanged, list,
                [this, list](bool) { list->setChecked(!errors_->isHidden()); });
    }
}

// The buttons share the menu's actions, so enabling, check marks and triggering go together. A
// button whose command has no action is left out, which is why this runs after build_menus.
void CMainFrame::build_command_bar() {
    bar_ = addToolBar("Command Bar");
    bar_->setMovable(false);
    size_t count = 0;
    const ToolButton* buttons = tool_buttons(count);
    for (size_t i = 0; i < count; ++i) {
        QAction* a = action(buttons[i].command);
        if (!a) continue;
        a->setIcon(toolbar_image(buttons[i].image));
        a->setIconVisibleInMenu(false); // the images belong to the command bar, not the menus
        if (const char* tip = tooltip_of(buttons[i].command)) a->setToolTip(tip);
        bar_->addAction(a);
    }
}

QAction* CMainFrame::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// The one entry point for menu items, shortcuts and recent files. It returns true for the commands
// it handles itself, even if the user cancelled; other commands go to the active view, whose
// answer is passed on.
bool CMainFrame::command(int id) {
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + recent_file_count) {
        QStringList files = recent_files();
        // The second recent file has index 1. An index past the stored list does nothing, and a
        // file leaves the list only when opening it failed, not when the user cancelled the
        // question before it.
        int index = id - ID_FILE_MRU_FILE1;
        // A file that cannot be opened any more leaves the list, as users of the list expect.
        if (index < files.size() && SaveModified() && !OpenDocumentFile(files[index]))
            remove_recent_file(files[index]);
        return true;
    }
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_FILE_CLOSE:
        close_document(active_index());
        return true;
    case ID_NEXT_DOCUMENT:
    case ID_PREV_DOCUMENT: {
        int n = tabs_->count();
        // Going back adds n - 1 instead of subtracting 1, so the remainder is not taken of a
        // negative number: from tab 0 of 3, (0 + 2) % 3 is 2.
        activate((active_index() + (id == ID_NEXT_DOCUMENT ? 1 : n - 1)) % n);
        view_->setFocus();
        return true;
    }
    case ID_FILE_SAVE:
        OnFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        OnFileSaveAs();
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    case ID_APP_ABOUT:
        OnAppAbout();
        return true;
    case ID_TEX_OPTIONS:
        OnTeXOptions();
        return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        // Two panes at most: the text and the error list.
        if (!errors_->isHidden() && view_->hasFocus())
            errors_->entries->setFocus();
        else
            view_->setFocus();
        return true;
    case ID_VIEW_STRUCTURE:
        structure_->setVisible(structure_->isHidden());
        if (QAction* outline = action(ID_VIEW_STRUCTURE))
            outline->setChecked(!structure_->isHidden());
        return true;
    case ID_FILE_RELOAD:
        OnFileReload();
        return true;
    case ID_VIEW_ERROR_LIST:
        errors_->setVisible(errors_->isHidden());
        if (QAction* list = action(ID_VIEW_ERROR_LIST)) list->setChecked(!errors_->isHidden());
        return true;
    default:
        return view_->on_command(id);
    }
}

// The calls must come in pairs, true then false. A second true would record the disabled states as
// the ones to go back to, and the actions would stay disabled after the run.
void CMainFrame::set_busy(bool busy) {
    for (const auto& t : open_)
        t->view->setReadOnly(busy);
    // The tool runs for the active document: it stays the active one, and stays open.
    tabs_->tabBar()->setEnabled(!busy);
    if (busy) {
        enabled_before_busy_.clear();
        // The recent files are kept outside actions_, so they are added by hand. The map filled
        // below holds plain pointers, so these actions must live until the busy state ends.
        std::vector<QAction*> all = recent_actions_;
        for (auto& [id, a] : actions_)
            all.push_back(a);
        for (QAction* a : all) {
            enabled_before_busy_[a] = a->isEnabled();
            a->setEnabled(false);
        }
        // After the loop, which has just disabled Stop along with the rest.
        if (QAction* stop = action(ID_TEX_STOP)) stop->setEnabled(true);
        return;
    }
    for (auto& [a, enabled] : enabled_before_busy_)
        a->setEnabled(enabled);
    enabled_before_busy_.clear();
    if (QAction* stop = action(ID_TEX_STOP)) stop->setEnabled(false);
    // A disk change noticed during the run was put off to now. The check waits for the event loop,
    // so its questions do not open inside the code that is ending the run.
    if (check_after_run_) {
        check_after_run_ = false;
        QTimer::singleShot(0, this, [this]() { check_disk_file(); });
    }
    if (close_after_run_) {
        // Takes up the close that closeEvent refused while the tool ran. The flag is cleared
        // before close(), so a Cancel at the save question does not leave a close pending for the
        // next run.
        QTimer::singleShot(0, this, [this]() {
            close_after_run_ = false;
            close();
        });
    }
}

void CMainFrame::set_autosave_interval(int ms) {
    autosave_->start(ms);
}

// Runs on the timer and leaves the documents' own files alone: edited text goes to a recovery file
// named by path, or by slot for an unnamed document.
void CMainFrame::autosave() {
    if (!recovery_checked_) return; // the files of the last run are not offered back yet
    for (const auto& t : open_) {
        std::string path = ss(t->doc->GetPathName());
        // Without unsaved edits, for instance after an undo back to the saved text, a recovery
        // file would offer nothing new, so it is removed.
        if (!t->doc->IsModified()) {
            editor::remove_recovery(path, t->unnamed_slot);
            continue;
        }
        std::string error;
        if (!editor::write_recovery(path, t->doc->recovery_bytes(), &error, t->unnamed_slot)) {
            statusBar()->showMessage(qs("Cannot write the recovery file: " + error), 5000);
            // A failure ends this round; the documents after this one wait for the next tick.
            return;
        }
    }
}

// Works on the active document, so callers must have activated the one they mean.
void CMainFrame::forget_recovery() {
    forget_recovery_of(ss(doc_->GetPathName()), active_tab()->unnamed_slot);
}

// Does nothing until offer_recovery has finished: the first unnamed document of this window has
// slot 0, and its file name would be that of slot 0 from the last run.
void CMainFrame::forget_recovery_of(const std::string& path, int unnamed_slot) {
    // Another tab may hold the same unnamed slot's successor or the same file: only this one's.
    if (recovery_checked_) editor::remove_recovery(path, unnamed_slot);
}

// Asks about the recovery files one by one. Until it returns, recovery_checked_ stays as it was,
// which keeps autosave and forget_recovery_of away from the files still to be offered.
void CMainFrame::offer_recovery() {
    // Switching documents here must not take the other files offered with them.
    struct Checked {
        bool& flag;
        // Set in a destructor, so each way out of the function turns autosave on.
        ~Checked() { flag = true; }
    } checked{recovery_checked_};
    for (const editor::Recovery& r : editor::find_recoveries()) {
        char when[64];
        std::strftime(when, sizeof when, "%H:%M on %Y-%m-%d", std::localtime(&r.written));
        std::string name = r.document_path.empty() ? "an unnamed document" : r.document_path;
        std::string question = "Quillet did not end normally while " + name +
                               " had unsaved changes.\n\nRestore the text written at " + when + "?";
        int answer = MessageBox(nullptr, question.c_str(), editor::message_caption,
                                MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            editor::remove_recovery(r.document_path);
            continue;
        }
        auto bytes = runtime::read_whole_file(r.file);
        // A file that cannot be read is passed over and stays on disk.
        if (!bytes) continue;
        // Into the document's own tab: the one open for its file, else a new one.
        bool ok = true;
        // Each of the three ways makes the chosen tab active, so the text below goes in through
        // doc_.
        if (r.document_path.empty())
            ok = OnFileNew();
        else if (CQuilletDoc* open = document_for(qs(r.document_path)))
            activate(tabs_->indexOf(open->view()));
        else
            ok = OpenOrCreateDocumentFile(qs(r.document_path));
        if (!ok) continue;
        doc_->restore_text(*bytes);
        update_title();
        if (r.document_path.empty()) {
            // The text moves to the slot of the tab it went to.
            Tab* t = active_tab();
            // Later saves and autosaves find the file by the tab's slot. Text from slot 2 that
            // landed in a tab with slot 0 would leave the old file behind, to be offered again at
            // the next start.
            if (editor::recovery_file_for("", t->unnamed_slot) != r.file) {
                editor::write_recovery("", doc_->recovery_bytes(), nullptr, t->unnamed_slot);
                editor::remove_recovery_file(r.file);
            }
        }
    }
}

// Brings the watched paths in line with the open documents. Call it after a document's name or
// file changes, or after a tab closes.
void CMainFrame::watch_document() {
    // An empty stamp says that no file exists, so it cannot equal that of an existing file, and
    // the next change on disk asks again.
    if (Tab* t = active_tab()) t->asked_about = {};
    QStringList files;
    QStringList folders;
    for (const auto& t : open_) {
        QString path = t->doc->GetPathName();
        if (path.isEmpty()) continue;
        // The folder too: a file replaced by rename, or removed and written anew, is seen there.
        QFileInfo info(path);
        if (info.exists() && !files.contains(path)) files.append(path);
        if (info.absoluteDir().exists() && !folders.contains(info.absolutePath()))
            folders.append(info.absolutePath());
    }
    // Only the differences are applied, so paths still in use stay watched without a gap. A
    // missing file has no watch of its own; its folder's watch reports when it comes back.
    QStringList old_files = watcher_->files();
    QStringList old_folders = watcher_->directories();
    for (const QString& f : old_files)
        if (!files.contains(f)) watcher_->removePath(f);
    for (const QString& f : old_folders)
        if (!folders.contains(f)) watcher_->removePath(f);
    for (const QString& f : files)
        if (!old_files.contains(f)) watcher_->addPath(f);
    for (const QString& f : folders)
        if (!old_folders.contains(f)) watcher_->addPath(f);
}

// Reached from the file watch, from the window becoming active, after a run and from some file
// commands, so it must be cheap and quiet when nothing has changed.
void CMainFrame::check_disk_file() {
    if (checking_disk_) return;
    bool changed = false;
    for (const auto& t : open_)
        changed |= t->doc->changed_on_disk();
    if (!changed) return;
    if (quillet_ui::tool_running()) {
        // A tool may be reading or writing the files now; set_busy(false) picks this up.
        check_after_run_ = true;
        return;
    }
    checking_disk_ = true; // the question below lets events in, this among them
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{checking_disk_};
    // The active document first; a question about another one shows its tab.
    std::vector<CQuilletView*> order{view_};
    for (const auto& t : open_)
        if (t->view != view_) order.push_back(t->view);
    // The views were listed beforehand because a question may change what is open or on show. Each
    // one is looked up again and its file tested again, in case an earlier answer settled it.
    for (CQuilletView* view : order)
        if (Tab* t = tab_of(view); t && t->doc->changed_on_disk()) check_disk_file_of(*t);
}

// Three cases: a removed file keeps its text as unsaved, a changed file is read again when there
// are no edits to lose, and with edits the user decides.
void CMainFrame::check_disk_file_of(Tab& tab) {
    CQuilletDoc* doc = tab.doc.get();
    QString path = doc->GetPathName();
    std::string name = ss(path);
    editor::FileStamp now = editor::stamp_of(name);
    // A file watch ends when its file is replaced: watch the new one.
    if (now.exists && !watcher_->files().contains(path)) watcher_->addPath(path);
    if (!now.exists) {
        // Nothing to read; the text stays, and counts as unsaved so that it is not lost.
        if (!doc->IsModified()) doc->SetModifiedFlag(true);
        doc->accept_disk_state();
        statusBar()->showMessage(qs(name + " was removed from disk; the text is kept"), 10000);
        update_title();
        update_tab_label(tab);
        return;
    }
    if (!doc->IsModified()) {
        if (doc->reload()) {
            statusBar()->showMessage(qs(name + " changed on disk and was read again"), 10000);
            update_title();
        }
        return;
    }
    // Keep leaves the document different from the disk, so later checks come here again with the
    // same stamp and stay silent. A further write to the file gives a new stamp and a new
    // question.
    if (now == tab.asked_about) return;
    tab.asked_about = now;
    activate(tabs_->indexOf(tab.view)); // Save As and Reload below act on the active document
    QMessageBox box(QMessageBox::Warning, editor::message_caption,
                    qs(name + " has changed on disk, and your changes to it are not saved.\n\n"
                              "Reload it (your changes are lost), keep your text, or save "
                              "your text under another name?"),
                    QMessageBox::NoButton, this);
    QPushButton* reload = box.addButton(reload_button, QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(keep_button, QMessageBox::RejectRole);
    QPushButton* save_as = box.addButton(save_as_button, QMessageBox::AcceptRole);
    // Enter and Escape both choose Keep, the answer that changes neither the text nor the file.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    quillet_ui::run_dialog(box);
    quillet_ui::return_keys_to(this);
    if (box.clickedButton() == reload) {
        // This acts on the active document, which is the one in `tab` since the activation above.
        forget_recovery();
        if (doc->reload()) update_title();
    } else if (box.clickedButton() == save_as) {
        OnFileSaveAs();
    }
    // Keep Mine: the text stays as it is; Save asks before it writes over the file.
}

// True means go ahead. A file that was removed needs no question, as there is nothing to write
// over.
bool CMainFrame::confirm_overwrite() {
    if (!doc_->changed_on_disk() || !QFileInfo::exists(doc_->GetPathName())) return true;
    std::string question = ss(doc_->GetPathName()) +
                           " has changed on disk since Quillet read it.\n\n"
                           "Overwrite it with your text?";
    return MessageBox(nullptr, question.c_str(), editor::message_caption,
                      MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// The event comes both on gaining and on losing the activation, so the window's state is tested.
// The check is put off to the event loop so that no box opens while the activation is still being
// handled.
void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Back from another program: it may have changed the file.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this]() { check_disk_file(); });
}

void CMainFrame::update_caret() {
    // Qt counts blocks and positions from 0, so the start of the text shows as "Ln 1, Col 1". A
    // block is a whole line of the text, however often the view wraps it.
    QTextCursor c = view_->textCursor();
    caret_->setText(QString("Ln %1, Col %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

QString CMainFrame::caret_text() const {
    return caret_->text();
}

void CMainFrame::set_run_result(const QString& text) {
    ready_->setText(text);
}

QString CMainFrame::run_result() const {
    return ready_->text();
}

void CMainFrame::update_title() {
    // Qt shows the "[*]" as an asterisk while the window is marked modified and drops it
    // otherwise; without it in the title, setWindowModified would show nothing there.
    setWindowTitle(doc_->GetTitle() + "[*] - Quillet");
    setWindowModified(doc_->IsModified());
    if (Tab* t = active_tab()) update_tab_label(*t);
}

// True means the caller may give up the text: nothing was unsaved, the save succeeded or the user
// said No. Cancel and a failed or cancelled save give false. After No the document still counts as
// modified.
bool CMainFrame::SaveModified() {
    if (!doc_->IsModified()) return true;
    std::string question = "Save changes to " + ss(doc_->GetTitle()) + "?";
    int answer = MessageBox(nullptr, question.c_str(), editor::message_caption,
                            MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDYES) return OnFileSave();
    return answer == IDNO;
}

bool CMainFrame::OnFileNew() {
    Tab* t = active_tab();
    if (!pristine(*t)) {
        t = add_tab();
        // Activated before the reset, because watch_document and update_title below work on the
        // active tab.
        activate(tabs_->indexOf(t->view));
    }
    start_new_document(*t);
    return true;
}

void CMainFrame::start_new_document(Tab& tab) {
    // The recovery file goes by the old path or slot, so it is dropped before OnNewDocument and
    // the new slot replace them.
    forget_recovery_of(ss(tab.doc->GetPathName()), tab.unnamed_slot);
    tab.doc->OnNewDocument();
    tab.unnamed_slot = free_unnamed_slot(&tab);
    tab.view->OnUpdate();
    watch_document();
    update_title();
}

bool CMainFrame::OnFileOpen() {
    QString path = quillet_ui::ask_file_name(this, false, doc_->GetPathName());
    if (path.isEmpty()) return false;
    return OpenDocumentFile(path);
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    // The absolute form is what the document and the recent list keep, so a later change of the
    // working folder does not affect them.
    QString full = QFileInfo(path).absoluteFilePath();
    if (CQuilletDoc* open = document_for(full)) {
        // Open again: the file as it is now, unless that would give up unsaved edits (then the
        // disk check asks, as for any change made elsewhere).
        if (!open->IsModified() && !open->reload()) return false;
        activate(tabs_->indexOf(open->view()));
        add_recent_file(open->GetPathName());
        watch_document();
        update_title();
        // The file may have changed while the text has edits; the check then asks instead of
        // reading over them.
        if (open->IsModified()) check_disk_file();
        return true;
    }
    Tab* t = active_tab();
    bool fresh = !pristine(*t);
    // A tab that already has content is left alone, and the new one is not activated until the
    // file has been read, so a failure leaves the user where they were.
    if (fresh) t = add_tab();
    std::string before = ss(t->doc->GetPathName());
    if (!t->doc->OnOpenDocument(full)) {
        if (fresh) {
            tabs_->removeTab(tabs_->indexOf(t->view));
            delete t->view;
            // The new tab is the last record, as add_tab appends it; nothing between may add
            // another.
            open_.pop_back();
        }
        return false;
    }
    // A reused tab was pristine, so `before` is empty and this drops the recovery file of its
    // unnamed slot.
    if (!fresh) forget_recovery_of(before, t->unnamed_slot);
    activate(tabs_->indexOf(t->view));
    add_recent_file(full);
    view_->OnUpdate();
    watch_document();
    update_title();
    return true;
}

bool CMainFrame::OpenOrCreateDocumentFile(const QString& path) {
    QFileInfo info(path);
    // exists() follows links, so a link whose target is missing reports false; the second test
    // sends it to the normal open instead of starting a new document.
    if (info.exists() || info.isSymLink()) return OpenDocumentFile(path);
    if (CQuilletDoc* open = document_for(path)) { // open already, and gone from disk since
        activate(tabs_->indexOf(open->view()));
        return true;
    }
    OnFileNew();
    // Only the name is set: the file itself comes with the first save.
    doc_->SetPathName(info.absoluteFilePath());
    watch_document();
    update_title();
    return true;
}

// A read-only file is not written: the user may save under another name instead.
bool CMainFrame::SaveAsInsteadOf(const QString& read_only) {
    std::string question = ss(read_only) + " is read-only\n\nSave it under another name?";
    if (MessageBox(nullptr, question.c_str(), editor::message_caption,
                   MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    // Save As comes back here if the new choice is read-only too, so the two go on until a
    // writable name is chosen or the user gives up.
    return OnFileSaveAs();
}

// The order matters: a name first, then the read-only test, then changes on disk, and only then
// the write. False means the text was not saved, which SaveModified and SaveBeforeRun take as a
// reason to stop.
bool CMainFrame::OnFileSave() {
    if (doc_->GetPathName().isEmpty()) return OnFileSaveAs();
    if (editor::is_read_only_file(ss(doc_->GetPathName())))
        return SaveAsInsteadOf(doc_->GetPathName());
    // Without edits there is nothing of the user's to write over a newer file: read it instead.
    if (!doc_->IsModified() && doc_->changed_on_disk() && QFileInfo::exists(doc_->GetPathName())) {
        // Without edits the check reads the file again and asks nothing.
        check_disk_file();
        return true;
    }
    if (!confirm_overwrite()) return false;
    if (!doc_->OnSaveDocument(doc_->GetPathName())) return false;
    // After the write has succeeded, so a failed save keeps the recovery copy.
    forget_recovery();
    add_recent_file(doc_->GetPathName());
    // A save that replaces the file ends its watch, so the paths are gone through again.
    watch_document();
    update_title();
    return true;
}

// Asks only when edits would be lost. The recovery file is dropped after the reload has succeeded,
// so a failure keeps both the text and its copy.
bool CMainFrame::OnFileReload() {
    if (doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return false;
    }
    if (doc_->IsModified()) {
        std::string question =
            "Give up the changes to " + ss(doc_->GetTitle()) + " and read it again from disk?";
        if (MessageBox(nullptr, question.c_str(), editor::message_caption,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    if (!doc_->reload()) return false;
    forget_recovery();
    watch_document();
    update_title();
    return true;
}

bool CMainFrame::OnFileSaveAs() {
    QString current =
        doc_->GetPathName().isEmpty() ? doc_->GetTitle() + ".tex" : doc_->GetPathName();
    QString path = quillet_ui::ask_file_name(this, true, current);
    if (path.isEmpty()) return false;
    QString full = QFileInfo(path).absoluteFilePath();
    if (editor::is_read_only_file(ss(full))) return SaveAsInsteadOf(full);
    // Taken before the save gives the document its new name. Recovery files may exist under both
    // names, so both are dropped below; for an unnamed document the first goes by its slot.
    std::string before = ss(doc_->GetPathName());
    if (!doc_->OnSaveDocument(full)) return false;
    forget_recovery_of(before, active_tab()->unnamed_slot);
    forget_recovery();
    add_recent_file(full);
    watch_document();
    update_title();
    return true;
}

bool CMainFrame::SaveBeforeRun() {
    // A document without unsaved edits is never written: its file is the text, or newer than
    // the text (another program changed it), and then it is read again first.
    CQuilletView* running = view_;
    for (const auto& t : open_) {
        // Other named documents with edits are saved as well, since the run may read them from
        // disk. Unnamed ones are passed over: with no file, no run can read them.
        if (t->view == running || !t->doc->IsModified() || t->doc->GetPathName().isEmpty())
            continue;
        activate(tabs_->indexOf(t->view)); // a question on the way names the document on show
        bool saved = OnFileSave();
        // Goes back before the result is tested, so the document to run is active again also when
        // the run is called off.
        activate(tabs_->indexOf(running));
        if (!saved) return false;
    }
    if (!doc_->GetPathName().isEmpty() && !doc_->IsModified() &&
        QFileInfo::exists(doc_->GetPathName())) {
        check_disk_file();
        return true;
    }
    // Reached with edits, without a name, or with the file gone from disk; in each case the text
    // must be written before a tool can read it.
    return OnFileSave();
}

void CMainFrame::OnTeXOptions() {
    CTeXOptionsDlg dlg(this);
    quillet_ui::run_dialog(dlg);
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dlg(this);
    quillet_ui::run_dialog(dlg);
}

// Reads the profile afresh each time, from File1 to File4. Empty entries are skipped, so the
// positions in the result match the numbers in the menu.
QStringList CMainFrame::recent_files() const {
    QStringList files;
    for (int i = 1; i <= recent_file_count; ++i) {
        std::string f = editor::get_profile_string(recent_section, "File" + std::to_string(i), "");
        if (!f.empty()) files.append(qs(f));
    }
    return files;
}

void CMainFrame::add_recent_file(const QString& path) {
    QStringList files = recent_files();
    // Removed before it is put in front, so a file opened again moves up instead of standing
    // twice: b added to a, b, c gives b, a, c.
    files.removeAll(path);
    files.prepend(path);
    write_recent_files(files);
}

void CMainFrame::remove_recent_file(const QString& path) {
    QStringList files = recent_files();
    files.removeAll(path);
    write_recent_files(files);
}

void CMainFrame::write_recent_files(QStringList files) {
    while (files.size() > recent_file_count)
        files.removeLast();
    // All the keys are written, the unused ones as empty, so that entries of a formerly longer
    // list do not come back.
    for (int i = 0; i < recent_file_count; ++i)
        editor::set_profile_string(recent_section, "File" + std::to_string(i + 1),
                                   i < files.size() ? ss(files[i]) : "");
    rebuild_recent_menu();
}

void CMainFrame::rebuild_recent_menu() {
    if (!file_menu_) return;
    for (QAction* a : recent_actions_) {
        file_menu_->removeAction(a);
        // Deleted later and not at once, because this can run inside the triggered signal of the
        // very action being removed: choosing a recent file opens it, which rebuilds the list.
        a->deleteLater();
    }
    recent_actions_.clear();
    QStringList files = recent_files();
    // Hidden rather than removed, as the entries below are inserted in front of it.
    recent_placeholder_->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        // The digit after "&" is the entry's access key. The path is filled in last, so a "%1"
        // within it is not taken for a place to fill.
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(files[i]), this);
        int id = ID_FILE_MRU_FILE1 + i;
        connect(a, &QAction::triggered, this, [this, id]() { command(id); });
        file_menu_->insertAction(recent_placeholder_, a);
        recent_actions_.push_back(a);
    }
}

// Runs again for a close put off by a running tool: OnStop asks the tool to end, and
// set_busy(false) then calls close() once more.
void CMainFrame::closeEvent(QCloseEvent* event) {
    // Closing while a tool runs stops it first; the close goes on once it has ended.
    if (quillet_ui::tool_running()) {
        close_after_run_ = true;
        view_->OnStop();
        event->ignore();
        return;
    }
    // Each document with unsaved edits is asked about on its tab; Cancel keeps the window.
    CQuilletView* was_active = view_;
    for (const auto& t : open_) {
        // A document answered with No stays modified, but the loop passes it just once.
        if (!t->doc->IsModified()) continue;
        activate(tabs_->indexOf(t->view));
        if (!SaveModified()) {
            event->ignore();
            return;
        }
    }
    activate(tabs_->indexOf(was_active));
    quillet_ui::sync_settings_profile();
    // The recovery files go only after the last question. Had they been dropped one by one, a
    // Cancel at a later document would leave the earlier ones open with edits and no copy.
    for (const auto& t : open_)
        forget_recovery_of(ss(t->doc->GetPathName()), t->unnamed_slot);
    event->accept();
}
