// SPDX-License-Identifier: MIT
// The headless backend: nothing is shown and nothing arrives by itself. Dialogs run the
// scripts tests queue; the file-open dialog answers from a queue; locks are process-wide.
#include "platform/win/backend.h"
#include "platform/win/headless/headless.h"
#include "platform/win/model.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <set>
#include <strings.h>

namespace {

// Serves the backend interface from plain memory, so a test can decide what happens and then read
// what the program did. State and PrintState are each reached through an accessor holding one
// static instance. The push_ functions fill queues from the test's side, and the backend calls
// take the oldest entry and append a record that the headless getters return by reference. The
// event, painting and remote-window calls do nothing or report that nothing happened. Printing
// gathers bands page by page and composes them when the job ends; headless::reset replaces both
// states with fresh ones.
struct State {
    int screen_width = 1024;
    int screen_height = 768;
    std::deque<headless::DialogScript> scripts;
    std::vector<headless::ShownDialog> shown;
    std::set<HWND> scripted;
    std::deque<std::optional<std::string>> answers;
    std::vector<headless::OpenFileRequest> requests;
    int beeps = 0;
    std::vector<std::string> documents;
    bool shell_open_works = true;
    std::string clipboard;
    unsigned cursor = 0;
    std::set<std::string> locks;
    std::map<std::uintptr_t, std::string> lock_names;
    std::uintptr_t next_lock = 0x100;
};

State& hstate() {
    static State s;
    return s;
}

win::backend::Metrics metrics_value;

void reset_printing();

} // namespace

namespace win::backend {

void initialize(int, char**) {}
const Metrics& metrics() {
    return metrics_value;
}

void screen_size(int* width, int* height) {
    *width = hstate().screen_width;
    *height = hstate().screen_height;
}

SIZE text_extent(const char*, int count) {
    // The extent depends on the character count alone, so layout is the same on each machine: 5
    // characters measure 5 * char_width, whichever they are.
    return SIZE{count * metrics_value.char_width, metrics_value.char_height};
}

// Returns at once instead of blocking, since no outside event could ever end the wait.
bool wait_for_events(int) {
    return false;
}
void process_events() {}
void window_created(HWND) {}
void window_destroyed(HWND) {}
void window_changed(HWND, unsigned) {}
void surface_changed(HWND, const RECT&) {}
void show_now(HWND) {}
void flush() {}
bool request_activation(HWND) {
    return false;
}
void beep() {
    ++hstate().beeps;
}
void set_cursor(unsigned idc) {
    hstate().cursor = idc;
}

void modal_started(HWND dialog) {
    auto& s = hstate();
    char caption[256] = "";
    GetWindowText(dialog, caption, sizeof caption);
    // Recorded before the script queue is looked at, so a dialog that finds no script is listed
    // too, with both flags false.
    s.shown.push_back(headless::ShownDialog{caption, false, false});
    std::size_t index = s.shown.size() - 1;
    if (s.scripts.empty()) return;
    // The script leaves the queue before it runs. If it opens another modal dialog, that nested
    // call then takes the next script and not this one again.
    auto script = std::move(s.scripts.front());
    s.scripts.pop_front();
    s.scripted.insert(dialog);
    s.shown[index].scripted = true;
    script(dialog);
    // Whatever the script posted (keys, clicks) is handled by the dialog's loop next.
}

void modal_left_open(HWND dialog, const std::string& caption, bool) {
    auto& s = hstate();
    // Searched from the newest entry back, because several records can share a caption. With two
    // "Options" entries, the later one gets the flag.
    for (auto it = s.shown.rbegin(); it != s.shown.rend(); ++it)
        if (it->caption == caption) {
            it->left_open = true;
            break;
        }
    s.scripted.erase(dialog);
}

bool modal_scripted(HWND dialog) {
    return hstate().scripted.count(dialog) != 0;
}

bool choose_open_file(const OPENFILENAME& ofn, std::string* path) {
    auto& s = hstate();
    headless::OpenFileRequest r;
    if (ofn.lpstrFilter)
        for (const char* p = ofn.lpstrFilter; *p;) {
            std::string description = p;
            p += description.size() + 1;
            std::string patterns = p;
            p += patterns.size() + 1;
            r.filters.emplace_back(description, patterns);
            if (!*p) break;
        }
    r.filter_index = ofn.nFilterIndex;
    r.initial_dir = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "";
    r.flags = ofn.Flags;
    // Stored before an answer is taken, so cancelled requests are recorded as well.
    s.requests.push_back(r);
    // An empty queue and a queued std::nullopt both mean Cancel: the result is false and *path
    // keeps its old value.
    if (s.answers.empty()) return false;
    auto answer = s.answers.front();
    s.answers.pop_front();
    if (!answer) return false;
    *path = *answer;
    return true;
}

bool shell_open(const char* file) {
    // The attempt is recorded even when shell_open_works makes the call report failure.
    hstate().documents.push_back(file);
    return hstate().shell_open_works;
}

void set_clipboard_text(const std::string& text) {
    hstate().clipboard = text;
}

// Names are compared in lower case. Creating "App" and then "APP" gives handles 0x100 and 0x101
// after a reset; the second call finds "app" in the set and reports *existed.
HANDLE create_lock(const char* name, bool* existed) {
    auto& s = hstate();
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *existed = !s.locks.insert(key).second;
    // Ids only count upwards until a reset, so a released handle is not given out again and a
    // stale one can't release a newer lock.
    std::uintptr_t id = s.next_lock++;
    // Only the first holder's handle releases the name.
    s.lock_names[id] = *existed ? std::string() : key;
    return reinterpret_cast<HANDLE>(id);
}

// A handle works once: an unknown or already released one gives false. A handle stored with an
// empty name is forgotten without touching the set, so the first holder's name stays taken.
bool release_lock(HANDLE lock) {
    auto& s = hstate();
    auto it = s.lock_names.find(reinterpret_cast<std::uintptr_t>(lock));
    if (it == s.lock_names.end()) return false;
    if (!it->second.empty()) s.locks.erase(it->second);
    s.lock_names.erase(it);
    return true;
}

bool find_remote_window(const char*, const char*, std::string*, RECT*, const std::string&) {
    return false;
}
LRESULT send_remote(const std::string&, UINT, WPARAM, LPARAM) {
    return 0;
}

} // namespace win::backend

