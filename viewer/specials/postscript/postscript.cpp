#include "viewer/specials/postscript/postscript.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits.h>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <strings.h>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/runtime/child.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/process.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/device.h"
#include "viewer/core/draw_context.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/page_needs.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/ghostscript.h"
#include "viewer/specials/special.h"
#include "viewer/specials/view.h"

namespace {

namespace view = specials_view;
using Clock = std::chrono::steady_clock;

bool starts_with(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

std::string file_identity(const std::string& path);

// --- Specials in virtual-font characters ------------------------------------------------------

// page_needs reads the page's own bytes; specials inside the macros of virtual-font characters
// (a font whose characters are drawings) are not among them. A document with virtual fonts has
// each page read once more, through a device that looks at the specials alone while the
// interpreter runs the characters' macros. Per file version; -1 not read yet.
std::mutex scan_lock; // the scans' own: every drawing asks, see state_lock
std::string macro_scan_file;
std::vector<signed char> macro_scans;

bool has_virtual_fonts() {
    for (const Font* font = font_registry.get(); font != nullptr; font = font->next.get())
        if (!font->macros.empty()) return true;
    return false;
}

void note_special(DrawContext& context, const char* text, int, int) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (is_postscript_special(text)) *static_cast<bool*>(context.device_state) = true;
}

const Device special_scan_device = {nullptr,      nullptr, nullptr, nullptr,
                                    note_special, nullptr, nullptr};

bool postscript_in_macros(int page) {
    if (!has_virtual_fonts()) return false;
    std::string identity = file_identity(dvi_file.name);
    std::lock_guard<std::mutex> hold(scan_lock);
    if (identity != macro_scan_file || macro_scans.size() != dvi_file.page_offsets.size()) {
        macro_scan_file = identity;
        macro_scans.assign(dvi_file.page_offsets.size(), -1);
    }
    signed char& known = macro_scans[static_cast<std::size_t>(page)];
    if (known < 0) {
        bool found = false;
        // No glyph is drawn: specials reach the device in either pass, glyphs only in theirs.
        bool pass = foreground_pass;
        foreground_pass = true;
        DrawContext context;
        context.device_state = &found;
        try {
            PageErrorContext errors;
            run_page(context, page, special_scan_device);
        } catch (const PageError&) {
        } catch (const DocumentError&) {
        }
        foreground_pass = pass;
        known = found ? 1 : 0;
    }
    return known == 1;
}

// --- One page as gs draws it ------------------------------------------------------------------

// A page ready to be copied: in the pass context's pixel format over the page's background
// when that format has such a form, else premultiplied B, G, R, A pixels to blend.
struct Picture {
    int width = 0, height = 0;
    gdi::PaperRaster form;
    std::vector<std::uint8_t> pixels;
    std::size_t bytes() const { return form.bytes() + pixels.size(); }
};

// How gs's colours become the page's: paper and ink become the page's background and
// foreground, grey ink a level of the grey palette (grey pages) or the nearer of the two.
struct Look {
    bool grey = false;
    std::uint32_t paper = 0xFFFFFF, ink = 0;
    std::array<std::uint32_t, 16> levels{};
    int format = 0;
};

// The window and ovelo-render draw on one thread, but pages drawn on several threads share
// the cache, the jobs, the blocks and the failures on purpose (a page made once serves every
// drawing of it, a failure is told once): each entry point holds state_lock. A page waited for
// (ovelo-render) holds it while its programs run, so pages from PostScript take their turns;
// pages without PostScript are not held up, as postscript_page takes only scan_lock. What one
// drawing knows of its own page (drawn_page, the warnings) is its thread's.
std::recursive_mutex state_lock;

enum class Stage { waiting, dvips, gs, reading };

struct Job {
    std::string key, failure_key;
    std::string view_key;  // the file and the view without the page (Split)
    bool ahead = false;    // the page after the one shown, made before it is asked for
    bool main_view = true; // not the magnifier's
    PostscriptPage page;
    Look look;
    std::string dvips, gs;
    std::string directory; // the run's own (ghostscript.h), with its files
    std::string ps_file, ppm_file, errors_file;
    runtime::Child child;
    Stage stage = Stage::waiting;
    Clock::time_point start;
    Picture picture;
    std::future<bool> reading;
};

std::list<Job> jobs;

// The document's pages written by one dvips run, each to a file of its own (dvips -i), a block
// of split_pages at a time: a page turned to later needs Ghostscript alone. The page that
// starts a block does not wait for it; its own dvips run is the shorter one.
struct Split {
    std::string view_key;
    int first = 0; // the block's first page index
    std::string directory;
    runtime::Child child;
    Clock::time_point start;
    enum class State { running, ready, failed } state = State::running;
};
constexpr int split_pages = 64;
constexpr std::size_t max_splits = 4;
std::list<Split> splits; // of the current view only, the most recent first

std::list<std::pair<std::string, Picture>> cache; // most recently used first
std::unordered_map<std::string, std::list<std::pair<std::string, Picture>>::iterator> cache_index;
std::size_t cache_bytes = 0;

std::set<std::string> failures;
// Pages made ahead that failed: not said (the page is not shown), not tried ahead again; shown,
// such a page is tried once more and its failure said then.
std::set<std::string> ahead_failures;

// The main view's last page drawn from its PostScript or asked for, as its next page is made.
struct Shown {
    bool valid = false;
    std::string identity;
    PostscriptPage page;
    Look look;
} shown;
bool waiting = false;
double time_limit = postscript_time_limit;

// The file and page the background pass drew from PostScript, so the foreground pass knows.
thread_local std::string drawn_page;

// Specials named by the not-drawn warning, for the page they were named on.
thread_local std::set<std::string> warned;
constexpr std::size_t max_warnings_per_page = 200;
thread_local int warned_page = -1;
thread_local std::string warned_file;

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

void remove_files(Job& job) {
    job.child.stop();
    remove_ghostscript_directory(job.directory);
    job.directory.clear();
}

void drop_split(std::list<Split>::iterator it) {
    it->child.stop();
    remove_ghostscript_directory(it->directory);
    splits.erase(it);
}

Split* split_of(const std::string& view_key, int page) {
    for (Split& split : splits)
        if (split.view_key == view_key && split.first == page / split_pages * split_pages)
            return &split;
    return nullptr;
}

// dvips's file for `page` of the split: the output name with its suffix replaced by the page's
// number in the block, from 001.
std::string split_file(const Split& split, int page) {
    char name[32];
    std::snprintf(name, sizeof name, "/page.%03d", page - split.first + 1);
    return split.directory + name;
}

// The split runs under the same bounds as a page's dvips run; one that fails or is too slow is
// given up without a word, as each page's own run still says what is wrong with it.
void poll_splits() {
    for (Split& split : splits) {
        if (split.state != Split::State::running) continue;
        int code = 0;
        if (split.child.poll(&code)) {
            split.state = code == 0 ? Split::State::ready : Split::State::failed;
        } else if (Clock::now() - split.start > std::chrono::duration<double>(time_limit)) {
            split.child.stop();
            split.state = Split::State::failed;
        }
    }
}

runtime::ChildOptions dvips_options(const std::string& directory, const std::string& messages) {
    // In the document's directory (its figures are found from there), with the run's own
    // temporary directory and the same bound on memory as gs.
    runtime::ChildOptions options;
    options.stdout_file = messages;
    options.stderr_file = messages;
    std::string tmp = directory + "/tmp";
    options.environment = {"TMPDIR=" + tmp, "TEMP=" + tmp, "TMP=" + tmp};
    options.address_space = ghostscript_address_space;
    return options;
}

void start_split(const Job& job) {
    // Another view or another version of the file: its blocks are no use any more.
    for (auto it = splits.begin(); it != splits.end();)
        if (it->view_key != job.view_key)
            drop_split(it++);
        else
            ++it;
    while (splits.size() >= max_splits)
        drop_split(std::prev(splits.end()));
    Split split;
    split.view_key = job.view_key;
    split.first = job.page.page / split_pages * split_pages;
    split.directory = make_ghostscript_directory();
    if (split.directory.empty()) return;
    split.start = Clock::now();
    if (!split.child.start(postscript_pages_command(job.dvips, job.page, split.first, split_pages,
                                                    split.directory + "/page.ps"),
                           dvips_options(split.directory, split.directory + "/messages.txt")))
        split.state = Split::State::failed;
    splits.push_front(std::move(split));
}

void report(const std::string& key, int page, const std::string& why) {
    if (!failures.insert(key).second) return;
    std::string text =
        "Cannot draw the PostScript of page " + std::to_string(page + 1) + ": " + why;
    std::fprintf(stderr, "%s: %s\n", view::program_name(), text.c_str());
    show_status(text.c_str());
}

void fail(const Job& job, const std::string& why) {
    if (job.ahead)
        ahead_failures.insert(job.key);
    else
        report(job.failure_key, job.page.page, why);
}

// One gs pixel (R, G, B) as the page shows it, 0x00BBGGRR.
std::uint32_t page_colour(const Look& look, unsigned r, unsigned g, unsigned b) {
    if (r == g && g == b) {
        if (r == 255) return look.paper;
        if (r == 0) return look.ink;
        if (look.grey) return look.levels[((255 - r) * 15 + 127) / 255];
        return r < 128 ? look.ink : look.paper;
    }
    return r | g << 8 | b << 16;
}

// Whether eight gs pixels are white (the paper).
bool white8(const std::uint8_t* in) {
    std::uint64_t w[3];
    std::memcpy(w, in, sizeof w);
    return (w[0] & w[1] & w[2]) == ~std::uint64_t{0};
}

// Rows [first, last) of convert, their spans into `spans`. The paper is left transparent: the
// pass has filled the page with it, so a copy touches only what is drawn on it.
void convert_rows(const std::uint8_t* rgb, const Look& look, Picture& picture, bool with_form,
                  int first, int last_row, std::vector<gdi::CopySpan>& spans) {
    const int width = picture.width;
    std::vector<std::uint8_t> row(with_form ? static_cast<std::size_t>(width) * 4 : 0);
    // Runs of one colour are the rule on a page: the last conversion is kept.
    unsigned last_r = 256, last_g = 256, last_b = 256;
    std::uint32_t last = 0;
    for (int y = first; y < last_row; ++y) {
        std::uint8_t* line = with_form
                                 ? row.data()
                                 : picture.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        if (with_form) std::fill(row.begin(), row.end(), 0);
        const std::uint8_t* in = rgb + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, in += 3) {
            while (x + 8 <= width && white8(in))
                x += 8, in += 24;
            if (x == width) break;
            if (in[0] != last_r || in[1] != last_g || in[2] != last_b) {
                last_r = in[0];
                last_g = in[1];
                last_b = in[2];
                last = page_colour(look, last_r, last_g, last_b);
            }
            if (last == look.paper) continue;
            std::uint8_t* out = line + static_cast<std::size_t>(x) * 4;
            out[0] = static_cast<std::uint8_t>(last >> 16);
            out[1] = static_cast<std::uint8_t>(last >> 8);
            out[2] = static_cast<std::uint8_t>(last);
            out[3] = 255;
        }
        if (with_form) gdi::paper_raster_row(picture.form, y, row.data(), spans);
    }
}

