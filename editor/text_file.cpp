// SPDX-License-Identifier: MIT
#include "editor/text_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/files.h"

namespace editor {

// "a\nb\r\nc" becomes "a\r\nb\r\nc". The check looks at the input rather than at out, and a '\r'
// standing alone is kept as it is.
std::string with_crlf_line_ends(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

// Length of the UTF-8 sequence at `i`, or 0 when it is not a well-formed one (overlong forms,
// surrogates and values above U+10FFFF included).
static size_t utf8_sequence_length(const std::string& s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t n;
    unsigned min;
    unsigned cp;
    if ((b & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = b & 0x07;
    } else {
        // Reached for a continuation byte standing alone (0x80 to 0xBF) and for 0xF8 and above.
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // min catches overlong forms: the bytes C0 AF decode to 0x2F, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool is_valid_utf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Cannot fail: what is not UTF-8 throughout is read as Latin-1, where every byte is a character.
// Empty and pure ASCII input counts as UTF-8.
DecodedText decode_file_text(const std::string& bytes) {
    DecodedText d;
    if (is_valid_utf8(bytes)) {
        d.text = bytes;
        d.encoding = Encoding::utf8;
        return d;
    }
    d.encoding = Encoding::latin1;
    d.text.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            d.text += static_cast<char>(b);
        } else {
            // Latin-1 byte values equal their code points, so two bytes are enough: 0xE9 becomes
            // C3 A9.
            d.text += static_cast<char>(0xC0 | (b >> 6));
            d.text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return d;
}

// Only the first line end decides, even in a file that mixes them; a text without one counts as
// lf.
LineEnd first_line_end(const std::string& bytes) {
    size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos || bytes[at] == '\n') return LineEnd::lf;
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineEnd::crlf : LineEnd::cr;
}

namespace {
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
}

DecodedText load_document_text(const std::string& bytes) {
    // The mark is taken off only where the text is UTF-8; in a Latin-1 file its three bytes are
    // three characters, kept like the rest.
    bool bom = bytes.starts_with(utf8_bom) && is_valid_utf8(bytes);
    std::string body = bom ? bytes.substr(utf8_bom.size()) : bytes;
    // Must be read before the conversion in the next step, which turns each lone '\n' into "\r\n"
    // and would hide what the file used.
    LineEnd line_end = first_line_end(body);
    DecodedText d = decode_file_text(with_crlf_line_ends(body));
    d.line_end = line_end;
    d.byte_order_mark = bom;
    return d;
}

// The way back from load_document_text: encode, put the mark in front, then turn each "\r\n" into
// the file's own line end. The mark is written only for UTF-8, whatever the flag says.
std::string document_file_bytes(const std::string& crlf_text, Encoding encoding, LineEnd line_end,
                                bool byte_order_mark) {
    std::string encoded = encode_file_text(crlf_text, encoding);
    std::string out;
    out.reserve(encoded.size() + 3);
    if (byte_order_mark && encoding == Encoding::utf8) out += utf8_bom;
    if (line_end == LineEnd::crlf) return out += encoded;
    char end = line_end == LineEnd::lf ? '\n' : '\r';
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Only the pair is replaced; a '\r' or '\n' standing alone is copied unchanged.
        if (encoded[i] == '\r' && i + 1 < encoded.size() && encoded[i + 1] == '\n') {
            out += end;
            ++i;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// Calls `each` with every code point of well-formed UTF-8 (ill-formed bytes count as U+FFFD).
template <typename F> static void for_each_code_point(const std::string& s, F each) {
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8_sequence_length(s, i);
        // Moves on by one byte only, so a sound sequence right after a bad byte is still read.
        if (n == 0) {
            each(0xFFFDu);
            ++i;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(s[i]);
        // Takes the marker bits off the lead byte. The length was checked by utf8_sequence_length,
        // so s[i + k] stays inside the string.
        unsigned cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        each(cp);
        i += n;
    }
}

// Tells beforehand whether encode_file_text to Latin-1 would lose anything. Ill-formed bytes make
// it false, since U+FFFD is above 0xFF.
bool fits_latin1(const std::string& utf8) {
    bool fits = true;
    for_each_code_point(utf8, [&](unsigned cp) { fits = fits && cp <= 0xFF; });
    return fits;
}

std::string encode_file_text(const std::string& utf8, Encoding encoding) {
    if (encoding == Encoding::utf8) return utf8;
    std::string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8,
                        [&](unsigned cp) { out += cp <= 0xFF ? static_cast<char>(cp) : '?'; });
    return out;
}

bool is_read_only_file(const std::string& path) {
    struct stat st {};
    // A missing path or a directory is not reported as read-only.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // The mode bits count even for a user whom access() lets write anyway (root).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // errno means something only after access has failed, hence the order. Other errors, for
    // example a file that has just vanished, do not count as read-only.
    return access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

FileStamp stamp_of(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    // The cast comes before the multiplication so that the seconds are scaled in at least 64 bits.
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

// Writes everything to a temporary, then renames it over the target, so a reader sees either the
// old contents or the new. Until the rename succeeds, each failure leaves the target as it was.
bool save_file_atomically(const std::string& path, const std::string& bytes, bool private_file) {
    // Replace the target of a link, not the link itself.
    std::string target = path;
    char resolved[PATH_MAX];
    // realpath fails for a file that does not exist yet, and the path is then used as given. For a
    // private file a link is not followed, so the rename replaces the link itself.
    if (!private_file && realpath(path.c_str(), resolved)) target = resolved;

    struct stat old {};
    bool existed = stat(target.c_str(), &old) == 0;

    std::string temp_name;
    int fd = runtime::make_replacement_temporary(target, temp_name);
    if (fd < 0) return false;
    const char* temp = temp_name.c_str();
    auto fail = [&]() {
        // close and unlink may change errno, and the caller should see the error that made the
        // save fail.
        int saved = errno;
        close(fd);
        unlink(temp);
        errno = saved;
        return false;
    };
    mode_t mode;
    if (private_file) {
        mode = 0600;
    } else if (existed) {
        mode = old.st_mode & 07777;
    } else {
        // umask can be read only by setting it, so the second call puts the old value back at
        // once. fchmod ignores the mask, which is why it is applied by hand: 0666 with mask 022
        // gives 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Done before the first byte is written, so the contents are never on disk under another mode.
    if (fchmod(fd, mode) != 0) return fail();
    size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<size_t>(n);
    }
    // Comes before the rename, so that the target's name does not come to stand for data that has
    // not reached the disk.
    if (fsync(fd) != 0) return fail();
    // Renamed while still open: the open temporary's lock tells the next save it is in use.
    if (rename(temp, target.c_str()) != 0) return fail();
    // fail is no longer of use here, as the temporary's name is gone and the target already has
    // the new contents.
    return close(fd) == 0;
}

} // namespace editor