namespace headless {

// The order matters. Windows are torn down first, so that whatever their teardown records here is
// wiped with the old state. The reference s stays valid because State is assigned in place. The
// cursor is zeroed after SetCursor, which may itself reach set_cursor.
void reset() {
    win::detail::ensure_initialized();
    win::detail::reset_all();
    auto& s = hstate();
    s = State{};
    reset_printing();
    SetCursor(nullptr);
    s.cursor = 0;
    // The drawing layer keeps its own copy of the screen size, which would otherwise hold the last
    // test's values.
    gdi::DisplayCaps caps = gdi::display_caps();
    caps.width = s.screen_width;
    caps.height = s.screen_height;
    gdi::set_display_caps(caps);
}

void push_dialog_script(DialogScript script) {
    hstate().scripts.push_back(std::move(script));
}
std::size_t pending_dialog_scripts() {
    return hstate().scripts.size();
}
const std::vector<ShownDialog>& shown_dialogs() {
    return hstate().shown;
}
void push_open_file_answer(std::optional<std::string> path) {
    hstate().answers.push_back(std::move(path));
}
const std::vector<OpenFileRequest>& open_file_requests() {
    return hstate().requests;
}
int beep_count() {
    return hstate().beeps;
}
const std::vector<std::string>& opened_documents() {
    return hstate().documents;
}

const std::string& clipboard_text() {
    return hstate().clipboard;
}

void set_shell_open_works(bool works) {
    hstate().shell_open_works = works;
}
unsigned cursor_id() {
    return hstate().cursor;
}

// Both copies of the size change together: the one screen_size reports and the one in the display
// capabilities. A size set before the layer starts also holds, because start() reads it through
// screen_size.
void set_screen_size(int width, int height) {
    hstate().screen_width = width;
    hstate().screen_height = height;
    gdi::DisplayCaps caps = gdi::display_caps();
    caps.width = width;
    caps.height = height;
    gdi::set_display_caps(caps);
}

} // namespace headless

// ---- Printing ------------------------------------------------------------------------------

