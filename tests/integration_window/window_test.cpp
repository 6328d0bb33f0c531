// SPDX-License-Identifier: MIT
// The real window: ovelo under Xvfb on a LaTeX document, driven with xdotool and photographed
// with xwd; the page it shows must be what ovelo-render writes for the same page and options.
//
// Run without arguments, the program starts itself again under xvfb-run. Exit code 77 (a skip
// for CTest) when xvfb-run, xdotool, xwd or latex is missing.
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int skipped = 77;

std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

bool on_path(const std::string& tool) {
    std::string path = env("PATH");
    std::stringstream parts(path);
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs args in dir; output (both streams) to out_file when given. Returns the exit code.
int run(const std::vector<std::string>& args, const std::string& dir,
        const std::string& out_file = "", std::string* output = nullptr) {
    std::string capture = out_file.empty() ? dir + "/.run-output" : out_file;
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::FILE* f = std::fopen(capture.c_str(), "w");
        if (f != nullptr) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) {
        std::ifstream in(capture);
        std::stringstream s;
        s << in.rdbuf();
        *output = s.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

bool read_png(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return false;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = (bytes[3 * i] << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
    return true;
}

// An XWD file (X Window Dump, version 7): a header of big-endian 32-bit words, the window
// name, the colour map, then the pixels in ZPixmap format.
bool read_xwd(const std::string& path, Image& image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    auto word = [&](int i) {
        std::size_t at = static_cast<std::size_t>(i) * 4;
        return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
               (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
    };
    if (b.size() < 100) {
        *error = "xwd file too short";
        return false;
    }
    std::uint32_t header_size = word(0), version = word(1), format = word(2);
    std::uint32_t width = word(4), height = word(5), byte_order = word(7),
                  bits_per_pixel = word(11);
    std::uint32_t bytes_per_line = word(12), red_mask = word(14), green_mask = word(15),
                  blue_mask = word(16);
    std::uint32_t ncolors = word(19);
    if (version != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) {
        *error = "unexpected xwd layout (version " + std::to_string(version) + ", format " +
                 std::to_string(format) + ", " + std::to_string(bits_per_pixel) + " bits)";
        return false;
    }
    std::size_t data = header_size + static_cast<std::size_t>(ncolors) * 12;
    if (data + static_cast<std::size_t>(bytes_per_line) * height > b.size()) {
        *error = "xwd file truncated";
        return false;
    }
    auto shift_of = [](std::uint32_t mask) {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    int rs = shift_of(red_mask), gs = shift_of(green_mask), bs = shift_of(blue_mask);
    int bpp = static_cast<int>(bits_per_pixel / 8);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p =
                &b[data + static_cast<std::size_t>(y) * bytes_per_line + x * bpp];
            std::uint32_t v = 0;
            for (int k = 0; k < bpp; ++k)
                v |= std::uint32_t(p[k]) << (byte_order == 0 ? 8 * k : 8 * (bpp - 1 - k));
            std::uint32_t r = (v & red_mask) >> rs, g = (v & green_mask) >> gs,
                          bl = (v & blue_mask) >> bs;
            image.rgb[static_cast<std::size_t>(y) * width + x] = (r << 16) | (g << 8) | bl;
        }
    return true;
}

bool dark(std::uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
}

bool close_colour(std::uint32_t a, std::uint32_t b) {
    for (int s : {0, 8, 16}) {
        int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (d > 12 || d < -12) return false;
    }
    return true;
}

struct Match {
    bool found = false;
    int x = 0, y = 0;
    long compared = 0, differ = 0, ink = 0;
};

// Where the page's top-left frame corner shows in the shot, and how well the w by h region
// from there agrees with the rendered page.
Match find_page(const Image& shot, const Image& page, int w, int h) {
    Match best;
    for (int y = 0; y + h <= shot.height; ++y)
        for (int x = 0; x + w <= shot.width; ++x) {
            // The frame: a dark corner with long dark runs right and down, white inside.
            if (!dark(shot.at(x, y)) || dark(shot.at(x + 1, y + 1)) || !dark(shot.at(x + 60, y)) ||
                !dark(shot.at(x, y + 60)))
                continue;
            bool runs = true;
            for (int k = 1; k < 60 && runs; ++k)
                runs = dark(shot.at(x + k, y)) && dark(shot.at(x, y + k));
            if (!runs) continue;
            Match m;
            m.found = true;
            m.x = x;
            m.y = y;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    std::uint32_t want = page.at(i, j);
                    ++m.compared;
                    m.ink += dark(want);
                    m.differ += !close_colour(shot.at(x + i, y + j), want);
                }
            if (!best.found || m.differ < best.differ) best = m;
        }
    return best;
}

// The test's own directory (set in main): scratch files of one run never meet another's.
std::string test_dir = "/tmp";

std::string find_window(const std::string& title_prefix, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::string out;
        if (run({"xdotool", "search", "--onlyvisible", "--name", title_prefix}, "",
                test_dir + "/.xdotool-output", &out) == 0 &&
            !out.empty())
            return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
}

// Starts the viewer in dir with args after the program name; output to log_name. scale, when
// given, is QT_SCALE_FACTOR (the screen's device pixel ratio); home, when given, is HOME.
pid_t start_viewer(const std::string& ovelo, const std::string& dir,
                   const std::vector<std::string>& args, const std::string& log_name,
                   const char* scale = nullptr, const std::string& home = "") {
    pid_t viewer = fork();
    if (viewer == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (scale != nullptr) setenv("QT_SCALE_FACTOR", scale, 1);
        if (!home.empty()) setenv("HOME", home.c_str(), 1);
        std::FILE* log = std::fopen(log_name.c_str(), "w");
        if (log != nullptr) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        std::vector<std::string> all = {ovelo};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(ovelo.c_str(), argv.data());
        _exit(127);
    }
    return viewer;
}

// Waits up to 3 s for the viewer to end (after q), then kills it.
void stop_viewer(pid_t viewer) {
    for (int i = 0; i < 30; ++i) {
        int status = 0;
        if (waitpid(viewer, &status, WNOHANG) == viewer) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(viewer, SIGKILL);
    waitpid(viewer, nullptr, 0);
}

// The region compared: what a 1100 by 980 window surely shows of the page at scroll (0, 0).
constexpr int compared_width = 700, compared_height = 600;

// Photographs the screen until it shows the page's compared region pixel for pixel, up to 30 s
// (a loaded two-core machine may take seconds to draw; a good match ends the wait at once).
// Returns the number of failures (0 or 1); where the page shows goes to found.
int check_page(const std::string& dir, const Image& page, const char* what,
               Match* found = nullptr) {
    Match m;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (run({"xwd", "-root", "-silent", "-out", dir + "/shot.xwd"}, dir) != 0) continue;
        Image shot;
        std::string error;
        if (!read_xwd(dir + "/shot.xwd", shot, &error)) {
            std::printf("FAIL: %s\n", error.c_str());
            return 1;
        }
        m = find_page(shot, page, compared_width, compared_height);
        // Grey levels may round differently on the way to the screen; a few pixels may.
        if (m.found && m.differ * 1000 <= m.compared) break;
    }
    if (found != nullptr) *found = m;
    if (!m.found || m.differ * 1000 > m.compared || m.ink < 200) {
        std::printf("FAIL: %s: found %d at (%d, %d), %ld of %ld pixels differ, %ld ink pixels\n",
                    what, m.found, m.x, m.y, m.differ, m.compared, m.ink);
        return 1;
    }
    std::printf("ok: %s at (%d, %d), %ld of %ld pixels differ\n", what, m.x, m.y, m.differ,
                m.compared);
    return 0;
}

const char* document =
    "\\documentclass{article}\n"
    "\\pagestyle{plain}\n"
    "\\begin{document}\n"
    "\\section*{First page}\n"
    "Text on the first page of the window test, in Computer Modern. \\par\n"
    "\\rule{3cm}{1cm}\n"
    "\\newpage\n"
    "\\section*{Second page}\n"
    "The second page has other words: $a^2+b^2=c^2$, \\textbf{bold} and \\textit{italic}.\\par\n"
    "\\hfill\\rule{2cm}{2cm}\n"
    "\\end{document}\n";

// The number in xwininfo's output after key, -1 when missing.
int info_value(const std::string& info, const char* key) {
    std::size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(key));
}

// Under a window manager, a first start (no saved geometry) keeps its whole frame, title bar
// and bottom edge, on the screen. Returns the number of failures.
int framed_first_start(const std::string& ovelo, const std::string& dir) {
    std::string home = dir + "/framed-home";
    mkdir(home.c_str(), 0700);
    pid_t wm = fork();
    if (wm == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null != nullptr) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    pid_t viewer = fork();
    if (viewer == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", home.c_str(), 1);
        std::FILE* log = std::fopen("ovelo-framed.log", "w");
        if (log != nullptr) {
            dup2(fileno(log), 1);
            dup2(fileno(log), 2);
        }
        execl(ovelo.c_str(), ovelo.c_str(), "doc.dvi", static_cast<char*>(nullptr));
        _exit(127);
    }
    int failures = 0;
    std::string window = find_window("Ovelo:  doc", 20);
    if (window.empty()) {
        std::printf("FAIL: framed: no window within 20 s\n");
        ++failures;
    } else {
        // Placement settles once the frame is known.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::string geometry, extents;
        run({"xwininfo", "-id", window}, "", dir + "/.geometry", &geometry);
        run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, "", dir + "/.extents", &extents);
        std::string icon;
        run({"xprop", "-id", window, "_NET_WM_ICON"}, "", dir + "/.icon", &icon);
        if (icon.find("_NET_WM_ICON(CARDINAL) = ") == std::string::npos) {
            std::printf("FAIL: framed: no _NET_WM_ICON (%s)\n", icon.substr(0, 200).c_str());
            ++failures;
        }
        auto value = [&](const char* key) { return info_value(geometry, key); };
        int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
        int w = value("Width:"), h = value("Height:");
        int left = 0, right = 0, top = 0, bottom = 0;
        std::size_t eq = extents.find('=');
        if (eq == std::string::npos ||
            std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top,
                        &bottom) != 4 ||
            top == 0) {
            std::printf("FAIL: framed: no frame extents (%s)\n", extents.c_str());
            ++failures;
        } else if (x - left < 0 || y - top < 0 || x + w + right > 1280 || y + h + bottom > 1024) {
            std::printf("FAIL: framed: window %dx%d at (%d, %d) with frame %d %d %d %d leaves "
                        "the 1280x1024 screen\n",
                        w, h, x, y, left, right, top, bottom);
            ++failures;
        } else {
            std::printf("ok: framed first start %dx%d at (%d, %d) keeps its frame on the screen\n",
                        w, h, x, y);
        }
    }
    kill(viewer, SIGTERM);
    waitpid(viewer, nullptr, 0);
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    return failures;
}