// Converts the PPM into the picture, the rows shared among a few threads for a big page; runs
// on any thread (touches only its arguments).
bool convert(const std::uint8_t* rgb, const Look& look, Picture& picture) {
    const int width = picture.width, height = picture.height;
    bool with_form = gdi::start_paper_raster(picture.form, look.format, look.paper, width, height);
    if (!with_form) picture.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    rows_in_blocks(
        width, height, 512 * 1024,
        [&](int first, int last, std::vector<gdi::CopySpan>& spans) {
            convert_rows(rgb, look, picture, with_form, first, last, spans);
        },
        picture.form.spans);
    return true;
}

bool read_picture(Job& job) {
    int fd = runtime::open_regular_file(job.ppm_file.c_str());
    if (fd < 0) return false;
    struct stat st {};
    bool ok = false;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        std::size_t size = static_cast<std::size_t>(st.st_size);
        void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (at != MAP_FAILED) {
            job.picture.width = job.page.width;
            job.picture.height = job.page.height;
            const std::uint8_t* rgb =
                ppm_pixels(std::string_view(static_cast<const char*>(at), size), job.page.width,
                           job.page.height);
            ok = rgb != nullptr && convert(rgb, job.look, job.picture);
            munmap(at, size);
        }
    }
    close(fd);
    return ok;
}

