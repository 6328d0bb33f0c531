// SPDX-License-Identifier: MIT
#include "viewer/core/dvi_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/runtime/exit.h"
#include "platform/runtime/files.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_opcodes.h"
#include "viewer/core/font_generation.h"
#include "viewer/core/page_needs.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"

// Opens, reads and rereads the DVI document held in the global `dvi_file`. A load checks the
// preamble, finds the postamble from the end of the file, declares its fonts, follows the back
// pointers into a page index and then works out the page size; each step uses values or a stream
// position left by the one before. Format faults are thrown as `DocumentError`: the first opening
// ends the program on them, while later reloads and switches pass them to the caller. The recorded
// modification time decides whether a refresh keeps the document, rereads it or asks for another.
DviFile dvi_file;
// Zero-based index of the page shown; a load clamps it to the last page, so a document that got
// shorter still shows a page.
int current_page = 0;
// Value-initialised, so the hooks start out null; that is why each call through one here is
// preceded by a null test.
DocumentHooks document_hooks{};

namespace {

using dvi::FNT_DEF1, dvi::PRE, dvi::POST, dvi::POST_POST, dvi::TRAILER;
constexpr int DVI_ID = dvi::ID;

// Nanoseconds in one integer, so times compare directly and request_reload can shift the recorded
// one by the smallest step.
std::int64_t mtime_of(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// (integer part of value x conversion) >> 16, safe for absurd factors of a damaged file.
int scaled_to_pixels(std::int32_t value, double conversion) {
    double scaled = std::trunc(value * conversion);
    // The negated test also catches NaN, which a zero denominator can produce (0 times infinity);
    // a plain `<=` would let it through to the cast, which is undefined for it.
    if (!(scaled > INT32_MIN)) scaled = INT32_MIN;
    if (scaled > INT32_MAX) scaled = INT32_MAX;
    // The shift rounds down: 163840 gives 2 pixels, -65537 gives -2.
    return static_cast<std::int32_t>(scaled) >> 16;
}

// Sets the units that parse_postamble later compares and scales with, so it has to run first.
void parse_preamble() {
    FILE* stream = dvi_file.stream;
    std::fseek(stream, 0, SEEK_SET);
    if (std::getc(stream) != PRE) document_error("Not a DVI file.");
    if (std::getc(stream) != DVI_ID) document_error("Wrong version of DVI output for this program");
    dvi_file.numerator = read_unsigned(stream, 4);
    dvi_file.denominator = read_unsigned(stream, 4);
    dvi_file.magnification = read_unsigned(stream, 4);
    double ppi = option_values.pixelsPerInch;
    // DVI units to 1/65536 pixel. With TeX's usual 25400000 / 473628672, magnification 1000 and
    // 600 pixels per inch the result is about 8.302, so a point of 65536 units comes to 8.302
    // pixels.
    dvi_file.conversion = (static_cast<double>(dvi_file.numerator) * dvi_file.magnification) /
                          (static_cast<double>(dvi_file.denominator) * 1000.0);
    dvi_file.conversion = dvi_file.conversion * (ppi * 65536) / 254000.0;
    // Pixels in a thousandth of an inch, magnified: 600 pixels per inch at magnification 1000 give
    // 0.6.
    dvi_file.mil_pixels = (ppi * dvi_file.magnification) / 1000000.0;
    // Length byte of the comment. At the end of the file it is -1 and the loop does not run; a
    // comment cut short keeps what was read.
    int k = std::getc(stream);
    dvi_file.comment.clear();
    for (int i = 0; i < k; ++i) {
        int c = std::getc(stream);
        if (c == EOF) break;
        dvi_file.comment += static_cast<char>(c);
    }
}

// Works backwards: after the postamble come a 4-byte pointer to it, the id byte and at least four
// trailer bytes. On return the stream stands at the offset the pointer names, where
// parse_postamble expects the POST byte.
void locate_postamble() {
    FILE* stream = dvi_file.stream;
    unsigned char buffer[516];
    std::fseek(stream, 0, SEEK_END);
    long size = std::ftell(stream);
    // Only the tail is read at once; a file shorter than the buffer is read from its beginning.
    long start = size > 516 ? size - 516 : 0;
    std::fseek(stream, start, SEEK_SET);
    long n =
        static_cast<long>(std::fread(buffer, 1, static_cast<std::size_t>(size - start), stream));

    long p = n - 1;
    long id_offset = -1;
    for (;;) {
        // Bytes after the trailer are skipped. An empty file starts with p = -1 and ends in the
        // error below.
        while (p >= 0 && buffer[p] != TRAILER)
            --p;
        if (p < 0) document_error("DVI file corrupted");
        long run_end = p;
        while (p >= 0 && buffer[p] == TRAILER)
            --p;
        // p is now the byte before the run. With trailer bytes at 510 to 515, p is 509, the run is
        // 6 long and the id lies at start + 509.
        long run = run_end - p;
        if (p >= 0) {
            if (run >= 4) {
                id_offset = start + p;
                break;
            }
            // Fewer than four in a row are no trailer; the search goes on from the byte before
            // them.
            continue;
        }
        // The run reaches the start of the buffer: it may go on in the file before it.
        long offset = start - 1;
        // Counts on byte by byte from the file. If start is 0 the offset is -1 at once, since no
        // id byte can precede the run.
        for (; offset >= 0; --offset, ++run) {
            std::fseek(stream, offset, SEEK_SET);
            if (std::getc(stream) != TRAILER) break;
        }
        if (offset < 0 || run < 4) document_error("DVI file corrupted");
        id_offset = offset;
        break;
    }
    std::fseek(stream, id_offset, SEEK_SET);
    if (std::getc(stream) != DVI_ID) document_error("Wrong version of DVI output for this program");
    // The pointer takes the four bytes before the id, so a smaller offset leaves no room for it.
    if (id_offset < 4) document_error("DVI file corrupted");
    std::fseek(stream, id_offset - 4, SEEK_SET);
    std::int32_t pointer = read_signed(stream, 4);
    if (pointer < 0 || pointer >= size) document_error("Postamble doesn't begin with POST");
    std::fseek(stream, pointer, SEEK_SET);
}

// Font generation paused for a scope (and as it was again after it).
class GenerationOff {
  public:
    explicit GenerationOff(bool off) : active_(off) {
        if (active_) pause_font_generation(true);
    }
    // Runs on exceptions too, so a document error thrown by a later check in parse_postamble does
    // not leave generation paused.
    ~GenerationOff() {
        if (active_) pause_font_generation(false);
    }
    GenerationOff(const GenerationOff&) = delete;
    GenerationOff& operator=(const GenerationOff&) = delete;

  private:
    bool active_;
};

// Reads on from where locate_postamble left the stream; the fields have to be taken in file order.
void parse_postamble() {
    FILE* stream = dvi_file.stream;
    if (std::getc(stream) != POST) document_error("Postamble doesn't begin with POST");
    dvi_file.last_page_offset = read_unsigned(stream, 4);
    std::uint32_t numerator = read_unsigned(stream, 4);
    std::uint32_t denominator = read_unsigned(stream, 4);
    std::uint32_t magnification = read_unsigned(stream, 4);
    // Both ends of the file must agree on the units, because the extents below are scaled with the
    // preamble's conversion.
    if (numerator != dvi_file.numerator || denominator != dvi_file.denominator ||
        magnification != dvi_file.magnification)
        document_error("Postamble doesn't match preamble");

    std::int32_t tallest = read_signed(stream, 4);
    // The extent is measured from the page origin, so the offset is added to reach the far edge on
    // paper.
    dvi_file.doc_height = scaled_to_pixels(tallest, dvi_file.conversion) + y_offset_pixels;
    std::int32_t widest = read_signed(stream, 4);
    dvi_file.doc_width = scaled_to_pixels(widest, dvi_file.conversion) + x_offset_pixels;

    read_unsigned(stream, 2); // stack depth
    dvi_file.total_pages = static_cast<std::uint16_t>(read_unsigned(stream, 2));
    // Cleared before the fonts are declared and tested after them, so an earlier document's result
    // does not count against this one.
    dvi_file.fonts_missing = false;

    // Fonts never made are made all at once here, not one by one as they are loaded; when
    // that was stopped, loading makes none either and takes what exists.
    forget_missing_font_files();
    int c;
    // c receives the opcode that ended the definitions; it is checked below, after the fonts have
    // been declared.
    std::vector<FontDefinition> definitions = read_font_definitions(stream, c);
    bool all_made = generate_missing_fonts(fonts_to_make(definitions));
    // Must stay alive through the loop: it is what keeps declare_font from making fonts when the
    // joint run did not finish.
    GenerationOff off(!all_made);
    for (const FontDefinition& definition : definitions)
        declare_font(definition, nullptr, dvi_file.font_slots.data(), DVI_SLOT_COUNT,
                     dvi_file.font_overflow);
    if (c != POST_POST) document_error("Non-fntdef command found in postamble");
    if (dvi_file.fonts_missing) document_error("Not all pixel/font files were found");
    discard_unused_fonts();
}

// Only the last page's offset is in the postamble; the others are found by walking the back
// pointers from the end, filling the table from its last entry to its first.
void build_page_index() {
    FILE* stream = dvi_file.stream;
    dvi_file.page_offsets.assign(dvi_file.total_pages, 0);
    if (dvi_file.total_pages == 0) return;
    dvi_file.page_offsets.back() = dvi_file.last_page_offset;
    for (int i = dvi_file.total_pages - 2; i >= 0; --i) {
        // A page starts with its opcode byte and ten 4-byte counters, 41 bytes in all; the offset
        // of the page before follows. For a page at 1000 it is read at 1041.
        std::fseek(stream, static_cast<long>(dvi_file.page_offsets[i + 1]) + 41, SEEK_SET);
        dvi_file.page_offsets[i] = read_unsigned(stream, 4);
        // Pages lie in file order. A back pointer that does not go back (a damaged file can
        // point a page at itself) would make every page the same and the count meaningless.
        if (dvi_file.page_offsets[i] >= dvi_file.page_offsets[i + 1])
            document_error("DVI file corrupted");
    }
}

// The document's font table and page index are gone; the fonts stay in the registry.
void forget_document_tables() {
    // total_pages is left alone here, since read_again_or_wait still needs the count that was
    // shown.
    dvi_file.page_offsets.clear();
    dvi_file.font_slots.fill(nullptr);
    dvi_file.font_overflow.clear();
    clear_fonts_in_use();
}

// Clearing the pointer makes a second call do nothing.
void close_stream() {
    if (dvi_file.stream != nullptr) {
        std::fclose(dvi_file.stream);
        dvi_file.stream = nullptr;
        if (option_values.listFonts) std::putchar('\n');
    }
}

// Case counts, and a bare ".dvi" is not taken as having a suffix; append_dvi_extension is looser
// on both points.
bool ends_in_dvi(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 4, 4, ".dvi") == 0;
}

// Puts the working directory in front of a relative name; "..", "." and symbolic links are kept as
// they stand.
std::string full_path_of(const std::string& name, const char* label) {
    if (!name.empty() && name[0] == '/') return name;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        SetLastError(static_cast<DWORD>(errno));
        report_system_error(label);
    }
    std::string full = cwd;
    // In the root directory the path already ends in a slash, and a second one would make the same
    // file compare as different in the recent list.
    if (full.empty() || full.back() != '/') full += '/';
    return full + name;
}

