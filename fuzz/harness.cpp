// SPDX-License-Identifier: MIT
#include "fuzz/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"
#include "viewer/text/page_text.h"

namespace fuzz {

namespace {

// Pages beyond this are not drawn: a long page index says nothing new, only slows a run.
constexpr int max_pages = 8;
// The page bitmap is cleared (and a colour page's converted) for every page drawn, so its
// size sets the floor of an input's cost. A page larger than this (a damaged postamble asks
// for one easily) is drawn at a larger shrink factor instead, through the same paths.
constexpr long max_page_pixels = 1L << 16;

std::string work_dir;
int full_budget = 0;
bool drawing_failed = false;

// What the working directory holds, so that a file the input leaves as it was is not written
// again.
std::map<std::string, std::string> on_disk;

// `again`: written even when unchanged, so that the file gets a new time stamp.
bool write(const std::string& name, const std::string& contents, bool again = false) {
    auto known = on_disk.find(name);
    if (!again && known != on_disk.end() && known->second == contents) return true;
    on_disk.erase(name);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    if (std::fclose(f) != 0 || !ok) return false;
    on_disk.emplace(name, contents);
    return true;
}

void on_drawing_error(const char*) {
    drawing_failed = true;
}

void release_everything() {
    release_page_bitmap();
    release_document();
    release_all_fonts();
    release_colors();
    reset_tpic();
    dvi_file = DviFile{};
    current_page = 0;
    runtime::clear_recorded_message_boxes();
}

// A fatal exit ends the viewer, so the slots of font files it had open are not given back;
// after a drawing that ended normally every slot must be back.
void check_budget(bool fatal) {
    if (fatal) {
        font_file_budget = full_budget;
    } else if (font_file_budget != full_budget) {
        std::fprintf(stderr, "font file budget %d after release, not %d\n", font_file_budget,
                     full_budget);
        std::abort();
    }
}

struct Mode {
    int shrink;
    bool grey;
};

// Draws the pages as the paint handler does, both passes, at scroll position (0, 0). A file
// without pages still gets its paper drawn. A drawing error ends the pass; with stop_on_error
// it also ends the run, as it ends ovelo-render.
void draw_pages(bool stop_on_error) {
    int pages = std::max(std::min<int>(dvi_file.total_pages, max_pages), 1);
    for (int page = 0; page < pages && !(stop_on_error && drawing_failed); ++page) {
        current_page = page;
        redraw_whole_page();
    }
}

// Raises the shrink factor until the page fits max_page_pixels, as a user shrinks a page
// that does not fit the window.
void fit_page() {
    auto pixels = [] {
        return static_cast<long long>(dvi_file.shrunk_page_width) * dvi_file.shrunk_page_height;
    };
    while (pixels() > max_page_pixels && mane.shrink < (1 << 20)) {
        double ratio = std::sqrt(static_cast<double>(pixels()) / max_page_pixels);
        mane.shrink = static_cast<int>(
            std::min<double>(1 << 20, std::max(mane.shrink + 1.0, mane.shrink * ratio)));
        target_window = mane;
        compute_shrunk_page_size();
    }
}

// True when the run ended through a fatal exit.
bool render_once(const Mode& mode) {
    drawing_failed = false;
    option_values.grey = mode.grey;
    off_screen_mode = true;
    foreground_pass = true;
    grid_mode = 0;
    mane = DrawWindow{nullptr, mode.shrink, 0, 0, 0, 0, 0, 0, 0, 0};
    target_window = mane;
    special_warnings_on = true;
    try {
        init_colors();
        dvi_file.name = "doc.dvi";
        open_document();
        fit_page();
        if (!reconfig()) return false;
        draw_pages(true);
    } catch (const runtime::ProgramExit&) {
        return true;
    }
    return false;
}

// The window layer's answer to a reload: new sizes, new drawing targets.
void reloaded_hook() {
    compute_shrunk_page_size();
    fit_page();
    reconfig();
}

const Document& samples() {
    static const Document files{sample_dvi(), sample_pk(), sample_vf(), sample_bmp()};
    return files;
}

} // namespace

void init() {
    if (!work_dir.empty()) return;
    // The build tree's texmf.cnf, unless the caller chose one.
    setenv("TEXMFCNF", OVELO_FUZZ_TREE "/cfg:", 0);
    // In memory where there is a tmpfs: every input writes its file again.
    char in_memory[] = "/dev/shm/ovelo-fuzz-XXXXXX", on_disk_dir[] = "/tmp/ovelo-fuzz-XXXXXX";
    const char* made = mkdtemp(in_memory);
    if (made == nullptr) made = mkdtemp(on_disk_dir);
    if (made == nullptr) std::abort();
    work_dir = made;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(work_dir, ignored);
    });
    setenv("TEXMFVAR", (work_dir + "/texmf-var").c_str(), 0);
    if (chdir(work_dir.c_str()) != 0) std::abort();
    runtime::set_exit_handler(runtime::throwing_exit_handler);
    char a0[] = "ovelo", a1[] = "-nomakepk", a2[] = "-paper", a3[] = "2cmx1cm";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    try {
        parse_options(4, argv);
    } catch (const runtime::ProgramExit&) {
        std::abort();
    }
    full_budget = font_file_budget;
    // Figures would start Ghostscript on whatever file a mutated special names.
    set_entry("Figures", "draw", "false");
    // Outline glyphs made on worker threads would spread an input's work over threads whose
    // processor time all counts against the input's limit, and make a finding depend on
    // timing: every glyph is made on the drawing thread here.
    set_outline_workers(0);
    init_drawing_surface();
    draw_hooks.drawing_error = on_drawing_error;
}