void store(const std::string& key, Picture picture) {
    std::size_t bytes = picture.bytes();
    while (!cache.empty() && cache_bytes + bytes > postscript_cache_bytes) {
        cache_bytes -= cache.back().second.bytes();
        cache_index.erase(cache.back().first);
        cache.pop_back();
    }
    cache.emplace_front(key, std::move(picture));
    cache_index[key] = cache.begin();
    cache_bytes += bytes;
}

bool executable(const std::string& path) {
    return path.find('/') != std::string::npos && access(path.c_str(), X_OK) == 0;
}

// Starts the job's next program; false (reported) when it cannot be.
bool start_stage(Job& job, Stage stage) {
    job.stage = stage;
    job.start = Clock::now();
    bool started = false;
    if (stage == Stage::dvips) {
        started = job.child.start(postscript_dvips_command(job.dvips, job.page, job.ps_file),
                                  dvips_options(job.directory, job.errors_file));
    } else {
        int input = runtime::open_regular_file(job.ps_file.c_str());
        started =
            input >= 0 &&
            start_ghostscript(job.child, postscript_gs_command(job.gs, job.page, job.ppm_file),
                              input, job.directory, job.errors_file);
        int error = errno;
        if (input >= 0) close(input);
        errno = error;
    }
    if (!started) {
        fail(job, std::string("cannot start ") + (stage == Stage::dvips ? "dvips" : "Ghostscript") +
                      ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool start_job(Job& job) {
    job.directory = make_ghostscript_directory();
    if (job.directory.empty()) {
        fail(job, std::string("no temporary directory: ") + std::strerror(errno));
        return false;
    }
    job.ps_file = job.directory + "/page.ps";
    job.ppm_file = job.directory + "/page.ppm";
    job.errors_file = job.directory + "/messages.txt";
    poll_splits();
    Split* split = split_of(job.view_key, job.page.page);
    Stage first = Stage::dvips;
    if (split != nullptr && split->state == Split::State::ready &&
        runtime::is_regular_file(split_file(*split, job.page.page))) {
        job.ps_file = split_file(*split, job.page.page);
        first = Stage::gs;
    } else if (split == nullptr && !waiting && job.main_view) {
        // ovelo-render's drawing processes each take pages of their own: a block for each
        // would be work done several times over. The magnifier's glass is one page at a time;
        // its block would replace the view's.
        start_split(job);
    }
    if (!start_stage(job, first)) return false;
    if (!waiting && !job.ahead) show_status("Rendering PostScript");
    return true;
}

// A program of the job ended with `code`: the next stage, or a failure (reported). False when
// the job is over (failed).
bool program_ended(Job& job, int code) {
    const char* who = job.stage == Stage::dvips ? "dvips" : "Ghostscript";
    if (code != 0 && job.stage == Stage::gs && ghostscript_out_of_memory(code, job.errors_file)) {
        fail(job, "Ghostscript needs too much memory");
        return false;
    }
    if (code != 0) {
        std::string said = ghostscript_first_line(job.errors_file);
        fail(job, std::string(who) + " failed (exit code " + std::to_string(code) + ")" +
                      (said.empty() ? std::string() : ": " + said));
        return false;
    }
    if (job.stage == Stage::dvips) return start_stage(job, Stage::gs);
    job.stage = Stage::reading;
    return true;
}

void timed_out(Job& job) {
    fail(job, std::string(job.stage == Stage::dvips ? "dvips" : "Ghostscript") +
                  " ran longer than " + std::to_string(static_cast<int>(time_limit)) +
                  " seconds and was stopped");
}

void start_waiting_jobs() {
    for (Job& job : jobs)
        if (job.stage != Stage::waiting) return; // one page at a time
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (start_job(*it)) return;
        remove_files(*it);
        it = jobs.erase(it);
    }
}

std::string file_identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path + "\n" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
}

// The page as the view shows it now.
bool current_request(int page, PostscriptPage& request, std::string& identity) {
    char resolved[PATH_MAX];
    if (dvi_file.name.empty() || realpath(dvi_file.name.c_str(), resolved) == nullptr) return false;
    identity = file_identity(resolved);
    if (identity.empty()) return false;
    request.dvi_path = resolved;
    request.page = page;
    request.pixels_per_inch = option_values.pixelsPerInch;
    request.shrink = view::shrink();
    request.grey = option_values.grey && request.shrink > 1;
    // The page at this view's shrink (a printed page is unshrunk whatever the window shows),
    // with the view's one-pixel border, as compute_shrunk_page_size makes it for the window.
    const long long s = request.shrink;
    auto shrunk = [s](int extent) {
        return static_cast<int>((std::max<long long>(0, extent) + s - 1) / s + 2);
    };
    request.width = shrunk(dvi_file.page_width);
    request.height = shrunk(dvi_file.page_height);
    request.x_offset = x_offset_pixels;
    request.y_offset = y_offset_pixels;
    return request.width > 0 && request.height > 0 && request.pixels_per_inch > 0;
}

Look current_look(HDC dc, const PostscriptPage& page) {
    Look look;
    look.grey = page.grey;
    look.paper = colour_state().back_pixel & 0xFFFFFF;
    look.ink = colour_state().fore_pixel & 0xFFFFFF;
    if (look.grey) {
        view::rebuild_grey_palette(look.paper, look.ink);
        look.levels = grey_palette;
    }
    look.format = gdi::paper_raster_format(dc);
    return look;
}

// What dvips's output depends on: everything but the page and the look.
std::string view_key(const std::string& identity, const PostscriptPage& page) {
    return identity + " " + std::to_string(page.pixels_per_inch) + "/" +
           std::to_string(page.shrink) + " " + std::to_string(page.width) + "x" +
           std::to_string(page.height) + " " + std::to_string(page.x_offset) + "," +
           std::to_string(page.y_offset);
}

std::string request_key(const std::string& identity, const PostscriptPage& page, const Look& look) {
    std::string key = identity + " page " + std::to_string(page.page) + " " +
                      std::to_string(page.pixels_per_inch) + "/" + std::to_string(page.shrink) +
                      " " + std::to_string(page.width) + "x" + std::to_string(page.height) + " " +
                      std::to_string(page.x_offset) + "," + std::to_string(page.y_offset) +
                      (page.grey ? " grey" : " mono") + " " + std::to_string(look.format) + " " +
                      std::to_string(look.paper) + " " + std::to_string(look.ink);
    if (look.grey)
        for (std::uint32_t level : look.levels)
            key += " " + std::to_string(level);
    return key;
}

void draw_picture(const Picture& picture) {
    view::Region r = view::region();
    int bx = view::base_x(), by = view::base_y();
    RECT limit{r.left - bx, r.top - by, r.right - bx, r.bottom - by};
    HDC dc = view::pass_dc();
    if (!picture.pixels.empty())
        gdi::blend_premultiplied(dc, -bx, -by, picture.width, picture.height, picture.pixels.data(),
                                 picture.width * 4, limit);
    else
        gdi::copy_paper_raster(dc, -bx, -by, picture.form, limit);
}

// Runs a started job to its end; true when its picture was stored.
bool run_to_end(Job& job) {
    for (;;) {
        int code = 0;
        if (!job.child.wait_for(time_limit, &code)) {
            timed_out(job);
            return false;
        }
        if (!program_ended(job, code)) return false;
        if (job.stage == Stage::reading) break;
    }
    if (!read_picture(job)) {
        fail(job, "Ghostscript's raster could not be read");
        return false;
    }
    store(job.key, std::move(job.picture));
    return true;
}

// A job for `request`; false (said once) when dvips or gs is not there.
// The page's failures are told once for the main view and once for the magnifier's shrink.
std::string failure_key_of(const std::string& identity, const PostscriptPage& request,
                           bool main_view) {
    return identity + " page " + std::to_string(request.page) +
           (main_view ? "" : " magnified " + std::to_string(request.shrink));
}

bool make_job(Job& job, const std::string& identity, const PostscriptPage& request,
              const Look& look, bool main_view = true) {
    job.dvips = runtime::resolve_program("dvips");
    job.gs = ghostscript_program();
    if (!executable(job.dvips) || !executable(job.gs)) {
        // Said once, not for every page; looked for again at each drawing (it may be installed).
        report("programs", request.page,
               !executable(job.dvips) ? "dvips was not found" : "Ghostscript (gs) was not found");
        return false;
    }
    job.key = request_key(identity, request, look);
    job.failure_key = failure_key_of(identity, request, main_view);
    job.main_view = main_view;
    job.view_key = view_key(identity, request);
    job.page = request;
    job.look = look;
    return true;
}

// With nothing else to do, the window makes the page after the one shown, so that turning to
// it finds it made. One page ahead only, and only while the file is the one shown.
void start_next_page() {
    if (waiting || !shown.valid || !jobs.empty() || !postscript_enabled()) return;
    PostscriptPage request = shown.page;
    ++request.page;
    if (request.page >= dvi_file.total_pages || !postscript_page(request.page)) return;
    if (file_identity(request.dvi_path) != shown.identity) return;
    std::string key = request_key(shown.identity, request, shown.look);
    if (cache_index.count(key) != 0 || ahead_failures.count(key) != 0 ||
        failures.count(shown.identity + " page " + std::to_string(request.page)) != 0)
        return;
    Job job;
    if (!make_job(job, shown.identity, request, shown.look)) return;
    job.ahead = true;
    jobs.push_back(std::move(job));
    start_waiting_jobs();
}

} // namespace

