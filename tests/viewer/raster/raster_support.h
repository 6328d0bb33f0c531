// SPDX-License-Identifier: MIT
// Helpers shared by the raster tests: fonts over in-memory files, fatal exits caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/exit.h"
#include "platform/runtime/message_box.h"
#include "tests/fixtures/builders/fixtures.h"
#include "viewer/core/font.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/macro.h"

namespace raster_test {

// A Font whose file is an in-memory copy of bytes, positioned after the two identification
// bytes, as attach_font_file leaves it.
struct MemFont {
    fixtures::Bytes bytes;
    std::unique_ptr<Font> font = std::make_unique<Font>();

    explicit MemFont(const fixtures::Bytes& data, const std::string& name = "testfont")
        : bytes(data) {
        if (bytes.empty()) bytes.push_back(0);
        font->file = fmemopen(bytes.data(), bytes.size(), "rb");
        font->name = name;
        font->file_path = "/fonts/" + name;
        font->conversion = 1.0;
        font->flags = FONT_IN_USE | FONT_LOAD_ATTEMPTED;
        std::fseek(font->file, 2, SEEK_SET);
    }
    MemFont(const MemFont&) = delete;
    MemFont& operator=(const MemFont&) = delete;
    // fmemopen keeps a pointer to bytes: close before they go.
    ~MemFont() {
        if (font->file != nullptr) std::fclose(font->file);
        font->file = nullptr;
    }
    Font& operator*() { return *font; }
    Font* operator->() { return font.get(); }
};

struct Outcome {
    int exit_code = -1; // -1: returned normally
    std::string box;    // text of the last message box, if any
    std::string err;    // standard error
    std::string out;    // standard output
};

// Runs fn with fatal exits turned into exceptions and both streams captured.
inline Outcome run_caught(const std::function<void()>& fn) {
    runtime::set_exit_handler(runtime::throwing_exit_handler);
    runtime::clear_recorded_message_boxes();
    Outcome o;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (const runtime::ProgramExit& e) {
        o.exit_code = e.code;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    const auto& boxes = runtime::recorded_message_boxes();
    if (!boxes.empty()) o.box = boxes.back().text;
    return o;
}

// The rows of a raster as text ('#' ink, '.' none), dib_order 0.
std::vector<std::string> raster_rows(const Bitmap& bitmap);
// The same rows with '1'/'0' normalised to '#'/'.'.
std::vector<std::string> normalised(const std::vector<std::string>& rows);

} // namespace raster_test