// The page is the paper (the document's own unless the user named one on the command line)
// or the document's extent where that is larger.
void set_page_size() {
    int width = paper_width_pixels, height = paper_height_pixels;
    if (!paper_from_command_line) {
        if (dvi_file.own_paper.width > 0) {
            width = dvi_file.own_paper.width;
            height = dvi_file.own_paper.height;
        }
        // The turn applies to whichever paper was picked above, the configured one included, but
        // not to a paper named on the command line.
        if (dvi_file.own_paper.landscape) std::swap(width, height);
    }
    dvi_file.paper_width = width;
    dvi_file.paper_height = height;
    dvi_file.page_width = std::max(dvi_file.doc_width, width);
    dvi_file.page_height = std::max(dvi_file.doc_height, height);
}

// A smaller paper must shrink the page again: the document's own extent is the floor.
void paper_changed() {
    set_page_size();
    compute_shrunk_page_size();
}

// The comma expression makes an initialiser out of the assignment, so the hook is installed during
// static initialisation without a call from elsewhere.
[[maybe_unused]] const bool paper_hook_installed = (paper_changed_hook = paper_changed, true);

// Reads the file under dvi_file.name into emptied tables (read). A file that is there and does
// not read may be one TeX is still writing: with the window's watcher (file_being_rewritten)
// and `may_wait`, the page count shown stays and the error is "DVI file is being rewritten"
// until the watcher has seen the file settle; the settled version's own fault is told as is.
template <typename Read> void read_again_or_wait(bool may_wait, Read read) {
    // Saved now because a partial load may already have overwritten the count.
    std::uint16_t shown_pages = dvi_file.total_pages;
    try {
        // A font file of the new version that does not read ends the reading, not the viewer
        // (as it does when the file is first opened).
        PageErrorContext font_errors;
        try {
            read();
        } catch (const PageError& error) {
            // Turned into a document error so that the outer handler treats font faults and format
            // faults alike.
            document_error(error.message.c_str());
        }
    } catch (const DocumentError&) {
        // The watcher is asked last, and only if the file still exists; a file that is gone is
        // reported with its own error.
        struct stat file_status;
        if (may_wait && document_hooks.file_being_rewritten != nullptr &&
            stat(dvi_file.name.c_str(), &file_status) == 0 &&
            document_hooks.file_being_rewritten()) {
            close_stream();
            forget_document_tables();
            dvi_file.total_pages = shown_pages;
            // Makes refresh_document repeat the waiting error instead of reading a half-written
            // file on each call.
            dvi_file.rewrite_pending = true;
            document_error(being_rewritten);
        }
        throw;
    }
}

} // namespace

