// SPDX-License-Identifier: MIT
// A limit on the processor time one input may use. libFuzzer's -timeout counts wall time,
// and wall time also runs while a long campaign is paused (SIGSTOP) so that someone can time
// something on the machine; after the pause the input in flight would be reported as a hang.
// This limit counts only the time the process ran, so the campaigns set -timeout far above
// any pause and still end on an input that computes too long. libFuzzer saves that input
// through its handler of the abort.
#pragma once

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

namespace fuzz {

// What counts as a hang: the robustness test's limit for ovelo-render (20 s), in a build that
// carries the sanitizers and the coverage counters. A page of 256 outline glyphs at the
// largest resolution the viewer draws takes several seconds here; that is work, not a hang.
constexpr int cpu_seconds_per_input = 20;

inline void on_cpu_limit(int) {
    static const char text[] = "==fuzz== an input used more than its processor time\n";
    // The message is best effort: libFuzzer may have closed stderr (-close_fd_mask).
    [[maybe_unused]] auto ignored = write(2, text, sizeof text - 1);
    std::abort();
}

// Armed for the scope of one input.
class CpuLimit {
  public:
    CpuLimit() {
        static const bool installed = [] {
            struct sigaction action {};
            action.sa_handler = on_cpu_limit;
            sigemptyset(&action.sa_mask);
            return sigaction(SIGPROF, &action, nullptr) == 0;
        }();
        if (!installed) return;
        itimerval limit{};
        limit.it_value.tv_sec = cpu_seconds_per_input;
        setitimer(ITIMER_PROF, &limit, nullptr);
    }
    ~CpuLimit() {
        itimerval off{};
        setitimer(ITIMER_PROF, &off, nullptr);
    }
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;
};

} // namespace fuzz
