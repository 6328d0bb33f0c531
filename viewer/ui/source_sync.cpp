// SPDX-License-Identifier: MIT
#include "viewer/ui/source_sync.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/args.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/process.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/sync/synctex.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

// Links the shown page and its TeX source in both directions through SyncTeX data. A Ctrl+click is
// turned from client to page pixels, looked up as a source line and opened in an editor; a line
// and file received from another process is looked up as boxes, whose page is shown, scrolled to
// and outlined. The outline's boxes, page index and shrink factor are shared state: painting and
// scrolling use them only while that page is shown at that shrink factor. Two timers have the data
// read ahead in the background. A position from the command line is kept in source_request.
std::optional<SourcePosition> source_request;

namespace {

// Used when the configuration names no usable editor; editor_words fills in %l and %f.
constexpr const char* default_editor = "quillet +%l %f";
// The mark's pen in client pixels. It stays until the user's next key or click, so that the
// line is found however long the look at the window takes.
constexpr int mark_width = 2;
constexpr COLORREF mark_colour = 0x000000FF; // red
// The timer ids of the client window that no other module uses ("SP", "SQ").
constexpr UINT_PTR prepare_timer = 0x5350;
constexpr UINT prepare_delay = 300;
// How often to look whether the read in the background has ended.
constexpr UINT_PTR prepared_timer = 0x5351;
constexpr UINT prepared_poll = 200;

// Boxes in unshrunk page pixels, turned into client pixels at each use; empty means there is no
// mark.
std::vector<RECT> mark;
int mark_page = -1;
int mark_shrink = 1;

// Gives an empty string when the directory can't be had, and absolute then leaves its path as it
// is.
std::string current_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
}

// Only joins the two parts: "ch/a.tex" in /work becomes "/work/ch/a.tex", while ".." and links
// stay unresolved. That is why shows_document also compares the files themselves.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = current_directory();
    return cwd.empty() ? path : cwd + "/" + path;
}

// The open DVI file's full path ("" when none): its directory is the current one.
std::string dvi_path() {
    return dvi_file.name.empty() ? std::string() : absolute(dvi_file.name);
}

// Lookups in both directions use this same resolution and origin, so their page pixels agree.
SyncFrame page_frame() {
    SyncFrame frame;
    frame.pixels_per_inch = option_values.pixelsPerInch > 0 ? option_values.pixelsPerInch : 600;
    frame.origin_x = x_offset_pixels;
    frame.origin_y = y_offset_pixels;
    return frame;
}

// <tree>/bin/ovelo -> <tree>
std::string tree_root() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<std::size_t>(n));
    // Two cuts take off the program's name and its directory: /opt/tex/bin/ovelo becomes
    // /opt/tex/bin, then /opt/tex.
    for (int i = 0; i < 2; ++i) {
        std::size_t cut = path.rfind('/');
        if (cut == std::string::npos) return {};
        path.resize(cut);
    }
    return path;
}

// Both values are passed whatever the format; one with only %s leaves number unused. Text beyond
// 599 characters is cut off.
void show(const char* format, const char* text, int number = 0) {
    char message[600];
    std::snprintf(message, sizeof message, format, text, number);
    set_status_text(message, STATUS_MESSAGE);
}

const char* shown_name(const std::string& path) {
    return last_path_component(path.c_str());
}

// The client rectangle of a mark box at the shrink it was made for, pen included.
RECT client_rect_of(const RECT& box) {
    // Left and top are rounded down, right and bottom up, so the outline doesn't cut into the box:
    // at shrink 4, a box from 10 to 21 covers 2 to 6 before the pen is added.
    int s = mark_shrink > 0 ? mark_shrink : 1;
    // The origin is asked for at each call, so the rectangle follows the scroll position.
    POINT o = page_origin(mark_page);
    RECT r;
    r.left = box.left / s + o.x - mark_width;
    r.top = box.top / s + o.y - mark_width;
    r.right = (box.right + s - 1) / s + o.x + mark_width;
    r.bottom = (box.bottom + s - 1) / s + o.y + mark_width;
    return r;
}

// Said when the SyncTeX file is refused unread, as soon as that is known.
constexpr const char* too_large_text = "The SyncTeX file of %s is too large (over %d MB unpacked)";
int max_unpacked_mb() {
    return static_cast<int>(sync_max_unpacked() >> 20);
}

// Once the read in the background has ended: a file refused unread is said at once.
void prepared_timer_proc(HWND, UINT, UINT_PTR, DWORD) {
    // The timer keeps firing until the read has ended, then is stopped so that the message is said
    // once.
    if (!sync_ready()) return;
    if (client_window != nullptr) KillTimer(client_window, prepared_timer);
    std::string dvi = dvi_path();
    if (!dvi.empty() && sync_data(dvi) == SyncAnswer::too_large)
        show(too_large_text, shown_name(dvi), max_unpacked_mb());
}

