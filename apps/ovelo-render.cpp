// SPDX-License-Identifier: MIT
// ovelo-render: the viewer's drawing pipeline without a window. Every page is drawn into the
// off-screen page bitmap exactly as the page window draws it at scroll position (0, 0), both
// passes, and written as a PNG.
//
//   ovelo-render [--output PATTERN] [--pages RANGE] [--jobs N] [viewer options] FILE
//   ovelo-render --thumbnail SIZE FILE OUTPUT [viewer options]
//   ovelo-render --text [--pages RANGE] [viewer options] FILE
//
// PATTERN holds one %d for the 1-based page number (default: FILE's base name and "-%d.png"
// in the current directory); RANGE is N, N-M or all. N worker processes (default: one per
// core), forked once the document and its fonts are loaded, take the pages one at a time; the
// files are the same whatever N, and the progress lines come in page order. Every other
// argument goes to the viewer's option parser unchanged.
//
// A page that cannot be drawn (a damaged command, glyph, font or special) is told once on
// standard error ("ovelo-render: FILE: Page N: ..."), not written, and the run goes on with
// the other pages; it ends with code 1.
//
// Each page's PNG is encoded and written on a second thread while the next page is drawn into
// a second page bitmap, where the page is small: at most two pages are held at a time. Workers
// that leave no core free for such threads write their pages themselves.
//
// A thumbnail is the first page in grey, drawn at the largest shrink factor that keeps its
// longer side at least SIZE and then averaged to exactly SIZE, written to OUTPUT (file
// managers run this through ovelo.thumbnailer). A file manager waits for it, so the run has
// one deadline: fonts are made for at most thumbnail_font_seconds, figures not drawn by
// thumbnail_seconds after the start show as their outlines, and each gs has a smaller address
// space than in the window.
//
// With --text nothing is drawn: the text of each page of the range goes to standard output,
// one line of the page a line, with a form feed between two pages.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/fit.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_export.h"
#include "platform/runtime/env.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/font_generation.h"
#include "viewer/core/interpreter.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/specials/special.h"
#include "viewer/text/page_text.h"

namespace {

const char usage_line[] =
    "Usage: ovelo-render [--output PATTERN] [--pages RANGE] [--jobs N] [viewer options] FILE\n"
    "       ovelo-render --thumbnail SIZE FILE OUTPUT [viewer options]\n"
    "       ovelo-render --text [--pages RANGE] [viewer options] FILE\n";

const char help_text[] =
    "Write the pages of a DVI file as PNG images, each drawn as the ovelo window draws it.\n"
    "\n"
    "  --output PATTERN   file names, with one %d for the page number (default: FILE's\n"
    "                     base name followed by -%d.png, in the current directory)\n"
    "  --pages RANGE      N, N-M or all (the default)\n"
    "  --jobs N           drawing processes (default: one per processor)\n"
    "  --thumbnail SIZE FILE OUTPUT\n"
    "                     the first page in grey, its longer side SIZE pixels (1 to 4096)\n"
    "  --text             print the text of the pages (UTF-8, a form feed between two\n"
    "                     pages) instead of drawing them\n"
    "  --help, --version  this text, or the program's version\n"
    "\n"
    "Every other argument means what it means to ovelo (see ovelo(1)):\n";

void print_help() {
    std::fputs(usage_line, stdout);
    std::fputs(help_text, stdout);
    std::fputs(usage_text(" ", "").c_str(), stdout);
    std::fflush(stdout);
}

void print_version() {
    std::printf("ovelo-render (ovelo) %s\n"
                "There is NO warranty, to the extent permitted by law. You may\n"
                "redistribute copies of ovelo under the terms of the MIT License\n"
                "(the file LICENSE with its sources).\n",
                ovelo_version);
    std::fflush(stdout);
}

// Where the program's own messages go.
std::FILE* message_stream = stderr;

// Every error about the document goes out as one line "ovelo-render: FILE: MESSAGE", so that a
// file manager's log or a script's output says which file failed and why. The viewer's boxes
// (fatal errors, warnings) come here too, their caption left out.
void report_error(const char* message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    // The file as the command line named it, once the viewer's options have been read.
    if (!dvi_name || dvi_name->empty())
        std::fprintf(message_stream, "ovelo-render: %s\n", line.c_str());
    else
        std::fprintf(message_stream, "ovelo-render: %s: %s\n", dvi_name->c_str(), line.c_str());
    std::fflush(message_stream);
}

int report_box(HWND, const char* text, const char*, unsigned type) {
    report_error(text != nullptr ? text : "");
    const unsigned buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

// Larger than any icon size a file manager asks for, small enough for the page bitmap.
constexpr long max_thumbnail_size = 4096;
constexpr long thumbnail_oversampling = 4;
constexpr double thumbnail_seconds = 6;
constexpr double thumbnail_font_seconds = 3;
// Characters not drawn by then are left out: the page is written with what it has.
constexpr double thumbnail_glyph_seconds = 7;
// Two renders of a figure run at once.
constexpr unsigned long long thumbnail_ghostscript_bytes = 256ull << 20;

bool drawing_failed = false;
// A page of the run could not be drawn: the run goes on with the others and ends with code 1.
bool some_page_failed = false;
// What a worker writes in place of a failed page's progress line, for the parent only.
constexpr char failed_page_line[] = "!failed\n";

[[noreturn]] void fail(const char* format, const char* a = "", const char* b = "") {
    std::fprintf(message_stream, "ovelo-render: ");
    std::fprintf(message_stream, format, a, b);
    std::fputc('\n', message_stream);
    std::fflush(message_stream);
    runtime::exit_program(1);
}

// The pattern goes to snprintf, so it may hold exactly one %d and otherwise only %%.
bool valid_pattern(const std::string& pattern) {
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            ++numbers;
            ++i;
        } else {
            return false;
        }
    }
    return numbers == 1;
}

