// ovelo-render: the viewer's drawing pipeline without a window. Every page is drawn into the
// off-screen page bitmap exactly as the page window draws it at scroll position (0, 0), both
// passes, and written as a PNG.
//
//   ovelo-render [--output PATTERN] [--pages RANGE] [viewer options] FILE
//
// PATTERN holds one %d for the 1-based page number (default: FILE's base name and "-%d.png"
// in the current directory); RANGE is N, N-M or all. Every other argument goes to the
// viewer's option parser unchanged.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/png_export.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/raster/draw.h"
#include "viewer/specials/color.h"

namespace {

const char usage_line[] =
    "Usage: ovelo-render [--output PATTERN] [--pages RANGE] [viewer options] FILE\n";

bool drawing_failed = false;

[[noreturn]] void fail(const char* format, const char* a = "", const char* b = "") {
    std::fprintf(stderr, "ovelo-render: ");
    std::fprintf(stderr, format, a, b);
    std::fputc('\n', stderr);
    runtime::exit_program(1);
}

// The pattern goes to snprintf, so it may hold exactly one %d and otherwise only %%.
bool valid_pattern(const std::string& pattern) {
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            ++numbers;
            ++i;
        } else {
            return false;
        }
    }
    return numbers == 1;
}

std::string default_pattern(const std::string& file) {
    std::string base = last_path_component(file.c_str());
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dvi") == 0)
        base.resize(base.size() - 4);
    std::string escaped;
    for (char c : base) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped + "-%d.png";
}

bool parse_number(const char* text, long* value) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *value <= 65535 && (*end == '\0' || *end == '-');
}

void parse_range(const std::string& range, int total, int* first, int* last) {
    if (range == "all") {
        if (total == 0) fail("%s has no pages", dvi_file.name.c_str());
        *first = 1;
        *last = total;
        return;
    }
    long a = 0, b = 0;
    std::size_t dash = range.find('-');
    if (!parse_number(range.c_str(), &a)) fail("bad page range %s (N, N-M or all)", range.c_str());
    b = a;
    if (dash != std::string::npos) {
        if (range.find('-', dash + 1) != std::string::npos ||
            !parse_number(range.c_str() + dash + 1, &b))
            fail("bad page range %s (N, N-M or all)", range.c_str());
    }
    if (a < 1 || b < a || b > total) {
        char pages[32];
        std::snprintf(pages, sizeof pages, "%d", total);
        fail("page range %s is outside 1-%s", range.c_str(), pages);
    }
    *first = static_cast<int>(a);
    *last = static_cast<int>(b);
}

void on_drawing_error(const char* message) {
    std::fprintf(stderr, "ovelo: %s\n", message);
    drawing_failed = true;
}

void clean_up() {
    release_page_bitmap();
    release_all_fonts();
    release_document();
    release_colors();
}

} // namespace

int main(int argc, char** argv) {
    end_on_memory_exhausted();
    std::string pattern;
    std::string range = "all";
    std::vector<char*> viewer_args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0 || std::strcmp(argv[i], "--pages") == 0) {
            if (i + 1 >= argc) {
                std::fputs(usage_line, stderr);
                return 1;
            }
            (argv[i][2] == 'o' ? pattern : range) = argv[i + 1];
            ++i;
        } else {
            viewer_args.push_back(argv[i]);
        }
    }
    int viewer_argc = static_cast<int>(viewer_args.size());
    viewer_args.push_back(nullptr);

    runtime::set_cleanup(clean_up);
    parse_options(viewer_argc, viewer_args.data());
    if (!dvi_name || dvi_name->empty()) {
        std::fputs(usage_line, stderr);
        runtime::exit_program(1);
    }
    if (pattern.empty()) pattern = default_pattern(*dvi_name);
    if (!valid_pattern(pattern)) fail("the output pattern %s must hold one %%d", pattern.c_str());
    // The viewer makes the file's directory current; the output stays where the user is.
    std::string output_prefix;
    if (pattern[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) fail("cannot read the current directory");
        output_prefix = std::string(cwd) + "/";
    }

    off_screen_mode = true;
    mane.window = nullptr;
    mane.shrink = start_shrink_factor > 1 ? start_shrink_factor : 1;
    // The window draws straight onto its 32-bit surface unless told to draw off-screen; shrunk
    // pages that need more than two colours are drawn the same way here, so that grey levels
    // and colours come out as the window shows them. (A 32-bit unshrunk page would be huge:
    // those keep the window's off-screen depth.)
    if (!option_values.inMemory && mane.shrink > 1) colour_page_depth = 32;
    init_colors();
    init_drawing_surface();
    draw_hooks.drawing_error = on_drawing_error;

    dvi_file.name = *dvi_name;
    set_directory_dvifile();
    open_document();
    if (!reconfig()) {
        MessageBox(nullptr, "Not enough storage for page bitmap\r\n", nullptr, MB_ICONSTOP);
        runtime::exit_program(1);
    }

    int first = 0, last = 0;
    parse_range(range, dvi_file.total_pages, &first, &last);
    for (int page = first; page <= last; ++page) {
        current_page = page - 1;
        redraw_whole_page();
        if (drawing_failed) runtime::exit_program(1);

        char name[PATH_MAX];
        std::snprintf(name, sizeof name, pattern.c_str(), page);
        std::string error;
        if (!gdi::write_png(maneDIB, output_prefix + name, &error)) fail("%s", error.c_str());
        std::printf("page %d: %s\n", page, name);
    }
    std::fflush(stdout);
    runtime::exit_program(0);
}
