// SPDX-License-Identifier: MIT
// Names a document gives to the programs the viewer starts: the first line is the name of the
// page's font, which the font search and the making of missing fonts meet (generation on);
// every further line names a figure, which the figure search meets (figures on). No program
// runs: PATH names an empty directory, so mktexpk and gs are not found, and their starts must
// fail cleanly whatever the name. A font name handed on for making must be a plain one.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/harness.h"
#include "tests/fixtures/builders/fixtures.h"
#include "viewer/config/config_file.h"
#include "viewer/core/font_generation.h"

#include <kpathsea/kpathsea.h>

namespace {

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz::init();
    char base[] = "/tmp/ovelo-names-XXXXXX";
    if (mkdtemp(base) == nullptr) std::abort();
    const std::string dir = base;
    for (const char* leaf : {"empty", "scratch", "fonts", "output"})
        if (mkdir((dir + "/" + leaf).c_str(), 0700) != 0) std::abort();
    setenv("PATH", (dir + "/empty").c_str(), 1);
    setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
    setenv("OVELO_FONT_DIR", (dir + "/fonts").c_str(), 1);
    setenv("OVELO_OUTPUT_DIR", (dir + "/output").c_str(), 1);
    set_entry("Figures", "draw", "true");
    kpse_format_info[kpse_any_glyph_format].program_enabled_p = true;
    kpse_format_info[kpse_pk_format].program_enabled_p = true;
}

std::string page(const std::string& font, const std::string& figures) {
    fixtures::DviWriter dvi;
    dvi.pre(254000, 600, 1000);
    dvi.bop(1).fnt_def(fixtures::pixel_font_def(0, font)).fnt(0).down(60).right(40);
    std::size_t start = 0;
    while (start < figures.size()) {
        std::size_t end = figures.find('\n', start);
        if (end == std::string::npos) end = figures.size();
        dvi.xxx("psfile=\"" + figures.substr(start, end - start) +
                "\" llx=0 lly=0 urx=72 ury=72 "
                "rwi=100")
            .set_char('A');
        start = end + 1;
    }
    dvi.eop();
    fixtures::DviPost post;
    post.u = 300;
    post.l = 200;
    fixtures::Bytes bytes = dvi.finish(post);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::CpuLimit limit;
    if (size > 2048) return 0;
    set_up();
    std::string text = fuzz::bytes_of(data, size);
    std::size_t line = text.find('\n');
    std::string font = text.substr(0, std::min<std::size_t>(line, 255));
    std::string figures = line == std::string::npos ? std::string() : text.substr(line + 1);
    if (plain_font_name(font) &&
        (font.front() == '-' || font.front() == '.' || font.find('/') != std::string::npos))
        __builtin_trap();
    generate_missing_fonts({FontToMake{font, 600}});
    fuzz::Document document;
    document.dvi = page(font.empty() ? "tstf" : font, figures);
    fuzz::render(document);
    return 0;
}