// Window timers repeat, so this one is stopped on its first call. It starts the read and leaves
// watching for its end to the second timer.
void prepare_timer_proc(HWND, UINT, UINT_PTR, DWORD) {
    if (client_window != nullptr) KillTimer(client_window, prepare_timer);
    std::string dvi = dvi_path();
    if (dvi.empty()) return;
    sync_prepare(dvi);
    if (client_window != nullptr)
        SetTimer(client_window, prepared_timer, prepared_poll, prepared_timer_proc);
}

// Scrolls so that the box (pixels of page index `page`, which is shown) shows well inside the
// window, clear of its edges and bars: its left edge near the left when it is out of view
// sideways, its middle in the middle of the window when it is near the top or the bottom.
void scroll_into_view(const SyncBox& box, int page) {
    RECT client{};
    GetClientRect(client_window, &client);
    int s = mane.shrink > 0 ? mane.shrink : 1;
    int cw = client.right - client.left, ch = client.bottom - client.top;
    POINT o = page_origin(page);
    int left = box.left / s + o.x, right = (box.right + s - 1) / s + o.x;
    int top = box.top / s + o.y, bottom = (box.bottom + s - 1) / s + o.y;
    int margin = std::min(ch / 6, 3 * (bottom - top) + 8);
    if (left < 0 || right > cw) {
        // left is a client position, so adding scroll_x gives the place in the view; the 8 leaves
        // a little room beside the box. The limit is 0xFFFF because the thumb position travels in
        // the upper 16 bits of wParam.
        int x = std::clamp(scroll_x + left - 8, 0, 0xFFFF);
        SendMessage(client_window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, x), 0);
    }
    if (top < margin || bottom > ch - margin) {
        // Puts the middle of the box at mid-window: with scroll_y 100, a box from 900 to 920 and a
        // height of 600, the new position is 100 + 910 - 300 = 710.
        int y = std::clamp(scroll_y + (top + bottom) / 2 - ch / 2, 0, 0xFFFF);
        SendMessage(client_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, y), 0);
    }
}

// Needs at least one word, the program, which editor_command sees to. The editor isn't waited for,
// so the viewer stays usable while it is open.
int start_editor(const std::vector<std::string>& words) {
    std::string program = runtime::resolve_program(words[0], tree_root());
    std::vector<std::string> args(words.begin() + 1, words.end());
    runtime::StartOptions options;
    options.wait = false;
    return runtime::start_program(program, args, options);
}

} // namespace

std::optional<SourcePosition> parse_source_position(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
    long line = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        line = line * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits is refused as soon as it passes
        // INT_MAX.
        if (line > INT_MAX) return std::nullopt;
    }
    if (line < 1) return std::nullopt;
    return SourcePosition{text.substr(colon + 1), static_cast<int>(line)};
}

void take_source_option(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> value;
        if (arg == "--source") {
            // A last --source without a value becomes empty text, which the parser refuses, so it
            // meets the same error message.
            if (i + 1 >= argc)
                value = "";
            else
                value = argv[++i];
        } else if (arg.rfind("--source=", 0) == 0) {
            value = arg.substr(9);
        } else {
            argv[kept++] = argv[i];
            continue;
        }
        std::optional<SourcePosition> position = parse_source_position(*value);
        if (!position) {
            std::fprintf(stderr, "ovelo: --source needs LINE:FILE, not \"%s\"\n", value->c_str());
            runtime::exit_program(1);
        }
        // Made absolute now, so a later change of the current directory doesn't alter which file
        // is meant.
        position->file = absolute(position->file);
        // When the option is repeated, the last one counts.
        source_request = *position;
    }
    argc = kept;
    // kept is at most argc, and argv has a null slot there, so this write stays inside the array.
    argv[kept] = nullptr;
}

std::vector<std::string> editor_words(const std::string& command, const std::string& file,
                                      int line) {
    std::string number = std::to_string(line);
    // "%%" stands for a plain percent sign, so a command can contain one.
    return runtime::expand_command(command, {{"%f", file}, {"%l", number}, {"%%", "%"}});
}

std::string editor_command() {
    std::optional<std::string> configured = get_entry("Tools", "editor");
    // An entry that splits into no words counts as missing; callers rely on words[0].
    if (configured && !runtime::build_argv(*configured).empty()) return *configured;
    return default_editor;
}

