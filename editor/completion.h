// Completion while typing TeX: which kind of name the caret stands in (a control sequence, an
// environment after \begin{ or \end{, a label after \ref{ and its kin, a bibliography key after
// \cite{ and its kin) and the names that fit what is typed so far. Names come from a list of
// common LaTeX commands and environments, from the document itself (\newcommand,
// \newenvironment, commands and environments it uses, \label), from the .aux file beside it
// (\newlabel, \bibcite) and from the .bib files it names. Pure functions but for reading those
// files.
#pragma once

#include <string>
#include <vector>

namespace editor {

enum class CompletionKind { none, command, environment, reference, citation };

struct CompletionContext {
    CompletionKind kind = CompletionKind::none;
    std::string prefix; // what is typed of the name so far (without the backslash)
    size_t start = 0;   // where that prefix starts in the line
};

// The context at the end of `line_before_caret`.
CompletionContext completion_context(const std::string& line_before_caret);

// The names of that kind in the document's text, sorted, each once.
std::vector<std::string> names_in_text(CompletionKind kind, const std::string& text);
// The labels (\newlabel) or bibliography keys (\bibcite) an .aux text holds.
std::vector<std::string> names_in_aux(CompletionKind kind, const std::string& aux);
// The entry keys of a .bib text ("@book{key," and the like; @string, @comment and @preamble
// are no entries).
std::vector<std::string> keys_in_bib(const std::string& bib);
// The .bib files a document names (\bibliography{a,b}: a.bib and b.bib; \addbibresource{x.bib}),
// relative to its folder as written.
std::vector<std::string> bib_files_named(const std::string& text);

// Everything that completes `context` for the document at `document_path` (its main
// document's .aux and .bib files are read from `main_path`'s folder), sorted, each once, only
// those beginning with the prefix (case kept).
std::vector<std::string> completions(const CompletionContext& context, const std::string& text,
                                     const std::string& main_path);

} // namespace editor
