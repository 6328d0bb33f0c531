// SPDX-License-Identifier: MIT
#include "editor/ui/quillet_doc.h"

#include "editor/messages.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <QFileInfo>
#include <QTextDocument>
#include <cerrno>
#include <cstring>
#include <new>

using quillet_ui::ss;

CQuilletDoc::CQuilletDoc(CQuilletView* view) : view_(view) {
    view_->set_document(this);
}

bool CQuilletDoc::OnNewDocument() {
    view_->clear();
    view_->document()->clearUndoRedoStacks();
    path_.clear();
    encoding_ = editor::Encoding::utf8;
    SetModifiedFlag(false);
    return true;
}

bool CQuilletDoc::OnOpenDocument(const QString& path) {
    std::string name = ss(path);
    auto bytes = runtime::read_whole_file(name);
    if (!bytes) {
        editor::show_error("Cannot open %s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    try {
        editor::DecodedText decoded = editor::load_document_text(*bytes);
        view_->setPlainText(quillet_ui::widget_text_from_crlf(decoded.text));
        encoding_ = decoded.encoding;
    } catch (const std::bad_alloc&) {
        editor::show_error("Out of memory");
        return false;
    }
    view_->document()->clearUndoRedoStacks();
    path_ = path;
    SetModifiedFlag(false);
    return true;
}

bool CQuilletDoc::OnSaveDocument(const QString& path) {
    // The raw text keeps no-break spaces that the plain-text form would turn into blanks.
    std::string text = quillet_ui::crlf_text_from_widget(view_->document()->toRawText());
    editor::Encoding encoding = encoding_;
    if (encoding == editor::Encoding::latin1 && !editor::fits_latin1(text)) {
        std::string question = ss(GetTitle()) + " now holds characters that Latin-1 cannot keep.\n"
                                                "Save it as UTF-8?";
        if (MessageBox(nullptr, question.c_str(), editor::message_caption,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        encoding = editor::Encoding::utf8;
    }
    std::string name = ss(path);
    if (editor::is_read_only_file(name)) {
        editor::show_error("%s is read-only", name.c_str());
        return false;
    }
    if (!editor::save_file_atomically(name, editor::encode_file_text(text, encoding))) {
        editor::show_error("Cannot save %s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    encoding_ = encoding;
    path_ = path;
    SetModifiedFlag(false);
    return true;
}

std::string CQuilletDoc::recovery_bytes() const {
    std::string text = quillet_ui::crlf_text_from_widget(view_->document()->toRawText());
    bool latin1 = encoding_ == editor::Encoding::latin1 && editor::fits_latin1(text);
    return editor::encode_file_text(text,
                                    latin1 ? editor::Encoding::latin1 : editor::Encoding::utf8);
}

void CQuilletDoc::restore_text(const std::string& bytes) {
    editor::DecodedText decoded = editor::load_document_text(bytes);
    view_->setPlainText(quillet_ui::widget_text_from_crlf(decoded.text));
    view_->document()->clearUndoRedoStacks();
    SetModifiedFlag(true);
}

QString CQuilletDoc::GetTitle() const {
    return path_.isEmpty() ? QString("Untitled") : QFileInfo(path_).fileName();
}

bool CQuilletDoc::IsModified() const {
    return view_->document()->isModified();
}

void CQuilletDoc::SetModifiedFlag(bool modified) {
    view_->document()->setModified(modified);
}