void show_status(const char* text, int field) {
    if (document_hooks.status_text != nullptr) document_hooks.status_text(text, field);
}

namespace {
std::string page_message_text;
// Remembering the page lets end_page_message_unless keep the text while that page stays current.
int page_message_page = -1; // the page index it is about, -1: none
} // namespace

void show_page_message(const std::string& text) {
    page_message_text = text;
    page_message_page = current_page;
    show_status(text.c_str());
}

const std::string& page_message() {
    return page_message_text;
}

void end_page_message_unless(int page) {
    if (page_message_page < 0 || page_message_page == page) return;
    page_message_text.clear();
    page_message_page = -1;
    show_status("");
}

// Does not return, so callers carry on below it as if their check had passed.
void document_error(const char* message) {
    throw DocumentError{message};
}

// Returns a pointer into its argument, valid as long as that is. Backslash and colon count as
// separators too; a path ending in a separator gives an empty string.
const char* last_path_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') last = p + 1;
    return last;
}

// False means that the stream is a directory or has no status, which open_document answers by
// trying another name; faults in the contents are thrown instead.
bool load_document() {
    char status[600];
    std::snprintf(status, sizeof status, "Initializing %s",
                  last_path_component(dvi_file.name.c_str()));
    show_status(status);

    struct stat file_status;
    // Opening a directory for reading can succeed on Linux, so it has to be ruled out here.
    if (fstat(fileno(dvi_file.stream), &file_status) != 0 || S_ISDIR(file_status.st_mode))
        return false;
    // Taken before parsing: a write that happens during the read then shows up as a newer time at
    // the next refresh.
    dvi_file.recorded_mtime = mtime_of(file_status);
    dvi_file.recorded_size = static_cast<std::int64_t>(file_status.st_size);

    parse_preamble();
    locate_postamble();
    parse_postamble();
    build_page_index();
    forget_page_needs();
    dvi_file.own_paper = first_page_paper();
    // Needs the extents from the postamble and the document's own paper, and must come before the
    // shrunk size, which is derived from its result.
    set_page_size();
    compute_shrunk_page_size();

    // With no pages at all the page number stays 0 and nothing of the document is drawn.
    if (current_page >= dvi_file.total_pages) current_page = std::max(0, dvi_file.total_pages - 1);
    special_warnings_on = option_values.warnSpecials;
    page_message_text.clear();
    page_message_page = -1;
    show_status("Ready");
    return true;
}

