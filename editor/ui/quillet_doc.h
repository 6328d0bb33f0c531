// SPDX-License-Identifier: MIT
// CQuilletDoc: the document. Its text is the view's; the document keeps the path name and the
// encoding the file was read in, and loads and saves the file.
//
// Loading puts a carriage return before every lone line feed and reads UTF-8, or Latin-1 when
// the file is not valid UTF-8. Saving writes the view's text with carriage return and line feed
// between lines, in the file's encoding; a Latin-1 file that now holds characters Latin-1
// cannot keep is saved as UTF-8 only when the user agrees. Saving is atomic.
#pragma once

#include "editor/text_file.h"

#include <QString>
#include <string>

class CQuilletView;

class CQuilletDoc {
  public:
    explicit CQuilletDoc(CQuilletView* view);

    // A new, empty, unnamed document.
    bool OnNewDocument();
    // Reads the file into the view; false (and a message) when it cannot be read.
    bool OnOpenDocument(const QString& path);
    // Writes the view's text to `path`; false (after a message, or when the user declined
    // UTF-8) when nothing was saved. A read-only file is never written ("FILE is read-only").
    bool OnSaveDocument(const QString& path);

    // The bytes a save would write now (a Latin-1 file that cannot hold the text: UTF-8), for
    // the recovery file.
    std::string recovery_bytes() const;
    // Puts recovered bytes in as the text, which then counts as changed.
    void restore_text(const std::string& bytes);

    const QString& GetPathName() const { return path_; }
    void SetPathName(const QString& path) { path_ = path; }
    // The file name, or "Untitled".
    QString GetTitle() const;
    bool IsModified() const;
    void SetModifiedFlag(bool modified);
    editor::Encoding encoding() const { return encoding_; }
    CQuilletView* view() const { return view_; }

  private:
    CQuilletView* view_;
    QString path_;
    editor::Encoding encoding_ = editor::Encoding::utf8;
};
