// SPDX-License-Identifier: MIT
// The TeX menu's tool runs without a window: Run TeX, Run Ovelo and the plan of Show Last
// Output. The view does what needs the document and the window (the "No filename" check,
// saving, showing the output files) and calls these for the rest.
#pragma once

#include "editor/profile.h"

#include <string>
#include <vector>

namespace editor {

// A tool start as the editor builds it. `arguments` is what the tool gets; `command_line` is the
// same start written as one text, only for messages. A file name is one element of
// `arguments`, so quotes or blanks in it cannot make further arguments.
struct ToolCommand {
    std::string program;                // "<root>/bin/<name>"
    std::vector<std::string> arguments; // argv[1..]
    std::string command_line;           // arguments as text, for messages
    std::string pwd;                    // PWD while the tool runs
};

// A document's file name as TeX's file argument: file_argument's "./" also in front of a name
// that begins with '&' or '\', which TeX would take as a format or as the first line's code.
std::string tex_file_argument(const std::string& name);

// TeX on a saved document: the words of the TeX options and arguments texts (split by the
// runtime's rule, as typed), then the file name as one argument. The message text is
// "<options> <args> \"<file name>\"", one blank between the parts even when they are empty;
// PWD is the document's directory. In front come "-synctex=1" (with SyncTeX on), and, unless
// the user's words name an -interaction mode or -[no-]file-line-error, those of
// nonstop_options: a run then lists every error with its file and line instead of ending at the
// first (TeX's default mode stops there, as it cannot ask anyone).
inline constexpr const char* nonstop_interaction = "-interaction=nonstopmode";
inline constexpr const char* file_line_error = "-file-line-error";
ToolCommand tex_command(const std::string& root, const TeXSettings& settings,
                        const std::string& document_path);

// The previewer on the DVI file beside the document: "-single" and the DVI path (the message
// text has it in double quotes). With "-single" a viewer that runs already shows the file.
inline constexpr const char* ovelo_single_option = "-single";
ToolCommand ovelo_command(const std::string& root, const std::string& document_path);

// Runs TeX on the document (already saved) and waits; PWD is "/" again afterwards. A start
// that fails shows "%s %s: Error %d". Returns run_program's result.
int run_tex_on(const TeXSettings& settings, const std::string& document_path);

// Starts the previewer without waiting; PWD stays the DVI file's directory. A start that fails
// shows "%s %s: Error %d". Returns run_program's result.
int run_ovelo_on(const std::string& document_path);

// The previewer asked to show a line of the document: "--source LINE:FILE" (FILE the document's
// slash-form path) and the DVI path; a running viewer gets it through its hand-over and turns
// to the line's place (found through SyncTeX) and marks it. PWD as for Run Ovelo.
// `source_path` is the file the line is in when that is a part of the document (empty: the
// document itself).
ToolCommand show_in_ovelo_command(const std::string& root, const std::string& document_path,
                                  int line, const std::string& source_path = {});
// Starts it without waiting; a start that fails shows "%s %s: Error %d".
int show_in_ovelo_on(const std::string& document_path, int line,
                     const std::string& source_path = {});

// What Show Last Output shows: the standard-error file, then the standard-output file, each
// only when it exists and is not empty; `notice` is set instead when there is nothing.
struct OutputFile {
    std::string title; // the file name, for example "latex-stderr.txt"
    std::string path;
};
struct OutputPlan {
    std::string notice; // "No command executed yet", "No output available" or empty
    std::vector<OutputFile> files;
};
OutputPlan plan_last_output();

// The output-directory files of a program (by its path): stderr first, then stdout.
OutputFile stderr_output_of(const std::string& program);
OutputFile stdout_output_of(const std::string& program);

// An output file's bytes made into view text: a carriage return before every line feed (also
// one already preceded by one), then decoded as the editor decodes documents.
std::string output_text_of(const std::string& bytes);

} // namespace editor
