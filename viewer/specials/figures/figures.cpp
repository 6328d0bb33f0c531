// SPDX-License-Identifier: MIT
#include "viewer/specials/figures/figures.h"

#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <strings.h>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/runtime/args.h"
#include "platform/runtime/child.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/process.h"
#include "viewer/config/config_file.h"
#include "viewer/core/dvi_file.h"
#include "viewer/specials/figures/ghostscript.h"
#include "viewer/specials/special_state.h"
#include "viewer/specials/view.h"

// Last: its macros (isblank, fopen) would clash with the standard headers.
#include <kpathsea/kpathsea.h>
#undef fopen
#undef fclose

namespace {

namespace view = specials_view;
using Clock = std::chrono::steady_clock;

// --- Geometry -------------------------------------------------------------------------------

// x' = a x + c y + e, y' = b x + d y + f (PostScript's order).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Affine then(const Affine& next) const { // next applied after this
        return {next.a * a + next.c * b,          next.b * a + next.d * b,
                next.a * c + next.c * d,          next.b * c + next.d * d,
                next.a * e + next.c * f + next.e, next.b * e + next.d * f + next.f};
    }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
};

Affine translation(double x, double y) {
    return {1, 0, 0, 1, x, y};
}
Affine scaling(double x, double y) {
    return {x, 0, 0, y, 0, 0};
}
Affine rotation(double degrees) {
    double r = degrees * 0.0174532925199433;
    double c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
}

// --- The file -------------------------------------------------------------------------------

struct FileFacts {
    std::string path;
    std::int64_t mtime = 0;
    long long size = 0;
};

