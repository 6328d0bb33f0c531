// SPDX-License-Identifier: MIT
// The faces of outline files shared between threads: threads that ask for one file at once
// get one face, each uses it in turn at a size of its own, and what each loads is what a
// thread alone loads. A face opened ahead of need is the one a font then gets, or its failure
// is; a process forked while it opens opens its own.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/fixtures/builders/fixtures.h"
#include "viewer/raster/outline/face_cache.h"

namespace {

std::string kpsewhich(const std::string& file) {
    auto found = fixtures::run_tool({"kpsewhich", file});
    return found.output.substr(0, found.output.find('\n'));
}

// The outline points of glyphs 1..40 at pixels an em, loaded through the shared face.
std::vector<long> load(SharedFace& shared, FILE* file, int pixels) {
    std::vector<long> points;
    FT_Size size = nullptr;
    {
        FaceUse use(shared, file);
        EXPECT_EQ(FT_New_Size(use.face(), &size), 0);
        EXPECT_EQ(FT_Activate_Size(size), 0);
        EXPECT_EQ(FT_Set_Pixel_Sizes(use.face(), 0, static_cast<FT_UInt>(pixels)), 0);
    }
    for (FT_UInt index = 1; index <= 40; ++index) {
        FaceUse use(shared, file);
        FT_Activate_Size(size);
        FT_Set_Transform(use.face(), nullptr, nullptr);
        if (FT_Load_Glyph(use.face(), index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
            points.push_back(-1);
            continue;
        }
        const FT_Outline& o = use.face()->glyph->outline;
        for (int i = 0; i < o.n_points; ++i)
            points.push_back(o.points[i].x * 7 + o.points[i].y);
    }
    FaceUse use(shared, file);
    FT_Done_Size(size);
    return points;
}

TEST(FaceCacheTest, ThreadsShareOneFacePerFile) {
    std::string path = kpsewhich("utmr8a.pfb");
    if (path.empty()) GTEST_SKIP() << "the URW Type 1 fonts are not installed";
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    set_idle_face_limit(0);
    std::size_t opened = faces_opened();
    constexpr int THREADS = 6;
    std::vector<std::vector<long>> alone(THREADS), together(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        FILE* file = std::fopen(path.c_str(), "rb");
        FT_Error error = 0;
        SharedFace* face = acquire_face(library, file, &error);
        ASSERT_NE(face, nullptr) << error;
        alone[t] = load(*face, file, 20 + 7 * t);
        release_face(face);
        std::fclose(file);
    }
    EXPECT_EQ(faces_opened(), opened + THREADS); // none kept in between
    set_idle_face_limit(16);
    opened = faces_opened();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            FILE* file = std::fopen(path.c_str(), "rb");
            FT_Error error = 0;
            SharedFace* face = acquire_face(library, file, &error);
            if (face == nullptr) return;
            for (int round = 0; round < 5; ++round)
                together[t] = load(*face, file, 20 + 7 * t);
            release_face(face);
            std::fclose(file);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(faces_opened(), opened + 1);
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(together[t], alone[t]) << t;
    set_idle_face_limit(0);
    EXPECT_EQ(faces_open(), 0u);
    set_idle_face_limit(16);
    FT_Done_FreeType(library);
}

// The file opened for a font and the face it gets.
struct Acquired {
    FILE* file = nullptr;
    SharedFace* face = nullptr;
    FT_Error error = 0;
    explicit Acquired(FT_Library library, const std::string& path)
        : file(std::fopen(path.c_str(), "rb")) {
        face = acquire_face(library, file, &error);
    }
    ~Acquired() {
        release_face(face);
        if (file != nullptr) std::fclose(file);
    }
};

TEST(FaceCacheTest, FacesOpenedAheadOfNeed) {
    std::string path = kpsewhich("utmr8a.pfb");
    if (path.empty()) GTEST_SKIP() << "the URW Type 1 fonts are not installed";
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    set_idle_face_limit(0);
    std::vector<long> alone;
    {
        Acquired a(library, path);
        ASSERT_NE(a.face, nullptr);
        alone = load(*a.face, a.file, 33);
    }
    set_idle_face_limit(16);

    // Asked for ahead (twice: one opening), then by a font: opened once, the same glyphs.
    std::size_t opened = faces_opened();
    open_face_ahead(path);
    open_face_ahead(path);
    {
        Acquired a(library, path);
        ASSERT_NE(a.face, nullptr);
        EXPECT_EQ(load(*a.face, a.file, 33), alone);
    }
    EXPECT_EQ(faces_opened(), opened + 1);

    // A damaged file fails as it does when opened for the font, and is tried again after.
    std::string damaged = fixtures::fresh_test_dir("face_cache") + "/damaged.pfb";
    std::ofstream(damaged, std::ios::binary) << "\x80\x01\x10\0\0\0%!xy";
    FT_Error direct = 0;
    {
        set_idle_face_limit(0);
        Acquired a(library, damaged);
        EXPECT_EQ(a.face, nullptr);
        direct = a.error;
        EXPECT_NE(direct, 0);
    }
    open_face_ahead(damaged);
    for (int round = 0; round < 2; ++round) {
        Acquired a(library, damaged);
        EXPECT_EQ(a.face, nullptr);
        EXPECT_EQ(a.error, direct);
    }

    // Forked while the face opens ahead: the child opens its own, and neither waits forever.
    set_idle_face_limit(16);
    for (int round = 0; round < 20; ++round) {
        set_idle_face_limit(0);
        set_idle_face_limit(16);
        open_face_ahead(path);
        pid_t child = fork();
        if (child == 0) {
            alarm(20);
            Acquired a(library, path);
            _exit(a.face != nullptr && load(*a.face, a.file, 33) == alone ? 0 : 1);
        }
        Acquired a(library, path);
        ASSERT_NE(a.face, nullptr);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    set_idle_face_limit(0);
    FT_Done_FreeType(library);
    set_idle_face_limit(16);
}

} // namespace