// Ctrl+click's path to the source: client point, page pixel, source line, editor. Every failure
// after the check for an open document is told in the status bar.
void inverse_search(int x, int y) {
    std::string dvi = dvi_path();
    if (dvi.empty()) return;
    int s = mane.shrink > 0 ? mane.shrink : 1;
    POINT at{};
    int page = page_under(x, y, &at);
    // One shrunk pixel covers s page pixels, so its middle is taken: at shrink 4, pixel 10 covers
    // 40 to 43 and gives 42.
    int px = at.x * s + s / 2, py = at.y * s + s / 2;
    SourceLine place;
    switch (sync_source_at(dvi, page, px, py, page_frame(), place)) {
    case SyncAnswer::no_data:
        show("No SyncTeX file for %s", shown_name(dvi));
        return;
    case SyncAnswer::too_large:
        show(too_large_text, shown_name(dvi), max_unpacked_mb());
        return;
    case SyncAnswer::no_match:
        set_status_text("No source line at this point", STATUS_MESSAGE);
        return;
    case SyncAnswer::found:
        break;
    }
    std::vector<std::string> words = editor_words(editor_command(), place.file, place.line);
    if (start_editor(words) == runtime::start_failed) {
        char text[600];
        std::snprintf(text, sizeof text, "Can't start the editor %s: %s", words[0].c_str(),
                      std::strerror(errno));
        set_status_text(text, STATUS_MESSAGE);
        return;
    }
    show("Editing %s at line %d", shown_name(place.file), place.line);
}

// Setting a timer that is already running restarts it, so calls in quick succession lead to one
// read, 300 ms after the last.
void prepare_sync_soon() {
    if (client_window != nullptr)
        SetTimer(client_window, prepare_timer, prepare_delay, prepare_timer_proc);
}

// Looks up the boxes before touching the view, so a search that finds nothing leaves the page and
// the earlier mark as they are.
void forward_search(const SourcePosition& position) {
    std::string dvi = dvi_path();
    if (dvi.empty() || client_window == nullptr) return;
    std::vector<SyncBox> boxes;
    switch (sync_boxes_of(dvi, position.file, position.line, current_page, page_frame(), boxes)) {
    case SyncAnswer::no_data:
        show("No SyncTeX file for %s", shown_name(dvi));
        return;
    case SyncAnswer::too_large:
        show(too_large_text, shown_name(dvi), max_unpacked_mb());
        return;
    case SyncAnswer::no_match:
        show("Nothing on the pages from %s line %d", shown_name(position.file), position.line);
        return;
    case SyncAnswer::found:
        break;
    }
    // The first box decides the page and the scroll position; a found answer has to bring at least
    // one box.
    int page = boxes[0].page;
    // The SyncTeX data can name a page the open DVI file doesn't have; this is caught before
    // current_page changes.
    if (page >= static_cast<int>(dvi_file.total_pages)) {
        show("Nothing on the pages from %s line %d", shown_name(position.file), position.line);
        return;
    }
    if (page != current_page) current_page = page;
    // The page has to be shown before scrolling, because scroll_into_view works from the origin of
    // a shown page.
    step_page(0);
    scroll_into_view(boxes[0], page);
    mark.clear();
    for (const SyncBox& b : boxes)
        mark.push_back(RECT{b.left, b.top, b.right, b.bottom});
    mark_page = page;
    // Remembered so that the mark is drawn only at this shrink factor.
    mark_shrink = mane.shrink;
    for (const RECT& box : mark) {
        RECT r = client_rect_of(box);
        InvalidateRect(client_window, &r, FALSE);
    }
    show("%s line %d", shown_name(position.file), position.line);
}

std::vector<std::uint8_t> encode_source_position(const SourcePosition& position) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(position.file.size() + 5);
    auto u = static_cast<std::uint32_t>(position.line);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    for (char c : position.file)
        bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
    return bytes;
}

// Reverses encode_source_position. The least size is 6: four bytes of number, one character and
// the zero. position is written only once everything has passed.
bool decode_source_position(const void* data, std::size_t size, SourcePosition& position) {
    if (data == nullptr || size < 6 || size > 4 + PATH_MAX) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The final zero must be checked before the name is read as a C string, or the read could run
    // past the data.
    if (bytes[size - 1] != 0) return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    std::string file(reinterpret_cast<const char*>(bytes + 4));
    if (u < 1 || u > INT_MAX || file.empty()) return false;
    position.line = static_cast<int>(u);
    position.file = file;
    return true;
}

// The DVI path follows the source position's own closing zero and gets a zero of its own, so the
// decoder can tell the two names apart.
std::vector<std::uint8_t> encode_document_source(const std::string& dvi,
                                                 const SourcePosition& position) {
    std::vector<std::uint8_t> bytes = encode_source_position(position);
    bytes.insert(bytes.end(), dvi.begin(), dvi.end());
    bytes.push_back(0);
    return bytes;
}