// Opens without blocking (a FIFO or a device must not stall the window) and keeps only regular
// files. Returns the descriptor or -1 with `why` set.
int open_figure_file(const std::string& path, FileFacts& facts, std::string& why) {
    int fd = runtime::open_regular_file(path.c_str());
    if (fd < 0) {
        why = errno == EISDIR || errno == ENXIO ? "not a regular file" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    if (st.st_size > figure_file_bytes) {
        close(fd);
        why = "larger than " + std::to_string(figure_file_bytes >> 20) + " MB";
        return -1;
    }
    facts.path = path;
    facts.size = st.st_size;
    facts.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return fd;
}

std::string read_range(int fd, long long offset, std::size_t length) {
    std::string text(length, '\0');
    ssize_t n = pread(fd, text.data(), length, offset);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// The value of "%%KEY:" in text (first or last occurrence at a line start); nullopt when absent.
std::optional<std::string> comment_value(const std::string& text, const char* key, bool last) {
    std::optional<std::string> found;
    std::size_t at = 0, key_length = std::strlen(key);
    while ((at = text.find(key, at)) != std::string::npos) {
        bool line_start = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
        std::size_t value = at + key_length;
        at = value;
        if (!line_start) continue;
        std::size_t end = text.find_first_of("\r\n", value);
        found = text.substr(value, end == std::string::npos ? std::string::npos : end - value);
        if (!last) break;
    }
    return found;
}

bool parse_box(const std::string& value, FigureBox& box) {
    return std::sscanf(value.c_str(), "%lf %lf %lf %lf", &box.llx, &box.lly, &box.urx, &box.ury) ==
           4;
}

bool box_from(int fd, long long size, FigureBox& box) {
    constexpr std::size_t window = 64 * 1024;
    std::string head = read_range(fd, 0, window);
    std::string tail;
    for (const char* key : {"%%HiResBoundingBox:", "%%BoundingBox:"}) {
        std::optional<std::string> value = comment_value(head, key, false);
        if (value && value->find("(atend)") != std::string::npos) {
            if (tail.empty() && size > 0)
                tail = read_range(fd, std::max<long long>(0, size - window), window);
            value = comment_value(tail, key, true);
        }
        if (value && parse_box(*value, box)) return true;
    }
    return false;
}

// --- Jobs, cache, failures --------------------------------------------------------------------

struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // premultiplied B, G, R, A
    std::vector<gdi::BlendRun> runs;  // what a blend touches: opaque and partly clear stretches
    bool have_runs = false;           // made for the first blend (a copy needs none)
    gdi::PaperRaster paper;           // over the page fill, in the page's format, when made
    std::size_t bytes() const {
        return pixels.size() + runs.size() * sizeof(gdi::BlendRun) + paper.bytes();
    }
};

// Appends row y's runs: its stretches of opaque and of partly transparent pixels, the
// transparent ones left out.
void add_runs(Raster& raster, int y, const std::uint8_t* row) {
    int x = 0;
    while (x < raster.width) {
        unsigned a = row[x * 4 + 3];
        if (a == 0) {
            ++x;
            continue;
        }
        bool opaque = a == 255;
        int start = x;
        while (x < raster.width) {
            unsigned b = row[x * 4 + 3];
            if (b == 0 || (b == 255) != opaque) break;
            ++x;
        }
        raster.runs.push_back(gdi::BlendRun{y, start, x - start, opaque});
    }
}

// One gs run: the figure drawn on a white or on a black page.
struct Render {
    std::string directory;      // the run's own (ghostscript.h)
    std::string output, errors; // in it
    runtime::Child child;
    bool ended = false;
    int code = 0;
};

struct Job {
    std::string key;
    std::string name; // as the special gives it, for messages
    std::string file; // the file's path, opened for gs
    std::string gs;   // Ghostscript's path
    FigureFrame frame;
    bool clip = false;
    FigureBox box;
    int paper_format = 0; // the page's, so that the raster is made ready for it
    COLORREF paper = 0;
    Render renders[2]; // on white, on black (FigureBackdrop's order)
    bool started = false;
    Clock::time_point start;
    Raster raster;             // from the renders, once both ended well
    std::future<bool> reading; // read_raster on a worker thread (the window's jobs)
};

constexpr std::size_t max_running_jobs = 2;

// The figures all drawings share, on purpose: a raster made once serves every redraw, page turn
// and thread that shows the figure at that size, gs runs once for it, a failure is told once and
// kpathsea searches once for a name. Pages may draw on several threads, so everything here is
// reached with `lock` held (recursive: the window's hooks and status line may come back here).
// A wait for gs lets the lock go.
struct FigureStore {
    std::recursive_mutex lock;
    std::list<Job> jobs;

    // Least recently used at the back.
    std::list<std::pair<std::string, Raster>> cache;
    std::unordered_map<std::string, std::list<std::pair<std::string, Raster>>::iterator>
        cache_index;
    std::size_t cache_bytes = 0;

    // Keys (file or raster) that failed, with their message already given.
    std::set<std::string> failures;
    // Where a name was found; kpathsea's search is not repeated on every redraw.
    std::map<std::string, std::string> found_paths;

    // How figures are made, the same for every drawing of the run.
    bool waiting = false;
    double time_limit = figure_time_limit;
    unsigned long long address_space = ghostscript_address_space;
    std::optional<Clock::time_point> deadline;

    // Temporary files are removed off the drawing thread: freeing the pages of a raster file of
    // a few megabytes takes milliseconds. The threads are detached and counted, so that a
    // process forked meanwhile (ovelo-render's workers) neither waits for nor owns the parent's.
    std::atomic<int> removing{0};
    pid_t removing_process = 0;
};
FigureStore shared;

using Hold = std::unique_lock<std::recursive_mutex>;

// Seconds a gs run started now may take: the time limit, or less before the deadline.
double time_allowed() {
    if (!shared.deadline) return shared.time_limit;
    return std::min(shared.time_limit,
                    std::chrono::duration<double>(*shared.deadline - Clock::now()).count());
}

// The message of a failure, once per key: on standard error and in the status line.
void report_text(const std::string& key, const std::string& text) {
    if (!shared.failures.insert(key).second) return;
    std::fprintf(stderr, "%s: %s\n", view::program_name(), text.c_str());
    show_page_message(text);
}

void report(const std::string& key, const std::string& name, const std::string& why) {
    report_text(key, "Cannot draw figure " + name + ": " + why);
}

std::string find_file(const std::string& name) {
    auto known = shared.found_paths.find(name);
    if (known != shared.found_paths.end()) return known->second;
    std::string path;
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
        path = name;
    } else if (!name.empty() && name[0] != '/' && kpse_program_name != nullptr) {
        if (char* found = kpse_find_file(name.c_str(), kpse_pict_format, false)) {
            path = found;
            std::free(found);
        }
    }
    if (!path.empty()) shared.found_paths[name] = path;
    return path;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return text;
}

