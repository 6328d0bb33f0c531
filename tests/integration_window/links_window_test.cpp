// SPDX-License-Identifier: MIT
// Links in the real window: hyperref documents made by latex (the dvips driver and hypertex),
// shown by ovelo under Xvfb and driven with xdotool. A click on \ref, \cite and \hyperlink
// shows the target's page as ovelo-render draws it and Alt+Left comes back; a click on \href
// hands the URL to the desktop's opener (a stub first on PATH); the borders hyperref asks for
// show, and none with hidelinks.
//
// Run without arguments, the program starts itself again under xvfb-run. Exit code 77 (a skip
// for CTest) when xvfb-run, xdotool, xwd or latex is missing.
#include "window_support.h"

using namespace window_test;

namespace {

// Four pages of 12 by 9 cm (the whole page fits the window at shrink 3): the links on the
// first, each in a colour of its own or below the other of its colour.
std::string links_document(const std::string& options) {
    return "\\documentclass{article}\n"
           "\\usepackage[paperwidth=12cm,paperheight=9cm,margin=1cm]{geometry}\n"
           "\\usepackage[" +
           options +
           "]{hyperref}\n"
           "\\pagestyle{empty}\n"
           "\\begin{document}\n"
           "\\section{Links}\n"
           "See Section~\\ref{two}.\\par\\bigskip\n"
           "The work \\cite{knuth}.\\par\\bigskip\n"
           "Go to \\hyperlink{tgt}{the target}.\\par\\bigskip\n"
           "Read \\href{https://example.org/links?a=1&b=2}{the web page}.\n"
           "\\newpage\n"
           "\\section{Two}\\label{two}\nThe second page.\n"
           "\\newpage\n"
           "\\hypertarget{tgt}{The target} on the third page.\n"
           "\\newpage\n"
           "\\begin{thebibliography}{9}\\bibitem{knuth} D. E. Knuth, The \\TeX book."
           "\\end{thebibliography}\n"
           "\\end{document}\n";
}

bool reddish(std::uint32_t c) {
    return ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
}
bool greenish(std::uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) > 0x80 && (c & 0xFF) < 0x60;
}
bool blueish(std::uint32_t c) {
    return ((c >> 16) & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) > 0xA0;
}
bool coloured(std::uint32_t c) {
    return reddish(c) || greenish(c) || blueish(c);
}

struct Spot {
    int x = -1, y = -1;
};

