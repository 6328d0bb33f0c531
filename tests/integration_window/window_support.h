// SPDX-License-Identifier: MIT
// What the real-window tests share: running tools, the viewer started and stopped under Xvfb,
// PNG and XWD pictures, and finding a page drawn by ovelo-render on a photograph of the screen.
#pragma once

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

namespace window_test {

inline constexpr int skipped = 77;

inline std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

inline bool on_path(const std::string& tool) {
    std::string path = env("PATH");
    std::stringstream parts(path);
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs args in dir; output (both streams) to out_file when given. Returns the exit code.
inline int run(const std::vector<std::string>& args, const std::string& dir,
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

inline bool read_png(const std::string& path, Image& image) {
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
inline bool read_xwd(const std::string& path, Image& image, std::string* error) {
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

inline bool dark(std::uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
}

inline bool close_colour(std::uint32_t a, std::uint32_t b) {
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
inline Match find_page(const Image& shot, const Image& page, int w, int h) {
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
inline std::string test_dir = "/tmp";

inline std::string find_window(const std::string& title_prefix, int seconds) {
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
inline pid_t start_viewer(const std::string& ovelo, const std::string& dir,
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
inline void stop_viewer(pid_t viewer) {
    for (int i = 0; i < 30; ++i) {
        int status = 0;
        if (waitpid(viewer, &status, WNOHANG) == viewer) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(viewer, SIGKILL);
    waitpid(viewer, nullptr, 0);
}

// The region compared: what a 1100 by 980 window surely shows of the page at scroll (0, 0).
inline constexpr int compared_width = 700, compared_height = 600;

// Photographs the screen until it shows the page's compared region pixel for pixel, up to 30 s
// (a loaded two-core machine may take seconds to draw; a good match ends the wait at once).
// Returns the number of failures (0 or 1); where the page shows goes to found.
inline int check_page(const std::string& dir, const Image& page, const char* what,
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

// What a test's run works with: the programs of the tree and its own fresh directory.
struct TestSetup {
    std::string ovelo, render, dir;
};

// Checks the tools and the programs, and makes OVELO_TEST_TMP/NAME afresh as the test's
// directory, HOME and XDG_RUNTIME_DIR home: no user configuration, and a single-instance lock
// and socket of the test's own, not those of other viewers running at the time. 0 when all is
// there; otherwise the exit code to end with (a skip without a tool).
inline int set_up_test(const std::string& name, TestSetup& setup) {
    for (const char* tool : {"xdotool", "xwd", "latex"})
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return skipped;
        }
    std::string tree = env("OVELO_TREE");
    setup.ovelo = tree + "/bin/ovelo";
    setup.render = tree + "/bin/ovelo-render";
    if (access(setup.ovelo.c_str(), X_OK) != 0 || access(setup.render.c_str(), X_OK) != 0) {
        std::printf("FAIL: %s or %s is missing\n", setup.ovelo.c_str(), setup.render.c_str());
        return 1;
    }
    setup.dir = env("OVELO_TEST_TMP", "/tmp") + "/" + name;
    run({"rm", "-rf", setup.dir}, "");
    mkdir(env("OVELO_TEST_TMP", "/tmp").c_str(), 0700);
    mkdir(setup.dir.c_str(), 0700);
    test_dir = setup.dir;
    setenv("HOME", setup.dir.c_str(), 1);
    std::string runtime = setup.dir + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return 0;
}

// A test's main(): run without arguments, the program starts itself again under xvfb-run (a
// skip when it is not installed) and runs `inside` there.
inline int run_under_xvfb(int argc, char** argv, int (*inside)()) {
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

} // namespace window_test
