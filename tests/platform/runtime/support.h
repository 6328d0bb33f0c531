// SPDX-License-Identifier: MIT
// Small helpers shared by this folder's tests: a fresh directory, an environment value set for
// one test and put back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace runtime_test {

// Gives tests a private directory, a temporary environment value and a way to read a file back. A
// directory is emptied and made again on each request, so asking twice for one name discards what
// the first caller put there. An environment override lasts as long as its object.
inline std::string fresh_dir(const std::string& name) {
    const char* base = std::getenv("OVELO_TEST_TMP");
    std::filesystem::path dir = (base && *base) ? base : "/tmp/ovelo-test-tmp";
    dir /= "platform_runtime";
    dir /= name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    return dir.string();
}

class ScopedEnv {
  public:
    // The old value is copied before setenv or unsetenv can invalidate getenv's pointer. An empty
    // optional removes the variable, which differs from setting it to "".
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string slurp(const std::string& path) {
    std::string data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        std::fclose(f);
    }
    return data;
}

} // namespace runtime_test
