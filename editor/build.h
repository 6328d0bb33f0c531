// Build: everything a document needs to be finished, in one command. TeX runs; then bibtex (or
// biber, for a document that left a .bcf file) when the .aux file asks for a bibliography,
// makeindex when the .idx file changed; then TeX again until its log asks for no rerun and its
// undefined references no longer change, TeX running at most four times. The first step that
// fails ends the build. Every program is started by its argument vector, found as Run TeX's
// is (the tree's bin, then PATH), in the document's folder.
#pragma once

#include "editor/latex_log.h"
#include "editor/profile.h"
#include "editor/tex_commands.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editor {

inline constexpr int build_tex_runs = 4;

// What the files TeX wrote ask for.
// The .aux text names a bibliography database (\bibdata{...}), for bibtex.
bool aux_wants_bibliography(const std::string& aux);
// The log asks for another run ("Rerun to get ...", "Label(s) may have changed", "Please
// rerun LaTeX", "Rerun LaTeX").
bool log_asks_rerun(const std::string& log);
// The undefined references and citations the log warns about, in log order.
std::vector<std::string> undefined_references(const LogSummary& summary);

struct BuildResult {
    bool ok = false;
    int tex_runs = 0;
    std::vector<std::string> steps; // "latex", "bibtex", "makeindex", "latex", ...
    int result = 0;                 // the last step's exit code (-1: it could not start)
    std::optional<LogSummary> log;  // of the last TeX run, when it wrote one
    std::string status;             // the status line's text afterwards
};

// Called before each step with its text ("Build: latex (run 2)").
using BuildProgress = std::function<void(const std::string& step)>;

// Builds the (saved) document at `document_path`.
BuildResult build_document(const TeXSettings& settings, const std::string& document_path,
                           const BuildProgress& progress = {});

// A helper's start as build_document makes it: `name` in the tree's bin (or on PATH), the
// arguments, PWD the document's folder.
ToolCommand helper_command(const std::string& root, const std::string& name,
                           const std::vector<std::string>& arguments,
                           const std::string& document_path);

} // namespace editor
