#include "fuzz/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "tests/fixtures/builders/fixtures.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"
#include "viewer/specials/special.h"
#include "viewer/specials/tpic.h"

namespace fuzz {

namespace {

// Pages beyond this are not drawn: a long page index says nothing new, only slows a run.
constexpr int max_pages = 8;

std::string work_dir;
bool drawing_failed = false;

std::string text_of(const fixtures::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool write(const std::string& name, const std::string& contents) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    return std::fclose(f) == 0 && ok;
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

struct Mode {
    int shrink;
    bool grey;
};

void render_once(const Mode& mode) {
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
        if (!reconfig()) return;
        int pages = std::min<int>(dvi_file.total_pages, max_pages);
        for (int page = 0; page < pages && !drawing_failed; ++page) {
            current_page = page;
            DrawWindow region = mane;
            region.base_x = region.base_y = 0;
            region.min_x = region.min_y = 0;
            region.max_x = region.width = dvi_file.shrunk_page_width;
            region.max_y = region.height = dvi_file.shrunk_page_height;
            redraw_both_passes(region);
        }
    } catch (const runtime::ProgramExit&) {
    }
}

} // namespace

void init() {
    if (!work_dir.empty()) return;
    // The build tree's texmf.cnf, unless the caller chose one.
    setenv("TEXMFCNF", OVELO_FUZZ_TREE "/cfg:", 0);
    char pattern[] = "/tmp/ovelo-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    work_dir = pattern;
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
    init_drawing_surface();
    draw_hooks.drawing_error = on_drawing_error;
}

void render(const Document& document) {
    init();
    if (chdir(work_dir.c_str()) != 0) std::abort();
    if (!write("doc.dvi", document.dvi.empty() ? sample_dvi() : document.dvi) ||
        !write("tstf.600pk", document.pk.empty() ? sample_pk() : document.pk) ||
        !write("vtst.vf", document.vf.empty() ? sample_vf() : document.vf) ||
        !write("pic.bmp", document.bmp.empty() ? sample_bmp() : document.bmp))
        std::abort();
    for (const Mode& mode : {Mode{1, true}, Mode{3, true}, Mode{2, false}}) {
        render_once(mode);
        release_everything();
        // The viewer makes the file's directory current; come back for the next mode.
        if (chdir(work_dir.c_str()) != 0) std::abort();
    }
}

namespace {

fixtures::DviFontDef def(std::uint32_t k, const std::string& name) {
    // One DVI unit = one pixel at 600 dpi; fonts at 600 dpi with advances in pixels.
    fixtures::DviFontDef d;
    d.k = k;
    d.scale = d.design = 16;
    d.name = name;
    return d;
}

fixtures::PkGlyph glyph(std::uint32_t code, std::vector<std::string> rows, int advance) {
    fixtures::PkGlyph g;
    g.code = code;
    g.rows = std::move(rows);
    g.tfm_width = advance << 16;
    g.dx = advance << 16;
    return g;
}

fixtures::DviPost page_post() {
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    return post;
}

} // namespace

std::string sample_pk() {
    fixtures::PkWriter pk;
    pk.pre();
    pk.glyph(glyph('A', {"..##..", ".#..#.", "#....#", "######", "#....#", "#....#"}, 8));
    pk.glyph(glyph('B', {"#####.", "#....#", "#####.", "#....#", "#####."}, 8));
    // A bigger glyph with long runs and repeated rows.
    std::vector<std::string> rows;
    for (int i = 0; i < 24; ++i)
        rows.push_back(i % 8 < 4 ? std::string(30, '#') : "##" + std::string(26, '.') + "##");
    pk.glyph(glyph('C', rows, 32));
    pk.xxx("pk special").yyy(7).no_op();
    return text_of(pk.finish());
}

std::string sample_vf() {
    fixtures::VfWriter vf;
    fixtures::DviFontDef sub;
    sub.scale = 1 << 20;
    sub.design = 2020848; // 600 dpi inside a virtual font of conversion 1
    sub.name = "tstf";
    vf.pre().fnt_def(sub);
    fixtures::DviWriter m;
    m.set_char('A')
        .push()
        .down(-3)
        .set_char('B')
        .pop()
        .xxx("color push rgb 1 0 0")
        .set_char('A')
        .xxx("color pop")
        .set_rule(2, 5);
    fixtures::VfChar c;
    c.code = 'a';
    c.tfm_width = 24 << 16;
    c.dvi = m.bytes();
    vf.character(c);
    fixtures::DviWriter n;
    n.set_char('C').right(4).put_char('a');
    c.code = 'b';
    c.dvi = n.bytes();
    vf.character(c);
    return text_of(vf.finish());
}

std::string sample_bmp() {
    fixtures::BmpImage image;
    image.width = 5;
    image.height = 3;
    image.bits = 8;
    image.palette = {fixtures::rgb(0, 0, 0), fixtures::rgb(255, 0, 0), fixtures::rgb(0, 0, 255)};
    image.pixels = {0, 1, 2, 1, 0, 1, 1, 1, 1, 1, 2, 0, 2, 0, 2};
    return text_of(fixtures::bmp_file(image));
}

std::string sample_dvi() {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    for (int page = 1; page <= 2; ++page) {
        dvi.bop(page);
        if (page == 1) dvi.fnt_def(def(0, "tstf")).fnt_def(def(1, "vtst"));
        dvi.down(40).right(30).fnt(0);
        dvi.push().set_char('A').set_char('B').set_rule(3, 20).pop();
        dvi.down(20).xxx("color push gray 0.5").set_char('C').xxx("color pop");
        dvi.down(20).fnt(1).set_char('a').set_char('b').fnt(0).set_char('A');
        dvi.xxx("em:graph pic.bmp,1cm,0.5cm").xxx("pn 8").xxx("pa 0 0").xxx("pa 300 200");
        dvi.xxx("fp").xxx("background rgb 1 1 0.5");
        dvi.eop();
    }
    return text_of(dvi.finish(page_post()));
}

std::string every_char_dvi(const std::string& name) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(def(0, name)).fnt(0).down(30);
    for (int code = 0; code < 256; ++code) {
        if (code % 16 == 0) {
            if (code > 0) dvi.pop();
            dvi.down(12).push();
        }
        dvi.set_char(static_cast<std::uint32_t>(code));
    }
    dvi.pop().eop();
    return text_of(dvi.finish(page_post()));
}

std::string specials_dvi(const std::string& specials) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(def(0, "tstf")).fnt(0).down(60).right(40);
    std::size_t start = 0;
    while (start <= specials.size()) {
        std::size_t end = specials.find('\n', start);
        if (end == std::string::npos) end = specials.size();
        dvi.xxx(std::string_view(specials).substr(start, end - start)).set_char('A');
        start = end + 1;
    }
    dvi.eop();
    return text_of(dvi.finish(page_post()));
}

} // namespace fuzz

// Setting up once before the first input keeps the path library's one-time allocations out of
// the per-input leak check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init();
    return 0;
}
