// SPDX-License-Identifier: MIT
// What every window class of Quillet shares: running modal dialogs, the profile on QSettings,
// the Qt message box, the busy state while a tool runs, and text conversions.
//
// Dialogs are run through one replaceable procedure so tests can fill in a dialog and answer
// it without a user; by default it is QDialog::exec. The settings object behind the profile is
// owned here and lives until the program ends.
#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace quillet_ui {

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using DialogRunner = int (*)(QDialog& dialog);
void set_dialog_runner(DialogRunner runner); // nullptr: QDialog::exec
int run_dialog(QDialog& dialog);

// Makes `window` the active one again (the keys and the menus' shortcuts go to it), as a window
// manager would after a dialog, a message box or a file dialog; also at start-up, where without
// a window manager no window becomes active by itself.
void return_keys_to(QWidget* window);

// Asks for a file name with the "TeX Files (*.tex)" filter: to open (`save` false) or to save
// under (`save` true, ".tex" added to a name without extension). Empty when cancelled.
// Replaceable like the dialog runner.
using FileNameAsker = QString (*)(QWidget* parent, bool save, const QString& current);
void set_file_name_asker(FileNameAsker asker); // nullptr: the file dialog
QString ask_file_name(QWidget* parent, bool save, const QString& current);

// The profile on QSettings in INI form, in quillet/quillet.ini of QSettings' per-user place
// ($XDG_CONFIG_HOME, or QSettings::setPath in tests); a profile of earlier versions
// (Zendrovale/Quillet.ini there) is moved in first when there is none yet.
void install_settings_profile();
// Writes pending profile changes to the file (and rereads it).
void sync_settings_profile();

// Message boxes as Qt boxes (owner: the active window).
void install_qt_message_box();

// While the editor waits for a tool: busy cursor, the program in the status bar of `frame`,
// repainting goes on, user input waits. Installed as the editor's busy runner.
void install_busy_runner(QWidget* frame);
// Whether the editor is waiting for a tool now (the frame then refuses to close).
bool tool_running();

// The editing font of the profile (FontName, FontSize): face, character height size + 3,
// normal weight, a proportional sans-serif family. `ok` false when FontName is empty.
QFont editing_font(const QString& face, int size);
bool profile_editing_font(QFont& font);

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

// Between the view's text form (lines joined by carriage return and line feed) and an edit
// widget's (lines joined by line feed).
QString widget_text_from_crlf(const std::string& text);
std::string crlf_text_from_widget(const QString& text);

} // namespace quillet_ui
