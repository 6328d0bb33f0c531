#include "viewer/specials/figures/ghostscript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/process.h"

std::string ghostscript_program() {
    std::string gs = runtime::resolve_program("gs");
    return !gs.empty() && gs.front() == '/' && access(gs.c_str(), X_OK) == 0 ? gs : std::string();
}

std::string make_ghostscript_directory() {
    std::string scratch = runtime::scratch_directory();
    if (scratch.empty()) return {};
    std::string name = scratch + "/gs-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return {}; // mode 0700
    if (mkdir((name + "/tmp").c_str(), 0700) != 0) {
        int error = errno;
        rmdir(name.c_str());
        errno = error;
        return {};
    }
    return name;
}

void remove_ghostscript_directory(const std::string& directory) {
    if (directory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

bool start_ghostscript(runtime::Child& child, const std::vector<std::string>& arguments, int input,
                       const std::string& directory, const std::string& messages,
                       unsigned long long address_space) {
    runtime::ChildOptions options;
    options.stdout_file = messages; // gs writes its PostScript errors to standard output
    options.stderr_file = messages;
    options.stdin_fd = input;
    options.working_directory = directory;
    std::string tmp = directory + "/tmp";
    options.environment = {"TMPDIR=" + tmp, "TEMP=" + tmp, "TMP=" + tmp};
    options.address_space = address_space;
    return child.start(arguments, options);
}

bool ghostscript_out_of_memory(int exit_code, const std::string& messages) {
    if (exit_code == 0) return false;
    std::optional<std::string> text = runtime::read_whole_file(messages);
    return text && text->find("VMerror") != std::string::npos;
}
