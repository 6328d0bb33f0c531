// SPDX-License-Identifier: MIT
// Document files: bytes on disk to the view's text and back, and the atomic save.
//
// The view's text is UTF-8 with a carriage return and line feed between lines. A file that is
// valid UTF-8 is read as UTF-8; any other file is read as Latin-1 (every byte is a character,
// so nothing is lost) and is saved back as Latin-1 while it can hold the text. A file keeps its
// own line ends (the first one in it: LF, CR LF or CR; LF when it has none) and a UTF-8
// byte-order mark it began with. No state.
#pragma once

#include <string>

namespace editor {

enum class Encoding { utf8, latin1 };
enum class LineEnd { lf, crlf, cr };

struct DecodedText {
    std::string text; // UTF-8
    Encoding encoding = Encoding::utf8;
    LineEnd line_end = LineEnd::lf;
    bool byte_order_mark = false; // the file began with EF BB BF (not part of `text`)
};

// The kind of the first line end in the bytes; LF when there is none.
LineEnd first_line_end(const std::string& bytes);

// A carriage return put before every line feed that has none (also a line feed that is the
// first byte).
std::string with_crlf_line_ends(const std::string& bytes);

bool is_valid_utf8(const std::string& bytes);

// UTF-8 when valid, else Latin-1 converted to UTF-8. Line ends are left as they are.
DecodedText decode_file_text(const std::string& bytes);

// A document file's bytes as the view's text: a UTF-8 byte-order mark off (when the rest is
// UTF-8), the line end noted, line ends made CR LF, then decoding.
DecodedText load_document_text(const std::string& bytes);

// The inverse: the view's text (CR LF between lines) as the bytes of the file, in its encoding
// (which must hold the text, see fits_latin1), with its line ends and byte-order mark.
std::string document_file_bytes(const std::string& crlf_text, Encoding encoding, LineEnd line_end,
                                bool byte_order_mark);

// Whether every character of the UTF-8 text fits in Latin-1.
bool fits_latin1(const std::string& utf8);

// The text in the encoding; for Latin-1 the text must fit (characters that do not are the
// caller's to ask about first; here they would become "?").
std::string encode_file_text(const std::string& utf8, Encoding encoding);

// Whether `path` is an existing file (a link: its target) that its permissions keep from being
// written: no write bit for its owner, group or others, or none that lets this process write.
// Checked before every save, because the atomic save could replace it regardless.
bool is_read_only_file(const std::string& path);

// What identifies a file's contents as last seen: a file replaced (new inode), rewritten (new
// modification time or size) or removed no longer matches its stamp.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names now (a link: its target).
FileStamp stamp_of(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so a failed
// save leaves the old file whole. An existing file keeps its permissions; a link is followed
// and its target replaced. A private file is written with mode 0600 whatever it had, and a link
// in its place is replaced, not followed. Returns false with errno set.
bool save_file_atomically(const std::string& path, const std::string& bytes,
                          bool private_file = false);

} // namespace editor