namespace {

// One image placed on a page: width * height pixels stored row by row, with x and y as its top
// left corner in page pixels.
struct Band {
    std::vector<std::uint32_t> pixels;
    int width, height, x, y;
};

struct PrintState {
    bool printer = false;
    int dpi = 600;
    std::deque<headless::PrintScript> answers;
    bool in_job = false;
    // One inner vector per page of the open job, holding its bands in the order they were drawn.
    std::vector<std::vector<Band>> job_pages;
    // Kept once per job: the last print_image call decides the value that all its pages report.
    int image_dpi = 0;
    std::vector<headless::PrintedPage> printed;
    int jobs = 0;
};

PrintState& pstate() {
    static PrintState s;
    return s;
}

void reset_printing() {
    pstate() = PrintState{};
}

} // namespace

namespace headless {

void set_printer(bool exists, int dpi) {
    pstate().printer = exists;
    pstate().dpi = dpi;
}
void push_print_answer(PrintScript answer) {
    pstate().answers.push_back(std::move(answer));
}
const std::vector<PrintedPage>& printed_pages() {
    return pstate().printed;
}
int print_jobs() {
    return pstate().jobs;
}

} // namespace headless

namespace win {

PrintAnswer choose_printer(HWND, PrintRequest* request) {
    auto& p = pstate();
    // Without a printer the queued answers are left alone for a later call.
    if (!p.printer) return PrintAnswer::no_printer;
    // Filled in before the answer runs, so the script sees these values and its changes to them
    // stand.
    request->dpi = p.dpi;
    request->printer_name = "headless";
    if (!p.answers.empty()) {
        headless::PrintScript answer = std::move(p.answers.front());
        p.answers.pop_front();
        if (!answer(*request)) return PrintAnswer::cancelled;
    }
    p.in_job = true;
    // Drops pages left by a job that was neither ended nor aborted.
    p.job_pages.clear();
    return PrintAnswer::print;
}

bool begin_print_page() {
    if (!pstate().in_job) return false;
    pstate().job_pages.emplace_back();
    return true;
}

// Adds a band to the newest page, so begin_print_page must come first. The pixels are copied, and
// the caller may reuse its buffer after the call.
bool print_image(const std::uint32_t* pixels, int width, int height, int x, int y, int image_dpi) {
    auto& p = pstate();
    if (!p.in_job || p.job_pages.empty() || width < 0 || height < 0) return false;
    p.image_dpi = image_dpi;
    p.job_pages.back().push_back(
        Band{std::vector<std::uint32_t>(pixels, pixels + std::size_t(width) * height), width,
             height, x, y});
    return true;
}

// Only tells whether a job is open. The page stays the newest one until the next begin_print_page.
bool end_print_page() {
    return pstate().in_job;
}

bool end_print_job() {
    auto& p = pstate();
    if (!p.in_job) return false;
    p.in_job = false;
    ++p.jobs;
    for (const auto& bands : p.job_pages) {
        headless::PrintedPage page;
        page.image_dpi = p.image_dpi;
        // The page grows to the furthest right and bottom edges. Bands of 100 by 40 at (0, 0) and
        // 100 by 20 at (0, 40) make a page of 100 by 60; a page with no bands stays 0 by 0.
        for (const Band& b : bands) {
            page.width = std::max(page.width, b.x + b.width);
            page.height = std::max(page.height, b.y + b.height);
        }
        page.pixels.assign(std::size_t(page.width) * page.height, 0x00FFFFFF);
        // Bands are copied in drawing order, so a later one overwrites an earlier one where they
        // overlap. In the example above, row 0 of the second band lands at pixel index 40 * 100 =
        // 4000.
        for (const Band& b : bands)
            for (int row = 0; row < b.height; ++row)
                std::copy(b.pixels.begin() + std::size_t(row) * b.width,
                          b.pixels.begin() + std::size_t(row + 1) * b.width,
                          page.pixels.begin() + std::size_t(b.y + row) * page.width + b.x);
        p.printed.push_back(std::move(page));
    }
    p.job_pages.clear();
    return true;
}

// Discards the open pages without counting a job or adding to the printed pages; with no job open
// it changes nothing.
void abort_print_job() {
    pstate().in_job = false;
    pstate().job_pages.clear();
}

std::string print_error() {
    return {};
}

} // namespace win
