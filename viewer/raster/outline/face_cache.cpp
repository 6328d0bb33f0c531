// SPDX-License-Identifier: MIT
// The faces of outline files, each opened once and shared by the fonts drawn from it.
#include "viewer/raster/outline/face_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct SharedFace {
    FT_Face face = nullptr;
    FT_StreamRec stream{};
    std::mutex lock;         // held by the one thread using the face
    FILE* reading = nullptr; // the file the stream reads through; the lock holder's
    // The file's identity; under the cache's mutex, like the rest.
    dev_t device = 0;
    ino_t inode = 0;
    off_t bytes = 0;
    timespec changed{};
    int users = 0;
    std::uint64_t last_use = 0;
};

namespace {

struct Cache {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedFace>> faces;
    std::uint64_t clock = 0;
    std::size_t idle_limit = 16;
    std::size_t opened = 0;
};

// Never destroyed: fonts, and their faces, may be released as late as the exit.
Cache& cache() {
    static Cache* instance = new Cache;
    return *instance;
}

unsigned long read_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                          unsigned long count) {
    FILE* file = static_cast<SharedFace*>(stream->descriptor.pointer)->reading;
    bool bad = file == nullptr || offset > stream->size ||
               std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0;
    if (count == 0) return bad ? 1 : 0; // a seek: non-zero is an error
    if (bad) return 0;
    return std::fread(buffer, 1, count, file);
}

bool same_file(const SharedFace& face, const struct stat& st) {
    return face.device == st.st_dev && face.inode == st.st_ino && face.bytes == st.st_size &&
           face.changed.tv_sec == st.st_mtim.tv_sec && face.changed.tv_nsec == st.st_mtim.tv_nsec;
}

// With the mutex held: closes the least recently used faces that no font uses, beyond the
// limit.
void trim_idle(Cache& c) {
    for (;;) {
        std::size_t idle = 0;
        auto oldest = c.faces.end();
        for (auto it = c.faces.begin(); it != c.faces.end(); ++it) {
            if ((*it)->users > 0) continue;
            ++idle;
            if (oldest == c.faces.end() || (*it)->last_use < (*oldest)->last_use) oldest = it;
        }
        if (idle <= c.idle_limit) return;
        FT_Done_Face((*oldest)->face);
        c.faces.erase(oldest);
    }
}

} // namespace

SharedFace* acquire_face(FT_Library library, FILE* file, FT_Error* error) {
    struct stat st {};
    if (file == nullptr || ::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = FT_Err_Cannot_Open_Resource;
        return nullptr;
    }
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    for (const auto& face : c.faces)
        if (same_file(*face, st)) {
            ++face->users;
            face->last_use = ++c.clock;
            *error = 0;
            return face.get();
        }

    auto shared = std::make_unique<SharedFace>();
    shared->device = st.st_dev;
    shared->inode = st.st_ino;
    shared->bytes = st.st_size;
    shared->changed = st.st_mtim;
    shared->stream.size = static_cast<unsigned long>(st.st_size);
    shared->stream.descriptor.pointer = shared.get();
    shared->stream.read = read_stream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &shared->stream;
    shared->reading = file;
    *error = FT_Open_Face(library, &args, 0, &shared->face);
    shared->reading = nullptr;
    if (*error == 0 && !FT_IS_SCALABLE(shared->face)) *error = FT_Err_Invalid_File_Format;
    if (*error != 0) {
        if (shared->face != nullptr) FT_Done_Face(shared->face);
        return nullptr;
    }
    ++c.opened;
    shared->users = 1;
    shared->last_use = ++c.clock;
    c.faces.push_back(std::move(shared));
    return c.faces.back().get();
}

void release_face(SharedFace* face) {
    if (face == nullptr) return;
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    --face->users;
    face->last_use = ++c.clock;
    trim_idle(c);
}

FaceUse::FaceUse(SharedFace& face, FILE* file) : shared_(face) {
    shared_.lock.lock();
    shared_.reading = file;
}

FaceUse::~FaceUse() {
    shared_.reading = nullptr;
    shared_.lock.unlock();
}

FT_Face FaceUse::face() const {
    return shared_.face;
}

std::size_t idle_face_limit() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    return c.idle_limit;
}

void set_idle_face_limit(std::size_t count) {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    c.idle_limit = count;
    trim_idle(c);
}

std::size_t faces_open() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    return c.faces.size();
}

std::size_t faces_opened() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    return c.opened;
}
