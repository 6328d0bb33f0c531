// SPDX-License-Identifier: MIT
// Malformed input never crashes or hangs ovelo-render: every saved reproducer in inputs/ and a
// few hundred truncated and byte-damaged copies of a real LaTeX DVI file, a METAFONT PK font
// and a TeX Live virtual font end in exit code 0 or 1 (1 always with a message), within a time
// limit, without a signal and without a sanitizer report.
//
// Saved inputs are named by what they replace in the sample document of fuzz/samples.h:
// *.dvi the document, *.pk the PK font, *.vf the virtual font, *.bmp the picture, *.special
// lines of special text. The programs run in parallel, each in its own directory. *.synctex
// files are damaged SyncTeX files, which the SyncTeX module's test asks (not ovelo-render's).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/samples.h"
#include "tests/fixtures/builders/fixtures.h"

namespace fs = std::filesystem;
using fixtures::Bytes;

namespace {

// A hang is told from slow work by a limit far above any input's own time: the largest page a
// saved input draws takes under a second, eight under the sanitizers. The sanitizer build gets
// three times the limit, and no more runs at once than there are cores, so that a loaded
// two-core machine does not turn slow work into a reported hang.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr int time_limit_ms = 60000;
#else
constexpr int time_limit_ms = 20000;
#endif
const std::size_t parallel_runs =
    std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
// Memory a run may take: more counts as a blow-up (and never takes the machine with it).
constexpr long memory_limit_mb = 2048;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One ovelo-render run: its directory (holding doc.dvi and whatever it uses), the options.
struct RenderRun {
    std::string what; // for the failure message
    std::string dir;
    std::vector<std::string> options;
    RenderRun(std::string w, std::string d, std::vector<std::string> o)
        : what(std::move(w)), dir(std::move(d)), options(std::move(o)) {}
    // Filled in by run_all.
    int exit_code = -1;
    int signal = 0;
    bool timed_out = false;
    std::string output;
};

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::chrono::steady_clock::time_point started;
    RenderRun* run = nullptr;
};

// Whether the program carries AddressSanitizer, which reserves far more address space than an
// address-space limit allows and has a limit of its own.
bool sanitizer_build(const std::string& program) {
    Bytes bytes = fixtures::read_file(program);
    const std::string mark = "__asan_init";
    return std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) != bytes.end();
}