// For the first document, where nothing can be shown instead: a failure ends in a message and the
// end of the program.
void open_document() {
    dvi_file.rewrite_pending = false;
    try {
        dvi_file.suspend_state = 0;
        dvi_file.suspend_offset = 0;
        bool loaded = false;
        // For "paper" this tries "paper.dvi" and then "paper"; a name already ending in ".dvi" is
        // tried only as given.
        if (!ends_in_dvi(dvi_file.name)) {
            std::string with_suffix = dvi_file.name + ".dvi";
            dvi_file.stream = open_budgeted(with_suffix.c_str(), "rb");
            if (dvi_file.stream != nullptr) {
                std::string plain = dvi_file.name;
                dvi_file.name = with_suffix;
                loaded = load_document();
                if (!loaded) {
                    // A directory of that name: let it go and try the name as given.
                    std::fclose(dvi_file.stream);
                    dvi_file.stream = nullptr;
                    dvi_file.name = plain;
                }
            }
        }
        if (!loaded) {
            dvi_file.stream = open_budgeted(dvi_file.name.c_str(), "rb");
            if (dvi_file.stream == nullptr || !load_document()) {
                char text[600];
                std::snprintf(text, sizeof text, "File not found : %s",
                              last_path_component(dvi_file.name.c_str()));
                MessageBox(document_hooks.owner, text, nullptr, MB_ICONERROR);
                runtime::exit_program(1);
            }
        }
    } catch (const DocumentError& error) {
        oops("%s", error.message.c_str());
    }
    push_current_used();
    init_colors();
}

