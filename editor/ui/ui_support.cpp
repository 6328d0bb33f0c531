// SPDX-License-Identifier: MIT
#include "editor/ui/ui_support.h"

#include "editor/profile.h"
#include "editor/run_program.h"
#include "editor/ui/main_frame.h"
#include "platform/qtbox/qt_message_box.h"
#include "platform/runtime/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <memory>
#include <thread>

namespace quillet_ui {

namespace {

// Null means the real Qt dialogs. A runner or asker that is set answers in their place, and no
// window is opened here.
DialogRunner dialog_runner = nullptr;
FileNameAsker file_name_asker = nullptr;
std::unique_ptr<QSettings> settings;
// Becomes null by itself when the window is destroyed, so its users test it.
QPointer<QWidget> the_frame;
bool busy = false;

// QSettings takes the part before the slash as the group: section "A" and key "B" name the entry B
// under [A] in the file.
QString settings_key(const std::string& section, const std::string& key) {
    return qs(section) + "/" + qs(key);
}

std::string settings_get_string(void*, const std::string& section, const std::string& key,
                                const std::string& fallback) {
    QVariant v = settings->value(settings_key(section, key));
    // Only a missing key gives the fallback; a stored empty string is a value and is returned.
    return v.isValid() ? ss(v.toString()) : fallback;
}

void settings_set_string(void*, const std::string& section, const std::string& key,
                         const std::string& value) {
    settings->setValue(settings_key(section, key), qs(value));
}

int settings_get_int(void*, const std::string& section, const std::string& key, int fallback) {
    QVariant v = settings->value(settings_key(section, key));
    bool ok = false;
    // Values from an INI file come back as text: "12" gives 12, while "abc" or a missing key
    // leaves ok false and gives the fallback.
    int n = v.toInt(&ok);
    return ok ? n : fallback;
}

void settings_set_int(void*, const std::string& section, const std::string& key, int value) {
    settings->setValue(settings_key(section, key), value);
}

// The window that had the keys before a box or dialog opened: it gets them back afterwards.
QWidget* window_to_return_to(QWidget* parent) {
    if (parent) return parent->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Without a window manager no window may be active yet: the document window then.
    return the_frame.data();
}

int qt_message_box(HWND, const char* text, const char* caption, unsigned type) {
    // The HWND is not used; the box belongs to the active window or else the document window. It
    // is looked up before the box opens, as the box would then be the active one.
    QWidget* back = window_to_return_to(nullptr);
    int answer =
        qtbox::run_message_box(back, QString::fromUtf8(text), QString::fromUtf8(caption), type);
    return_keys_to(back);
    return answer;
}

// Runs job on a helper thread inside a nested event loop and returns its result. Timers and socket
// events are still delivered meanwhile, which is why carry_out_later asks tool_running before it
// touches the document.
int busy_run(const std::string& program, const std::function<int()>& job) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Null when no frame is installed or the widget is of another class; the job then runs without
    // a status message.
    auto* frame = dynamic_cast<CMainFrame*>(the_frame.data());
    if (frame) {
        QString step = frame->build_step();
        frame->statusBar()->showMessage(step.isEmpty() ? qs(program) : step + " - " + qs(program));
        frame->set_busy(true);
    }
    // The tool is waited for on a helper thread; this one keeps painting and takes the user's
    // input meanwhile, with every command but Stop switched off and the text read-only.
    QEventLoop loop;
    int result = -1;
    busy = true;
    std::thread waiter([&]() {
        result = job();
        // The loop lives in the waiting thread, so quit is queued to it and not called from here.
        // A job that ends before exec starts is covered too: the queued call waits until the loop
        // runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // After the join, result is complete and the helper no longer uses loop or result, which are
    // locals of this function.
    waiter.join();
    busy = false;
    QApplication::restoreOverrideCursor();
    if (frame) {
        frame->statusBar()->clearMessage();
        frame->set_busy(false);
    }
    return result;
}

} // namespace

void set_dialog_runner(DialogRunner runner) {
    dialog_runner = runner;
}

void return_keys_to(QWidget* window) {
    // Without a window manager nobody else gives the focus back: the next key would reach the
    // text (the pointer's window) but miss the menus' shortcuts, which need an active window.
    if (window == nullptr || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

int run_dialog(QDialog& dialog) {
    if (dialog_runner) return dialog_runner(dialog);
    // Taken before exec, while the window that had the keys is still the active one.
    QWidget* back = window_to_return_to(dialog.parentWidget());
    int result = dialog.exec();
    return_keys_to(back);
    return result;
}

void set_file_name_asker(FileNameAsker asker) {
    file_name_asker = asker;
}

QString ask_file_name(QWidget* parent, bool save, const QString& current) {
    QString name;
    if (file_name_asker) {
        name = file_name_asker(parent, save, current);
    } else {
        const QString filter = "TeX Files (*.tex);;All Files (*)";
        QWidget* back = window_to_return_to(parent);
        name = save ? QFileDialog::getSaveFileName(parent, "Save As", current, filter)
                    : QFileDialog::getOpenFileName(parent, "Open", current, filter);
        return_keys_to(back);
    }
    // When saving, "thesis" becomes "thesis.tex" and "notes.txt" stays. A cancelled dialog gives
    // an empty name, which must stay empty. Names from the asker get the same treatment.
    if (save && !name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += ".tex";
    return name;
}

namespace {

// Earlier versions kept the profile under the organisation's name (Zendrovale/Quillet.ini);
// it moves, once, to quillet's own directory, never over a profile already there.
void move_old_profile() {
    // These two QSettings objects serve only to work out the paths.
    const QString now =
        QSettings(QSettings::IniFormat, QSettings::UserScope, "quillet", "quillet").fileName();
    const QString before =
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Zendrovale", "Quillet").fileName();
    if (QFileInfo::exists(now) || !QFileInfo(before).isFile()) return;
    if (!QDir().mkpath(QFileInfo(now).absolutePath())) return;
    // rmdir removes an empty directory only, so other files kept there stay where they are.
    if (QFile::rename(before, now)) QDir().rmdir(QFileInfo(before).absolutePath());
}

} // namespace

void install_settings_profile() {
    // The order matters: the old file must be in place before settings opens the new path, and
    // settings must exist before the callbacks that use it are registered.
    move_old_profile();
    settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "quillet",
                                           "quillet");
    editor::Profile p;
    p.get_string = settings_get_string;
    p.set_string = settings_set_string;
    p.get_int = settings_get_int;
    p.set_int = settings_set_int;
    editor::set_profile(p);
}

void sync_settings_profile() {
    // QSettings otherwise writes changes some time later from the event loop. on_readable needs
    // them on disk at once, as the process ends right after. Does nothing before the profile is
    // installed.
    if (settings) settings->sync();
}

void install_qt_message_box() {
    runtime::set_message_box_proc(qt_message_box);
}

void install_busy_runner(QWidget* frame) {
    // Also the last resort of window_to_return_to when no window is active.
    the_frame = frame;
    editor::set_busy_runner(busy_run);
}

bool tool_running() {
    return busy;
}

QFont editing_font(const QString& face, int size) {
    QFont font(face);
    // Size 10 gives 13 pixels. The lower bound of 1 takes effect from size -2 down, as Qt does not
    // accept a pixel size of 0 or less.
    font.setPixelSize(std::max(1, size + 3));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleHint(QFont::SansSerif); // variable pitch, Swiss family
    return font;
}

bool profile_editing_font(QFont& font) {
    editor::EditorFont f = editor::read_editor_font();
    // On false, font is left as the caller passed it.
    if (f.name.empty()) return false;
    font = editing_font(qs(f.name), f.size);
    return true;
}

QString widget_text_from_crlf(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Only the pair becomes a line feed; a carriage return on its own stays.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::string crlf_text_from_widget(const QString& text) {
    QString s = text;
    // All separators become a plain line feed first, and the last step then widens each one: "a",
    // U+2029, "b" ends as "a\r\nb". Text that already has "\r\n" would come out as "\r\r\n", so
    // pass widget text only.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return ss(s);
}

} // namespace quillet_ui