Child start(RenderRun& run, const std::string& program, bool limit_address_space) {
    Child child;
    child.run = &run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return child;
    std::vector<std::string> args{program, "-nomakepk", "-paper", "2cmx1cm"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.insert(args.end(), {"--output", "out-%d.png", "doc.dvi"});
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (chdir(run.dir.c_str()) != 0) _exit(126);
        if (limit_address_space) {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(memory_limit_mb) << 20;
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    child.pid = pid;
    child.fd = pipe_fds[0];
    child.started = std::chrono::steady_clock::now();
    return child;
}

// Reads what the child wrote; at end of output, or past the time limit (then the child is
// killed), waits for it and fills in its run. True when the child is finished.
bool service(Child& child) {
    char buffer[4096];
    ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n > 0) {
        // Keep the start of the output: a damaged file can produce thousands of lines.
        if (child.run->output.size() < 64 * 1024) child.run->output.append(buffer, n);
        return false;
    }
    if (n < 0 && errno == EINTR) return false;
    close(child.fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (WIFEXITED(status)) child.run->exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !child.run->timed_out) child.run->signal = WTERMSIG(status);
    return true;
}

std::string render_program() {
    return env("OVELO_TREE") + "/bin/ovelo-render";
}

void run_all(std::vector<RenderRun>& runs) {
    const std::string program = render_program();
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " (set OVELO_TREE)";
    // In a sanitizer build: kpathsea's own lost memory is no fault of ours (the fuzz targets
    // use the same list); every other leak is reported and fails the run.
    std::string suppressions = env("OVELO_SOURCE_DIR") + "/fuzz/lsan.supp";
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 0);
    const bool sanitized = sanitizer_build(program);
    if (sanitized) {
        std::string options = env("ASAN_OPTIONS");
        if (options.find("hard_rss_limit_mb") == std::string::npos)
            options += (options.empty() ? "" : ":") + std::string("hard_rss_limit_mb=") +
                       std::to_string(memory_limit_mb);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    std::vector<Child> active;
    std::size_t next = 0;
    while (next < runs.size() || !active.empty()) {
        while (next < runs.size() && active.size() < parallel_runs) {
            Child c = start(runs[next++], program, !sanitized);
            if (c.pid > 0) active.push_back(c);
        }
        std::vector<pollfd> fds;
        for (const Child& c : active)
            fds.push_back(pollfd{c.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 100);
        auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < active.size();) {
            Child& c = active[i];
            bool done = false;
            if (fds[i].revents != 0) {
                done = service(c);
            } else if (now - c.started > std::chrono::milliseconds(time_limit_ms)) {
                // Only the child is waited for: nothing it may have started keeps us here.
                c.run->timed_out = true;
                kill(c.pid, SIGKILL);
                close(c.fd);
                waitpid(c.pid, nullptr, 0);
                done = true;
            }
            if (done) {
                active.erase(active.begin() + static_cast<long>(i));
                fds.erase(fds.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
}

bool sanitizer_report(const std::string& output) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:", "MemorySanitizer"})
        if (output.find(mark) != std::string::npos) return true;
    return false;
}

// Everything but the progress lines ("page N: FILE").
std::string messages(const std::string& output) {
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.rfind("page ", 0) != 0 && !line.empty()) kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

// The verdict on every run; returns how many ended with 0 and with 1.
std::pair<int, int> check(const std::vector<RenderRun>& runs) {
    int drawn = 0, refused = 0;
    for (const RenderRun& r : runs) {
        std::string head = r.output.substr(0, 2000);
        EXPECT_FALSE(r.timed_out) << r.what << ": no end within " << time_limit_ms << " ms\n"
                                  << head;
        EXPECT_EQ(r.signal, 0) << r.what << ": killed by signal " << r.signal << "\n" << head;
        EXPECT_FALSE(sanitizer_report(r.output)) << r.what << "\n" << r.output.substr(0, 6000);
        // The viewer's own message when an allocation fails: here it means the run wanted
        // more than the limit, far more than any of these small files can justify.
        EXPECT_EQ(r.output.find("memory exhausted"), std::string::npos)
            << r.what << ": more than " << memory_limit_mb << " MB\n"
            << head;
        if (r.timed_out || r.signal != 0) continue;
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1)
            << r.what << ": exit code " << r.exit_code << "\n"
            << head;
        if (r.exit_code == 1) {
            ++refused;
            EXPECT_FALSE(messages(r.output).empty()) << r.what << ": exit code 1 without a message";
        } else if (r.exit_code == 0) {
            ++drawn;
        }
    }
    return {drawn, refused};
}

// The three ways a page is drawn: unshrunk, grey at shrink 3, one bit at shrink 2.
const std::vector<std::vector<std::string>> modes = {
    {"-s", "1"}, {"-s", "3"}, {"-s", "2", "-nogrey"}};

struct SampleFiles {
    Bytes dvi = bytes_of(fuzz::sample_dvi());
    Bytes pk = bytes_of(fuzz::sample_pk());
    Bytes vf = bytes_of(fuzz::sample_vf());
    Bytes bmp = bytes_of(fuzz::sample_bmp());
};

void write_document(const std::string& dir, const SampleFiles& files) {
    fs::create_directories(dir);
    ASSERT_TRUE(fixtures::write_file(dir + "/doc.dvi", files.dvi));
    ASSERT_TRUE(fixtures::write_file(dir + "/tstf.600pk", files.pk));
    ASSERT_TRUE(fixtures::write_file(dir + "/vtst.vf", files.vf));
    ASSERT_TRUE(fixtures::write_file(dir + "/pic.bmp", files.bmp));
}

// The sample document with the saved input in place of the file its extension names.
bool document_for_input(const fs::path& input, SampleFiles& files) {
    Bytes bytes = fixtures::read_file(input.string());
    std::string ext = input.extension().string();
    if (ext == ".dvi") {
        files.dvi = bytes;
    } else if (ext == ".pk") {
        files.pk = bytes;
        files.dvi = bytes_of(fuzz::every_char_dvi("tstf"));
    } else if (ext == ".vf") {
        files.vf = bytes;
        files.dvi = bytes_of(fuzz::every_char_dvi("vtst"));
    } else if (ext == ".bmp") {
        files.bmp = bytes;
        files.dvi = bytes_of(fuzz::specials_dvi(
            "em:graph pic.bmp\nem:graph pic.bmp,1cm,0.5cm\nem:graph pic.bmp 2mm 9mm"));
    } else if (ext == ".special") {
        files.dvi = bytes_of(fuzz::specials_dvi(std::string(bytes.begin(), bytes.end())));
    } else {
        return false;
    }
    return true;
}

TEST(RobustnessTest, SavedInputsEndCleanly) {
    fs::path inputs = fs::path(env("OVELO_SOURCE_DIR")) / "tests/robustness/inputs";
    ASSERT_TRUE(fs::is_directory(inputs)) << inputs;
    std::string base = fixtures::fresh_test_dir("robustness/saved");
    std::vector<RenderRun> runs;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(inputs))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& input : files) {
        SampleFiles document;
        if (!document_for_input(input, document)) continue;
        for (std::size_t m = 0; m < modes.size(); ++m) {
            std::string dir = base + "/" + input.filename().string() + "-" + std::to_string(m);
            write_document(dir, document);
            std::string what = input.filename().string();
            for (const std::string& o : modes[m])
                what += " " + o;
            runs.emplace_back(what, dir, modes[m]);
        }
    }
    ASSERT_FALSE(runs.empty()) << "no saved inputs in " << inputs;
    run_all(runs);
    check(runs);
}

// Real files from TeX: a small LaTeX document (text, mathematics, colour, two pages), cmr10 at
// 600 dpi as METAFONT makes it and TeX Live's virtual font aer10 over CM. The fonts are made
// once through ovelo-render itself, so they lie where it looks for them.
class DamagedRealFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (fixtures::find_tool("latex").empty() || fixtures::find_tool("kpsewhich").empty())
            return;
        std::string dir = fixtures::fresh_test_dir("robustness/latex");
        Bytes tex = bytes_of(R"(\documentclass{article}
\usepackage[dvips]{color}
\begin{document}
Some text, \textbf{bold} and \emph{slanted}; \textcolor{red}{red words}.
\[ \int_0^\infty e^{-x^2}\,dx = \frac{\sqrt\pi}{2}, \qquad \sum_{n\ge1} \frac1{n^2} \]
\newpage
\pagecolor{yellow} Second page \hrule
\end{document}
)");
        if (!fixtures::write_file(dir + "/doc.tex", tex)) return;
        auto r = fixtures::run_tool({"latex", "-interaction=batchmode", "doc.tex"}, dir);
        if (r.exit_code != 0) return;
        latex_dvi = fixtures::read_file(dir + "/doc.dvi");
        // One undamaged run that may make the fonts (+nomakepk overrides -nomakepk).
        fixtures::run_tool({env("OVELO_TREE") + "/bin/ovelo-render", "-s", "3", "+nomakepk",
                            "--output", "first-%d.png", "doc.dvi"},
                           dir);
        cmr10_pk = found_file("cmr10.600pk");
        if (cmr10_pk.empty()) {
            // Made by the run above into TEXMFVAR when the TeX tree has none.
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(env("TEXMFVAR"), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->path().filename() == "cmr10.600pk") {
                    cmr10_pk = fixtures::read_file(it->path().string());
                    break;
                }
        }
        aer10_vf = found_file("aer10.vf");
    }

    // A file as kpathsea finds it for the viewer (empty when not found).
    static Bytes found_file(const std::string& name) {
        auto r = fixtures::run_tool({"kpsewhich", "-progname=ovelo", name});
        std::string path = r.output.substr(0, r.output.find('\n'));
        if (r.exit_code != 0 || path.empty()) return {};
        return fixtures::read_file(path);
    }

    // count damaged copies of good: a quarter truncated at spread lengths, the rest with one
    // to four bytes changed at random places.
    static std::vector<Bytes> damaged(const Bytes& good, int count, std::mt19937& random) {
        std::vector<Bytes> out;
        int cuts = count / 4;
        for (int i = 0; i < cuts; ++i)
            out.push_back(fixtures::truncated(good, good.size() * i / cuts));
        while (static_cast<int>(out.size()) < count) {
            Bytes bytes = good;
            int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            out.push_back(bytes);
        }
        return out;
    }

    // Runs every damaged copy of a file in place of one file of the document and checks the
    // outcome; a failing copy is kept beside the runs as failed-<name>-<index><ext>, ready to
    // be saved in inputs/.
    // `noticed`: the message a damaged copy must give at least once; empty: some copies must
    // end with exit code 1.
    void run_damaged(const std::string& name, const std::vector<Bytes>& copies, SampleFiles base,
                     Bytes SampleFiles::*slot, const std::string& ext,
                     const std::string& noticed = "",
                     const std::vector<std::vector<std::string>>& mode_set = modes) {
        std::string top = fixtures::fresh_test_dir("robustness/" + name);
        std::vector<RenderRun> runs;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            SampleFiles files = base;
            files.*slot = copies[i];
            std::string dir = top + "/" + std::to_string(i);
            write_document(dir, files);
            const auto& mode = mode_set[i % mode_set.size()];
            std::string what = name + " copy " + std::to_string(i);
            for (const std::string& o : mode)
                what += " " + o;
            runs.emplace_back(what, dir, mode);
        }
        run_all(runs);
        auto [drawn, refused] = check(runs);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const RenderRun& r = runs[i];
            bool bad = r.timed_out || r.signal != 0 || sanitizer_report(r.output) ||
                       (r.exit_code != 0 && r.exit_code != 1);
            if (bad)
                fixtures::write_file(top + "/failed-" + name + "-" + std::to_string(i) + ext,
                                     copies[i]);
        }
        // Damage must both be noticed and, where harmless, drawn through.
        EXPECT_GT(drawn, 0) << name;
        if (noticed.empty()) {
            EXPECT_GT(refused, 0) << name;
        } else {
            EXPECT_TRUE(std::any_of(
                runs.begin(), runs.end(),
                [&](const RenderRun& r) { return r.output.find(noticed) != std::string::npos; }))
                << name << ": never \"" << noticed << "\"";
        }
    }

    static Bytes latex_dvi, cmr10_pk, aer10_vf;
};