// A file that cannot be found counts as changed. The size is compared as well, to notice a rewrite
// that left the time the same.
bool dvi_file_changed_since_read() {
    struct stat file_status;
    if (stat(dvi_file.name.c_str(), &file_status) != 0) return true;
    return mtime_of(file_status) != dvi_file.recorded_mtime ||
           static_cast<std::int64_t>(file_status.st_size) != dvi_file.recorded_size;
}

// True means the document in memory is still current; false means it was read again or there is no
// name. Failures are thrown.
bool refresh_document() {
    if (dvi_file.name.empty()) return false;
    if (dvi_file.rewrite_pending) document_error(being_rewritten);
    struct stat file_status;
    bool have_status = stat(dvi_file.name.c_str(), &file_status) == 0;
    // Without a status the recorded time stands in, so a vanished file does not bring up the file
    // chooser but goes on to the failing reopen.
    std::int64_t mtime = have_status ? mtime_of(file_status) : dvi_file.recorded_mtime;
    if (dvi_file.stream != nullptr && have_status && mtime == dvi_file.recorded_mtime) return true;

    close_stream();
    forget_document_tables();

    std::string before = dvi_file.name;
    // A time older than the recorded one is the signal to ask for a file; request_other_file
    // produces it on purpose.
    if (have_status && mtime < dvi_file.recorded_mtime) {
        if (!choose_document(true, true)) document_error("Cannot open new dvi file.");
    }
    // Waiting for a rewrite makes sense only for the same file; for a newly chosen one the fault
    // is told at once.
    read_again_or_wait(dvi_file.name == before, [] {
        dvi_file.stream = open_budgeted(dvi_file.name.c_str(), "rb");
        if (dvi_file.stream == nullptr) document_error("Cannot reopen dvi file.");
        if (!load_document()) document_error("Cannot initialise dvi file.");
    });
    if (dvi_file.name != before) push_current_used();
    init_colors();
    if (document_hooks.document_reloaded != nullptr) document_hooks.document_reloaded();
    return false;
}

