// SPDX-License-Identifier: MIT
// Running ovelo-render and reading back what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/builders/fixtures.h"

namespace render_test {

inline std::string tree() {
    return std::getenv("OVELO_TREE") ? std::getenv("OVELO_TREE") : "";
}
inline std::string render_program() {
    return tree() + "/bin/ovelo-render";
}

// A PNG as 8-bit grey values (0 black, 255 white), rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    int colour_type = -1; // as the file stores it
    int at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
    bool ink(int x, int y) const { return at(x, y) < 128; }
    // Ink pixels in [x0, x1) x [y0, y1).
    int ink_in(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += ink(x, y);
        return n;
    }
};

inline bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
        unsigned char header[26];
        if (std::fread(header, 1, sizeof header, f) == sizeof header)
            picture.colour_type = header[25];
        std::fclose(f);
    }
    image.format = PNG_FORMAT_GRAY;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.grey.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, picture.grey.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A PNG as colour values (red bits 0-7, green 8-15, blue 16-23), rows top to bottom.
struct ColourPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels of exactly `colour` in [x0, x1) x [y0, y1).
    int count(std::uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y) == colour;
        return n;
    }
};

inline bool read_png(const std::string& path, ColourPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    picture.pixels.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16;
    return ok;
}

// Runs ovelo-render in directory with the arguments.
inline fixtures::ToolResult render(const std::vector<std::string>& args,
                                   const std::string& directory) {
    std::vector<std::string> command{render_program()};
    command.insert(command.end(), args.begin(), args.end());
    return fixtures::run_tool(command, directory);
}

} // namespace render_test
