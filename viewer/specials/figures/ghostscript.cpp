/*
 * Runs gs as a child process in a directory of its own and makes its output usable. A caller finds
 * the program, makes the directory, starts the child there and, once it has ended, reads the
 * message file to explain a failure or checks the raster's header to reach its pixels. The
 * directory goes last. Nothing is kept between calls: the caller holds the path, the child and the
 * file names and passes them on. Failures come back as an empty string, false or nullptr.
 */
#include "viewer/specials/figures/ghostscript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/runtime/dirs.h"
#include "platform/runtime/files.h"
#include "platform/runtime/process.h"

std::string ghostscript_program() {
    std::string gs = runtime::resolve_program("gs");
    // A relative result counts as not found: start_ghostscript gives the child another working
    // directory.
    return !gs.empty() && gs.front() == '/' && access(gs.c_str(), X_OK) == 0 ? gs : std::string();
}

std::string make_ghostscript_directory() {
    std::string scratch = runtime::scratch_directory();
    if (scratch.empty()) return {};
    std::string name = scratch + "/gs-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on name is the real path.
    if (mkdtemp(name.data()) == nullptr) return {}; // mode 0700
    if (mkdir((name + "/tmp").c_str(), 0700) != 0) {
        // rmdir may overwrite errno, and the caller is to see why mkdir failed.
        int error = errno;
        rmdir(name.c_str());
        errno = error;
        return {};
    }
    return name;
}

void remove_ghostscript_directory(const std::string& directory) {
    // Lets a caller pass on the empty result of a failed make_ghostscript_directory.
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
    // PostScript can print the word itself, so a run that succeeded is not searched for it.
    if (exit_code == 0) return false;
    std::optional<std::string> text = runtime::read_whole_file(messages);
    return text && text->find("VMerror") != std::string::npos;
}

std::string ghostscript_first_line(const std::string& messages) {
    std::optional<std::string> text = runtime::read_whole_file(messages);
    if (!text) return {};
    std::size_t start = text->find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    std::size_t end = text->find_first_of("\r\n", start);
    std::string line =
        text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.size() > 120) line.resize(120);
    return line;
}

const std::uint8_t* ppm_pixels(std::string_view data, int width, int height) {
    if (data.substr(0, 2) != "P6") return nullptr;
    std::size_t at = 2;
    long values[3];
    for (long& value : values) {
        // Blanks and comments may alternate before each number, so both are skipped until neither
        // is left.
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
                ++at;
            if (at >= data.size() || data[at] != '#') break;
            at = data.find('\n', at);
            if (at == std::string_view::npos) return nullptr;
        }
        value = 0;
        std::size_t digits = at;
        // Nine digits at most keep the value below 1,000,000,000, which fits a 32-bit long.
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && at - digits < 9)
            value = value * 10 + (data[at++] - '0');
        if (at == digits) return nullptr;
    }
    if (values[0] != width || values[1] != height || values[2] != 255 || at >= data.size() ||
        !std::isspace(static_cast<unsigned char>(data[at])))
        return nullptr;
    // Exactly one separator is skipped: a first pixel byte of 10 or 35 would otherwise pass for a
    // newline or a '#'.
    ++at;
    if (data.size() - at < static_cast<std::size_t>(width) * height * 3) return nullptr;
    return reinterpret_cast<const std::uint8_t*>(data.data() + at);
}

void rows_in_blocks(int width, int height, long long block_pixels,
                    const std::function<void(int, int, std::vector<gdi::CopySpan>&)>& rows,
                    std::vector<gdi::CopySpan>& joined) {
    const long long cores = std::max(1u, std::thread::hardware_concurrency());
    // With 1000 x 1000 pixels, blocks of 300000 and four cores this gives 3 parts; a raster
    // smaller than one block gives 1, and no thread is started.
    const int parts = static_cast<int>(std::clamp<long long>(
        static_cast<long long>(width) * height / block_pixels, 1, std::min(4LL, cores)));
    // One list per part lets the threads append without a lock and keeps row order whichever ends
    // first.
    std::vector<std::vector<gdi::CopySpan>> spans(static_cast<std::size_t>(parts));
    auto block = [&](int part) {
        // Ten rows in 3 parts split as 0-3, 3-6 and 6-10: each part starts where the one before
        // ends.
        rows(height * part / parts, height * (part + 1) / parts,
             spans[static_cast<std::size_t>(part)]);
    };
    std::vector<std::thread> helpers;
    int part = 1;
    try {
        for (; part < parts; ++part)
            helpers.emplace_back(block, part);
    } catch (const std::system_error&) {
        // Fewer threads: the rest on this one.
    }
    block(0);
    for (std::thread& helper : helpers)
        helper.join();
    // If starting the thread for part 2 of 4 failed, part is still 2, so parts 2 and 3 run here.
    for (int rest = part; rest < parts; ++rest)
        block(rest);
    for (const std::vector<gdi::CopySpan>& some : spans)
        joined.insert(joined.end(), some.begin(), some.end());
}