bool is_postscript_special(const char* p) {
    if (*p == '"') return true;
    if (!starts_with(p, "ps:")) return false;
    if (starts_with(p, "ps::[begin]")) {
        // The figure form gives the box's width and height.
        const char* q = p + 11;
        while (*q == ' ' || *q == '\t')
            ++q;
        return !(std::isdigit(static_cast<unsigned char>(*q)) || *q == '-');
    }
    if (starts_with(p, "ps::[end]") || starts_with(p, "ps: plotfile ")) return false;
    // hyperref's links, anchors and bookmarks are pdfmarks, which draw nothing on a page.
    const char* q = p + 3;
    if (*q == ':') ++q;
    while (*q == ' ' || *q == '\t')
        ++q;
    return !starts_with(q, "SDict begin");
}

bool postscript_enabled() {
    std::optional<std::string> value = get_entry("Figures", "postscript");
    if (!value) return true;
    for (const char* off : {"false", "0", "no", "off"})
        if (strcasecmp(value->c_str(), off) == 0) return false;
    return true;
}

namespace {

// dvips on pages [first, last] (physical numbers, from 1), each to a file of its own or not.
std::vector<std::string> dvips_command(const std::string& dvips, const PostscriptPage& page,
                                       int first, int last, bool each_alone,
                                       const std::string& output) {
    const double ppi = page.pixels_per_inch;
    const double unshrunk = static_cast<double>(page.shrink) / ppi; // inches per view pixel
    std::vector<std::string> command{
        dvips,
        "-R2", // no shell escapes, no absolute file names from the document
        "-M",  // no font generation
        "-q", "-D", std::to_string(page.pixels_per_inch), "-p", "=" + std::to_string(first), "-l",
        "=" + std::to_string(last),
        // The paper is the view's page, its origin where the view puts it.
        "-T", number(page.width * unshrunk) + "in," + number(page.height * unshrunk) + "in", "-O",
        number(page.x_offset / ppi - 1) + "in," + number(page.y_offset / ppi - 1) + "in"};
    if (each_alone) command.insert(command.end(), {"-i", "-S", "1"});
    command.insert(command.end(), {"-o", output, page.dvi_path});
    return command;
}

} // namespace