bool decode_document_source(const void* data, std::size_t size, std::string& dvi,
                            SourcePosition& position) {
    if (data == nullptr || size < 4 || size > 4 + 2 * PATH_MAX) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const void* end = std::memchr(bytes + 4, 0, size - 4);
    if (end == nullptr) return false;
    // first is both the length of the source position and the offset of the DVI path.
    std::size_t first = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) + 1;
    if (first >= size || !decode_source_position(bytes, first, position) || bytes[size - 1] != 0)
        return false;
    // The outputs count only when the result is true; a refusal here can leave them already
    // filled.
    dvi.assign(reinterpret_cast<const char*>(bytes + first), size - first - 1);
    return !dvi.empty() && dvi.find('\0') == std::string::npos;
}

bool shows_document(const std::string& dvi) {
    std::string open = dvi_path();
    if (open.empty() || dvi.empty()) return false;
    // Equal paths settle it without asking the file system. Otherwise device and inode are
    // compared, so a link or another spelling of the path still matches; a failed stat means no
    // match.
    if (open == dvi) return true;
    struct stat a {
    }, b{};
    return stat(open.c_str(), &a) == 0 && stat(dvi.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

const std::vector<RECT>& sync_mark() {
    return mark;
}

// In book mode either page of the spread will do: with a spread of indexes 1 and 2, a mark on
// either is shown. A mark that fails the test is hidden here, not dropped.
static bool mark_shown() {
    int first = spread_first(current_page);
    return !mark.empty() && mark_page >= first && mark_page < first + spread_pages() &&
           mark_shrink == mane.shrink;
}

void paint_sync_mark(HDC dc) {
    if (!mark_shown()) return;
    HBRUSH brush = CreateSolidBrush(mark_colour);
    for (const RECT& box : mark) {
        RECT r = client_rect_of(box);
        // Four filled strips form the outline and leave the text inside uncovered. They lie within
        // the rectangle that is invalidated for the mark, so its repaint covers them whole.
        RECT sides[4] = {{r.left, r.top, r.right, r.top + mark_width},
                         {r.left, r.bottom - mark_width, r.right, r.bottom},
                         {r.left, r.top, r.left + mark_width, r.bottom},
                         {r.right - mark_width, r.top, r.right, r.bottom}};
        for (const RECT& side : sides)
            FillRect(dc, &side, brush);
    }
    DeleteObject(brush);
}

// Only forgets the mark and repaints nothing; end_sync_mark also removes it from the window.
void clear_sync_mark() {
    if (mark.empty()) return;
    mark.clear();
    mark_page = -1;
}

// Scrolls by the first box, as the search itself did, and does nothing while the mark is hidden.
void keep_sync_mark_in_view() {
    if (!mark_shown() || client_window == nullptr) return;
    const RECT& first = mark.front();
    scroll_into_view(SyncBox{mark_page, first.left, first.top, first.right, first.bottom},
                     mark_page);
}

void end_sync_mark() {
    if (mark.empty()) return;
    std::vector<RECT> shown = mark;
    // Visibility and rectangles are worked out before clearing, because both need mark_page and
    // clearing sets it to -1.
    bool visible = mark_shown();
    std::vector<RECT> areas;
    for (const RECT& box : shown)
        areas.push_back(client_rect_of(box));
    clear_sync_mark();
    if (!visible || client_window == nullptr) return;
    for (const RECT& r : areas)
        InvalidateRect(client_window, &r, TRUE);
}

// Any left click ends the mark; with Ctrl held it also searches for the source line.
LRESULT on_client_lbuttondown(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    end_sync_mark();
    if (wParam & MK_CONTROL) inverse_search(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

// Takes two forms, told apart by dwData: a position with a DVI path, accepted only if that
// document is open here, and a bare position for whatever is open. TRUE means the position was
// accepted, not that the search found anything.
LRESULT on_source_copydata(const COPYDATASTRUCT& data) {
    SourcePosition position;
    if (data.dwData == document_source_data_word) {
        std::string dvi;
        if (!decode_document_source(data.lpData, data.cbData, dvi, position) ||
            !shows_document(dvi))
            return FALSE;
        // A minimised window is restored before the search, which scrolls by the client window's
        // size.
        if (IsIconic(main_window)) ShowWindow(main_window, SW_RESTORE);
        SetForegroundWindow(main_window);
    } else if (!decode_source_position(data.lpData, data.cbData, position)) {
        return FALSE;
    }
    forward_search(position);
    return TRUE;
}
