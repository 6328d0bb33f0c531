#include "viewer/specials/figures/figures.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <strings.h>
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
    std::vector<gdi::BlendRun> runs;  // what a redraw touches: opaque and partly clear stretches
    std::size_t bytes() const { return pixels.size() + runs.size() * sizeof(gdi::BlendRun); }
};

// The runs of a premultiplied raster: each row's stretches of opaque and of partly transparent
// pixels, the transparent ones left out.
void find_runs(Raster& raster) {
    raster.runs.clear();
    const std::uint8_t* p = raster.pixels.data();
    for (int y = 0; y < raster.height; ++y) {
        int x = 0;
        while (x < raster.width) {
            unsigned a = p[(std::size_t(y) * raster.width + x) * 4 + 3];
            if (a == 0) {
                ++x;
                continue;
            }
            bool opaque = a == 255;
            int start = x;
            while (x < raster.width) {
                unsigned b = p[(std::size_t(y) * raster.width + x) * 4 + 3];
                if (b == 0 || (b == 255) != opaque) break;
                ++x;
            }
            raster.runs.push_back(gdi::BlendRun{y, start, x - start, opaque});
        }
    }
}

struct Job {
    std::string key;
    std::string name; // as the special gives it, for messages
    std::string file; // the file's path for gs
    std::string gs;   // Ghostscript's path
    FigureFrame frame;
    bool clip = false;
    FigureBox box;
    std::string output, errors; // temporary files
    runtime::Child child;
    bool started = false;
    Clock::time_point start;
};

std::list<Job> jobs;
constexpr std::size_t max_running_jobs = 2;

// Least recently used at the back.
std::list<std::pair<std::string, Raster>> cache;
std::unordered_map<std::string, std::list<std::pair<std::string, Raster>>::iterator> cache_index;
std::size_t cache_bytes = 0;

// Keys (file or raster) that failed, with their message already given.
std::set<std::string> failures;
// Where a name was found; kpathsea's search is not repeated on every redraw.
std::map<std::string, std::string> found_paths;

bool waiting = false;
double time_limit = figure_time_limit;

void report(const std::string& key, const std::string& name, const std::string& why) {
    if (!failures.insert(key).second) return;
    std::string text = "Cannot draw figure " + name + ": " + why;
    std::fprintf(stderr, "%s: %s\n", view::program_name(), text.c_str());
    show_status(text.c_str());
}

std::string find_file(const std::string& name) {
    auto known = found_paths.find(name);
    if (known != found_paths.end()) return known->second;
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
    if (!path.empty()) found_paths[name] = path;
    return path;
}

// Looked up for each new figure only, so a gs installed while the viewer runs is found.
std::string ghostscript() {
    return runtime::resolve_program("gs");
}

bool executable(const std::string& path) {
    return path.find('/') != std::string::npos && access(path.c_str(), X_OK) == 0;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return text;
}

std::vector<std::string> gs_arguments(const Job& job) {
    return figure_command(job.gs, job.file, job.frame, job.clip, job.box, job.output);
}

// A private file name in the scratch directory; "" when none can be made.
std::string temporary_file(const char* suffix) {
    std::string dir = runtime::scratch_directory();
    if (dir.empty()) return {};
    std::string name = dir + "/figure-XXXXXX" + suffix;
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkstemps(buffer.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) return {};
    close(fd);
    return buffer.data();
}

bool start_job(Job& job) {
    job.started = true;
    job.start = Clock::now();
    job.output = temporary_file(".png");
    job.errors = temporary_file(".txt");
    if (job.output.empty() || job.errors.empty()) {
        report(job.key, job.name, "no temporary file");
        return false;
    }
    runtime::ChildOptions options;
    options.stdout_file = job.errors; // gs writes its PostScript errors to standard output
    options.stderr_file = job.errors;
    if (!job.child.start(gs_arguments(job), options)) {
        report(job.key, job.name, std::string("cannot start Ghostscript: ") + std::strerror(errno));
        return false;
    }
    if (!waiting) {
        std::string text = "Rendering figure " + job.name;
        show_status(text.c_str());
    }
    return true;
}

void remove_files(const Job& job) {
    if (!job.output.empty()) unlink(job.output.c_str());
    if (!job.errors.empty()) unlink(job.errors.c_str());
}

// Reads gs's 8-bit RGBA PNG straight into premultiplied B, G, R, A rows (libpng's own reader
// with only the byte swap: its simplified reader converts through a slower general path).
bool read_raster(const std::string& path, Raster& raster) {
    std::FILE* file = runtime::fopen_regular_file(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info),
                    height = png_get_image_height(png, info);
        int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
        if (depth == 16) png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        png_read_update_info(png, info);
        if (width > 0 && height > 0 && width <= 1u << 15 && height <= 1u << 15 &&
            png_get_rowbytes(png, info) == width * 4) {
            raster.width = static_cast<int>(width);
            raster.height = static_cast<int>(height);
            raster.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
            int passes = png_set_interlace_handling(png);
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < height; ++y)
                    png_read_row(png, raster.pixels.data() + std::size_t{y} * width * 4, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) return false;
    std::uint8_t* p = raster.pixels.data();
    for (std::size_t i = 0; i < raster.pixels.size(); i += 4) {
        unsigned a = p[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k)
            p[i + k] = static_cast<std::uint8_t>((p[i + k] * a + 127) / 255);
    }
    find_runs(raster);
    return true;
}

