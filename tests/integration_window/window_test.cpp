// SPDX-License-Identifier: MIT
// The real window: ovelo under Xvfb on a LaTeX document, driven with xdotool and photographed
// with xwd; the page it shows must be what ovelo-render writes for the same page and options.
//
// Run without arguments, the program starts itself again under xvfb-run. Exit code 77 (a skip
// for CTest) when xvfb-run, xdotool, xwd or latex is missing.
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

#include "window_support.h"

using namespace window_test;

namespace {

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

// Find: `/` opens the Find box, the word typed and Return turn to page 2 with the word shown
// inverted (pixels of the paper there turned dark, the rest of the page as ovelo-render draws
// it), F3 goes on to page 3. Returns the number of failures.
int find_in_window(const std::string& ovelo, const std::string& render, const std::string& dir) {
    std::ofstream(dir + "/find.tex") << "\\documentclass{article}\n\\pagestyle{empty}\n"
                                        "\\begin{document}\\Large\n"
                                        "First page.\\newpage\n"
                                        "Here is the Zanzibar office.\\newpage\n"
                                        "Zanzibar again.\n\\end{document}\n";
    std::string out;
    if (run({"latex", "-interaction=nonstopmode", "find.tex"}, dir, "", &out) != 0 ||
        run({render, "--output", "find-%d.png", "-s", "3", "find.dvi"}, dir, "", &out) != 0) {
        std::printf("FAIL: find: latex or ovelo-render\n%s\n", out.c_str());
        return 1;
    }
    Image pages[3];
    for (int i = 0; i < 3; ++i)
        if (!read_png(dir + "/find-" + std::to_string(i + 1) + ".png", pages[i])) {
            std::printf("FAIL: find: cannot read find-%d.png\n", i + 1);
            return 1;
        }
    pid_t viewer = start_viewer(ovelo, dir, {"-geometry", "1100x980+0+0", "-s", "3", "find.dvi"},
                                "ovelo-find.log");
    std::string window = find_window("Ovelo:  find", 20);
    if (window.empty()) {
        std::printf("FAIL: find: no window within 20 s\n");
        stop_viewer(viewer);
        return 1;
    }
    int failures = 0;
    // The page shown with one word inverted: the pixels that differ from the rendered page lie
    // in a box of a word's size, inside which (nearly) every pixel is the page's inverted.
    auto check_match = [&](const Image& page, const char* what) {
        Match m;
        int left = 0, top = 0, right = -1, bottom = -1;
        long inverted = 0, area = 0;
        auto good = [&] {
            return m.found && m.differ > 0 && area <= 20000 && inverted * 10 >= area * 9;
        };
        for (int attempt = 0; attempt < 60; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Image shot;
            if (run({"xwd", "-root", "-silent", "-out", dir + "/find.xwd"}, dir) != 0 ||
                !read_xwd(dir + "/find.xwd", shot, nullptr))
                continue;
            m = find_page(shot, page, compared_width, compared_height);
            if (!m.found) continue;
            left = compared_width, top = compared_height, right = -1, bottom = -1;
            for (int y = 0; y < compared_height; ++y)
                for (int x = 0; x < compared_width; ++x)
                    if (!close_colour(page.at(x, y), shot.at(m.x + x, m.y + y))) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            inverted = area = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x, ++area)
                    inverted += close_colour(page.at(x, y) ^ 0xFFFFFF, shot.at(m.x + x, m.y + y));
            if (good()) break;
        }
        std::printf("%s: find: %s: the box (%d, %d)-(%d, %d), %ld of %ld pixels inverted\n",
                    good() ? "ok" : "FAIL", what, left, top, right, bottom, inverted, area);
        failures += !good();
    };
    run({"xdotool", "windowfocus", "--sync", window}, "");
    run({"xdotool", "key", "slash"}, "");
    // xdotool matches names as patterns without case: the viewer's own title holds "find".
    std::string box = find_window("^Find$", 10);
    if (box.empty()) {
        std::printf("FAIL: find: no \"Find\" box within 10 s of /\n");
        ++failures;
    } else {
        run({"xdotool", "windowfocus", "--sync", box}, "");
        run({"xdotool", "type", "--delay", "50", "zanzibar"}, "");
        run({"xdotool", "key", "Return"}, "");
        check_match(pages[1], "page 2 with the match");
        run({"xdotool", "windowfocus", "--sync", window}, "");
        run({"xdotool", "key", "F3"}, "");
        check_match(pages[2], "page 3 after F3");
    }
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    return failures;
}

int inside() {
    TestSetup setup;
    if (int code = set_up_test("integration-window", setup); code != 0) return code;
    const std::string &ovelo = setup.ovelo, &render = setup.render, &dir = setup.dir;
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
    failures += find_in_window(ovelo, render, dir);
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
    return run_under_xvfb(argc, argv, inside);
}