namespace {
void write_document(const Document& document) {
    init();
    if (chdir(work_dir.c_str()) != 0) std::abort();
    const Document& sample = samples();
    if (!write("doc.dvi", document.dvi.empty() ? sample.dvi : document.dvi) ||
        !write("tstf.600pk", document.pk.empty() ? sample.pk : document.pk) ||
        !write("vtst.vf", document.vf.empty() ? sample.vf : document.vf) ||
        !write("pic.bmp", document.bmp.empty() ? sample.bmp : document.bmp))
        std::abort();
}
} // namespace

void render(const Document& document) {
    write_document(document);
    // One drawing per input, its mode picked by the input's bytes: the three modes are all
    // reached across a run at a third of the cost per input.
    std::uint32_t hash = 2166136261u;
    for (const std::string* part : {&document.dvi, &document.pk, &document.vf, &document.bmp})
        for (char c : *part)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    static constexpr Mode modes[] = {{1, true}, {3, true}, {2, false}};
    bool fatal = render_once(modes[hash % 3]);
    release_everything();
    check_budget(fatal);
    // The viewer makes the file's directory current; come back for the next input.
    if (chdir(work_dir.c_str()) != 0) std::abort();
}

void render_reload(const std::string& new_dvi) {
    init();
    if (chdir(work_dir.c_str()) != 0) std::abort();
    const Document& sample = samples();
    if (!write("doc.dvi", sample.dvi) || !write("tstf.600pk", sample.pk) ||
        !write("vtst.vf", sample.vf) || !write("pic.bmp", sample.bmp))
        std::abort();
    option_values.grey = true;
    off_screen_mode = true;
    mane = DrawWindow{nullptr, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    target_window = mane;
    document_hooks.document_reloaded = reloaded_hook;
    bool fatal = false;
    try {
        init_colors();
        dvi_file.name = "doc.dvi";
        open_document();
        if (reconfig()) {
            // The sample's own pages are not the input's work: its first page stands for
            // the document open before the rewrite and for the way back.
            redraw_whole_page();
            if (!write("doc.dvi", new_dvi, true)) std::abort();
            request_reload();
            // The first drawing reads the file again, the next ones draw (or fail again).
            draw_pages(false);
            draw_pages(false);
            if (!write("doc.dvi", sample.dvi, true)) std::abort();
            request_reload();
            current_page = 0;
            redraw_whole_page();
        }
    } catch (const runtime::ProgramExit&) {
        fatal = true;
    }
    document_hooks.document_reloaded = nullptr;
    release_everything();
    if (chdir(work_dir.c_str()) != 0) std::abort();
    check_budget(fatal);
}

void collect_text(const Document& document) {
    write_document(document);
    bool fatal = false;
    mane = DrawWindow{nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    target_window = mane;
    try {
        init_colors();
        dvi_file.name = "doc.dvi";
        open_document();
        int pages = std::min<int>(dvi_file.total_pages, max_pages);
        for (int page = 0; page < pages; ++page)
            collect_page_text(page);
    } catch (const runtime::ProgramExit&) {
        fatal = true;
    }
    forget_page_text();
    release_everything();
    check_budget(fatal);
    if (chdir(work_dir.c_str()) != 0) std::abort();
}

} // namespace fuzz

// Setting up once before the first input keeps the path library's one-time allocations out of
// the per-input leak check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init();
    return 0;
}