// With a file time of 1000 the record becomes 999: the times differ and the file is not older, so
// the next refresh rereads the same file.
void request_reload() {
    --dvi_file.recorded_mtime;
}
// The record becomes 1001 for a file time of 1000, so the file looks older and the next refresh
// calls choose_document.
void request_other_file() {
    ++dvi_file.recorded_mtime;
}

// True means that `name` holds a file that could be opened, new or old. It loads nothing itself;
// refresh_document or another caller does the reading.
bool choose_document(bool keep_open, bool reset_view) {
    std::string chosen;
    if (document_hooks.choose_dvi_file != nullptr && document_hooks.choose_dvi_file(chosen)) {
        // Opened once as a test before anything is changed, so an unreadable choice leaves the
        // current name and page as they were.
        if (FILE* check = runtime::fopen_regular_file(chosen.c_str())) {
            std::fclose(check);
            dvi_file.name = chosen;
            current_page = 0;
            if (reset_view && document_hooks.reset_view != nullptr) document_hooks.reset_view();
            if (keep_open && document_hooks.set_file_title != nullptr)
                document_hooks.set_file_title(dvi_file.name.c_str());
            return true;
        }
    }
    // Nothing usable was chosen: the present file is kept if it still opens, and marked for
    // rereading.
    if (keep_open && !dvi_file.name.empty()) {
        FILE* old = runtime::fopen_regular_file(dvi_file.name.c_str());
        if (old == nullptr) document_error("Could not open old file");
        std::fclose(old);
        request_reload();
        return true;
    }
    return false;
}

// Switches to a named file and throws on failure. It does not close an earlier stream or empty the
// tables; release_document does that.
void open_document_path(const char* path) {
    // Another file: nothing of a suspended one's saved state applies to it.
    dvi_file.suspend_state = 0;
    dvi_file.suspend_offset = 0;
    dvi_file.rewrite_pending = false;
    // The last file's time says nothing of this one (an older time would ask for another file).
    dvi_file.recorded_mtime = 0;
    // No file has this size, so until a load succeeds dvi_file_changed_since_read reports a
    // change.
    dvi_file.recorded_size = -1;
    dvi_file.name = path;
    if (document_hooks.set_file_title != nullptr)
        document_hooks.set_file_title(dvi_file.name.c_str());
    read_again_or_wait(true, [] {
        dvi_file.stream = runtime::fopen_regular_file(dvi_file.name.c_str());
        if (dvi_file.stream == nullptr || !load_document())
            document_error("Cannot reopen dvi file.");
    });
    push_current_used();
    init_colors();
    if (document_hooks.document_reloaded != nullptr) document_hooks.document_reloaded();
}

// The name and page count stay, and so do the fonts in the registry.
void release_document() {
    close_stream();
    if (!dvi_file.page_offsets.empty() || dvi_file.total_pages != 0) forget_document_tables();
}

