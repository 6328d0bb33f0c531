// SPDX-License-Identifier: MIT
// CQuilletDoc: the document. Its text is the view's; the document keeps the path name and the
// encoding the file was read in, and loads and saves the file.
//
// Loading reads UTF-8, or Latin-1 when the file is not valid UTF-8, and notes the file's line
// end and byte-order mark. Saving writes the view's text in the file's encoding, with its line
// ends and mark (a new file: line feeds, no mark); a Latin-1 file that now holds characters
// Latin-1 cannot keep is saved as UTF-8 only when the user agrees. Saving is atomic.
//
// The document also keeps the stamp of the file as it last read or wrote it, so that a change
// another program made on disk is noticed (changed_on_disk) before anything is written over it.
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
    editor::LineEnd line_end() const { return line_end_; }
    bool byte_order_mark() const { return bom_; }

    // Whether the file at the path name is no longer the one last read or written here (changed,
    // replaced or removed); false for an unnamed document or one whose file was never there.
    bool changed_on_disk() const;
    // Takes the file as it is on disk now as the one known (the user chose to keep their text).
    void accept_disk_state();
    // Reads the file again, keeping the caret's line; false (and a message) when it cannot.
    bool reload();
    CQuilletView* view() const { return view_; }

  private:
    CQuilletView* view_;
    QString path_;
    editor::Encoding encoding_ = editor::Encoding::utf8;
    editor::LineEnd line_end_ = editor::LineEnd::lf;
    bool bom_ = false;
    editor::FileStamp stamp_; // of the file as last read or written
};