bool start_job(Job& job) {
    job.started = true;
    job.start = Clock::now();
    for (Render& render : job.renders) {
        render.directory = make_ghostscript_directory();
        if (render.directory.empty()) {
            report(job.key, job.name, "no temporary file");
            return false;
        }
        render.output = render.directory + "/page.ppm";
        render.errors = render.directory + "/messages.txt";
    }
    for (int i = 0; i < 2; ++i) {
        Render& render = job.renders[i];
        // Each run reads its own descriptor of the file (its own offset); gs never sees a name.
        FileFacts facts;
        std::string why;
        int input = open_figure_file(job.file, facts, why);
        if (input < 0) {
            report(job.key, job.name, why);
            return false;
        }
        bool started =
            start_ghostscript(render.child,
                              figure_command(job.gs, job.frame, job.clip, job.box, render.output,
                                             static_cast<FigureBackdrop>(i)),
                              input, render.directory, render.errors, shared.address_space);
        int error = errno;
        close(input);
        if (!started) {
            report(job.key, job.name,
                   std::string("cannot start Ghostscript: ") + std::strerror(error));
            return false;
        }
    }
    if (!shared.waiting) {
        std::string text = "Rendering figure " + job.name;
        show_status(text.c_str());
    }
    return true;
}

void remove_files(Job& job) {
    std::vector<std::string> directories;
    for (Render& render : job.renders) {
        render.child.stop();
        if (!render.directory.empty()) directories.push_back(std::move(render.directory));
        render.directory.clear();
        render.output.clear();
        render.errors.clear();
    }
    if (directories.empty()) return;
    auto remove = [directories] {
        for (const std::string& directory : directories)
            remove_ghostscript_directory(directory);
    };
    if (shared.removing_process != getpid()) {
        shared.removing_process = getpid();
        shared.removing = 0;
    }
    try {
        ++shared.removing;
        std::thread([remove] {
            remove();
            --shared.removing;
        }).detach();
    } catch (const std::system_error&) {
        --shared.removing;
        remove(); // no thread to be had
    }
}

// Until every removal this process started is done.
void wait_for_removals() {
    while (shared.removing_process == getpid() && shared.removing.load() > 0)
        usleep(1000);
}

// One of our temporary files, mapped whole (read without a copy); empty when it cannot be.
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        int fd = runtime::open_regular_file(path.c_str());
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0 &&
            static_cast<unsigned long long>(st.st_size) <= 4ull * figure_raster_bytes) {
            void* at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                            MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const char*>(at);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {data_ != nullptr ? data_ : "", size_}; }

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Whether eight pixels are white in `white` and black in `black`.
bool untouched8(const std::uint8_t* white, const std::uint8_t* black) {
    std::uint64_t w[3], k[3];
    std::memcpy(w, white, sizeof w);
    std::memcpy(k, black, sizeof k);
    return (w[0] & w[1] & w[2]) == ~std::uint64_t{0} && (k[0] | k[1] | k[2]) == 0;
}

// The premultiplied raster from the figure drawn on white and on black. A pixel that lets a
// share t of the page through shows c + 255 t on white and c on black (c its premultiplied
// colour), so black gives the colour and 255 minus the difference the alpha; the channels'
// largest alpha keeps every channel within it after gs's rounding. The form over
// the page fill when the page's format is known, is made in the same pass.
// Rows [first, last) of combine, their spans over the page fill into `spans`.
void combine_rows(const std::uint8_t* white, const std::uint8_t* black, Raster& raster,
                  bool with_paper, int first, int last, std::vector<gdi::CopySpan>& spans) {
    const int width = raster.width;
    for (int y = first; y < last; ++y) {
        std::uint8_t* row = raster.pixels.data() + static_cast<std::size_t>(y) * width * 4;
        const std::uint8_t* w = white + static_cast<std::size_t>(y) * width * 3;
        const std::uint8_t* k = black + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, w += 3, k += 3) {
            // Untouched (white on white, black on black) stays transparent; most of a figure
            // is, and is passed eight pixels at a time.
            while (x + 8 <= width && untouched8(w, k))
                x += 8, w += 24, k += 24;
            if (x == width) break;
            if ((w[0] & w[1] & w[2]) == 255 && (k[0] | k[1] | k[2]) == 0) continue;
            int a = std::max({255 - w[0] + k[0], 255 - w[1] + k[1], 255 - w[2] + k[2]});
            std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
            out[0] = k[2];
            out[1] = k[1];
            out[2] = k[0];
            out[3] = static_cast<std::uint8_t>(std::min(a, 255));
        }
        if (with_paper) gdi::paper_raster_row(raster.paper, y, row, spans);
    }
}