// Gives up the open font streams and reopens the document by name. A stream inherited across a
// fork shares its file position with the other process; a newly opened one has its own.
void own_file_streams() {
    finish_outline_glyphs();
    for (Font* font = font_registry.get(); font != nullptr; font = font->next.get()) {
        if (font->file == nullptr) continue;
        std::fclose(font->file);
        font->file = nullptr;
        // Each closed font file gives back one place in the budget of open files.
        ++font_file_budget;
    }
    if (dvi_file.stream == nullptr) return;
    std::fclose(dvi_file.stream);
    dvi_file.stream = open_budgeted(dvi_file.name.c_str(), "rb");
    if (dvi_file.stream == nullptr) oops("Cannot reopen dvi file.");
}

// Moves into the document's directory and leaves the bare file name: with "doc/a" in /work, the
// directory becomes /work/doc/ and the name "a.dvi".
void set_directory_dvifile() {
    std::string full = full_path_of(dvi_file.name, "set_directory_dvifile/GetFullPathName");
    std::vector<char> buffer(full.begin(), full.end());
    // The extra zero bytes leave room for ".dvi" and its terminator.
    buffer.resize(full.size() + 8, '\0');
    append_dvi_extension(buffer.data(), buffer.size());
    full = buffer.data();
    std::size_t file_part = full.rfind('/');
    file_part = file_part == std::string::npos ? 0 : file_part + 1;
    if (file_part == 0)
        std::fprintf(stderr, "Error : no valid path %s -> %s\n", dvi_file.name.c_str(),
                     full.c_str());
    std::string directory = full.substr(0, file_part);
    dvi_file.name = full.substr(file_part);
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        report_system_error("set_directory_dvifile/SetCurrentDirectory");
    }
}

// The suffix is compared without regard to case, so "A.DVI" stays as it is.
void append_dvi_extension(char* path, std::size_t capacity) {
    std::size_t length = std::strlen(path);
    bool has_extension = length >= 4 && strcasecmp(path + length - 4, ".dvi") == 0;
    // Needs five bytes beyond the length, terminator included: capacity 10 takes a path of 5
    // characters, while one of 6 is left unchanged without notice.
    if (!has_extension && length + 4 < capacity) std::strcat(path, ".dvi");
}

void push_current_used() {
    if (dvi_file.name.empty()) {
        std::fputs("push_current_used : error, no valid dvi_name\n", stderr);
        return;
    }
    std::string name = dvi_file.name;
    if (name.compare(0, 5, "file:") == 0) name.erase(0, 5);
    std::string full = full_path_of(name, "push_current_used/GetFullPathName");
    // Ignores case, so two paths that differ only in case share one entry.
    auto same = [&](const std::string& f) { return strcasecmp(f.c_str(), full.c_str()) == 0; };
    // Already at the front, as after reopening the same file: the list is unchanged and the hook
    // is not called.
    if (!recent_files.empty() && same(recent_files.front())) return;
    // Each file once, the latest first; empty slots go too.
    std::erase_if(recent_files, [&](const std::string& f) { return f.empty() || same(f); });
    recent_files.insert(recent_files.begin(), full);
    if (recent_files.size() > 4) recent_files.resize(4);
    if (document_hooks.recent_files_changed != nullptr) document_hooks.recent_files_changed();
}

// Run again whenever the page size or mane.shrink changes, as the result depends on both.
void compute_shrunk_page_size() {
    // Keeps the divisions below from dividing by zero.
    int s = std::max(1, mane.shrink);
    // A damaged postamble can give negative extents; the border is always there.
    int width = std::max(0, dvi_file.page_width);
    int height = std::max(0, dvi_file.page_height);
    // Rounds up, then adds 2 pixels for the border: at shrink 8 a width of 4960 gives 622 and 4961
    // gives 623. The wider type keeps the sum from overflowing for widths near the int limit.
    dvi_file.shrunk_page_width = static_cast<int>((static_cast<long long>(width) + s - 1) / s + 2);
    dvi_file.shrunk_page_height =
        static_cast<int>((static_cast<long long>(height) + s - 1) / s + 2);
}
