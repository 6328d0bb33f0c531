/*
 * Runs TeX on a document and, between runs, the bibliography and index programs, judging from the
 * files TeX leaves beside the document whether each one is needed. build_document first records
 * what the .idx, .bcf and .aux files held, then loops: it runs TeX, reads the fresh log, compares
 * the files with what it recorded, starts a helper where they differ and asks for another run. The
 * functions that read log and .aux text change nothing, while run_helper sets the PWD of this
 * process for the program it starts.
 */
#include "editor/build.h"

#include "editor/environment.h"
#include "editor/messages.h"
#include "editor/paths.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "platform/runtime/args.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <filesystem>

namespace editor {

bool aux_wants_bibliography(const std::string& aux) {
    return aux.find("\\bibdata{") != std::string::npos;
}

bool log_asks_rerun(const std::string& log) {
    // The search is case-sensitive, so both spellings of the last phrase are listed. The empty
    // text build_document passes when there is no fresh log asks for nothing.
    for (const char* ask : {"Rerun to get", "Label(s) may have changed", "Please rerun LaTeX",
                            "Rerun LaTeX", "rerun LaTeX"})
        if (log.find(ask) != std::string::npos) return true;
    return false;
}

std::vector<std::string> undefined_references(const LogSummary& summary) {
    std::vector<std::string> found;
    for (const LogEntry& e : summary.entries) {
        if (e.kind != LogKind::warning) continue;
        bool reference = e.text.find("Reference") != std::string::npos ||
                         e.text.find("Citation") != std::string::npos;
        // A closing "There were undefined ..." line names no key, so it is kept out. The full
        // texts are returned because build_document compares the lists of two runs, order
        // included.
        if (reference && e.text.find("undefined") != std::string::npos &&
            e.text.find("There were") == std::string::npos)
            found.push_back(e.text);
    }
    return found;
}

ToolCommand helper_command(const std::string& root, const std::string& name,
                           const std::vector<std::string>& arguments,
                           const std::string& document_path) {
    ToolCommand c;
    c.program = tool_path(root, name);
    c.arguments = arguments;
    // run_program gets the arguments as a vector; this quoted form is what run_helper shows in its
    // error message. The arguments -s and a.ist become "-s" "a.ist".
    for (const std::string& a : arguments)
        c.command_line += (c.command_line.empty() ? "\"" : " \"") + a + "\"";
    c.pwd = directory_of(to_forward_slashes(document_path));
    return c;
}

namespace {

// The document's file beside it with another extension.
std::string sibling(const std::string& document_path, const std::string& extension) {
    std::filesystem::path p(document_path);
    p.replace_extension(extension);
    return p.string();
}

std::string base_name(const std::string& document_path) {
    // Only the last extension goes: /a/notes.v2.tex gives notes.v2.
    return std::filesystem::path(document_path).stem().string();
}

std::string contents(const std::string& path) {
    // A file that is missing or can't be read counts as empty, so a first build compares against
    // empty text.
    return runtime::read_whole_file(path).value_or(std::string());
}

// The lines of an .aux file that bibtex reads: what is cited, the style and the databases.
std::string bibliography_lines(const std::string& aux) {
    std::string lines;
    size_t start = 0;
    while (start < aux.size()) {
        size_t end = aux.find('\n', start);
        // A last line without a newline is still taken, and it gets one when it is appended.
        if (end == std::string::npos) end = aux.size();
        std::string_view line(aux.data() + start, end - start);
        // Labels and page numbers in the .aux change often; leaving them out keeps bibtex from
        // running again when only they changed.
        if (line.starts_with("\\citation") || line.starts_with("\\bibdata") ||
            line.starts_with("\\bibstyle"))
            lines.append(line).push_back('\n');
        start = end + 1;
    }
    return lines;
}

int run_helper(const ToolCommand& c) {
    write_env_value("PWD", c.pwd);
    int result = run_program(c.program, c.arguments, true);
    // The error code is taken before PWD is written again, since that call may overwrite it, and
    // is put back afterwards for the caller. PWD holds the document's folder only while the helper
    // runs.
    DWORD error = GetLastError();
    write_env_value("PWD", "/");
    SetLastError(error);
    if (result < 0)
        show_error("%s %s: Error %d", c.program.c_str(), c.command_line.c_str(),
                   static_cast<int>(error));
    return result;
}

} // namespace

BuildResult build_document(const TeXSettings& settings, const std::string& document_path,
                           const BuildProgress& progress) {
    BuildResult b;
    std::string tex = output_base_of(tool_path("", settings.program));
    std::string name = runtime::file_argument(base_name(document_path));
    auto tell = [&](const std::string& step) {
        b.steps.push_back(step);
        if (progress) progress("Build: " + step);
    };
    // Ends a build at a failed step: b.ok keeps its false, and the steps told so far stay in the
    // returned copy.
    auto failed = [&](const std::string& program, int result) {
        b.result = result;
        b.status = "Build stopped: " + program + " ended with exit code " + std::to_string(result);
        return b;
    };
    // What the index was before this build: makeindex runs when TeX writes another one.
    std::string idx_path = sibling(document_path, ".idx");
    // Must be read before the first TeX run, which overwrites the file.
    std::string index_before = contents(idx_path);
    bool had_index_output = runtime::is_regular_file(sibling(document_path, ".ind"));
    // The same for the bibliography: bibtex or biber runs when what they read changed, or when
    // there is no bibliography yet.
    std::string bcf_path = sibling(document_path, ".bcf");
    std::string aux_path = sibling(document_path, ".aux");
    std::string bcf_before = contents(bcf_path);
    std::string cited_before = bibliography_lines(contents(aux_path));
    bool had_bibliography = runtime::is_regular_file(sibling(document_path, ".bbl"));

    std::vector<std::string> undefined_before;
    bool helpers_done = false;
    bool rerun = true;
    while (rerun && b.tex_runs < build_tex_runs) {
        ++b.tex_runs;
        tell(tex + (b.tex_runs > 1 ? " (run " + std::to_string(b.tex_runs) + ")" : ""));
        auto started = std::filesystem::file_time_type::clock::now();
        b.result = run_tex_on(settings, document_path);
        std::string log_path = log_path_for(document_path);
        std::error_code error;
        auto written = std::filesystem::last_write_time(log_path, error);
        // Only a log written by this run counts; an older one reads as empty, so its errors and
        // rerun requests are ignored. The second of slack allows for coarse file times: with a
        // start at 5.4 s, a log stamped 5 s is still fresh.
        std::string log = !error && written >= started - std::chrono::seconds(1)
                              ? contents(log_path)
                              : std::string();
        b.log.reset();
        if (!log.empty()) b.log = parse_latex_log(log);
        // TeX can end with exit code 0 and still have errors in its log, so each of the three
        // signs stops the build.
        if (b.result != 0 || editor::last_run_stopped() || (b.log && b.log->errors > 0)) {
            if (b.log)
                b.status = "Build stopped: " + run_result_text(tex, *b.log);
            else
                return failed(tex, b.result);
            return b;
        }
        std::vector<std::string> undefined =
            b.log ? undefined_references(*b.log) : std::vector<std::string>();
        // Undefined references settle when a run leaves the same ones as the run before.
        rerun = log_asks_rerun(log) || (!undefined.empty() && undefined != undefined_before);
        // If run 1 leaves A and B undefined and run 2 only B, the lists differ and run 3 follows;
        // when that leaves B again, the references alone ask for no more.
        undefined_before = undefined;

        if (!helpers_done) {
            // The bibliography is looked at once, after the first run; the index is checked after
            // every run.
            helpers_done = true;
            // The call resets error, which from here on tells about the .bcf. A .bcf that this run
            // did not write leaves the choice to bibtex.
            auto bcf_time = std::filesystem::last_write_time(bcf_path, error);
            // The filtered lines still hold \bibdata, so aux_wants_bibliography can work on them.
            std::string cited = bibliography_lines(contents(aux_path));
            if (!error && bcf_time >= started - std::chrono::seconds(1)) {
                if (contents(bcf_path) != bcf_before || !had_bibliography) {
                    tell("biber");
                    int r = run_helper(helper_command(tex_root(), "biber", {name}, document_path));
                    if (r != 0) return failed("biber", r);
                    rerun = true;
                }
            } else if (aux_wants_bibliography(cited) &&
                       (cited != cited_before || !had_bibliography)) {
                tell("bibtex");
                int r = run_helper(helper_command(tex_root(), "bibtex", {name}, document_path));
                // bibtex's 1 is "warnings were given"; 2 and above are errors.
                if (r < 0 || r >= 2) return failed("bibtex", r);
                rerun = true;
            }
        }
        std::string index = contents(idx_path);
        if (!index.empty() && (index != index_before || !had_index_output)) {
            tell("makeindex");
            int r = run_helper(helper_command(
                tex_root(), "makeindex",
                {runtime::file_argument(base_name(document_path) + ".idx")}, document_path));
            if (r != 0) return failed("makeindex", r);
            // The next run usually writes the same entries again; with this as the new measure,
            // makeindex starts again only if they differ.
            index_before = index;
            had_index_output = true;
            rerun = true;
        }
    }
    // Reached when nothing asks for another run and also when build_tex_runs is used up, so
    // references may still be undefined in b.log.
    b.ok = true;
    // Both texts must begin with the program's name, a colon and a space, which substr cuts off:
    // "latex: no log file" becomes "Build: no log file (1 run of latex)".
    std::string summary = b.log ? run_result_text(tex, *b.log) : tex + ": no log file";
    b.status = "Build: " + summary.substr(tex.size() + 2) + " (" + std::to_string(b.tex_runs) +
               (b.tex_runs == 1 ? " run of " : " runs of ") + tex + ")";
    return b;
}

} // namespace editor
