/*
 * Finds out which kind of name is being typed at the caret and lists the known names that begin
 * with what is there. completion_context reads the line backwards from its end and yields the
 * kind, the prefix and where the prefix starts; completions takes that context, gathers names from
 * the built-in lists, the text, the main document's .aux file and its .bib files, and filters
 * them. The scanning looks for patterns and does not interpret TeX, so commented-out text is read
 * like the rest. Nothing is kept between calls: the files are read anew each time. Names pass
 * through std::set, which sorts them and drops duplicates.
 */
#include "editor/completion.h"

#include "platform/runtime/files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>

namespace editor {

namespace {

bool is_letter(char c) {
    // isalpha is undefined for negative values, which bytes of UTF-8 text have where char is
    // signed; hence the cast.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Names stand without the backslash, as in the prefix and in what names_in_text returns. Their
// order here doesn't matter, since completions puts them into a set.
const char* const common_commands[] = {"addbibresource",
                                       "alpha",
                                       "appendix",
                                       "author",
                                       "autoref",
                                       "begin",
                                       "beta",
                                       "bibliography",
                                       "bibliographystyle",
                                       "bigskip",
                                       "caption",
                                       "centering",
                                       "chapter",
                                       "cite",
                                       "citep",
                                       "citet",
                                       "cref",
                                       "date",
                                       "delta",
                                       "documentclass",
                                       "emph",
                                       "end",
                                       "eqref",
                                       "footnote",
                                       "frac",
                                       "gamma",
                                       "hline",
                                       "hspace",
                                       "include",
                                       "includegraphics",
                                       "index",
                                       "infty",
                                       "input",
                                       "int",
                                       "item",
                                       "label",
                                       "lambda",
                                       "ldots",
                                       "left",
                                       "maketitle",
                                       "mathbb",
                                       "mathbf",
                                       "mathcal",
                                       "mathrm",
                                       "medskip",
                                       "newcommand",
                                       "newenvironment",
                                       "newpage",
                                       "noindent",
                                       "nocite",
                                       "pageref",
                                       "paragraph",
                                       "part",
                                       "printbibliography",
                                       "printindex",
                                       "quad",
                                       "qquad",
                                       "ref",
                                       "renewcommand",
                                       "right",
                                       "section",
                                       "sigma",
                                       "smallskip",
                                       "sqrt",
                                       "subsection",
                                       "subsubsection",
                                       "sum",
                                       "tableofcontents",
                                       "textbf",
                                       "textit",
                                       "texttt",
                                       "textwidth",
                                       "title",
                                       "today",
                                       "url",
                                       "usepackage",
                                       "vspace"};

const char* const common_environments[] = {
    "abstract",   "align",     "align*",   "array",     "center",          "description",
    "document",   "enumerate", "equation", "equation*", "figure",          "flushleft",
    "flushright", "gather",    "itemize",  "list",      "minipage",        "multline",
    "quotation",  "quote",     "table",    "tabular",   "thebibliography", "theorem",
    "titlepage",  "verbatim",  "verse"};

// These two lists decide the kind in completion_context. Names are compared whole and by case, so
// cref and Cref both need an entry; starred forms need none, because the star is cut off first.
const char* const reference_commands[] = {"ref",  "eqref", "pageref", "autoref",
                                          "cref", "Cref",  "nameref", "vref"};
const char* const citation_commands[] = {"cite",       "citep",    "citet",    "nocite",
                                         "parencite",  "textcite", "autocite", "footcite",
                                         "citeauthor", "citeyear"};

template <typename List> bool listed(const List& list, std::string_view name) {
    // Comparing a string_view with n compares the characters, not the pointers.
    return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return name == n; });
}

// The arguments of every "\NAME{...}" in the text (one level of braces, no nesting).
void arguments_of(const std::string& text, std::string_view command, std::set<std::string>& out) {
    std::string needle = "\\" + std::string(command);
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        size_t after = at + needle.size();
        // A letter after the name means a longer command: a search for \bibliography must pass
        // over \bibliographystyle. The backslash in the needle likewise keeps \newlabel out of a
        // search for \label.
        if (after < text.size() && is_letter(text[after])) continue;
        while (after < text.size() && (text[after] == '*' || text[after] == ' '))
            ++after;
        // Steps over one optional argument, as in \addbibresource[type=file]{refs.bib}.
        if (after < text.size() && text[after] == '[') {
            size_t close = text.find(']', after);
            if (close == std::string::npos) continue;
            after = close + 1;
        }
        if (after >= text.size() || text[after] != '{') continue;
        // The first closing brace ends the argument, so \newlabel{sec:a}{{1}{2}} gives just sec:a.
        size_t close = text.find('}', after);
        if (close == std::string::npos) continue;
        std::string arg = text.substr(after + 1, close - after - 1);
        // Here the argument is itself a command: \newcommand{\foo} gives foo, without the
        // backslash, like the other names.
        if (command == "newcommand" || command == "renewcommand") {
            if (!arg.empty() && arg[0] == '\\') out.insert(arg.substr(1));
            continue;
        }
        // A list of keys or files: "a,b".
        size_t start = 0;
        // With "a, b" the first comma is at 1, so the second piece starts at 2 and is trimmed to
        // b; no further comma sets comma to the size 4, and start becomes 5, which ends the loop.
        // A trailing comma leaves an empty piece, which is dropped below.
        while (start <= arg.size()) {
            size_t comma = arg.find(',', start);
            if (comma == std::string::npos) comma = arg.size();
            std::string one = arg.substr(start, comma - start);
            // For a blank piece find_first_not_of gives npos, so everything is erased; the next
            // line then computes npos + 1, which is 0, and erases nothing more.
            one.erase(0, one.find_first_not_of(" \t\n"));
            one.erase(one.find_last_not_of(" \t\n") + 1);
            // Leaves out pieces that are no finished name, such as the #1 of a \label{#1} inside a
            // macro definition.
            if (!one.empty() && one.find_first_of("\\#{") == std::string::npos) out.insert(one);
            start = comma + 1;
        }
    }
}