std::vector<std::string> postscript_dvips_command(const std::string& dvips,
                                                  const PostscriptPage& page,
                                                  const std::string& output) {
    return dvips_command(dvips, page, page.page + 1, page.page + 1, false, output);
}

std::vector<std::string> postscript_pages_command(const std::string& dvips,
                                                  const PostscriptPage& page, int first, int count,
                                                  const std::string& output) {
    return dvips_command(dvips, page, first + 1, first + count, true, output);
}

std::vector<std::string> postscript_gs_command(const std::string& gs, const PostscriptPage& page,
                                               const std::string& output) {
    const std::string alpha = page.grey ? "4" : "1";
    std::string output_name;
    for (char c : output) {
        output_name += c;
        if (c == '%') output_name += '%'; // gs reads %d and friends in output names
    }
    char resolution[40];
    std::snprintf(resolution, sizeof resolution, "-r%.9g",
                  static_cast<double>(page.pixels_per_inch) / page.shrink);
    return {gs,
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-q",
            "-dFIXEDMEDIA",
            "-sDEVICE=ppmraw",
            resolution,
            "-g" + std::to_string(page.width) + "x" + std::to_string(page.height),
            "-dTextAlphaBits=" + alpha,
            "-dGraphicsAlphaBits=" + alpha,
            "-sOutputFile=" + output_name,
            "-_"}; // the page's PostScript on standard input
}