// The first line of what gs said, for the message.
std::string first_line(const std::string& path) {
    std::optional<std::string> text = runtime::read_whole_file(path);
    if (!text) return {};
    std::size_t start = text->find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    std::size_t end = text->find_first_of("\r\n", start);
    std::string line =
        text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() > 120) line.resize(120);
    return line;
}

void store(const std::string& key, Raster raster) {
    std::size_t bytes = raster.bytes();
    while (!cache.empty() && cache_bytes + bytes > figure_cache_bytes) {
        cache_bytes -= cache.back().second.bytes();
        cache_index.erase(cache.back().first);
        cache.pop_back();
    }
    cache.emplace_front(key, std::move(raster));
    cache_index[key] = cache.begin();
    cache_bytes += bytes;
}

// A job whose child has ended (code), or that ran out of time (timed_out): cached or failed.
bool finish_job(Job& job, int code, bool timed_out) {
    bool stored = false;
    Raster raster;
    if (timed_out) {
        report(job.key, job.name,
               "Ghostscript ran longer than " + number(time_limit) + " seconds and was stopped");
    } else if (code != 0 || !read_raster(job.output, raster) || raster.width != job.frame.width ||
               raster.height != job.frame.height) {
        std::string said = first_line(job.errors);
        report(job.key, job.name,
               "Ghostscript failed (exit code " + std::to_string(code) + ")" +
                   (said.empty() ? std::string() : ": " + said));
    } else {
        store(job.key, std::move(raster));
        stored = true;
    }
    remove_files(job);
    return stored;
}

void blend(const Raster& raster, const FigurePlace& place, const FigureFrame& frame) {
    view::Region r = view::region();
    int x = place.x + frame.left - view::base_x(), y = place.y + frame.top - view::base_y();
    RECT limit{r.left - view::base_x(), r.top - view::base_y(), r.right - view::base_x(),
               r.bottom - view::base_y()};
    gdi::blend_premultiplied_runs(view::pass_dc(), x, y, raster.pixels.data(), raster.width * 4,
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
    for (Job& job : jobs)
        running += job.started;
    for (auto it = jobs.begin(); it != jobs.end() && running < max_running_jobs;) {
        if (it->started) {
            ++it;
            continue;
        }
        if (start_job(*it)) {
            ++running;
            ++it;
        } else {
            remove_files(*it);
            it = jobs.erase(it);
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

std::vector<std::string> figure_command(const std::string& gs, const std::string& file,
                                        const FigureFrame& frame, bool clip, const FigureBox& box,
                                        const std::string& output) {
    // showpage is the figure's own business no longer: the page is shown once, at the end.
    std::string setup = "/showpage {} def [";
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
            "-sDEVICE=pngalpha",
            "-r72",
            "-dTextAlphaBits=4",
            "-dGraphicsAlphaBits=4",
            "-g" + std::to_string(frame.width) + "x" + std::to_string(frame.height),
            "-sOutputFile=" + output_name,
            "-c",
            setup,
            "-f",
            runtime::file_argument(file),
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
    auto cached = cache_index.find(key);
    if (cached != cache_index.end()) {
        cache.splice(cache.begin(), cache, cached->second); // most recently used
        blend(cached->second->second, place, frame);
        return true;
    }
    if (failures.count(key) != 0) return false;
    for (const Job& job : jobs)
        if (job.key == key) return false; // on its way
    if (static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4 >
        figure_raster_bytes) {
        report(key, name,
               "its raster would be too large (" + std::to_string(frame.width) + " x " +
                   std::to_string(frame.height) + " pixels)");
        return false;
    }
    std::string gs = ghostscript();
    if (!executable(gs)) {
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
    if (waiting) {
        if (!start_job(job)) {
            remove_files(job);
            return false;
        }
        int code = 0;
        bool ended = job.child.wait_for(time_limit, &code);
        if (!ended) job.child.stop();
        if (!finish_job(job, code, !ended)) return false;
        blend(cache.front().second, place, frame);
        return true;
    }
    jobs.push_back(std::move(job));
    start_waiting_jobs();
    if (!jobs.empty() && document_hooks.figure_started != nullptr) document_hooks.figure_started();
    return false;
}

bool poll_figures() {
    bool arrived = false;
    for (auto it = jobs.begin(); it != jobs.end();) {
        Job& job = *it;
        int code = 0;
        if (!job.started) {
            ++it;
            continue;
        }
        bool ended = job.child.poll(&code);
        bool late = !ended && Clock::now() - job.start > std::chrono::duration<double>(time_limit);
        if (!ended && !late) {
            ++it;
            continue;
        }
        if (late) job.child.stop();
        arrived |= finish_job(job, code, late);
        it = jobs.erase(it);
    }
    start_waiting_jobs();
    if (jobs.empty() && arrived) show_status("");
    if (arrived && document_hooks.figure_finished != nullptr) document_hooks.figure_finished();
    return arrived;
}

bool figures_pending() {
    return !jobs.empty();
}

void set_figure_waiting(bool wait) {
    waiting = wait;
}

void set_figure_time_limit(double seconds) {
    time_limit = seconds;
}

void release_figures() {
    for (Job& job : jobs) {
        job.child.stop();
        remove_files(job);
    }
    jobs.clear();
    cache.clear();
    cache_index.clear();
    cache_bytes = 0;
    failures.clear();
    found_paths.clear();
}
