// SPDX-License-Identifier: MIT
// Shared helpers of the editor's tests: a fresh directory per test, the output and scratch
// directories pointed into it, and small file helpers.
#pragma once

#include "platform/runtime/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace editor_test {

// A new empty directory under OVELO_TEST_TMP (or the system's temp directory), named after the
// running test.
inline std::string fresh_directory(const std::string& tag = "") {
    const char* base = std::getenv("OVELO_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path().string();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("editor-") + (info ? info->test_suite_name() : "x") + "-" +
                       (info ? info->name() : "x") + tag;
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = root / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points the output and scratch directories at fresh ones for this test.
inline std::string use_private_directories() {
    std::string dir = fresh_directory("-dirs");
    setenv("OVELO_OUTPUT_DIR", (dir + "/output").c_str(), 1);
    setenv("OVELO_SCRATCH_DIR", (dir + "/scratch").c_str(), 1);
    return dir;
}

// Puts an environment value back as it was when the test ends.
struct SavedEnv {
    std::string name;
    bool had;
    std::string value;
    explicit SavedEnv(const char* n) : name(n), had(std::getenv(n) != nullptr) {
        if (had) value = std::getenv(n);
    }
    ~SavedEnv() {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

inline std::string last_box_text() {
    const auto& boxes = runtime::recorded_message_boxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

} // namespace editor_test