std::string default_pattern(const std::string& file) {
    std::string base = last_path_component(file.c_str());
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dvi") == 0)
        base.resize(base.size() - 4);
    std::string escaped;
    for (char c : base) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped + "-%d.png";
}

bool parse_number(const char* text, long* value) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *value <= 65535 && (*end == '\0' || *end == '-');
}

void parse_range(const std::string& range, int total, int* first, int* last) {
    if (range == "all") {
        if (total == 0) fail("%s has no pages", dvi_file.name.c_str());
        *first = 1;
        *last = total;
        return;
    }
    long a = 0, b = 0;
    std::size_t dash = range.find('-');
    if (!parse_number(range.c_str(), &a)) fail("bad page range %s (N, N-M or all)", range.c_str());
    b = a;
    if (dash != std::string::npos) {
        if (range.find('-', dash + 1) != std::string::npos ||
            !parse_number(range.c_str() + dash + 1, &b))
            fail("bad page range %s (N, N-M or all)", range.c_str());
    }
    if (a < 1 || b < a || b > total) {
        char pages[32];
        std::snprintf(pages, sizeof pages, "%d", total);
        fail("page range %s is outside 1-%s", range.c_str(), pages);
    }
    *first = static_cast<int>(a);
    *last = static_cast<int>(b);
}

void on_drawing_error(const char* message) {
    // Both passes meet the page's fault: it is told once.
    if (!drawing_failed) report_error(message);
    drawing_failed = true;
}

// Writes the finished pages on its own thread, one at a time, while the next page is drawn.
// The drawing thread hands a page over with submit and learns how the write went from finish,
// which also prints the page's progress line: lines and failures come in page order. Where
// the workers leave no core free for it, the writer has no thread and submit writes the page
// at once.
class PageWriter {
  public:
    explicit PageWriter(bool threaded) {
        if (threaded) thread_ = std::thread([this] { run(); });
    }
    ~PageWriter() { stop(); }
    bool threaded() const { return thread_.joinable(); }