void combine(const std::uint8_t* white, const std::uint8_t* black, Raster& raster, int paper_format,
             COLORREF paper) {
    const int width = raster.width, height = raster.height;
    raster.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0); // transparent
    bool with_paper = gdi::start_paper_raster(raster.paper, paper_format, paper, width, height);
    // A big raster is mostly the kernel handing out fresh pages: its rows are shared among a
    // few threads.
    rows_in_blocks(
        width, height, 256 * 1024,
        [&](int first, int last, std::vector<gdi::CopySpan>& spans) {
            combine_rows(white, black, raster, with_paper, first, last, spans);
        },
        raster.paper.spans);
}

// Both renders of a job that ended well, combined; false when either is not what was asked.
bool read_raster(Job& job, Raster& raster) {
    MappedFile white(job.renders[0].output), black(job.renders[1].output);
    raster.width = job.frame.width;
    raster.height = job.frame.height;
    const std::uint8_t* w = ppm_pixels(white.bytes(), raster.width, raster.height);
    const std::uint8_t* k = ppm_pixels(black.bytes(), raster.width, raster.height);
    if (w == nullptr || k == nullptr) return false;
    combine(w, k, raster, job.paper_format, job.paper);
    return true;
}

void store(const std::string& key, Raster raster) {
    // Two drawings that waited for the same figure both bring it: the later one replaces it.
    auto known = shared.cache_index.find(key);
    if (known != shared.cache_index.end()) {
        shared.cache_bytes -= known->second->second.bytes();
        shared.cache.erase(known->second);
        shared.cache_index.erase(known);
    }
    std::size_t bytes = raster.bytes();
    while (!shared.cache.empty() && shared.cache_bytes + bytes > figure_cache_bytes) {
        shared.cache_bytes -= shared.cache.back().second.bytes();
        shared.cache_index.erase(shared.cache.back().first);
        shared.cache.pop_back();
    }
    shared.cache.emplace_front(key, std::move(raster));
    shared.cache_index[key] = shared.cache.begin();
    shared.cache_bytes += bytes;
}

// The first render that ended with an error; nullptr when both ended well.
const Render* failed_render(const Job& job) {
    for (const Render& render : job.renders)
        if (render.code != 0) return &render;
    return nullptr;
}

// A job whose renders have ended (read: job.raster was made from them), or that ran out of
// time: cached or failed.
bool finish_job(Job& job, bool timed_out, bool read) {
    bool stored = false;
    const Render* failed = failed_render(job);
    if (timed_out) {
        report(job.key, job.name,
               "Ghostscript ran longer than " + number(shared.time_limit) +
                   " seconds and was stopped");
    } else if (failed != nullptr && ghostscript_out_of_memory(failed->code, failed->errors)) {
        report_text(job.key, "figure " + job.name + " needs too much memory");
    } else if (failed != nullptr || !read) {
        if (failed == nullptr) failed = &job.renders[0];
        std::string said = ghostscript_first_line(failed->errors);
        report(job.key, job.name,
               "Ghostscript failed (exit code " + std::to_string(failed->code) + ")" +
                   (said.empty() ? std::string() : ": " + said));
    } else {
        store(job.key, std::move(job.raster));
        stored = true;
    }
    remove_files(job);
    return stored;
}