Bytes DamagedRealFiles::latex_dvi, DamagedRealFiles::cmr10_pk, DamagedRealFiles::aer10_vf;

TEST_F(DamagedRealFiles, LatexDviFile) {
    if (latex_dvi.empty()) GTEST_SKIP() << "latex is not installed or failed";
    std::mt19937 random(20261221);
    // Letter-size pages: drawn well shrunk, since the time goes into pixels that show nothing
    // the smaller pages do not.
    run_damaged("latex-dvi", damaged(latex_dvi, 150, random), SampleFiles{}, &SampleFiles::dvi,
                ".dvi", "", {{"-s", "4"}, {"-s", "6", "-nogrey"}});
}

TEST_F(DamagedRealFiles, MetafontPkFont) {
    if (cmr10_pk.empty()) GTEST_SKIP() << "cmr10.600pk could not be made";
    std::mt19937 random(600);
    SampleFiles base;
    base.dvi = bytes_of(fuzz::every_char_dvi("tstf"));
    run_damaged("cmr10-pk", damaged(cmr10_pk, 120, random), base, &SampleFiles::pk, ".pk");
}

TEST_F(DamagedRealFiles, TexLiveVirtualFont) {
    if (aer10_vf.empty()) GTEST_SKIP() << "aer10.vf is not installed";
    std::mt19937 random(202);
    SampleFiles base;
    base.dvi = bytes_of(fuzz::every_char_dvi("vtst"));
    run_damaged("aer10-vf", damaged(aer10_vf, 120, random), base, &SampleFiles::vf, ".vf");
}

// Not a TeX file, but the other format the viewer maps and reads by offsets from its header.
TEST_F(DamagedRealFiles, EmGraphPicture) {
    std::mt19937 random(24);
    fixtures::BmpImage image;
    image.width = 9;
    image.height = 5;
    image.bits = 24;
    for (int i = 0; i < image.width * image.height; ++i)
        image.pixels.push_back(fixtures::rgb(i * 5, 200 - i * 4, i * 3));
    SampleFiles base;
    base.dvi = bytes_of(fuzz::specials_dvi(
        "em:graph pic.bmp\nem:graph pic.bmp,1cm,0.5cm\nem:graph pic.bmp 2mm 9mm"));
    // A bad picture is a warning: the page is drawn without it.
    run_damaged("bmp", damaged(fixtures::bmp_file(image), 60, random), base, &SampleFiles::bmp,
                ".bmp", "is not a DIB!");
}

} // namespace