// On a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2) the page is drawn at the device's
// pixels: what ovelo-render writes at the same shrink factor shows pixel for pixel (a surface
// of half the size doubled by Qt matches no glyph edge), the window has the size asked for in
// the device's pixels, and a Ctrl+click finds the source line under the pointer. args are
// those of the ratio 1 run (a 1100x980 window at -s 3). Returns the number of failures.
int high_resolution(const std::string& ovelo, const std::string& dir,
                    const std::vector<std::string>& args, const Image& page) {
    std::string home = dir + "/ratio-2-home", editor = dir + "/editor.sh";
    mkdir(home.c_str(), 0700);
    std::ofstream(home + "/ovelo.cnf") << "[Tools]\neditor=" << editor << " %f %l\n";
    std::ofstream(editor) << "#!/bin/sh\necho \"$2\" > " << dir << "/edited-line\n";
    chmod(editor.c_str(), 0755);
    unlink((dir + "/edited-line").c_str());
    pid_t viewer = start_viewer(ovelo, dir, args, "ovelo-ratio-2.log", "2", home);
    std::string window = find_window("Ovelo:  doc", 20);
    if (window.empty()) {
        std::printf("FAIL: ratio 2: no window within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    int failures = 0;
    Match m;
    failures += check_page(dir, page, "ratio 2: page 1 at the device's pixels", &m);
    // Measured once the page shows: the window has had its size by then.
    std::string info;
    if (on_path("xwininfo")) run({"xwininfo", "-id", window}, "", dir + "/.geometry", &info);
    int width = info_value(info, "Width:"), height = info_value(info, "Height:");
    if (!info.empty() && (width != 1100 || height != 980)) {
        std::printf("FAIL: ratio 2: the window is %dx%d device pixels, not 1100x980\n", width,
                    height);
        ++failures;
    }
    // The line of text above the rule: its first ink pixel, found on the rendered page inside
    // its frame.
    int rule = -1;
    for (int y = 10; y < compared_height && rule < 0; ++y) {
        int run_length = 0;
        for (int x = 10; x < compared_width && run_length < 200; ++x)
            run_length = dark(page.at(x, y)) ? run_length + 1 : 0;
        if (run_length >= 200) rule = y;
    }
    int tx = -1, ty = -1;
    for (int y = rule - 2; y > 0 && tx < 0; --y)
        for (int x = 10; x < compared_width && tx < 0; ++x)
            if (dark(page.at(x, y))) tx = x, ty = y;
    if (m.found && tx >= 0) {
        run({"xdotool", "mousemove", std::to_string(m.x + tx + 2), std::to_string(m.y + ty)}, "");
        run({"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"}, "");
        std::string line;
        for (int i = 0; i < 50 && line.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::ifstream(dir + "/edited-line") >> line;
        }
        if (line != "5") {
            std::printf("FAIL: ratio 2: Ctrl+click on the text line asked the editor for line "
                        "'%s', not 5\n",
                        line.c_str());
            ++failures;
        } else {
            std::printf("ok: ratio 2: Ctrl+click at (%d, %d) finds source line 5\n", m.x + tx + 2,
                        m.y + ty);
        }
    } else if (m.found) {
        std::printf("FAIL: ratio 2: no text line above the rule on the rendered page\n");
        ++failures;
    }
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    if (failures > 0) {
        std::ifstream log(dir + "/ovelo-ratio-2.log");
        std::stringstream text;
        text << log.rdbuf();
        std::printf("ovelo's output at ratio 2:\n%s\n", text.str().c_str());
    }
    return failures;
}

// A copy of doc.dvi whose second (last) page starts with an op-code DVI does not have: turning
// to it and back leaves the window alive and page 1 drawn as before. Returns the number of
// failures.
int damaged_page(const std::string& ovelo, const std::string& dir, std::vector<std::string> args,
                 const Image& page) {
    std::ifstream in(dir + "/doc.dvi", std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | static_cast<std::uint8_t>(b[at + k]);
        return static_cast<std::size_t>(v);
    };
    // The trailer's 223s, the DVI id, the postamble's offset; its first word is the last BOP.
    std::size_t end = b.size();
    while (end > 0 && static_cast<std::uint8_t>(b[end - 1]) == 223)
        --end;
    if (end < 6) {
        std::printf("FAIL: damaged page: doc.dvi has no trailer\n");
        return 1;
    }
    std::size_t post = word(end - 5);
    std::size_t last_bop = post + 5 < b.size() ? word(post + 1) : b.size();
    if (last_bop + 46 > b.size()) {
        std::printf("FAIL: damaged page: no last page in doc.dvi\n");
        return 1;
    }
    b[last_bop + 45] = static_cast<char>(253);
    std::ofstream(dir + "/damaged.dvi", std::ios::binary).write(b.data(), b.size());

    args.back() = "damaged.dvi";
    pid_t viewer = start_viewer(ovelo, dir, args, "ovelo-damaged.log");
    std::string window = find_window("Ovelo:  damaged", 20);
    if (window.empty()) {
        std::printf("FAIL: damaged page: no window within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    int failures = check_page(dir, page, "damaged document: page 1 at start-up");
    run({"xdotool", "key", "space"}, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    if (waitpid(viewer, &status, WNOHANG) == viewer) {
        std::printf("FAIL: damaged page: ovelo ended on turning to the damaged page\n");
        std::ifstream log(dir + "/ovelo-damaged.log");
        std::stringstream text;
        text << log.rdbuf();
        std::printf("ovelo's output:\n%s\n", text.str().c_str());
        return failures + 1;
    }
    run({"xdotool", "key", "b"}, "");
    failures += check_page(dir, page, "damaged document: page 1 after the damaged page");
    if (waitpid(viewer, &status, WNOHANG) == viewer) {
        std::printf("FAIL: damaged page: ovelo ended after turning back\n");
        return failures + 1;
    }
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    return failures;
}

// R while latex is still writing the file: the window says so and shows no page of the half
// file, and shows the page again once the file is whole and has stayed so. Returns the number
// of failures.
int reload_while_written(const std::string& ovelo, const std::string& dir,
                         std::vector<std::string> args, const Image& page) {
    std::ifstream in(dir + "/doc.dvi", std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto write = [&](std::size_t size) {
        std::ofstream(dir + "/written.dvi", std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(size));
    };
    write(whole.size());
    args.back() = "written.dvi";
    pid_t viewer = start_viewer(ovelo, dir, args, "ovelo-written.log");
    std::string window = find_window("Ovelo:  written", 20);
    if (window.empty()) {
        std::printf("FAIL: reload while written: no window within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    int failures = check_page(dir, page, "reload while written: page 1 at start-up");
    write(whole.size() / 2);
    run({"xdotool", "key", "R"}, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    if (waitpid(viewer, &status, WNOHANG) == viewer) {
        std::printf("FAIL: reload while written: ovelo ended on R\n");
        return failures + 1;
    }
    Image shot;
    std::string error;
    if (run({"xwd", "-root", "-silent", "-out", dir + "/shot.xwd"}, dir) == 0 &&
        read_xwd(dir + "/shot.xwd", shot, &error)) {
        Match m = find_page(shot, page, compared_width, compared_height);
        if (m.found && m.differ * 1000 <= m.compared) {
            std::printf("FAIL: reload while written: the page still shows after R on half a "
                        "file\n");
            ++failures;
        } else {
            std::printf("ok: reload while written: no page of the half file\n");
        }
    }
    write(whole.size());
    failures += check_page(dir, page, "reload while written: page 1 once the file is whole");
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    return failures;
}

// Two pages as a book (-book): Space shows pages 2 and 3 side by side, the odd one on the
// right, each as ovelo-render draws it; a held button shows the magnifying glass over the page
// at its -mgs size with the page at full resolution, gone when the button is let go. Returns
// the number of failures.
int book_and_glass(const std::string& ovelo, const std::string& render, const std::string& dir) {
    std::ofstream(dir + "/book.tex")
        << "\\documentclass{article}\n\\begin{document}\n"
           "\\section*{One}\\rule{4cm}{1cm}\\newpage\n"
           "\\section*{Two}\\rule{2cm}{3cm}\\newpage\n"
           "\\section*{Three}\\hfill\\rule{3cm}{2cm}\n\\end{document}\n";
    std::string out;
    if (run({"latex", "-interaction=nonstopmode", "book.tex"}, dir, "", &out) != 0 ||
        run({render, "--output", "book-%d.png", "--pages", "1-3", "-s", "10", "book.dvi"}, dir, "",
            &out) != 0) {
        std::printf("FAIL: book: latex or ovelo-render\n%s\n", out.c_str());
        return 1;
    }
    Image pages[3];
    for (int i = 0; i < 3; ++i)
        if (!read_png(dir + "/book-" + std::to_string(i + 1) + ".png", pages[i])) {
            std::printf("FAIL: book: cannot read book-%d.png\n", i + 1);
            return 1;
        }
    pid_t viewer = start_viewer(
        ovelo, dir,
        {"-geometry", "1100x980+0+0", "-book", "-s", "10", "-mgs1", "240x180", "book.dvi"},
        "ovelo-book.log");
    std::string window = find_window("Ovelo:  book", 20);
    if (window.empty()) {
        std::printf("FAIL: book: no window within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    run({"xdotool", "key", "space"}, "");
    int failures = 0;
    const int w = 460, h = 600;
    Match left, right;
    for (int attempt = 0; attempt < 60; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (run({"xwd", "-root", "-silent", "-out", dir + "/book.xwd"}, dir) != 0) continue;
        Image shot;
        std::string error;
        if (!read_xwd(dir + "/book.xwd", shot, &error)) break;
        left = find_page(shot, pages[1], w, h);
        right = find_page(shot, pages[2], w, h);
        if (left.found && right.found && left.differ * 1000 <= left.compared &&
            right.differ * 1000 <= right.compared)
            break;
    }
    bool good = left.found && right.found && left.differ * 1000 <= left.compared &&
                right.differ * 1000 <= right.compared;
    if (!good || right.x < left.x + pages[1].width || right.y != left.y) {
        std::printf("FAIL: book: page 2 at (%d, %d) %ld differ, page 3 at (%d, %d) %ld differ\n",
                    left.x, left.y, left.differ, right.x, right.y, right.differ);
        ++failures;
    } else {
        std::printf("ok: book: pages 2 and 3 side by side at (%d, %d) and (%d, %d)\n", left.x,
                    left.y, right.x, right.y);
    }
    // The glass over the left page's rule.
    if (good) {
        run({"xdotool", "mousemove", std::to_string(left.x + 150), std::to_string(left.y + 150)},
            "");
        run({"xdotool", "mousedown", "1"}, "");
        std::string glass;
        for (int i = 0; i < 20 && glass.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::string tree;
            run({"xwininfo", "-root", "-tree"}, "", dir + "/.tree", &tree);
            std::size_t at = tree.find("240x180+");
            if (at == std::string::npos) continue;
            std::size_t line = tree.rfind('\n', at);
            std::stringstream words(tree.substr(line + 1, at - line - 1));
            words >> glass;
        }
        Image shown;
        std::string error;
        long white = 0, ink = 0;
        if (!glass.empty() &&
            run({"xwd", "-id", glass, "-silent", "-out", dir + "/glass.xwd"}, dir) == 0 &&
            read_xwd(dir + "/glass.xwd", shown, &error))
            for (std::uint32_t c : shown.rgb) {
                white += c == 0xFFFFFF;
                ink += dark(c);
            }
        if (glass.empty() || shown.width != 240 || shown.height != 180 || white < 1000) {
            std::printf("FAIL: book: no 240x180 glass with the page (%s, %dx%d, %ld white, %ld "
                        "ink)\n",
                        glass.c_str(), shown.width, shown.height, white, ink);
            ++failures;
        } else {
            std::printf("ok: book: the glass shows %ld white and %ld ink pixels\n", white, ink);
        }
        run({"xdotool", "mouseup", "1"}, "");
        std::string state;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (glass.empty()) break;
            run({"xwininfo", "-id", glass}, "", dir + "/.state", &state);
            if (state.find("IsViewable") == std::string::npos) break;
        }
        if (!glass.empty() && state.find("IsViewable") != std::string::npos) {
            std::printf("FAIL: book: the glass stays after the button is let go\n");
            ++failures;
        }
    }
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    return failures;
}

int inside() {
    for (const char* tool : {"xdotool", "xwd", "latex"})
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return skipped;
        }
    std::string tree = env("OVELO_TREE");
    std::string ovelo = tree + "/bin/ovelo", render = tree + "/bin/ovelo-render";
    if (access(ovelo.c_str(), X_OK) != 0 || access(render.c_str(), X_OK) != 0) {
        std::printf("FAIL: %s or %s is missing\n", ovelo.c_str(), render.c_str());
        return 1;
    }
    std::string dir = env("OVELO_TEST_TMP", "/tmp") + "/integration-window";
    run({"rm", "-rf", dir}, "");
    mkdir(env("OVELO_TEST_TMP", "/tmp").c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    test_dir = dir;
    // No user configuration: both programs see the same options. The viewer's single-instance
    // lock and socket are this test's own, not those of other viewers running at the time.
    setenv("HOME", dir.c_str(), 1);
    std::string runtime = dir + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::ofstream(dir + "/doc.tex") << document;
    std::string out;
    if (run({"latex", "-synctex=1", "-interaction=nonstopmode", "doc.tex"}, dir, "", &out) != 0) {
        std::printf("FAIL: latex\n%s\n", out.c_str());
        return 1;
    }
    const std::vector<std::string> options = {"-s", "3"};
    std::vector<std::string> render_args = {render, "--output", "page-%d.png", "--pages", "1-2"};
    render_args.insert(render_args.end(), options.begin(), options.end());
    render_args.push_back("doc.dvi");
    // This also makes the fonts, so the window opens quickly.
    if (run(render_args, dir, "", &out) != 0) {
        std::printf("FAIL: ovelo-render\n%s\n", out.c_str());
        return 1;
    }
    Image pages[2];
    for (int i = 0; i < 2; ++i)
        if (!read_png(dir + "/page-" + std::to_string(i + 1) + ".png", pages[i])) {
            std::printf("FAIL: cannot read page-%d.png\n", i + 1);
            return 1;
        }

    // The two pages must differ where they are compared, or the key would go untested.
    {
        long differ = 0;
        for (int y = 0; y < 600 && y < pages[0].height && y < pages[1].height; ++y)
            for (int x = 0; x < 700 && x < pages[0].width && x < pages[1].width; ++x)
                differ += !close_colour(pages[0].at(x, y), pages[1].at(x, y));
        if (differ < 1000) {
            std::printf("FAIL: the rendered pages hardly differ (%ld pixels)\n", differ);
            return 1;
        }
    }

    std::vector<std::string> args = {"-geometry", "1100x980+0+0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("doc.dvi");
    pid_t viewer = start_viewer(ovelo, dir, args, "ovelo.log");
    int failures = 0;
    std::string window = find_window("Ovelo:  doc", 20);
    if (window.empty()) {
        std::printf("FAIL: no window titled \"Ovelo:  doc\" within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    auto check = [&](const Image& page, const char* what) {
        failures += check_page(dir, page, what);
    };
    check(pages[0], "page 1 at start-up");
    run({"xdotool", "key", "space"}, "");
    check(pages[1], "page 2 after Space");
    run({"xdotool", "key", "b"}, "");
    check(pages[0], "page 1 after b");
    // A modal dialog over the (disabled) main window still takes the user's keys.
    run({"xdotool", "key", "g"}, "");
    std::string dialog = find_window("Goto Page", 10);
    if (dialog.empty()) {
        std::printf("FAIL: no \"Goto Page\" dialog within 10 s of g\n");
        ++failures;
    } else {
        run({"xdotool", "windowfocus", "--sync", dialog}, "");
        // Select the field's text first: typed before the field has taken the focus, "2"
        // would land after the page number it shows.
        run({"xdotool", "key", "ctrl+a"}, "");
        run({"xdotool", "type", "--delay", "50", "2"}, "");
        run({"xdotool", "key", "Return"}, "");
        check(pages[1], "page 2 through Goto Page");
    }
    // A forward search from the editor reaches this viewer, started without -single: the
    // command ends at once, no second window opens, and page 2 gives way to the line's page
    // (scrolled to the line and outlined, so it is not compared pixel for pixel).
    std::string said;
    int code = run({"timeout", "20", ovelo, "--source", "5:doc.tex", "doc.dvi"}, dir,
                   dir + "/source.log", &said);
    if (code != 0) {
        std::printf("FAIL: ovelo --source 5:doc.tex doc.dvi ended with %d\n%s\n", code,
                    said.c_str());
        ++failures;
    } else {
        bool turned = false;
        for (int attempt = 0; attempt < 30 && !turned; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Image shot;
            if (run({"xwd", "-root", "-silent", "-out", dir + "/shot.xwd"}, dir) != 0 ||
                !read_xwd(dir + "/shot.xwd", shot, nullptr))
                continue;
            Match m = find_page(shot, pages[1], compared_width, compared_height);
            turned = !m.found || m.differ > m.compared / 100;
        }
        std::printf("%s: the forward search turns away from page 2\n", turned ? "ok" : "FAIL");
        failures += !turned;
    }
    std::string windows;
    run({"xdotool", "search", "--onlyvisible", "--name", "Ovelo:  doc"}, "", dir + "/.windows",
        &windows);
    if (std::count(windows.begin(), windows.end(), '\n') != 1) {
        std::printf("FAIL: %ld viewer windows after the forward search\n",
                    static_cast<long>(std::count(windows.begin(), windows.end(), '\n')));
        ++failures;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    failures += damaged_page(ovelo, dir, args, pages[0]);
    failures += reload_while_written(ovelo, dir, args, pages[0]);
    failures += high_resolution(ovelo, dir, args, pages[0]);
    if (on_path("xwininfo")) failures += book_and_glass(ovelo, render, dir);
    if (on_path("openbox") && on_path("xprop") && on_path("xwininfo"))
        failures += framed_first_start(ovelo, dir);
    if (failures > 0) {
        std::ifstream log(dir + "/ovelo.log");
        std::stringstream s;
        s << log.rdbuf();
        std::printf("ovelo's output:\n%s\n", s.str().c_str());
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--inside") == 0) return inside();
    if (!on_path("xvfb-run")) {
        std::printf("skipped: xvfb-run is not installed\n");
        return skipped;
    }
    // Qt must talk to the X server, not to the offscreen platform the other tests use.
    unsetenv("QT_QPA_PLATFORM");
    std::string self = argv[0];
    char* args[] = {const_cast<char*>("xvfb-run"),
                    const_cast<char*>("-a"),
                    const_cast<char*>("-s"),
                    const_cast<char*>("-screen 0 1280x1024x24"),
                    self.data(),
                    const_cast<char*>("--inside"),
                    nullptr};
    std::fflush(stdout);
    execvp("xvfb-run", args);
    std::perror("xvfb-run");
    return 1;
}