bool postscript_page(int page) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size()) || !postscript_enabled())
        return false;
    return page_needs(page).postscript || postscript_in_macros(page);
}

bool draw_postscript_page(int page) {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    if (!postscript_page(page)) return false;
    // The magnifier's page is made at its own shrink, as the main view's is at its.
    const bool main_view = view::main_view();
    PostscriptPage request;
    std::string identity;
    if (!current_request(page, request, identity)) return false;
    std::string failure_key = failure_key_of(identity, request, main_view);
    if (view::foreground_pass()) return drawn_page == failure_key;
    drawn_page.clear();
    HDC dc = view::pass_dc();
    Look look = current_look(dc, request);
    std::string key = request_key(identity, request, look);
    auto cached = cache_index.find(key);
    if (cached != cache_index.end()) {
        cache.splice(cache.begin(), cache, cached->second);
        draw_picture(cached->second->second);
        drawn_page = failure_key;
        return true;
    }
    if (failures.count(failure_key) != 0) return false;
    if (!waiting && main_view) {
        shown.valid = true;
        shown.identity = identity;
        shown.page = request;
        shown.look = look;
    }
    for (Job& job : jobs)
        if (job.key == key) { // on its way
            if (job.ahead) {
                job.ahead = false;
                show_status("Rendering PostScript");
                if (document_hooks.figure_started != nullptr) document_hooks.figure_started();
            }
            return false;
        }
    if (static_cast<long long>(request.width) * request.height > postscript_raster_pixels) {
        report(failure_key, page,
               "its raster would be too large (" + std::to_string(request.width) + " x " +
                   std::to_string(request.height) + " pixels)");
        return false;
    }
    Job job;
    if (!make_job(job, identity, request, look, main_view)) return false;
    if (waiting) {
        bool stored = start_job(job) && run_to_end(job);
        remove_files(job);
        if (!stored) return false;
        draw_picture(cache.front().second);
        drawn_page = failure_key;
        return true;
    }
    // Only the latest page waits: pages turned past are asked for again when shown again, and
    // a page made ahead gives way.
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (it->stage == Stage::waiting) {
            it = jobs.erase(it);
        } else if (it->ahead) {
            remove_files(*it);
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    jobs.push_back(std::move(job));
    start_waiting_jobs();
    if (!jobs.empty() && document_hooks.figure_started != nullptr) document_hooks.figure_started();
    return false;
}

void postscript_special_not_drawn(const char* text) {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    if (!special_warnings_on || !view::main_view()) return;
    int page = view::current_page();
    if (page != warned_page || dvi_file.name != warned_file) {
        warned.clear();
        warned_page = page;
        warned_file = dvi_file.name;
    }
    // A page still being rendered is drawn from its PostScript once that is done.
    if (postscript_enabled())
        for (const Job& job : jobs)
            if (job.page.page == page) return;
    // A page of thousands of distinct specials (every point of a plot) is named in part.
    if (warned.size() >= max_warnings_per_page || !warned.insert(text).second) return;
    std::string shown(text, std::min<std::size_t>(std::strlen(text), 60));
    std::fprintf(stderr, "%s: PostScript special \"%s%s\" not drawn\n", view::program_name(),
                 shown.c_str(), std::strlen(text) > shown.size() ? "..." : "");
}

bool poll_postscript() {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    poll_splits();
    bool arrived = false;
    for (auto it = jobs.begin(); it != jobs.end();) {
        Job& job = *it;
        bool over = false;
        if (job.stage == Stage::waiting) {
            ++it;
            continue;
        }
        if (job.stage == Stage::reading) {
            if (!job.reading.valid()) {
                try {
                    job.reading =
                        std::async(std::launch::async, [&job] { return read_picture(job); });
                } catch (const std::system_error&) {
                    std::promise<bool> done;
                    done.set_value(read_picture(job));
                    job.reading = done.get_future();
                }
            }
            if (job.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                ++it;
                continue;
            }
            if (job.reading.get()) {
                store(job.key, std::move(job.picture));
                arrived = arrived || !job.ahead;
            } else {
                fail(job, "Ghostscript's raster could not be read");
            }
            over = true;
        } else {
            int code = 0;
            if (job.child.poll(&code)) {
                over = !program_ended(job, code);
            } else if (Clock::now() - job.start > std::chrono::duration<double>(time_limit)) {
                timed_out(job);
                over = true;
            }
        }
        if (over) {
            remove_files(job);
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    start_waiting_jobs();
    if (jobs.empty() && arrived) show_status("");
    start_next_page();
    if (arrived && document_hooks.figure_finished != nullptr) document_hooks.figure_finished();
    return arrived;
}

bool postscript_pending() {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    if (!jobs.empty()) return true;
    for (const Split& split : splits)
        if (split.state == Split::State::running) return true;
    return false;
}

void set_postscript_waiting(bool wait) {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    waiting = wait;
}

void set_postscript_time_limit(double seconds) {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    time_limit = seconds;
}

void release_postscript() {
    std::lock_guard<std::recursive_mutex> hold(state_lock);
    for (Job& job : jobs) {
        if (job.reading.valid()) job.reading.wait();
        remove_files(job);
    }
    jobs.clear();
    while (!splits.empty())
        drop_split(splits.begin());
    cache.clear();
    cache_index.clear();
    cache_bytes = 0;
    failures.clear();
    ahead_failures.clear();
    std::lock_guard<std::mutex> scans(scan_lock);
    macro_scan_file.clear();
    macro_scans.clear();
    shown = Shown{};
    drawn_page.clear();
    warned.clear();
    warned_page = -1;
}