// The middles of the runs of rows that hold pixels of the colour (rows more than 8 apart
// begin a new run), top first.
std::vector<Spot> colour_spots(const Image& page, bool (*colour)(std::uint32_t)) {
    struct Run {
        int top, bottom, left, right;
    };
    std::vector<Run> runs;
    for (int y = 0; y < page.height; ++y) {
        int left = page.width, right = -1;
        for (int x = 0; x < page.width; ++x)
            if (colour(page.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0) continue;
        if (runs.empty() || y - runs.back().bottom > 8) {
            runs.push_back(Run{y, y, left, right});
            continue;
        }
        Run& r = runs.back();
        r.bottom = y;
        r.left = std::min(r.left, left);
        r.right = std::max(r.right, right);
    }
    std::vector<Spot> spots;
    for (const Run& r : runs)
        spots.push_back(Spot{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return spots;
}

int render_pages(const std::string& render, const std::string& dir, const std::string& name,
                 std::vector<Image>& pages) {
    std::string out;
    if (run({"latex", "-interaction=nonstopmode", name + ".tex"}, dir, "", &out) != 0 ||
        run({"latex", "-interaction=nonstopmode", name + ".tex"}, dir, "", &out) != 0) {
        std::printf("FAIL: latex %s\n%s\n", name.c_str(), out.c_str());
        return 1;
    }
    if (run({render, "--output", name + "-%d.png", "--pages", "1-4", "-s", "3", name + ".dvi"}, dir,
            "", &out) != 0) {
        std::printf("FAIL: ovelo-render %s\n%s\n", name.c_str(), out.c_str());
        return 1;
    }
    pages.resize(4);
    for (int i = 0; i < 4; ++i)
        if (!read_png(dir + "/" + name + "-" + std::to_string(i + 1) + ".png", pages[i])) {
            std::printf("FAIL: cannot read %s-%d.png\n", name.c_str(), i + 1);
            return 1;
        }
    return 0;
}

std::string opened(const std::string& dir, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        std::ifstream in(dir + "/opened");
        if (in) {
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

void click_at(int x, int y) {
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run({"xdotool", "click", "1"}, "");
}

// Clicks each link of a document with colorlinks and checks where it leads. Returns the number
// of failures.
int follow_links(const std::string& ovelo, const std::string& render, const std::string& dir,
                 const std::string& driver) {
    std::string name = "links-" + driver;
    std::ofstream(dir + "/" + name + ".tex")
        << links_document(driver + ",colorlinks,linkcolor=red,citecolor=green,urlcolor=blue");
    std::vector<Image> pages;
    if (render_pages(render, dir, name, pages) != 0) return 1;
    // One link a line, top down: \ref, \cite, \hyperlink, \href (hypertex colours all
    // of them alike).
    std::vector<Spot> spots = colour_spots(pages[0], coloured);
    if (spots.size() != 4) {
        std::printf("FAIL: %s: page 1 shows %zu coloured links, not 4\n", driver.c_str(),
                    spots.size());
        return 1;
    }
    pid_t viewer = start_viewer(ovelo, dir, {"-geometry", "1100x980+0+0", "-s", "3", name + ".dvi"},
                                name + ".log");
    std::string window = find_window("Ovelo:  " + name, 20);
    if (window.empty()) {
        std::printf("FAIL: %s: no window within 20 s\n", driver.c_str());
        stop_viewer(viewer);
        return 1;
    }
    run({"xdotool", "windowfocus", "--sync", window}, "");
    Match m;
    int failures = check_page(dir, pages[0], (driver + ": page 1 at start-up").c_str(), &m);
    if (failures > 0) {
        run({"xdotool", "key", "q"}, "");
        stop_viewer(viewer);
        return failures;
    }
    struct Case {
        const char* what;
        Spot spot;
        int page;
    };
    const Case cases[] = {
        {"\\ref", spots[0], 1}, {"\\cite", spots[1], 3}, {"\\hyperlink", spots[2], 2}};
    for (const Case& c : cases) {
        click_at(m.x + c.spot.x, m.y + c.spot.y);
        std::string what = driver + ": " + c.what + " shows page " + std::to_string(c.page + 1);
        int missed = check_page(dir, pages[c.page], what.c_str());
        failures += missed;
        run({"xdotool", "key", "alt+Left"}, "");
        what = driver + ": Alt+Left after " + c.what + " shows page 1";
        failures += check_page(dir, pages[0], what.c_str());
    }
    std::remove((dir + "/opened").c_str());
    click_at(m.x + spots[3].x, m.y + spots[3].y);
    std::string url = opened(dir, 10);
    if (url != "https://example.org/links?a=1&b=2\n") {
        std::printf("FAIL: %s: \\href gave the opener '%s'\n", driver.c_str(), url.c_str());
        ++failures;
    } else {
        std::printf("ok: %s: \\href hands its URL to the opener as one argument\n", driver.c_str());
    }
    run({"xdotool", "key", "q"}, "");
    stop_viewer(viewer);
    if (failures > 0) {
        std::ifstream log(dir + "/" + name + ".log");
        std::stringstream s;
        s << log.rdbuf();
        std::printf("ovelo's output:\n%s\n", s.str().c_str());
    }
    return failures;
}

// hyperref's own borders (red round \ref, as hyperref asks) show in the window; hidelinks
// asks for none. Returns the number of failures.
int borders(const std::string& ovelo, const std::string& render, const std::string& dir) {
    int failures = 0;
    for (const char* options : {"dvips", "dvips,hidelinks"}) {
        std::string name = std::string("borders-") + (options[5] == ',' ? "hidden" : "shown");
        std::ofstream(dir + "/" + name + ".tex") << links_document(options);
        std::vector<Image> pages;
        if (render_pages(render, dir, name, pages) != 0) return failures + 1;
        pid_t viewer = start_viewer(
            ovelo, dir, {"-geometry", "1100x980+0+0", "-s", "3", name + ".dvi"}, name + ".log");
        std::string window = find_window("Ovelo:  " + name, 20);
        bool shown = options[5] != ',';
        long count = -1;
        for (int attempt = 0; attempt < 50 && !window.empty(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Image shot;
            if (run({"xwd", "-root", "-silent", "-out", dir + "/shot.xwd"}, dir) != 0 ||
                !read_xwd(dir + "/shot.xwd", shot, nullptr))
                continue;
            Match m = find_page(shot, pages[0], compared_width, compared_height);
            if (!m.found) continue;
            count = 0;
            for (int y = m.y; y < m.y + compared_height && y < shot.height; ++y)
                for (int x = m.x; x < m.x + compared_width && x < shot.width; ++x)
                    count += reddish(shot.at(x, y));
            if ((count > 100) == shown) break;
        }
        if (count < 0 || (count > 100) != shown) {
            std::printf("FAIL: %s: %ld red pixels on page 1\n", options, count);
            ++failures;
        } else {
            std::printf("ok: %s: %ld red border pixels on page 1\n", options, count);
        }
        run({"xdotool", "key", "q"}, "");
        stop_viewer(viewer);
    }
    return failures;
}

int inside() {
    TestSetup setup;
    if (int code = set_up_test("integration-window-links", setup); code != 0) return code;
    const std::string &ovelo = setup.ovelo, &render = setup.render, &dir = setup.dir;
    // The opener the viewer finds first on PATH writes what it was given.
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dir << "/opened.tmp && mv " << dir
        << "/opened.tmp " << dir << "/opened\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    setenv("PATH", (bin + ":" + env("PATH")).c_str(), 1);

    int failures = 0;
    for (const char* driver : {"dvips", "hypertex"})
        failures += follow_links(ovelo, render, dir, driver);
    failures += borders(ovelo, render, dir);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return run_under_xvfb(argc, argv, inside);
}
