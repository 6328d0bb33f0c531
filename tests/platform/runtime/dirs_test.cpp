// SPDX-License-Identifier: MIT
#include "platform/runtime/dirs.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/runtime/support.h"

namespace {

using runtime_test::fresh_dir;
using runtime_test::ScopedEnv;

// Checks how the runtime picks its directories from environment variables, creates them for one
// user alone, and builds the names of per-program output files. The variables are state of the
// whole process, so the tests set them through ScopedEnv objects before calling into runtime.
// Tests that touch the disk work below a directory from fresh_dir and compare the returned path,
// the error text, errno and the resulting mode bits. A refused directory shows as an empty path,
// with the reason in errno and in the optional error string.
TEST(Dirs, PathsFollowTheEnvironment) {
    struct Case {
        std::optional<std::string> output, scratch, fonts, xdg, home;
        std::string want_output, want_scratch, want_fonts;
    };
    // The rows go down the order of precedence. A directory's own variable wins and loses its
    // trailing slash ("/o/" gives "/o"), then comes XDG_CACHE_HOME plus "/ovelo/...", then HOME
    // plus "/.cache/ovelo/...". The row of empty strings expects the same result as the row of
    // unset variables.
    const Case cases[] = {
        {"/o/", "/s", "/f/", "/x", "/h", "/o", "/s", "/f"},
        {std::nullopt, std::nullopt, std::nullopt, "/x", "/h", "/x/ovelo/output",
         "/x/ovelo/scratch", "/x/ovelo/fonts"},
        {"", "", "", "", "/h", "/h/.cache/ovelo/output", "/h/.cache/ovelo/scratch",
         "/h/.cache/ovelo/fonts"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/h", "/h/.cache/ovelo/output",
         "/h/.cache/ovelo/scratch", "/h/.cache/ovelo/fonts"},
    };
    for (const Case& c : cases) {
        // All five variables are set or unset for each row, so nothing in the tester's own
        // environment can decide a result.
        ScopedEnv o("OVELO_OUTPUT_DIR", c.output), s("OVELO_SCRATCH_DIR", c.scratch),
            f("OVELO_FONT_DIR", c.fonts), x("XDG_CACHE_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(runtime::output_directory_path(), c.want_output);
        EXPECT_EQ(runtime::scratch_directory_path(), c.want_scratch);
        EXPECT_EQ(runtime::font_directory_path(), c.want_fonts);
        // Exported for kpathsea and the programs started later, unless the user set it.
        runtime::export_font_directory();
        // A value the user set is exported unchanged: the first row keeps "/f/" with its slash
        // although the path function returns "/f". An empty value counts as unset and is replaced
        // by the computed path.
        EXPECT_STREQ(std::getenv("OVELO_FONT_DIR"),
                     c.fonts && !c.fonts->empty() ? c.fonts->c_str() : c.want_fonts.c_str());
    }
}

TEST(Dirs, CreatesMissingDirectoriesPrivate) {
    std::string base = fresh_dir("dirs_create");
    // The test does not make "cache" itself, so the calls have to create the parents as well as
    // the last directory.
    ScopedEnv x("XDG_CACHE_HOME", base + "/cache");
    ScopedEnv o("OVELO_OUTPUT_DIR", std::nullopt), s("OVELO_SCRATCH_DIR", std::nullopt);
    for (auto make : {&runtime::output_directory, &runtime::scratch_directory}) {
        std::string error;
        std::string dir = make(&error);
        ASSERT_FALSE(dir.empty()) << error;
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
        // Asking again finds it.
        EXPECT_EQ(make(nullptr), dir);
    }
}

TEST(Dirs, RefusesWhatCannotBeAPrivateDirectory) {
    std::string base = fresh_dir("dirs_refuse");
    std::string file = base + "/plain-file";
    std::fclose(std::fopen(file.c_str(), "w"));
    std::string shared = base + "/shared";
    mkdir(shared.c_str(), 0777);
    // mkdir's mode is cut down by the umask, so chmod sets the exact bits. With umask 022 this
    // directory would end up 0755 and match the "readable" row instead.
    chmod(shared.c_str(), 0777);
    std::string readable = base + "/readable";
    mkdir(readable.c_str(), 0755);
    chmod(readable.c_str(), 0755);
    struct Case {
        std::string dir;
        int err;
        std::string message;
    };
    // A plain file fails both as the directory itself and as a parent of it. Mode 0777 is readable
    // as well as writable by others, and the writable message is the one expected.
    const Case cases[] = {
        {file, ENOTDIR, "cannot create output directory " + file + ": Not a directory"},
        {file + "/below", ENOTDIR,
         "cannot create output directory " + file + "/below: Not a directory"},
        {shared, EPERM, "cannot create output directory " + shared + ": writable by other users"},
        {readable, EPERM,
         "cannot create output directory " + readable + ": readable by other users"},
    };
    for (const Case& c : cases) {
        ScopedEnv o("OVELO_OUTPUT_DIR", c.dir);
        std::string error;
        // Cleared first, so that the value compared below comes from this call and not from an
        // earlier row.
        errno = 0;
        EXPECT_EQ(runtime::output_directory(&error), "");
        EXPECT_EQ(errno, c.err) << c.dir;
        EXPECT_EQ(error, c.message);
    }
}

// The meeting place of running programs: another user may have made the name first (in /tmp),
// as a directory of their own, one open to everybody, or a link to one of this user's own
// directories. None is used, and none is changed.
TEST(Dirs, RuntimeDirectoryIsRealPrivateAndOurs) {
    std::string base = fresh_dir("dirs_runtime");
    std::string uid = std::to_string(getuid());
    ScopedEnv x("XDG_RUNTIME_DIR", base), t("TMPDIR", std::nullopt);
    std::string made = runtime::runtime_directory("made", "hand-over directory");
    // The user's number is appended to the name: for uid 1000, "made" becomes "made-1000".
    EXPECT_EQ(made, base + "/made-" + uid);
    struct stat st {};
    // lstat describes the name itself, so a link to a private directory would not pass here.
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(runtime::runtime_directory("made", "hand-over directory"), made);

    // The link's target is a real directory of this user with mode 0755. Had the call followed the
    // link and tightened the mode, the check after the loop would show it.
    std::string victim = base + "/victim";
    mkdir(victim.c_str(), 0755);
    chmod(victim.c_str(), 0755);
    ASSERT_EQ(symlink(victim.c_str(), (base + "/link-" + uid).c_str()), 0);
    mkdir((base + "/open-" + uid).c_str(), 0755);
    chmod((base + "/open-" + uid).c_str(), 0755);
    std::fclose(std::fopen((base + "/file-" + uid).c_str(), "w"));
    const struct {
        const char* name;
        int err;
        const char* reason;
    } cases[] = {
        {"link", ELOOP, "a symbolic link, not a directory"},
        {"open", EPERM, "open to other users"},
        {"file", ENOTDIR, "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        errno = 0;
        EXPECT_EQ(runtime::runtime_directory(c.name, "hand-over directory", &error), "");
        EXPECT_EQ(errno, c.err) << c.name;
        EXPECT_EQ(error, "cannot use hand-over directory " + base + "/" + c.name + "-" + uid +
                             ": " + c.reason);
    }
    // Refusing must not repair: both directories still have 0755 and were not narrowed to 0700.
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((base + "/open-" + uid).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // Without XDG_RUNTIME_DIR: the temporary directory.
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt), tmp("TMPDIR", base + "/");
    // TMPDIR ends in a slash, yet the path must have just one before "made-". The directory made
    // at the start is found again.
    EXPECT_EQ(runtime::runtime_directory("made", "hand-over directory"), made);
}

TEST(Dirs, ProgramBaseNameAndOutputFiles) {
    // Both "/" and "\" end the directory part, and only the last extension is dropped, so
    // "archive.tar.gz" keeps ".tar". A dot in a directory name or at the start of the name does
    // not begin an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"latex", "latex"},
        {"latex.exe", "latex"},
        {"/usr/bin/latex", "latex"},
        {"C:\\tree\\bin\\gftopk.exe", "gftopk"},
        {"/tree/bin/ovelo-render", "ovelo-render"},
        {"/odd.dir/bin/tool", "tool"},
        {"archive.tar.gz", "archive.tar"},
        {".hidden", ".hidden"},
        {"", ""},
    };
    for (const auto& [program, base] : cases)
        EXPECT_EQ(runtime::program_base_name(program), base) << program;

    ScopedEnv o("OVELO_OUTPUT_DIR", "/out");
    EXPECT_EQ(runtime::stdout_file_for("/tree/bin/latex.exe"), "/out/latex-stdout.txt");
    EXPECT_EQ(runtime::stderr_file_for("/usr/bin/latex"), "/out/latex-stderr.txt");
}

} // namespace
