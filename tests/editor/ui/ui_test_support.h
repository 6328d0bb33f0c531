// SPDX-License-Identifier: MIT
// Shared set-up of the editor's window tests: one QApplication for the test program, a fresh
// settings file per test, and scripted answers for dialogs and message boxes.
#pragma once

#include "editor/profile.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/message_box.h"
#include "tests/editor/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace editor_ui_test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "editor_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv); // lives until the process ends
    return *instance;
}

// What the next modal dialogs do, in order; a dialog with no script left is rejected.
inline std::deque<std::function<int(QDialog&)>>& dialog_script() {
    static std::deque<std::function<int(QDialog&)>> script;
    return script;
}
inline int scripted_dialogs_shown = 0;

inline int run_scripted_dialog(QDialog& dialog) {
    ++scripted_dialogs_shown;
    auto& script = dialog_script();
    if (script.empty()) return QDialog::Rejected;
    auto step = std::move(script.front());
    script.pop_front();
    return step(dialog);
}

// Answers of the next message boxes, in order (then IDOK/IDYES); every box is recorded.
inline std::deque<int>& box_answers() {
    static std::deque<int> answers;
    return answers;
}
struct Box {
    std::string text;
    unsigned type;
};
inline std::vector<Box>& boxes() {
    static std::vector<Box> shown;
    return shown;
}
inline int scripted_box(HWND, const char* text, const char*, unsigned type) {
    boxes().push_back({text, type});
    if (!box_answers().empty()) {
        int a = box_answers().front();
        box_answers().pop_front();
        return a;
    }
    return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
}
inline std::string last_box() {
    return boxes().empty() ? std::string() : boxes().back().text;
}

struct UiTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        app();
        dir = editor_test::fresh_directory();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(dir + "/config"));
        quillet_ui::install_settings_profile();
        quillet_ui::set_dialog_runner(run_scripted_dialog);
        runtime::set_message_box_proc(scripted_box);
        dialog_script().clear();
        box_answers().clear();
        boxes().clear();
        scripted_dialogs_shown = 0;
        editor_test::use_private_directories();
    }
    void TearDown() override {
        quillet_ui::set_dialog_runner(nullptr);
        quillet_ui::set_file_name_asker(nullptr);
        runtime::set_message_box_proc(nullptr);
    }
    // The settings file as written.
    std::string settings_file() {
        quillet_ui::sync_settings_profile();
        return editor_test::read_file(dir + "/config/quillet/quillet.ini");
    }
};

// The frame's active view or document as it is at each use: after a test opens a second file,
// `view` is that file's tab.
template <typename T> struct Active {
    std::function<T*()> get;
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
};

// The block number of the caret.
template <typename Edit> int caret_line(Edit* edit) {
    return edit->textCursor().blockNumber() + 1;
}
template <typename Edit> int caret_line(const Active<Edit>& edit) {
    return caret_line(edit.get());
}

} // namespace editor_ui_test