// Reading and combining a big raster takes a while: the window's jobs do it on a worker thread
// (read_raster touches only the job). False when no thread can be had.
bool start_reading(Job& job) {
    try {
        job.reading =
            std::async(std::launch::async, [&job] { return read_raster(job, job.raster); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// True when both renders have ended (their codes kept).
bool job_ended(Job& job) {
    bool all = true;
    for (Render& render : job.renders) {
        if (!render.ended) render.ended = render.child.poll(&render.code);
        all &= render.ended;
    }
    return all;
}

// The colour the pass filled the page with before drawing.
COLORREF page_fill() {
    LOGBRUSH brush{};
    HBRUSH backBrush = colour_state().backBrush;
    if (backBrush == nullptr || GetObject(backBrush, sizeof brush, &brush) != sizeof brush)
        return RGB(255, 255, 255);
    return brush.lbColor & 0xFFFFFF;
}

bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The form over the page fill for the pass context's format, made when the raster has none
// for it (another page depth or fill colour); false when the format has none.
bool ready_for_page(Raster& raster, int format, COLORREF paper) {
    if (format == 0) return false;
    if (raster.paper.format == format && raster.paper.paper == paper) return true;
    shared.cache_bytes -= raster.paper.bytes();
    gdi::start_paper_raster(raster.paper, format, paper, raster.width, raster.height);
    for (int y = 0; y < raster.height; ++y)
        gdi::paper_raster_row(raster.paper, y,
                              raster.pixels.data() + static_cast<std::size_t>(y) * raster.width * 4,
                              raster.paper.spans);
    shared.cache_bytes += raster.paper.bytes();
    return true;
}

void blend(Raster& raster, const FigurePlace& place, const FigureFrame& frame) {
    view::Region r = view::region();
    int x = place.x + frame.left - view::base_x(), y = place.y + frame.top - view::base_y();
    RECT limit{r.left - view::base_x(), r.top - view::base_y(), r.right - view::base_x(),
               r.bottom - view::base_y()};
    RECT area{x, y, x + raster.width, y + raster.height};
    std::vector<RECT>& covered = special_state().figure_covered;
    bool over_fill = std::none_of(covered.begin(), covered.end(),
                                  [&](const RECT& c) { return overlaps(c, area); });
    covered.push_back(area);
    HDC dc = view::pass_dc();
    if (over_fill && ready_for_page(raster, gdi::paper_raster_format(dc), page_fill()) &&
        gdi::copy_paper_raster(dc, x, y, raster.paper, limit))
        return;
    if (!raster.have_runs) {
        for (int row = 0; row < raster.height; ++row)
            add_runs(raster, row,
                     raster.pixels.data() + static_cast<std::size_t>(row) * raster.width * 4);
        raster.have_runs = true;
        shared.cache_bytes += raster.runs.size() * sizeof(gdi::BlendRun);
    }
    gdi::blend_premultiplied_runs(dc, x, y, raster.pixels.data(), raster.width * 4,
                                  raster.runs.data(), raster.runs.size(), limit);
}

std::string raster_key(const FileFacts& facts, const FigureFrame& frame,
                       const FigureRequest& request, const FigureBox& box) {
    std::string key = facts.path + "\n" + std::to_string(facts.mtime) + " " +
                      std::to_string(facts.size) + " " + std::to_string(frame.width) + "x" +
                      std::to_string(frame.height);
    for (double m : frame.matrix)
        key += " " + number(m);
    if (request.clip)
        key += " clip " + number(box.llx) + " " + number(box.lly) + " " + number(box.urx) + " " +
               number(box.ury);
    return key;
}

void start_waiting_jobs() {
    std::size_t running = 0;
    for (Job& job : shared.jobs)
        running += job.started && !job.reading.valid(); // gs still runs
    for (auto it = shared.jobs.begin(); it != shared.jobs.end() && running < max_running_jobs;) {
        if (it->started) {
            ++it;
            continue;
        }
        if (start_job(*it)) {
            ++running;
            ++it;
        } else {
            remove_files(*it);
            it = shared.jobs.erase(it);
        }
    }
}

} // namespace

bool figure_frame(const FigureRequest& request, const FigureBox& box, const FigurePlace& place,
                  FigureFrame& frame) {
    double bw = box.urx - box.llx, bh = box.ury - box.lly;
    Affine user;
    if (request.rwi || request.rhi) {
        if (!(bw > 0 && bh > 0)) return false;
        double sx = request.rwi ? *request.rwi / 10 / bw : 0,
               sy = request.rhi ? *request.rhi / 10 / bh : 0;
        if (!request.rwi) sx = sy;
        if (!request.rhi) sy = sx;
        user = translation(-box.llx, -box.lly).then(scaling(sx, sy));
    } else {
        user = scaling(request.hscale / 100, request.vscale / 100);
    }
    user = user.then(rotation(request.angle))
               .then(translation(request.hoffset, request.voffset))
               .then(rotation(place.extra_angle))
               .then(scaling(place.pixels_per_bp, place.pixels_per_bp));
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (double cx : {box.llx, box.urx})
        for (double cy : {box.lly, box.ury}) {
            double x, y;
            user.apply(cx, cy, x, y);
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    constexpr double far = 1e7;
    if (!(max_x - min_x > 0.5 && max_y - min_y > 0.5) || !(std::fabs(min_x) < far) ||
        !(std::fabs(max_x) < far) || !(std::fabs(min_y) < far) || !(std::fabs(max_y) < far))
        return false;
    // Unclipped, what the figure paints beyond its box shows too: a stroke along the box's edge
    // is whole. The raster reaches figure_margin_bp further on every side.
    if (!request.clip) {
        double margin = std::ceil(figure_margin_bp * place.pixels_per_bp);
        min_x -= margin;
        min_y -= margin;
        max_x += margin;
        max_y += margin;
    }
    // Corners on whole pixels, so the raster sits on the page's own pixel grid.
    double left = std::floor(min_x + 0.5), bottom = std::floor(min_y + 0.5);
    double right = std::floor(max_x + 0.5), top = std::floor(max_y + 0.5);
    frame.width = std::max(1, static_cast<int>(right - left));
    frame.height = std::max(1, static_cast<int>(top - bottom));
    frame.left = static_cast<int>(left);
    frame.top = -static_cast<int>(top);
    user = user.then(translation(-left, -bottom));
    const double m[6] = {user.a, user.b, user.c, user.d, user.e, user.f};
    std::copy(m, m + 6, frame.matrix);
    return true;
}

std::vector<std::string> figure_command(const std::string& gs, const FigureFrame& frame, bool clip,
                                        const FigureBox& box, const std::string& output,
                                        FigureBackdrop backdrop) {
    // showpage is the figure's own business no longer: the page is shown once, at the end.
    std::string setup =
        backdrop == FigureBackdrop::black ? "gsave clippath 0 setgray fill grestore " : "";
    setup += "/showpage {} def [";
    for (double m : frame.matrix)
        setup += number(m) + " ";
    setup += "] concat";
    if (clip)
        setup += " newpath " + number(box.llx) + " " + number(box.lly) + " moveto " +
                 number(box.urx) + " " + number(box.lly) + " lineto " + number(box.urx) + " " +
                 number(box.ury) + " lineto " + number(box.llx) + " " + number(box.ury) +
                 " lineto closepath clip newpath";
    std::string output_name;
    for (char c : output) {
        output_name += c;
        if (c == '%') output_name += '%'; // gs reads %d and friends in output names
    }
    return {gs,
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            "-q",
            "-sDEVICE=ppmraw",
            "-r72",
            "-dTextAlphaBits=4",
            "-dGraphicsAlphaBits=4",
            "-g" + std::to_string(frame.width) + "x" + std::to_string(frame.height),
            "-sOutputFile=" + output_name,
            "-c",
            setup,
            "-_",
            "-c",
            "systemdict /showpage get exec"};
}

bool read_figure_bounding_box(const std::string& path, FigureBox& box) {
    FileFacts facts;
    std::string why;
    int fd = open_figure_file(path, facts, why);
    if (fd < 0) return false;
    bool ok = box_from(fd, facts.size, box);
    close(fd);
    return ok;
}

bool figures_enabled() {
    std::optional<std::string> value = get_entry("Figures", "draw");
    if (!value) return true;
    for (const char* off : {"false", "0", "no", "off"})
        if (strcasecmp(value->c_str(), off) == 0) return false;
    return true;
}

bool draw_figure(const FigureRequest& request, const FigurePlace& place) {
    if (!figures_enabled() || request.file.empty()) return false;
    Hold hold(shared.lock);
    const std::string& name = request.file;
    std::string path = find_file(name);
    if (path.empty()) {
        report("name\n" + name, name, "file not found");
        return false;
    }
    FileFacts facts;
    std::string why;
    int fd = open_figure_file(path, facts, why);
    if (fd < 0) {
        report("name\n" + name, name, why);
        return false;
    }
    FigureBox box;
    bool have_box = request.bbox.has_value();
    if (have_box)
        box = *request.bbox;
    else
        have_box = box_from(fd, facts.size, box);
    close(fd);
    std::string file_key = "file\n" + path + "\n" + std::to_string(facts.mtime);
    if (!have_box) {
        report(file_key, name, "no bounding box");
        return false;
    }
    FigureFrame frame;
    if (!figure_frame(request, box, place, frame)) {
        report(file_key, name, "its size is zero or beyond any page");
        return false;
    }
    std::string key = raster_key(facts, frame, request, box);
    auto cached = shared.cache_index.find(key);
    if (cached != shared.cache_index.end()) {
        shared.cache.splice(shared.cache.begin(), shared.cache,
                            cached->second); // most recently used
        blend(cached->second->second, place, frame);
        return true;
    }
    if (shared.failures.count(key) != 0) return false;
    for (const Job& job : shared.jobs)
        if (job.key == key) return false; // on its way
    if (static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4 >
        figure_raster_bytes) {
        report(key, name,
               "its raster would be too large (" + std::to_string(frame.width) + " x " +
                   std::to_string(frame.height) + " pixels)");
        return false;
    }
    std::string gs = ghostscript_program();
    if (gs.empty()) {
        report("gs\n" + name, name, "Ghostscript (gs) was not found");
        return false;
    }

    Job job;
    job.gs = gs;
    job.key = key;
    job.name = name;
    job.file = path;
    job.frame = frame;
    job.clip = request.clip;
    job.box = box;
    job.paper_format = gdi::paper_raster_format(view::pass_dc());
    job.paper = page_fill();
    if (shared.deadline && time_allowed() <= 0) {
        report(key, name, "no time left");
        return false;
    }
    if (shared.waiting) {
        if (!start_job(job)) {
            remove_files(job);
            return false;
        }
        // Other drawings use the store while this one waits; the job is its own.
        const double allowed = time_allowed();
        hold.unlock();
        bool ended = true;
        for (Render& render : job.renders) {
            double left = allowed - std::chrono::duration<double>(Clock::now() - job.start).count();
            ended = ended && render.child.wait_for(std::max(left, 0.0), &render.code);
        }
        bool read = ended && failed_render(job) == nullptr && read_raster(job, job.raster);
        hold.lock();
        if (!finish_job(job, !ended, read)) return false;
        auto made = shared.cache_index.find(key);
        if (made == shared.cache_index.end()) return false;
        blend(made->second->second, place, frame);
        return true;
    }
    shared.jobs.push_back(std::move(job));
    start_waiting_jobs();
    if (!shared.jobs.empty() && document_hooks.figure_started != nullptr)
        document_hooks.figure_started();
    return false;
}

bool poll_figures() {
    Hold hold(shared.lock);
    bool arrived = false;
    for (auto it = shared.jobs.begin(); it != shared.jobs.end();) {
        Job& job = *it;
        if (!job.started) {
            ++it;
            continue;
        }
        if (job.reading.valid()) {
            if (job.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                ++it;
                continue;
            }
            arrived |= finish_job(job, false, job.reading.get());
            it = shared.jobs.erase(it);
            continue;
        }
        bool ended = job_ended(job);
        bool late =
            !ended && Clock::now() - job.start > std::chrono::duration<double>(shared.time_limit);
        if (!ended && !late) {
            ++it;
            continue;
        }
        bool good = !late && failed_render(job) == nullptr;
        if (good && start_reading(job)) {
            ++it;
            continue;
        }
        arrived |= finish_job(job, late, good && read_raster(job, job.raster));
        it = shared.jobs.erase(it);
    }
    start_waiting_jobs();
    // "Rendering figure" is over; a figure of the page that failed still says so.
    if (shared.jobs.empty() && arrived) show_status(page_message().c_str());
    if (arrived && document_hooks.figure_finished != nullptr) document_hooks.figure_finished();
    return arrived;
}

bool figures_pending() {
    Hold hold(shared.lock);
    return !shared.jobs.empty();
}

void set_figure_waiting(bool wait) {
    Hold hold(shared.lock);
    shared.waiting = wait;
}

void set_figure_time_limit(double seconds) {
    Hold hold(shared.lock);
    shared.time_limit = seconds;
}

void set_figure_address_space(unsigned long long bytes) {
    Hold hold(shared.lock);
    shared.address_space = bytes;
}

void set_figure_deadline(double seconds) {
    Hold hold(shared.lock);
    if (seconds > 0)
        shared.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    else
        shared.deadline.reset();
}

void begin_figure_pass() {
    special_state().figure_covered.clear();
}

void figure_outline_drawn(int left, int top, int right, int bottom) {
    special_state().figure_covered.push_back(RECT{left, top, right, bottom});
}

void release_figures() {
    Hold hold(shared.lock);
    for (Job& job : shared.jobs) {
        if (job.reading.valid()) job.reading.wait();
        remove_files(job);
    }
    wait_for_removals();
    shared.jobs.clear();
    shared.cache.clear();
    shared.cache_index.clear();
    shared.cache_bytes = 0;
    shared.failures.clear();
    shared.found_paths.clear();
}