std::vector<std::string> sorted(const std::set<std::string>& s) {
    return {s.begin(), s.end()};
}

} // namespace

// Tries two readings of the line, which ends at the caret: first an open braced argument of a
// known command, then a control sequence being typed. If neither fits, c is returned as it was
// constructed.
CompletionContext completion_context(const std::string& line) {
    CompletionContext c;
    // Inside a braced argument: the command before the brace decides.
    size_t brace = line.find_last_of("{}");
    // The last brace of either sort must be an opening one. In "\ref{a} and" it is the closing
    // one, so the caret is no longer inside the argument.
    if (brace != std::string::npos && line[brace] == '{') {
        size_t name_end = brace;
        // An optional argument between the name and the brace: "\citep[p.~3]{".
        if (name_end > 0 && line[name_end - 1] == ']') {
            size_t open = line.rfind('[', name_end - 1);
            // In "\citep[p.~3]{" the brace is at 12 and the bracket opens at 6, so the name ends
            // at 6 and the walk back below finds citep.
            if (open != std::string::npos) name_end = open;
        }
        size_t name_start = name_end;
        while (name_start > 0 && (is_letter(line[name_start - 1]) || line[name_start - 1] == '*'))
            --name_start;
        if (name_start > 0 && line[name_start - 1] == '\\') {
            std::string command = line.substr(name_start, name_end - name_start);
            if (!command.empty() && command.back() == '*') command.pop_back();
            std::string inside = line.substr(brace + 1);
            // Only the key after the last comma is being typed. For "\cite{knuth, lam" the comma
            // is at 5 within the argument, from moves past the blank to 7, the prefix is lam and
            // c.start is 5 + 1 + 7 = 13.
            size_t comma = inside.rfind(',');
            size_t from = comma == std::string::npos ? 0 : comma + 1;
            while (from < inside.size() && inside[from] == ' ')
                ++from;
            CompletionKind kind = command == "begin" || command == "end"
                                      ? CompletionKind::environment
                                  : listed(reference_commands, command) ? CompletionKind::reference
                                  : listed(citation_commands, command)  ? CompletionKind::citation
                                                                        : CompletionKind::none;
            // \begin and \end take a single name, so after a comma there is nothing to offer.
            if (kind == CompletionKind::environment && comma != std::string::npos) return c;
            // For other commands the search goes on below, so that "\textbf{\al" still completes a
            // command.
            if (kind != CompletionKind::none) {
                c.kind = kind;
                c.prefix = inside.substr(from);
                c.start = brace + 1 + from;
                return c;
            }
        }
    }
    // A control sequence being typed: "\" and letters up to the caret.
    size_t start = line.size();
    while (start > 0 && is_letter(line[start - 1]))
        --start;
    if (start > 0 && line[start - 1] == '\\') {
        // "\\" before it is a line break, not a command's start.
        size_t slashes = 0;
        for (size_t i = start; i > 0 && line[i - 1] == '\\'; --i)
            ++slashes;
        // Backslashes pair up as line breaks from the left: two before "al" are a break followed
        // by plain text, three are a break and then the command \al.
        if (slashes % 2 == 1) {
            c.kind = CompletionKind::command;
            // After a lone backslash the prefix is empty, and every command name fits. c.start
            // lies behind the backslash, which is therefore not part of the prefix.
            c.prefix = line.substr(start);
            c.start = start;
        }
    }
    return c;
}

// Collects the names the text itself uses or defines for one kind, sorted and without duplicates.
// Citations yield nothing here; completions takes their keys from the .aux and .bib files.
std::vector<std::string> names_in_text(CompletionKind kind, const std::string& text) {
    std::set<std::string> names;
    switch (kind) {
    case CompletionKind::command:
        for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1)) {
            size_t end = at + 1;
            while (end < text.size() && is_letter(text[end]))
                ++end;
            // The length includes the backslash, so a name needs at least two letters: \ab has
            // length 3 and is taken, \a has 2 and is not.
            if (end - at > 2) names.insert(text.substr(at + 1, end - at - 1));
        }
        // Adds defined names that the scan above passes over, such as the single letter in
        // \newcommand{\R}, or cuts short, such as one containing @.
        arguments_of(text, "newcommand", names);
        break;
    case CompletionKind::environment:
        arguments_of(text, "begin", names);
        arguments_of(text, "newenvironment", names);
        break;
    case CompletionKind::reference:
        arguments_of(text, "label", names);
        break;
    case CompletionKind::citation:
    case CompletionKind::none:
        break;
    }
    return sorted(names);
}

