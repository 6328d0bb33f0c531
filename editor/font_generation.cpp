// SPDX-License-Identifier: MIT
#include "editor/font_generation.h"

#include "editor/environment.h"
#include "editor/messages.h"
#include "editor/paths.h"
#include "editor/run_program.h"
#include "editor/text_file.h"
#include "platform/runtime/args.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace editor {

// Numbers as "%.*f" writes them in the C locale: the window toolkit sets the user's locale,
// and Metafont wants a decimal point whatever the user's custom.
static std::string fixed_decimals(double value, int decimals) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

FontGenSettings read_fontgen_settings() {
    FontGenSettings s;
    s.font_name = get_profile_string("FontGen", "FontName", "cmr10");
    s.mode = get_profile_string("FontGen", "Mode", "ljfour");
    s.dpi = std::atoi(get_profile_string("FontGen", "DPI", "600").c_str());
    s.base_dpi = std::atoi(get_profile_string("FontGen", "BDPI", "600").c_str());
    std::string mag = get_profile_string("FontGen", "Mag", "1.0");
    s.mag = 1.0;
    std::from_chars(mag.data(), mag.data() + mag.size(), s.mag);
    return s;
}

void write_fontgen_settings(const FontGenSettings& s) {
    set_profile_string("FontGen", "FontName", s.font_name);
    set_profile_string("FontGen", "Mode", s.mode);
    set_profile_string("FontGen", "DPI", std::to_string(s.dpi));
    set_profile_string("FontGen", "BDPI", std::to_string(s.base_dpi));
    set_profile_string("FontGen", "Mag", fixed_decimals(s.mag, 2));
}

double mag_for(int dpi, int base_dpi) {
    return static_cast<double>(dpi) / static_cast<double>(base_dpi);
}

FontGenPlan plan_font_generation(const std::string& font_name, int base_dpi, double mag) {
    FontGenPlan p;
    // Only a dot of the file name part starts an extension.
    std::string file = file_name_of(font_name);
    auto dot = file.rfind('.');
    p.input = dot == std::string::npos ? font_name
                                       : font_name.substr(0, font_name.size() - file.size() + dot);
    p.name = file_name_of(p.input);
    p.resolution = static_cast<int>(std::lround(base_dpi * mag));
    p.pk = p.name + "." + std::to_string(p.resolution) + "pk";
    p.gf = p.name + "." + std::to_string(p.resolution) + "gf";
    p.tfm = p.name + ".tfm";
    p.log = p.name + ".log";
    return p;
}

ToolCommand mf_command(const std::string& root, const std::string& mode, double mag,
                       const std::string& input, const std::string& scratch) {
    ToolCommand c;
    c.program = tool_path(root, "mf.exe");
    c.command_line =
        "\\mode:=" + mode + "; mag:=" + fixed_decimals(mag, 6) + "; nonstopmode; input " + input;
    // One argument: Metafont reads it as its first line, and since it begins with a backslash
    // no part of it (the font name included) can be taken for an option.
    c.arguments = {c.command_line};
    c.pwd = scratch;
    return c;
}

