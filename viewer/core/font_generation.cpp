// SPDX-License-Identifier: MIT
#include "viewer/core/font_generation.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/runtime/dirs.h"
#include "platform/runtime/env.h"
#include "platform/runtime/process.h"
#include "viewer/config/options.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/util/util.h"

namespace {

std::atomic<bool> running{false};
std::atomic<bool> stop_requested{false};
// The controls of the running workers; only touched under stop_requested's protocol: the
// vector is built before the workers start and cleared after they are joined.
std::vector<std::unique_ptr<runtime::ProcessControl>> controls;

double time_limit = 0;

// The mode's directory under the font directory's "pk", as in a TeX directory structure: the
// configured mode, else the base resolution mktexpk guesses one from.
std::string mode_directory() {
    if (option_values.mfMode && !option_values.mfMode->empty() && *option_values.mfMode != "/" &&
        plain_font_name(*option_values.mfMode))
        return *option_values.mfMode;
    return "bdpi" + std::to_string(option_values.pixelsPerInch);
}

std::string destination() {
    return runtime::font_directory_path() + "/pk/" + mode_directory();
}

std::vector<std::string> mktexpk_arguments(const FontToMake& font) {
    std::string bdpi = std::to_string(option_values.pixelsPerInch);
    std::string dpi = std::to_string(font.dpi);
    std::vector<std::string> args;
    if (option_values.mfMode && !option_values.mfMode->empty() && *option_values.mfMode != "/")
        args.insert(args.end(), {"--mfmode", *option_values.mfMode});
    args.insert(args.end(), {"--bdpi", bdpi, "--mag", dpi + "/" + bdpi, "--dpi", dpi, "--destdir",
                             destination(), font.name});
    return args;
}

// Characters kpathsea gives a meaning in a path list: a directory holding one is not handed
// to it as a search directory.
bool plain_search_directory(const std::string& directory) {
    return !directory.empty() && directory.front() == '/' &&
           directory.find_first_of(":;$!{},~\\'\"\n") == std::string::npos;
}

// What mktexpk runs with: its own directory as the one it works in (kpathsea's "."), and the
// document's directory first for METAFONT sources, as the viewer's own search has it.
std::vector<std::string> mktexpk_environment(const std::string& work) {
    std::vector<std::string> environment = {"KPSE_DOT=" + work, "TMPDIR=" + work, "MISSFONT_LOG=0"};
    std::string document = runtime::current_directory();
    if (plain_search_directory(document)) environment.push_back("MFINPUTS=" + document + ":");
    return environment;
}

// A private working directory in the scratch directory; "" when none can be made.
std::string make_work_directory() {
    std::string scratch = runtime::scratch_directory();
    if (scratch.empty()) return {};
    std::string name = scratch + "/mktexpk-XXXXXX";
    return mkdtemp(name.data()) != nullptr ? name : std::string();
}

} // namespace

std::vector<FontToMake> fonts_to_make(const std::vector<FontDefinition>& definitions) {
    std::vector<FontToMake> out;
    for (const FontDefinition& definition : definitions) {
        if (!definition.complete) break;
        const std::string& name = definition.name;
        if (name.empty() || definition.design == 0) continue;
        int dpi = postamble_font_dpi(definition.scale, definition.design);
        bool listed = std::any_of(out.begin(), out.end(), [&](const FontToMake& f) {
            return f.name == name && f.dpi == dpi;
        });
        if (!listed && plain_font_name(name) && font_needs_generation(name, dpi))
            out.push_back({name, dpi});
    }
    return out;
}

bool plain_font_name(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '-' || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::string generated_font_path(const std::string& name, int dpi) {
    return destination() + "/" + name + "." + std::to_string(dpi) + "pk";
}

void set_font_generation_time_limit(double seconds) {
    time_limit = seconds;
}

bool generate_missing_fonts(const std::vector<FontToMake>& requested) {
    std::vector<FontToMake> fonts;
    for (const FontToMake& font : requested)
        if (plain_font_name(font.name) && font.dpi > 0) fonts.push_back(font);
    if (fonts.empty() || running) return true;
    std::string mktexpk = runtime::resolve_program("mktexpk");
    std::string work = make_work_directory();
    std::error_code ignored;
    std::filesystem::create_directories(destination(), ignored);
    if (work.empty() || !std::filesystem::is_directory(destination(), ignored)) return true;
    std::vector<std::string> environment = mktexpk_environment(work);
    const auto started = std::chrono::steady_clock::now();
    int total = static_cast<int>(fonts.size());
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    int workers = std::min(total, static_cast<int>(cores));
    std::atomic<int> next{0}, done{0}, active{workers};
    stop_requested = false;
    running = true;
    controls.clear();
    for (int i = 0; i < workers; ++i)
        controls.push_back(std::make_unique<runtime::ProcessControl>());
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&, control = controls[i].get()] {
            for (int k; !stop_requested && (k = next++) < total;) {
                runtime::StartOptions options;
                options.control = control;
                options.working_directory = work;
                options.environment = environment;
                runtime::start_program(mktexpk, mktexpk_arguments(fonts[k]), options);
                ++done;
            }
            --active;
        });
    // A stop can come between a worker's look at stop_requested and the start of its mktexpk,
    // when the control does not know the program yet: the signal is sent again until every
    // worker has ended, so no maker started that late runs to its end.
    auto finish = [&] {
        while (active > 0) {
            if (stop_requested)
                for (auto& control : controls)
                    control->send(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (std::thread& t : threads)
            t.join();
    };
    bool asked_to_stop = false;
    try {
        while (done < total && !stop_requested) {
            if (time_limit > 0 && std::chrono::steady_clock::now() - started >
                                      std::chrono::duration<double>(time_limit)) {
                asked_to_stop = true;
                stop_font_generation();
                break;
            }
            if (document_hooks.font_generation_progress != nullptr &&
                !document_hooks.font_generation_progress(done, total)) {
                asked_to_stop = true;
                stop_font_generation();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (...) {
        // The program is leaving (q): nothing of the makers may outlive it.
        stop_font_generation();
        finish();
        controls.clear();
        running = false;
        std::filesystem::remove_all(work, ignored);
        throw;
    }
    finish();
    std::filesystem::remove_all(work, ignored);
    std::vector<std::pair<std::string, int>> made;
    for (const FontToMake& font : fonts)
        made.emplace_back(font.name, font.dpi);
    note_made_fonts(made);
    bool stopped = asked_to_stop || stop_requested;
    if (!stopped && document_hooks.font_generation_progress != nullptr)
        document_hooks.font_generation_progress(total, total);
    controls.clear();
    running = false;
    return !stopped;
}

bool generating_fonts() {
    return running;
}

void stop_font_generation() {
    if (!running) return;
    // The flag goes first, so a worker whose maker is killed does not take the next font.
    stop_requested = true;
    for (auto& control : controls)
        control->send(SIGTERM);
}