// Reads what LaTeX noted in its last run: \newlabel for labels and \bibcite for citation keys.
// Other kinds give an empty list.
std::vector<std::string> names_in_aux(CompletionKind kind, const std::string& aux) {
    std::set<std::string> names;
    if (kind == CompletionKind::reference) arguments_of(aux, "newlabel", names);
    if (kind == CompletionKind::citation) arguments_of(aux, "bibcite", names);
    return sorted(names);
}

std::vector<std::string> keys_in_bib(const std::string& bib) {
    std::set<std::string> keys;
    for (size_t at = bib.find('@'); at != std::string::npos; at = bib.find('@', at + 1)) {
        size_t type_end = at + 1;
        while (type_end < bib.size() && is_letter(bib[type_end]))
            ++type_end;
        std::string type = bib.substr(at + 1, type_end - at - 1);
        // Entry types may be written in any case, so @STRING must be recognised as string before
        // the test below.
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        // These three are no entries and have no key to cite; an @ without letters after it is no
        // entry either.
        if (type.empty() || type == "string" || type == "comment" || type == "preamble") continue;
        size_t open = bib.find_first_not_of(" \t", type_end);
        if (open == std::string::npos || (bib[open] != '{' && bib[open] != '(')) continue;
        size_t comma = bib.find(',', open);
        if (comma == std::string::npos) continue;
        std::string key = bib.substr(open + 1, comma - open - 1);
        key.erase(0, key.find_first_not_of(" \t\r\n"));
        key.erase(key.find_last_not_of(" \t\r\n") + 1);
        // If the comma after the key is missing, the piece runs on into the fields, as in "a title
        // = {x}"; its blanks and braces give it away.
        if (!key.empty() && key.find_first_of(" {}\n") == std::string::npos) keys.insert(key);
    }
    return sorted(keys);
}

std::vector<std::string> bib_files_named(const std::string& text) {
    std::set<std::string> files;
    std::set<std::string> named;
    // \bibliography names databases without the extension, so refs becomes refs.bib, while
    // \addbibresource is given the full file name and its arguments go in unchanged.
    arguments_of(text, "bibliography", named);
    for (const std::string& f : named)
        files.insert(f.ends_with(".bib") ? f : f + ".bib");
    arguments_of(text, "addbibresource", files);
    return sorted(files);
}

// Gathers all names of the context's kind, then keeps those that fit the prefix. An empty
// main_path means that no files are read, which leaves references with the labels in text and
// citations with nothing.
std::vector<std::string> completions(const CompletionContext& context, const std::string& text,
                                     const std::string& main_path) {
    std::set<std::string> all;
    auto add = [&](const std::vector<std::string>& names) {
        all.insert(names.begin(), names.end());
    };
    std::filesystem::path main(main_path);
    auto read = [](const std::filesystem::path& p) {
        // A missing .aux or .bib file reads as empty and simply adds no names.
        return runtime::read_whole_file(p.string()).value_or(std::string());
    };
    switch (context.kind) {
    case CompletionKind::none:
        return {};
    case CompletionKind::command:
        all.insert(std::begin(common_commands), std::end(common_commands));
        add(names_in_text(context.kind, text));
        break;
    case CompletionKind::environment:
        all.insert(std::begin(common_environments), std::end(common_environments));
        add(names_in_text(context.kind, text));
        break;
    case CompletionKind::reference:
        add(names_in_text(context.kind, text));
        // The .aux also holds labels from files the main document reads with \input, which text
        // need not contain.
        if (!main_path.empty())
            add(names_in_aux(context.kind,
                             read(std::filesystem::path(main).replace_extension(".aux"))));
        break;
    case CompletionKind::citation:
        if (!main_path.empty()) {
            add(names_in_aux(context.kind,
                             read(std::filesystem::path(main).replace_extension(".aux"))));
            const std::string main_text = read(main);
            // The text being edited may be a chapter whose databases are named only in the main
            // document, so both are searched. Relative .bib names are taken from the main
            // document's folder; an absolute one replaces that folder when the paths are joined.
            for (const std::string* t : {&text, &main_text})
                for (const std::string& bib : bib_files_named(*t))
                    add(keys_in_bib(read(main.parent_path() / bib)));
        }
        break;
    }
    std::vector<std::string> fitting;
    // The word at the caret is usually found in the text as well, so the name equal to the prefix
    // is left out: it would complete nothing. Matching respects case, and the set's order puts
    // capitals before small letters.
    for (const std::string& name : all)
        if (name.starts_with(context.prefix) && name != context.prefix) fitting.push_back(name);
    return fitting;
}

} // namespace editor