static std::string quoted(const std::string& path) {
    return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

ToolCommand gftopk_command(const std::string& root, const std::string& scratch,
                           const std::string& gf, const std::string& pk) {
    std::vector<std::string> arguments = {runtime::file_argument(join_path(scratch, gf)),
                                          runtime::file_argument(join_path(scratch, pk))};
    std::string command_line = editor::quoted(arguments[0]) + " " + editor::quoted(arguments[1]);
    return ToolCommand{.program = tool_path(root, "gftopk.exe"),
                       .arguments = std::move(arguments),
                       .command_line = std::move(command_line),
                       .pwd = "/"};
}

std::string directory_of_path_element(const std::string& element) {
    std::string dir = element;
    // "~" is the user's home and a leading $NAME a variable of the environment, as kpathsea
    // reads them: an installed tree's texmf.cnf names $OVELO_FONT_DIR, the user's cache, first.
    const char* home = std::getenv("HOME");
    if ((dir == "~" || dir.compare(0, 2, "~/") == 0) && home != nullptr && *home != '\0')
        dir = home + dir.substr(1);
    if (dir.size() > 1 && dir[0] == '$') {
        std::size_t end = dir.find('/');
        if (end == std::string::npos) end = dir.size();
        const std::string name = dir.substr(1, end - 1);
        const char* value = std::getenv(name.c_str());
        dir = (value ? value : "") + dir.substr(end);
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// Runs one tool and waits; true when it ended with code 0.
static FontGenResult run_tool(const ToolCommand& c, bool set_pwd, void (*show_last_output)()) {
    if (set_pwd) write_env_value("PWD", c.pwd);
    int result = run_program(c.program, c.arguments, true);
    DWORD error = GetLastError();
    if (set_pwd) write_env_value("PWD", "/");
    if (result < 0) {
        show_error("%s %s: Error %d", c.program.c_str(), c.command_line.c_str(),
                   static_cast<int>(error));
        return FontGenResult::start_failed;
    }
    if (result > 0) {
        if (show_last_output) show_last_output();
        return FontGenResult::tool_failed;
    }
    return FontGenResult::installed;
}

// Copies a file so that a reader of the destination sees the old or the new file, never half.
static bool copy_file(const std::string& from, const std::string& to) {
    auto bytes = runtime::read_whole_file(from);
    if (!bytes) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    if (!save_file_atomically(to, *bytes)) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    return true;
}

FontGenResult generate_font(const FontGenSettings& settings, void (*show_last_output)()) {
    if (settings.base_dpi < 1) {
        show_error("%s", base_dpi_too_small);
        return FontGenResult::bad_settings;
    }
    FontGenPlan plan = plan_font_generation(settings.font_name, settings.base_dpi, settings.mag);

    std::string pk_element;
    std::string tfm_element;
    // Without a PK directory there is nothing to look up further; a missing texmf.cnf is then
    // reported once, not once per variable.
    if (read_texmf_cnf_value("PKFONTS", pk_element)) read_texmf_cnf_value("TFMFONTS", tfm_element);
    if (pk_element.empty() || tfm_element.empty()) {
        show_error("PKFONTS or TFMFONTS not found");
        return FontGenResult::not_configured;
    }
    std::string pk_dir = directory_of_path_element(pk_element);
    std::string tfm_dir = directory_of_path_element(tfm_element);
    // The user's own font directories come into being with the first font; the tree's are
    // part of the tree.
    for (const std::string* element : {&pk_element, &tfm_element}) {
        std::error_code ignored; // a failure shows as the copy's
        if ((*element)[0] == '~' || (*element)[0] == '$')
            std::filesystem::create_directories(directory_of_path_element(*element), ignored);
    }

    std::string why;
    std::string scratch = runtime::scratch_directory(&why);
    if (scratch.empty()) {
        show_error("%s", why.c_str());
        return FontGenResult::no_scratch;
    }
    // Metafont and gftopk work in a directory of this run's own: another generation at the same
    // time (a second Quillet, or the viewer making a font) writes the same file names.
    std::string work = join_path(scratch, "mf-XXXXXX");
    if (mkdtemp(work.data()) == nullptr) {
        show_error("Cannot create a directory in %s: %s", scratch.c_str(), std::strerror(errno));
        return FontGenResult::no_scratch;
    }
    struct RemoveWork {
        const std::string& dir;
        ~RemoveWork() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remove_work{work};

    ToolCommand mf = mf_command(tex_root(), settings.mode, settings.mag, plan.input, work);
    FontGenResult r = run_tool(mf, true, show_last_output);
    if (r != FontGenResult::installed) return r;
    ToolCommand gftopk = gftopk_command(tex_root(), work, plan.gf, plan.pk);
    r = run_tool(gftopk, false, show_last_output);
    if (r != FontGenResult::installed) return r;

    // Each file is written beside its target and renamed over it: a reader finds the old font
    // or the new one, never a part of it.
    for (const auto& [from_name, to_dir] : {std::pair{&plan.pk, &pk_dir}, {&plan.tfm, &tfm_dir}}) {
        std::string from = join_path(work, *from_name);
        std::string to = join_path(*to_dir, *from_name);
        if (!copy_file(from, to)) {
            show_error("Cannot copy %s to %s: %d", from.c_str(), to.c_str(),
                       static_cast<int>(GetLastError()));
            return FontGenResult::copy_failed;
        }
    }
    return FontGenResult::installed;
}

} // namespace editor
