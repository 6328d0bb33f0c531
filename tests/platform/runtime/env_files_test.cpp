// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/env.h"
#include "platform/runtime/files.h"
#include "tests/platform/runtime/support.h"

namespace {

using runtime_test::fresh_dir;

// Restores the test process's directory.
class InDirectory : public ::testing::Test {
  protected:
    // The current directory belongs to the whole process, so a test that moved away would change
    // what relative paths mean for the tests after it.
    void SetUp() override { saved_ = std::filesystem::current_path(); }
    // Runs after a failed ASSERT too, since that only leaves the test body.
    void TearDown() override { std::filesystem::current_path(saved_); }
    std::filesystem::path saved_;
};

TEST(Env, GetSetUnset) {
    ASSERT_TRUE(runtime::set_env("OVELO_RUNTIME_TEST", "a value"));
    EXPECT_EQ(runtime::get_env("OVELO_RUNTIME_TEST"), "a value");
    // An empty value is still a set variable: it reads back as "", while an unset one gives
    // nullopt.
    ASSERT_TRUE(runtime::set_env("OVELO_RUNTIME_TEST", ""));
    EXPECT_EQ(runtime::get_env("OVELO_RUNTIME_TEST"), "");
    ASSERT_TRUE(runtime::unset_env("OVELO_RUNTIME_TEST"));
    EXPECT_EQ(runtime::get_env("OVELO_RUNTIME_TEST"), std::nullopt);
    EXPECT_EQ(runtime::get_env_or("OVELO_RUNTIME_TEST", "fallback"), "fallback");

    errno = 0;
    // A name holding "=" could not be told apart from its value in the environment, so it is
    // refused, as is an empty name.
    EXPECT_FALSE(runtime::set_env("BAD=NAME", "x"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(runtime::set_env("", "x"));
}

TEST(Env, PathKeepsOnlyAbsoluteDirectories) {
    // Without a buffer confstr only returns the size it needs, counting the closing NUL.
    std::size_t n = confstr(_CS_PATH, nullptr, 0);
    std::string fallback(n, '\0');
    confstr(_CS_PATH, fallback.data(), n);
    // Drops that NUL. std::string compares it like any other character, so leaving it in would
    // make the fallback rows fail.
    fallback.resize(n - 1);
    struct Case {
        std::optional<std::string> path, want;
    };
    // Elements not starting with "/" are dropped and the rest keep their order. The second row
    // splits into "", "/usr/bin", "", ".", "bin", "/bin" and "", of which two remain. "~/bin" goes
    // too, as it is not expanded. An unset PATH stays unset.
    const Case cases[] = {
        {"/usr/bin:/bin", "/usr/bin:/bin"},
        {":/usr/bin::.:bin:/bin:", "/usr/bin:/bin"},
        {"./bin:../x:~/bin:/opt/tex/bin", "/opt/tex/bin"},
        // Nothing left: the system's default, never an empty PATH (the current directory).
        {"", fallback},
        {".:", fallback},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        runtime_test::ScopedEnv path("PATH", c.path);
        runtime::keep_absolute_path_directories();
        EXPECT_EQ(runtime::get_env("PATH"), c.want) << c.path.value_or("(unset)");
    }
}

TEST_F(InDirectory, CurrentDirectoryCalls) {
    // The system reports the current directory with links resolved, so the expected path is
    // resolved as well; otherwise a temporary directory reached through a link would not compare
    // equal.
    std::string dir = std::filesystem::canonical(fresh_dir("cwd")).string();
    ASSERT_TRUE(SetCurrentDirectory(dir.c_str()));
    EXPECT_EQ(runtime::current_directory(), dir);

    char buffer[260];
    // On success the length returned leaves out the NUL.
    EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), dir.size());
    EXPECT_EQ(std::string(buffer), dir);
    // Too small: the size needed with the NUL, and the buffer untouched.
    char small[4] = "xyz";
    EXPECT_EQ(GetCurrentDirectory(sizeof small, small), dir.size() + 1);
    EXPECT_STREQ(small, "xyz");
    // A buffer of exactly the path's length is one byte short, because the NUL needs room: a path
    // of 20 characters given 20 bytes returns 21.
    EXPECT_EQ(GetCurrentDirectory(static_cast<DWORD>(dir.size()), buffer), dir.size() + 1);

    for (const char* bad : {"no-such-dir", ""}) {
        // Both error channels are cleared, since a failure has to set errno and GetLastError
        // alike.
        SetLastError(0);
        errno = 0;
        EXPECT_FALSE(SetCurrentDirectory(bad));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(GetLastError(), DWORD(ENOENT));
    }
    // The failed changes left the process where it was.
    EXPECT_EQ(runtime::current_directory(), dir);
}

TEST_F(InDirectory, FullPathIsMadeByTextAlone) {
    std::string dir = std::filesystem::canonical(fresh_dir("full_path")).string();
    ASSERT_TRUE(SetCurrentDirectory(dir.c_str()));
    // None of these files or directories is created, so no result can depend on the disk. "sub/.."
    // cancels out though "sub" is missing, ".." above the root stays at "/", doubled slashes
    // become one, and a trailing slash is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"paper.dvi", dir + "/paper.dvi"},
        {"./sub/../paper.dvi", dir + "/paper.dvi"},
        {"/a//b/./c", "/a/b/c"},
        {"/a/b/../../..", "/"},
        {"/", "/"},
        {"/a/b/", "/a/b/"},
        {"missing/x.dvi", dir + "/missing/x.dvi"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(runtime::full_path(in), want) << in;

    char buffer[260];
    char* file_part = nullptr;
    DWORD n = GetFullPathName("docs/paper.dvi", sizeof buffer, buffer, &file_part);
    EXPECT_EQ(std::string(buffer), dir + "/docs/paper.dvi");
    EXPECT_EQ(n, std::string(buffer).size());
    ASSERT_NE(file_part, nullptr);
    EXPECT_STREQ(file_part, "paper.dvi");
    // A path ending in a slash has no file part. The pointer still holds the address from the call
    // above, so null here proves that it was written.
    EXPECT_EQ(GetFullPathName("/a/b/", sizeof buffer, buffer, &file_part), 5u);
    EXPECT_EQ(file_part, nullptr);
    // "/abc" has 4 characters and needs 5 with the NUL, so a buffer of 4 gets the needed size
    // back.
    EXPECT_EQ(GetFullPathName("/abc", 4, buffer, nullptr), 5u);
    EXPECT_EQ(GetFullPathName("", sizeof buffer, buffer, nullptr), 0u);
}

TEST(Files, WholeFilesSizesAndAttributes) {
    std::string dir = fresh_dir("files");
    std::string file = dir + "/data.bin";
    // The explicit length keeps the bytes after the NUL, which a plain literal would lose. The NUL
    // and the CR LF pair would expose reading that stops early or translates line ends.
    std::string bytes("a\0b\r\n", 5);
    ASSERT_TRUE(runtime::write_whole_file(file, bytes));
    EXPECT_EQ(runtime::read_whole_file(file), bytes);
    EXPECT_EQ(runtime::file_size(file), 5);
    EXPECT_TRUE(runtime::is_regular_file(file));
    EXPECT_FALSE(runtime::is_directory(file));
    EXPECT_TRUE(runtime::is_directory(dir));
    EXPECT_EQ(GetFileAttributes(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);

    std::string missing = dir + "/missing";
    errno = 0;
    EXPECT_EQ(runtime::read_whole_file(missing), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // -1 marks failure, as 0 is the size of an empty file.
    EXPECT_EQ(runtime::file_size(missing), -1);
    EXPECT_EQ(errno, ENOENT);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ENOENT));
    errno = 0;
    // Writing does not create missing parent directories.
    EXPECT_FALSE(runtime::write_whole_file(dir + "/no/such/dir", "x"));
    EXPECT_EQ(errno, ENOENT);
}

// The temporaries of replacing saves: a dead writer's is removed, a live writer's (its lock
// held), other people's files and other names stay.
TEST(Files, ReplacementTemporariesOfDeadWritersAreRemoved) {
    std::string dir = fresh_dir("temporaries");
    std::string target = dir + "/ovelo.cnf";
    auto make = [&](const std::string& name) {
        EXPECT_TRUE(runtime::write_whole_file(dir + "/" + name, "x")) << name;
    };
    // The names that fit have six characters after ".tmp-"; "toolong" has seven. Of all the files
    // made here, just this one is expected to disappear.
    make("ovelo.cnf.tmp-dead01");
    make("ovelo.cnf.tmp-live01");
    make("ovelo.cnf.backup");      // the user's own
    make("ovelo.cnf.tmp-toolong"); // not a name this program makes
    make("other.cnf.tmp-dead02");
    // Fits the pattern by name but is a link, so it must stay, and so must the backup it points
    // to.
    ASSERT_EQ(symlink((dir + "/ovelo.cnf.backup").c_str(), (dir + "/ovelo.cnf.tmp-link01").c_str()),
              0);
    int live = open((dir + "/ovelo.cnf.tmp-live01").c_str(), O_RDONLY);
    // A flock lock belongs to the open file, not to the process, so one held through this
    // descriptor also stops a second open of the file in this same process.
    ASSERT_EQ(flock(live, LOCK_EX), 0); // a save in progress in another process

    std::string temp;
    int fd = runtime::make_replacement_temporary(target, temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temp.rfind(target + ".tmp-", 0), 0u);
    // Locked for its writer: another save leaves it alone.
    std::string second;
    // The first descriptor is still open here, so its lock marks that temporary as in use while
    // this call clears up.
    int fd2 = runtime::make_replacement_temporary(target, second);
    ASSERT_GE(fd2, 0);
    EXPECT_TRUE(std::filesystem::exists(temp));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The endings of the two new temporaries are known only at run time, so their names are cut
    // from the returned paths. Both lists are sorted because directory order is not fixed.
    std::vector<std::string> expected{"other.cnf.tmp-dead02",     "ovelo.cnf.backup",
                                      "ovelo.cnf.tmp-link01",     "ovelo.cnf.tmp-live01",
                                      "ovelo.cnf.tmp-toolong",    second.substr(dir.size() + 1),
                                      temp.substr(dir.size() + 1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Closed only after the listing, since closing gives up the locks that protect the files.
    close(fd);
    close(fd2);
    close(live);
}

// Opening for reading never waits: a FIFO without a writer, a device or a directory in place
// of a document's file is refused at once with the errno its kind gives.
TEST(Files, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    std::string dir = fresh_dir("regular");
    std::string file = dir + "/plain";
    ASSERT_TRUE(runtime::write_whole_file(file, "abc"));
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = dir + "/link-to-fifo";
    // The link expects the same ENXIO as the FIFO itself: the kind of the target decides, not the
    // link.
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    struct Case {
        std::string path;
        int error; // 0: opened
    } cases[] = {
        {file, 0},     {fifo, ENXIO},
        {link, ENXIO}, {"/dev/null", ENXIO},
        {dir, EISDIR}, {dir + "/missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        int fd = runtime::open_regular_file(c.path.c_str());
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0); // reads behave as usual again
            // Closed on exec, so programs started later do not inherit the document's descriptor.
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            // Compared before the two calls below, which may set errno themselves.
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(runtime::fopen_regular_file(c.path.c_str()), nullptr);
            EXPECT_EQ(runtime::read_whole_file(c.path), std::nullopt);
        }
    }
    std::FILE* f = runtime::fopen_regular_file(file.c_str());
    ASSERT_NE(f, nullptr);
    // Zero-filled and one byte longer than the content, so the three bytes read end up as a
    // terminated string.
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, f), 3u);
    EXPECT_STREQ(text, "abc");
    std::fclose(f);
}

} // namespace