    // The page in hand (if any) written: its progress line printed, or the program ended
    // with the write's message.
    void finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        if (page_ == 0) return;
        int page = page_;
        page_ = 0;
        if (!ok_) {
            lock.unlock();
            fail("%s", error_.c_str());
        }
        std::printf("page %d: %s\n", page, name_.c_str());
        std::fflush(stdout);
    }

    // After finish: hands over a page whose bitmap stays untouched until the next finish, or
    // (rows) one packed already, whose bitmap may be drawn into at once.
    void submit(gdi::PngSource source, std::string path, std::string name, int page,
                bool rows = false) {
        if (!threaded()) {
            ok_ = rows ? gdi::write_png(this->rows, path, &error_)
                       : gdi::write_png(source, path, &error_);
            name_ = std::move(name);
            page_ = page;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        from_rows_ = rows;
        source_ = source;
        path_ = std::move(path);
        name_ = std::move(name);
        page_ = page;
        busy_ = true;
        wake_.notify_one();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable()) return;
            stopping_ = true;
            wake_.notify_one();
        }
        thread_.join();
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_) return;
            lock.unlock();
            std::string error;
            bool ok = from_rows_ ? gdi::write_png(rows, path_, &error)
                                 : gdi::write_png(source_, path_, &error);
            lock.lock();
            ok_ = ok;
            error_ = std::move(error);
            busy_ = false;
            done_.notify_one();
        }
    }

  public:
    // The rows of a large page, packed on the drawing thread (after finish).
    gdi::PngRows rows;

  private:
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    gdi::PngSource source_;
    std::string path_, name_, error_;
    int page_ = 0; // the page handed over and not yet finished, 0: none
    bool busy_ = false, ok_ = true, stopping_ = false, from_rows_ = false;
    std::thread thread_;
};

PageWriter* page_writer = nullptr;

// A second page bitmap only where it is small (a page of grey level indices at the default
// shrink factor is 1.9 MB, a 1-bit one 0.5 MB). A larger page is packed into PNG rows before
// the next is drawn and only compressed and written on the writer thread, so that a run's
// memory does not grow by a page (the rows are the encoder's own store).
constexpr long long MAX_SECOND_PAGE_BYTES = 2LL << 20;

long long page_bitmap_bytes() {
    return (static_cast<long long>(dvi_file.shrunk_page_width) * maneDIB_depth + 31) / 32 * 4 *
           dvi_file.shrunk_page_height;
}

// The pages of a run with workers, handed out one at a time to whichever worker asks next, so
// that a worker held up (by a slow page or a busy core) does not hold the others up. It lives
// in memory shared by the parent and the workers; the parent learns from it which worker has
// a page, and so whose progress line to wait for.
class PageQueue {
  public:
    static PageQueue* make(int first, int last) {
        std::size_t bytes = sizeof(PageQueue) + sizeof(std::atomic<int>) * (last - first + 1);
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        auto* q = new (memory) PageQueue(first, last);
        for (int page = first; page <= last; ++page)
            new (&q->taker(page)) std::atomic<int>(-1);
        return q;
    }
    // The next page for worker k, 0 when all are taken.
    int take(int k) {
        int page = next_.fetch_add(1);
        if (page > last_) return 0;
        taker(page).store(k, std::memory_order_release);
        return page;
    }
    // The worker that took the page, -1 while none has.
    int taken_by(int page) { return taker(page).load(std::memory_order_acquire); }

  private:
    PageQueue(int first, int last) : next_(first), last_(last), first_(first) {}
    std::atomic<int>& taker(int page) {
        return reinterpret_cast<std::atomic<int>*>(this + 1)[page - first_];
    }
    std::atomic<int> next_;
    int last_, first_;
};

// Draws and writes pages first to last in turn, or those the queue hands worker k.
void render_pages(int first, int last, PageQueue* queue, int k, bool threaded,
                  const std::string& pattern, const std::string& output_prefix) {
    PageWriter writer(threaded);
    page_writer = &writer;
    for (int page = queue ? queue->take(k) : first; page != 0 && page <= last;
         page = queue ? queue->take(k) : page + 1) {
        current_page = page - 1;
        special_warnings_on = option_values.warnSpecials; // each page warns of its own
        redraw_whole_page();
        if (drawing_failed) {
            // Its message is out; no picture of half a page is written.
            drawing_failed = false;
            some_page_failed = true;
            writer.finish();
            if (queue) {
                std::fputs(failed_page_line, stdout);
                std::fflush(stdout);
            }
            continue;
        }

        char name[PATH_MAX];
        std::snprintf(name, sizeof name, pattern.c_str(), page);
        // The bitmap of the page before is drawn into next: its write must be over.
        writer.finish();
        if (!writer.threaded()) {
            writer.submit(gdi::png_source(maneDIB), output_prefix + name, name, page);
            writer.finish();
        } else if (page_bitmap_bytes() <= MAX_SECOND_PAGE_BYTES) {
            HBITMAP drawn = exchange_page_bitmap();
            writer.submit(gdi::png_source(drawn), output_prefix + name, name, page);
        } else {
            // Packed here into the writer's one row store; compressed and written there.
            std::string error;
            if (!gdi::pack_png(maneDIB, writer.rows, &error)) fail("%s", error.c_str());
            writer.submit(gdi::PngSource{}, output_prefix + name, name, page, true);
        }
    }
    writer.finish();
    writer.stop();
    page_writer = nullptr;
}

