// SPDX-License-Identifier: MIT
#include "editor/ui/quillet_doc.h"

#include "editor/messages.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using quillet_ui::ss;

// Moves the text between a file and the view, which holds the only copy of it and is not owned
// here. Opening decodes the bytes into CRLF text and converts that for the widget; saving runs the
// same path backwards. Encoding, line end, mark and stamp are replaced only once a load or save
// has worked, so after a failure they still describe the earlier file. The modified flag is the
// QTextDocument's own.
CQuilletDoc::CQuilletDoc(CQuilletView* view) : view_(view) {
    view_->set_document(this);
}

bool CQuilletDoc::OnNewDocument() {
    view_->clear();
    view_->document()->clearUndoRedoStacks();
    path_.clear();
    encoding_ = editor::Encoding::utf8;
    line_end_ = editor::LineEnd::lf;
    bom_ = false;
    stamp_ = {};
    SetModifiedFlag(false);
    return true;
}

bool CQuilletDoc::OnOpenDocument(const QString& path) {
    std::string name = ss(path);
    // Stamped before the read: a change made while reading shows as a change afterwards.
    editor::FileStamp stamp = editor::stamp_of(name);
    auto bytes = runtime::read_whole_file(name);
    if (!bytes) {
        editor::show_error("Cannot open %s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    try {
        editor::DecodedText decoded = editor::load_document_text(*bytes);
        view_->setPlainText(quillet_ui::widget_text_from_crlf(decoded.text));
        encoding_ = decoded.encoding;
        line_end_ = decoded.line_end;
        bom_ = decoded.byte_order_mark;
        stamp_ = stamp;
    } catch (const std::bad_alloc&) {
        editor::show_error("Out of memory");
        return false;
    }
    // Undo must not lead back into the text of the file that was open before.
    view_->document()->clearUndoRedoStacks();
    path_ = path;
    SetModifiedFlag(false);
    return true;
}

bool CQuilletDoc::OnSaveDocument(const QString& path) {
    // The raw text keeps no-break spaces that the plain-text form would turn into blanks.
    std::string text = quillet_ui::crlf_text_from_widget(view_->document()->toRawText());
    // Worked out in a local: if the user declines or the write fails, encoding_ still names the
    // file's old form.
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
    // The mark is written only with UTF-8, and a file converted from Latin-1 gets one only if bom_
    // was set.
    bool bom = bom_ && encoding == editor::Encoding::utf8;
    if (!editor::save_file_atomically(
            name, editor::document_file_bytes(text, encoding, line_end_, bom))) {
        editor::show_error("Cannot save %s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    // Stamped again after the write; otherwise changed_on_disk would report this very save as a
    // foreign change.
    stamp_ = editor::stamp_of(name);
    encoding_ = encoding;
    bom_ = bom;
    path_ = path;
    SetModifiedFlag(false);
    return true;
}

// Chooses the encoding as a save would, but asks nothing: Latin-1 text that no longer fits simply
// goes out as UTF-8. No field changes.
std::string CQuilletDoc::recovery_bytes() const {
    std::string text = quillet_ui::crlf_text_from_widget(view_->document()->toRawText());
    bool latin1 = encoding_ == editor::Encoding::latin1 && editor::fits_latin1(text);
    return editor::document_file_bytes(text,
                                       latin1 ? editor::Encoding::latin1 : editor::Encoding::utf8,
                                       line_end_, bom_ && !latin1);
}

bool CQuilletDoc::changed_on_disk() const {
    if (path_.isEmpty() || !stamp_.exists) return false;
    return editor::stamp_of(ss(path_)) != stamp_;
}

void CQuilletDoc::accept_disk_state() {
    stamp_ = editor::stamp_of(ss(path_));
}

bool CQuilletDoc::reload() {
    int line = view_->textCursor().blockNumber();
    int scroll = view_->verticalScrollBar()->value();
    if (!OnOpenDocument(path_)) return false;
    QTextBlock block =
        view_->document()->findBlockByNumber(std::min(line, view_->document()->blockCount() - 1));
    view_->setTextCursor(QTextCursor(block));
    // After the caret, because setting the cursor can scroll the view itself.
    view_->verticalScrollBar()->setValue(scroll);
    return true;
}

// Replaces the text but leaves the path, the stamp and the encoding alone, so a later save still
// goes to the same file in its own encoding.
void CQuilletDoc::restore_text(const std::string& bytes) {
    editor::DecodedText decoded = editor::load_document_text(bytes);
    view_->setPlainText(quillet_ui::widget_text_from_crlf(decoded.text));
    view_->document()->clearUndoRedoStacks();
    if (!stamp_.exists) { // no file to take the form from: the recovered text's
        line_end_ = decoded.line_end;
        bom_ = decoded.byte_order_mark;
    }
    // Set last, since setPlainText resets the flag; the recovered text differs from what is on
    // disk until it is saved.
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
