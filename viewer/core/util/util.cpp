// SPDX-License-Identifier: MIT
#include "viewer/core/util/util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include <kpathsea/kpathsea.h>
// kpathsea traces fopen/fclose through macros; our files are opened plainly.
#undef fopen
#undef fclose

#include "platform/runtime/exit.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/options.h"
#include "viewer/core/font.h"
#include "viewer/raster/outline/outline_workers.h"

// Falls as low as 10 before open_budgeted starts closing a font file ahead of each open;
// close_a_file gives one back per file closed.
int font_file_budget = 24;
// Shared by move_to and line_to for whatever HDC they are given, so interleaved drawing on two
// contexts would mix their positions.
CurrentPoint current_point{0, 0};

namespace {
StringResourceProc string_resource_proc = nullptr;
// Open PageErrorContexts on this thread.
thread_local int page_error_contexts = 0;
} // namespace

// Contexts nest through a counter, and because it is per thread, oops throws only on a thread that
// has a context open itself.
PageErrorContext::PageErrorContext() {
    ++page_error_contexts;
}
PageErrorContext::~PageErrorContext() {
    --page_error_contexts;
}
bool in_page_error_context() {
    return page_error_contexts > 0;
}

const char* viewer_program_name() {
    const char* name = kpse_program_name;
    return name != nullptr ? name : "ovelo";
}

// Never returns: it throws PageError inside a PageErrorContext, otherwise it shows the box and
// exits with status 1.
void oops(const char* format, ...) {
    // 522 bytes as the box has always had: longer messages are cut.
    char message[522];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (in_page_error_context()) throw PageError{message};
    // MessageBox returns 0 when the box could not be shown; report_system_error then ends the
    // program itself.
    if (MessageBox(nullptr, message, "Fatal Error", MB_ICONSTOP | MB_SETFOREGROUND) == 0)
        report_system_error("util/oops()");
    runtime::exit_program(1);
}

void report_system_error(const char* prefix) {
    char message[512];
    std::snprintf(message, sizeof message, "%s: %d", prefix, static_cast<int>(GetLastError()));
    MessageBox(nullptr, message, "Win32Error", MB_OK);
    runtime::exit_program(1);
}

// Returns null with errno set by the failed open. When a file has to be closed first, some font
// must have one open, or close_a_file ends in oops.
FILE* open_budgeted(const char* path, const char* mode) {
    if (font_file_budget <= 10) close_a_file();
    FILE* stream = runtime::fopen_regular_file(path, mode);
    if (stream == nullptr && (errno == EMFILE || errno == ENFILE)) {
        // The system's limit came before the budget's. Zeroing it makes later calls close a file
        // before opening until the budget is above 10 again.
        font_file_budget = 0;
        close_a_file();
        stream = runtime::fopen_regular_file(path, mode);
    }
    return stream;
}

void close_a_file() {
    if (debug_flags & DBG_OPEN) std::fputs("Calling close_a_file()\n", stdout);
    Font* oldest = nullptr;
    unsigned best = 65535;
    for (Font* font = font_registry.get(); font != nullptr; font = font->next.get()) {
        // "<=": on equal timestamps the font later in the list is the one closed.
        if (font->file != nullptr && font->last_use <= best) {
            oldest = font;
            best = font->last_use;
        }
    }
    if (oldest == nullptr) oops("Can't find an open pixel file to close");
    // The outline glyph workers may be reading it.
    if (oldest->outline) finish_outline_glyphs();
    std::fclose(oldest->file);
    // Null marks the font as having no open file, so the next scan passes over it.
    oldest->file = nullptr;
    ++font_file_budget;
}

// Most significant byte first: 01 02 with n = 2 gives 258.
std::uint32_t read_unsigned(FILE* stream, int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(std::getc(stream));
    return value;
}

// The first byte is sign-extended and the rest are shifted in below it: FF FE gives -2. One byte
// is read even when n is 0.
std::int32_t read_signed(FILE* stream, int n) {
    std::uint32_t value = static_cast<std::int8_t>(std::getc(stream));
    for (int i = 1; i < n; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(std::getc(stream));
    return static_cast<std::int32_t>(value);
}

void set_string_resource_proc(StringResourceProc proc) {
    string_resource_proc = proc;
}

// Appends one to four bytes by the size of c; U+00E9 becomes C3 A9.
void append_utf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The result counts wide characters, not the bytes written: a lone U+00E9 returns 1 but stores two
// bytes and the terminator. On a result of 0 or less the buffer is left untouched.
int load_string(void* instance, unsigned id, char* buffer, int capacity) {
    if (string_resource_proc == nullptr || capacity <= 0) return 0;
    auto wide = std::make_unique<wchar_t[]>(static_cast<std::size_t>(capacity) + 1);
    int count = string_resource_proc(instance, id, wide.get(), capacity);
    if (count <= 0) return count;
    if (count > capacity) count = capacity;
    // UTF-8 is this system's 8-bit code page; a character that does not fit whole is left out.
    std::string text;
    for (int i = 0; i < count && wide[i] != 0; ++i) {
        append_utf8(text, static_cast<char32_t>(wide[i]));
    }
    std::size_t room = static_cast<std::size_t>(capacity) - 1;
    if (text.size() > room) {
        std::size_t cut = room;
        // text[cut] is the first byte dropped; while it is a continuation byte, the cut moves back
        // to its lead byte. With capacity 3, 61 C3 A9 is cut from 2 to 1, leaving 61.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return count;
}

bool move_to(HDC dc, int x, int y, POINT* previous) {
    (void)dc;
    // The old point has to be saved before it is overwritten below.
    if (previous != nullptr) {
        previous->x = current_point.x;
        previous->y = current_point.y;
    }
    current_point = {x, y};
    return true;
}

bool line_to(HDC dc, int x, int y) {
    POINT points[2] = {{current_point.x, current_point.y}, {x, y}};
    // On failure the current point stays where it was.
    if (!Polyline(dc, points, 2)) return false;
    current_point = {x, y};
    return true;
}

namespace {
// A new-handler that returned would make operator new try again, so this one ends the process.
// _Exit runs no destructors or atexit functions.
[[noreturn]] void memory_exhausted() {
    // The size of the failed request is not known here; the rest of the line is kpathsea's.
    std::fputs("fatal: memory exhausted.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace

void end_on_memory_exhausted() {
    std::set_new_handler(memory_exhausted);
}