// The processors this process may run on.
int core_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

struct Worker {
    pid_t pid = -1;
    std::FILE* lines = nullptr; // its progress lines
};

// Forks the workers, which take the pages from a shared queue, and passes their progress lines
// on in page order: a worker takes its pages in increasing order, so its next line is that of
// the page at hand. The first page whose worker ended without its line ends the run with that
// worker's exit code, after the other workers are stopped.
[[noreturn]] void render_in_workers(int first, int last, int jobs, const std::string& pattern,
                                    const std::string& output_prefix) {
    std::fflush(stdout);
    std::fflush(stderr);
    PageQueue* queue = PageQueue::make(first, last);
    if (queue == nullptr) fail("cannot share memory with the workers: %s", std::strerror(errno));
    // A writer thread each while there are cores for them.
    const bool threaded = 2 * jobs <= core_count();
    std::vector<Worker> workers(static_cast<std::size_t>(jobs));
    for (int k = 0; k < jobs; ++k) {
        int fds[2];
        if (pipe(fds) != 0) fail("cannot make a pipe: %s", std::strerror(errno));
        pid_t pid = fork();
        if (pid < 0) fail("cannot start a worker: %s", std::strerror(errno));
        if (pid == 0) {
            // A worker does not outlive the run it belongs to.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            for (int j = 0; j < k; ++j)
                std::fclose(workers[static_cast<std::size_t>(j)].lines);
            if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(1);
            close(fds[1]);
            own_file_streams();
            render_pages(first, last, queue, k, threaded, pattern, output_prefix);
            runtime::exit_program(some_page_failed ? 1 : 0);
        }
        close(fds[1]);
        workers[static_cast<std::size_t>(k)] = Worker{pid, fdopen(fds[0], "r")};
    }
    auto stop_all = [&](int code) {
        for (Worker& w : workers)
            if (w.pid > 0) kill(w.pid, SIGTERM);
        for (Worker& w : workers)
            if (w.pid > 0) waitpid(w.pid, nullptr, 0);
        std::fflush(stdout);
        std::_Exit(code);
    };
    // Until a worker takes the page: woken by any worker's output or end, or after a moment.
    std::vector<pollfd> ends(workers.size());
    for (std::size_t k = 0; k < workers.size(); ++k)
        ends[k] = pollfd{fileno(workers[k].lines), 0, 0};
    auto taker_of = [&](int page) {
        int k = queue->taken_by(page);
        while (k < 0) {
            poll(ends.data(), ends.size(), 1);
            k = queue->taken_by(page);
            // Every worker gone and the page not taken: one was stopped as it took it.
            if (k < 0 && std::all_of(ends.begin(), ends.end(), [](const pollfd& e) {
                    return (e.revents & POLLHUP) && !(e.revents & POLLIN);
                }))
                stop_all(1);
        }
        return k;
    };
    char line[PATH_MAX + 64];
    for (int page = first; page <= last; ++page) {
        Worker& w = workers[static_cast<std::size_t>(taker_of(page))];
        if (std::fgets(line, sizeof line, w.lines) != nullptr) {
            if (std::strcmp(line, failed_page_line) == 0) continue; // the worker told why
            std::fputs(line, stdout);
            std::fflush(stdout);
            continue;
        }
        int status = 0;
        int code = waitpid(w.pid, &status, 0) == w.pid && WIFEXITED(status) && WEXITSTATUS(status)
                       ? WEXITSTATUS(status)
                       : 1;
        w.pid = -1;
        stop_all(code);
    }
    int code = 0;
    for (Worker& w : workers) {
        int status = 0;
        if (waitpid(w.pid, &status, 0) != w.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            code = 1;
        w.pid = -1;
    }
    std::fflush(stdout);
    std::_Exit(code);
}

// A thumbnail is drawn from what is there, and writes nothing but its file: no fonts are made
// (outline fonts, PK files in the tree, else the alternate font), no figure is rendered (their
// outlines stand in), and the search works in a file manager's sandbox that shows /usr and
// the document alone.
void prepare_thumbnail() {
    set_up_thumbnail_search();
    set_entry("Figures", "draw", "false");
    // One small page: glyph worker threads cost more processor time than they save, and a
    // file manager runs many thumbnailers at once.
    set_outline_workers(0);
}

// The page in grey without its paper frame, at the largest shrink factor that keeps its longer
// side at least thumbnail_oversampling times the size.
void set_up_thumbnail(long size) {
    if (dvi_file.total_pages == 0) fail("%s has no pages", dvi_file.name.c_str());
    option_values.grey = true;
    paper_frame_drawn = false;
    long longer = std::max(dvi_file.page_width, dvi_file.page_height);
    // Drawn at about four times the size and averaged down: at the size itself grey glyphs
    // of text lose their strokes and letters run together.
    mane.shrink = static_cast<int>(std::max(1L, longer / (size * thumbnail_oversampling)));
    if (!option_values.inMemory && mane.shrink > 1) colour_page_depth = 32;
    compute_shrunk_page_size();
}

void render_thumbnail(long size, const std::string& path, const std::string& name) {
    current_page = 0;
    redraw_whole_page();
    if (drawing_failed) runtime::exit_program(1);
    HBITMAP small = gdi::fit_bitmap(maneDIB, static_cast<int>(size));
    if (small == nullptr) fail("not enough memory for the thumbnail");
    std::string error;
    bool written = gdi::write_png(small, path, &error);
    DeleteObject(small);
    if (!written) fail("%s", error.c_str());
    std::printf("page 1: %s\n", name.c_str());
}

// The text of pages first to last (1-based), for scripts: nothing is drawn.
void print_text(int first, int last) {
    for (int page = first; page <= last; ++page) {
        if (page > first) std::fputc('\f', stdout);
        PageText text = collect_page_text(page - 1);
        std::fwrite(text.text.data(), 1, text.text.size(), stdout);
        // What was read of a damaged page is printed, and the run ends with code 1.
        if (!text.fault.empty()) {
            std::fflush(stdout);
            report_error(text.fault.c_str());
            some_page_failed = true;
        }
    }
    std::fflush(stdout);
}

void clean_up() {
    // A fatal error while a page was drawn: the page before it is still written and reported.
    if (page_writer != nullptr) {
        PageWriter* writer = page_writer;
        page_writer = nullptr;
        writer->finish();
        writer->stop();
    }
    release_figures();
    release_postscript();
    release_page_bitmap();
    release_all_fonts();
    release_document();
    release_colors();
}

} // namespace

