// SPDX-License-Identifier: MIT
// What the benchmarks share: whole-program runs (a child started directly, no shell, its output
// thrown away, its wall time and peak resident memory) and the main() that points kpathsea at
// the build tree.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Text for a benchmark document: `length` words drawn from `words` by a small fixed generator
// (the same text every run), a full stop after every `sentence` words.
template <std::size_t N>
std::string paragraph(const char* const (&words)[N], unsigned seed, int length, int sentence = 17) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % N];
        text += (i % sentence == sentence - 1) ? ". " : " ";
    }
    return text;
}

// Runs args[0] (a path) with the arguments; false unless it exits with 0. Seconds of wall
// time and the child's peak RSS in KiB.
inline bool run_child(std::vector<std::string> args, double* seconds, long* peak_kib) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peak_kib = usage.ru_maxrss;
    return true;
}

// Times `args` once per iteration (after one run that is not measured: it may generate fonts)
// and reports milliseconds per page and the worst peak memory.
inline void whole_run_case(benchmark::State& state, const std::vector<std::string>& args,
                           int pages) {
    double seconds = 0;
    long peak = 0;
    if (!run_child(args, &seconds, &peak)) {
        state.SkipWithError("the program failed");
        return;
    }
    long worst = 0;
    for (auto _ : state) {
        if (!run_child(args, &seconds, &peak)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, peak);
    }
    state.counters["ms_per_page"] = 1000.0 * seconds / pages;
    state.counters["peak_MiB"] = worst / 1024.0;
}

// Runs the registered benchmarks with the build tree's configuration.
inline int main(int argc, char** argv, const char* tree, const char* texmf_var) {
    // Font generation writes into the build tree, as the tests do.
    setenv("TEXMFVAR", texmf_var, 0);
    std::string cnf = std::string(tree) + "/cfg:";
    setenv("TEXMFCNF", cnf.c_str(), 0);
    // The viewer's status lines ("reconfig() is erasing background") are not the benchmark's.
    if (!std::freopen("/dev/null", "w", stderr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
