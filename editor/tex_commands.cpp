// SPDX-License-Identifier: MIT
#include "editor/tex_commands.h"

#include "editor/environment.h"
#include "editor/messages.h"
#include "editor/paths.h"
#include "editor/run_program.h"
#include "editor/text_file.h"
#include "platform/runtime/args.h"
#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/message_box.h"

#include <string_view>

namespace editor {

// Only a leading '&' is treated here, so "&notes.tex" becomes "./&notes.tex"; every other name,
// the empty one included, is left to runtime::file_argument.
std::string tex_file_argument(const std::string& name) {
    if (!name.empty() && name.front() == '&') return "./" + name;
    return runtime::file_argument(name);
}

// Builds the start without running anything. The final order of arguments is the editor's own
// switches, the words of the options text, those of the args text, then the file name.
// command_line is put together beside it from the raw texts, so a change to one must be made to
// the other as well.
ToolCommand tex_command(const std::string& root, const TeXSettings& settings,
                        const std::string& document_path) {
    std::string slash = to_forward_slashes(document_path);
    std::string file = tex_file_argument(file_name_of(slash));
    ToolCommand c;
    c.program = tool_path(root, settings.program);
    // The option texts are the user's own, typed to be split; the name never is.
    c.arguments = runtime::build_argv(settings.options);
    // The words may be moved out because the loop runs over a temporary vector that nothing else
    // uses.
    for (std::string& word : runtime::build_argv(settings.args))
        c.arguments.push_back(std::move(word));
    // Uses the texts as typed, not the split words. With both empty and a file a.tex the result is
    // two blanks followed by "a.tex" in quotes.
    c.command_line = settings.options + " " + settings.args + " \"" + file + "\"";
    // First, so that the user's own options can still say otherwise.
    std::vector<std::string> ours;
    if (settings.synctex) ours.push_back("-synctex=1");
    if (settings.list_every_error) {
        bool interaction = false, line_errors = false;
        // At this point c.arguments holds only the user's words, so the switches added below
        // cannot be mistaken for theirs.
        for (const std::string& word : c.arguments) {
            std::string_view w = word;
            // "--interaction=..." is thereby recognised like "-interaction=...". Only the view is
            // shortened; the tool still gets the word as typed.
            if (w.starts_with("--")) w.remove_prefix(1);
            interaction = interaction || w.starts_with("-interaction");
            line_errors = line_errors || w == file_line_error || w == "-no-file-line-error";
        }
        // The two switches are decided separately: a user who gives only an interaction mode still
        // gets -file-line-error in front, and the other way round.
        if (!interaction) ours.push_back(nonstop_interaction);
        if (!line_errors) ours.push_back(file_line_error);
    }
    c.arguments.insert(c.arguments.begin(), ours.begin(), ours.end());
    // Each word is put before the text, so going backwards leaves command_line in the same order
    // as arguments: "-synctex=1" is added last and ends up first.
    for (auto it = ours.rbegin(); it != ours.rend(); ++it)
        c.command_line = *it + " " + c.command_line;
    // Must come after the insertion and the scan above, so that the name stays last and is never
    // read as an option.
    c.arguments.push_back(file);
    c.pwd = directory_of(slash);
    return c;
}

ToolCommand ovelo_command(const std::string& root, const std::string& document_path) {
    std::string dvi = dvi_path_of(to_forward_slashes(document_path));
    ToolCommand c;
    c.program = tool_path(root, "ovelo.exe");
    // -single: a viewer this user already runs takes the file over (and reloads it when it is
    // the one it shows) instead of one more window opening at every run.
    c.arguments = {std::string(ovelo_single_option), runtime::file_argument(dvi)};
    // arguments[1] is the DVI path after file_argument, so the message shows the name in the form
    // the viewer gets.
    c.command_line = std::string(ovelo_single_option) + " \"" + c.arguments[1] + "\"";
    c.pwd = directory_of(dvi);
    return c;
}

ToolCommand show_in_ovelo_command(const std::string& root, const std::string& document_path,
                                  int line, const std::string& source_path) {
    ToolCommand c = ovelo_command(root, document_path);
    std::string place = std::to_string(line) + ":" +
                        to_forward_slashes(source_path.empty() ? document_path : source_path);
    // Goes in front of what ovelo_command built, giving --source, the place, -single, the DVI
    // path.
    c.arguments.insert(c.arguments.begin(), {"--source", place});
    c.command_line = "--source \"" + place + "\" " + c.command_line;
    return c;
}

// Reads GetLastError itself, so a caller must not run anything that may change that value between
// the failed start and this call.
static void report_start_failure(const ToolCommand& c) {
    show_error("%s %s: Error %d", c.program.c_str(), c.command_line.c_str(),
               static_cast<int>(GetLastError()));
}

int run_tex_on(const TeXSettings& settings, const std::string& document_path) {
    ToolCommand c = tex_command(tex_root(), settings, document_path);
    write_env_value("PWD", c.pwd);
    int result = run_program(c.program, c.arguments, true);
    // Kept across the write of PWD, which could replace the code that report_start_failure shows.
    DWORD error = GetLastError();
    write_env_value("PWD", "/");
    SetLastError(error);
    if (result < 0) report_start_failure(c);
    return result;
}

int run_ovelo_on(const std::string& document_path) {
    ToolCommand c = ovelo_command(tex_root(), document_path);
    write_env_value("PWD", c.pwd);
    int result = run_program(c.program, c.arguments, false);
    // PWD is not put back here, so nothing comes between the start and the reading of its error
    // code.
    if (result < 0) report_start_failure(c);
    return result;
}

int show_in_ovelo_on(const std::string& document_path, int line, const std::string& source_path) {
    ToolCommand c = show_in_ovelo_command(tex_root(), document_path, line, source_path);
    write_env_value("PWD", c.pwd);
    int result = run_program(c.program, c.arguments, false);
    if (result < 0) report_start_failure(c);
    return result;
}

OutputFile stderr_output_of(const std::string& program) {
    std::string path = runtime::stderr_file_for(program);
    return {file_name_of(path), path};
}

OutputFile stdout_output_of(const std::string& program) {
    std::string path = runtime::stdout_file_for(program);
    return {file_name_of(path), path};
}

OutputPlan plan_last_output() {
    OutputPlan plan;
    if (last_program().empty()) {
        plan.notice = "No command executed yet";
        return plan;
    }
    // The order of this list is the order of the files in the plan; a file whose size is not above
    // zero is left out.
    for (const OutputFile& f : {stderr_output_of(last_program()), stdout_output_of(last_program())})
        if (runtime::file_size(f.path) > 0) plan.files.push_back(f);
    if (plan.files.empty()) plan.notice = "No output available";
    return plan;
}

std::string output_text_of(const std::string& bytes) {
    std::string with_cr;
    with_cr.reserve(bytes.size() + bytes.size() / 32);
    for (char ch : bytes) {
        // The line feed byte is never part of a longer UTF-8 sequence, so the insertion can be
        // made before decoding. An existing "\r\n" becomes "\r\r\n", unlike in
        // with_crlf_line_ends.
        if (ch == '\n') with_cr += '\r';
        with_cr += ch;
    }
    return decode_file_text(with_cr).text;
}

} // namespace editor