int main(int argc, char** argv) {
    end_on_memory_exhausted();
    // Programs are started only from absolute directories, never the document's.
    runtime::keep_absolute_path_directories();
    const auto started = std::chrono::steady_clock::now();
    std::string pattern;
    std::string range = "all";
    std::string jobs_text;
    std::vector<char*> viewer_args{argv[0]};
    long thumbnail_size = 0;
    bool text_only = false;
    std::string thumbnail_input; // kept alive: viewer_args points into it
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0) {
            print_help();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-version") == 0) {
            print_version();
            return 0;
        }
        if (std::strcmp(argv[i], "--text") == 0) {
            text_only = true;
        } else if (std::strcmp(argv[i], "--thumbnail") == 0) {
            if (i + 3 >= argc) {
                std::fputs(usage_line, stderr);
                return 1;
            }
            char* end = nullptr;
            thumbnail_size = std::strtol(argv[i + 1], &end, 10);
            if (end == argv[i + 1] || *end != '\0' || thumbnail_size < 1 ||
                thumbnail_size > max_thumbnail_size)
                fail("bad thumbnail size %s (1 to 4096)", argv[i + 1]);
            // A file manager's path is never an option, whatever its first character.
            thumbnail_input = argv[i + 2][0] == '-' ? std::string("./") + argv[i + 2] : argv[i + 2];
            pattern = argv[i + 3];
            i += 3;
        } else if (std::strcmp(argv[i], "--output") == 0 || std::strcmp(argv[i], "--pages") == 0 ||
                   std::strcmp(argv[i], "--jobs") == 0) {
            if (i + 1 >= argc) {
                std::fputs(usage_line, stderr);
                return 1;
            }
            (argv[i][2] == 'o' ? pattern : argv[i][2] == 'p' ? range : jobs_text) = argv[i + 1];
            ++i;
        } else {
            viewer_args.push_back(argv[i]);
        }
    }
    if (thumbnail_size > 0) viewer_args.push_back(thumbnail_input.data());
    int viewer_argc = static_cast<int>(viewer_args.size());
    viewer_args.push_back(nullptr);

    runtime::set_cleanup(clean_up);
    runtime::set_message_box_proc(report_box);
    parse_options(viewer_argc, viewer_args.data());
    if (!dvi_name || dvi_name->empty()) {
        std::fputs(usage_line, stderr);
        runtime::exit_program(1);
    }
    if (thumbnail_size > 0) prepare_thumbnail();
    if (pattern.empty()) pattern = default_pattern(*dvi_name);
    if (thumbnail_size == 0 && !valid_pattern(pattern))
        fail("the output pattern %s must hold one %%d", pattern.c_str());
    long jobs = core_count();
    if (!jobs_text.empty() && (!parse_number(jobs_text.c_str(), &jobs) || jobs < 1 ||
                               jobs_text.find('-') != std::string::npos))
        fail("bad job count %s (a number from 1)", jobs_text.c_str());
    // The viewer makes the file's directory current; the output stays where the user is.
    std::string output_prefix;
    if (pattern[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) fail("cannot read the current directory");
        output_prefix = std::string(cwd) + "/";
    }

    off_screen_mode = true;
    mane.window = nullptr;
    mane.shrink = start_shrink_factor > 1 ? start_shrink_factor : 1;
    // The window draws straight onto its 32-bit surface unless told to draw off-screen; shrunk
    // pages that need more than two colours are drawn the same way here, so that grey levels
    // and colours come out as the window shows them. (A 32-bit unshrunk page would be huge:
    // those keep the window's off-screen depth.)
    if (!option_values.inMemory && mane.shrink > 1) colour_page_depth = 32;
    // Figures are waited for: a picture with outlines in place of them would be of no use.
    set_figure_waiting(true);
    set_postscript_waiting(true);
    init_colors();
    init_drawing_surface();
    draw_hooks.drawing_error = on_drawing_error;

    if (thumbnail_size > 0) {
        set_font_generation_time_limit(thumbnail_font_seconds);
        set_figure_address_space(thumbnail_ghostscript_bytes);
    }
    dvi_file.name = *dvi_name;
    set_directory_dvifile();
    open_document();
    if (thumbnail_size > 0) {
        double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        set_figure_deadline(std::max(thumbnail_seconds - spent, 0.01));
        set_glyph_deadline(std::max(thumbnail_glyph_seconds - spent, 0.01));
    }
    if (text_only && thumbnail_size == 0) {
        int first = 0, last = 0;
        parse_range(range, dvi_file.total_pages, &first, &last);
        print_text(first, last);
        runtime::exit_program(some_page_failed ? 1 : 0);
    }
    if (thumbnail_size > 0) set_up_thumbnail(thumbnail_size);
    if (!reconfig()) {
        MessageBox(nullptr, "Not enough storage for page bitmap\r\n", nullptr, MB_ICONSTOP);
        runtime::exit_program(1);
    }

    if (thumbnail_size > 0) {
        render_thumbnail(thumbnail_size, output_prefix + pattern, pattern);
        std::fflush(stdout);
        runtime::exit_program(0);
    }
    int first = 0, last = 0;
    parse_range(range, dvi_file.total_pages, &first, &last);
    jobs = std::min<long>(jobs, last - first + 1);
    // Every drawing process makes outline glyphs on threads of its own: together they use
    // no more threads than there are processors.
    set_outline_workers(std::clamp(core_count() / static_cast<int>(jobs) - 1, 0, 3));
    if (jobs > 1) render_in_workers(first, last, static_cast<int>(jobs), pattern, output_prefix);
    render_pages(first, last, nullptr, 0, true, pattern, output_prefix);
    std::fflush(stdout);
    runtime::exit_program(some_page_failed ? 1 : 0);
}
