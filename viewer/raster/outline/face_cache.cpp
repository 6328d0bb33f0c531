// SPDX-License-Identifier: MIT
// The faces of outline files, each opened once and shared by the fonts drawn from it.
#include "viewer/raster/outline/face_cache.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// A thread that opens faces ahead of need, in a FreeType library of its own: faces are opened
// in it and closed under its lock, never together with another change to that library.
struct FaceOpener {
    std::mutex lock;
    FT_Library library = nullptr;
};

struct SharedFace {
    FT_Face face = nullptr;
    FT_StreamRec stream{};
    std::mutex lock;         // held by the one thread using the face
    FILE* reading = nullptr; // the file the stream reads through; the lock holder's
    // The rest is under the cache's mutex.
    dev_t device = 0;
    ino_t inode = 0;
    off_t bytes = 0;
    timespec changed{};
    int users = 0;
    std::uint64_t last_use = 0;
    bool opening = false;            // an opening thread has it (ahead of need)
    bool abandoned = false;          // no opening thread could: opened when needed
    pid_t opened_by = 0;             // the process whose thread opens it
    FaceOpener* opened_in = nullptr; // the opening thread whose library it is in
    FT_Error error = 0;              // why it did not open (then face is nullptr)
    std::string path;                // for the opening thread
};

namespace {

struct Cache {
    std::mutex mutex;
    std::condition_variable opened; // a face opened ahead of need is ready (or failed)
    std::condition_variable wanted; // a face to open ahead of need was asked for
    std::vector<std::unique_ptr<SharedFace>> faces;
    std::deque<SharedFace*> to_open; // for the opening thread, in the order asked
    pid_t openers_of = 0;            // the process whose opening threads run
    int openers_running = 0;
    static constexpr int OPENERS = 3;
    FaceOpener openers[OPENERS];
    std::uint64_t clock = 0;
    std::size_t idle_limit = 16;
    std::size_t opened_count = 0;
};

Cache& cache();

// A fork keeps the parent's threads out of the child: the cache is taken over in a settled
// state (no face being published, the opening thread's library between two faces), and the
// child opens for itself what its parent was still opening.
void before_fork() {
    Cache& c = cache();
    c.mutex.lock();
    for (FaceOpener& o : c.openers)
        o.lock.lock();
}
void after_fork_parent() {
    Cache& c = cache();
    for (FaceOpener& o : c.openers)
        o.lock.unlock();
    c.mutex.unlock();
}
void after_fork_child() {
    Cache& c = cache();
    c.to_open.clear();
    c.openers_of = 0;
    c.openers_running = 0;
    for (FaceOpener& o : c.openers)
        o.lock.unlock();
    c.mutex.unlock();
}

// Never destroyed: fonts, and their faces, may be released as late as the exit.
Cache& cache() {
    static Cache* instance = [] {
        auto* made = new Cache;
        pthread_atfork(before_fork, after_fork_parent, after_fork_child);
        return made;
    }();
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

std::unique_ptr<SharedFace> new_face(const struct stat& st) {
    auto shared = std::make_unique<SharedFace>();
    shared->device = st.st_dev;
    shared->inode = st.st_ino;
    shared->bytes = st.st_size;
    shared->changed = st.st_mtim;
    shared->stream.size = static_cast<unsigned long>(st.st_size);
    shared->stream.descriptor.pointer = shared.get();
    shared->stream.read = read_stream;
    return shared;
}

// Opens the face over its stream reading through file into *face; with what guards the
// library held.
FT_Error open_face(FT_Library library, SharedFace& shared, FILE* file, FT_Face* face) {
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &shared.stream;
    shared.reading = file;
    *face = nullptr;
    FT_Error error = FT_Open_Face(library, &args, 0, face);
    shared.reading = nullptr;
    if (error == 0 && !FT_IS_SCALABLE(*face)) error = FT_Err_Invalid_File_Format;
    if (error != 0 && *face != nullptr) {
        FT_Done_Face(*face);
        *face = nullptr;
    }
    return error;
}

// With the mutex held.
void close_face(SharedFace& shared) {
    if (shared.face == nullptr) return;
    if (shared.opened_in != nullptr) {
        std::lock_guard<std::mutex> guard(shared.opened_in->lock);
        FT_Done_Face(shared.face);
    } else {
        FT_Done_Face(shared.face);
    }
    shared.face = nullptr;
}

// With the mutex held: closes the least recently used faces that no font uses, beyond the
// limit. A face being opened ahead of need stays.
void trim_idle(Cache& c) {
    for (;;) {
        std::size_t idle = 0;
        auto oldest = c.faces.end();
        for (auto it = c.faces.begin(); it != c.faces.end(); ++it) {
            if ((*it)->users > 0 || (*it)->opening) continue;
            ++idle;
            if (oldest == c.faces.end() || (*it)->last_use < (*oldest)->last_use) oldest = it;
        }
        if (idle <= c.idle_limit) return;
        close_face(**oldest);
        c.faces.erase(oldest);
    }
}

void open_ahead(Cache* c, FaceOpener* o) {
    {
        std::lock_guard<std::mutex> guard(o->lock);
        if (o->library == nullptr && FT_Init_FreeType(&o->library) != 0) o->library = nullptr;
    }
    std::unique_lock<std::mutex> lock(c->mutex);
    for (;;) {
        c->wanted.wait(lock, [c] { return !c->to_open.empty(); });
        SharedFace* shared = c->to_open.front();
        c->to_open.pop_front();
        std::string path = shared->path;
        lock.unlock();
        FT_Error error = FT_Err_Cannot_Open_Resource;
        FT_Face face = nullptr;
        bool opened = false;
        FILE* file = std::fopen(path.c_str(), "rb");
        struct stat st {};
        if (file != nullptr && ::fstat(fileno(file), &st) == 0 && same_file(*shared, st)) {
            std::lock_guard<std::mutex> guard(o->lock);
            if (o->library != nullptr) {
                error = open_face(o->library, *shared, file, &face);
                opened = true;
            }
        }
        if (file != nullptr) std::fclose(file);
        lock.lock();
        // Not opened here (no library, or the file changed since it was asked for): the font
        // opens it itself, and tells what is wrong with it.
        shared->abandoned = !opened;
        shared->face = face;
        shared->error = error;
        shared->opened_in = face != nullptr ? o : nullptr;
        shared->opening = false;
        if (face != nullptr) ++c->opened_count;
        c->opened.notify_all();
        trim_idle(*c);
    }
}

} // namespace

void open_face_ahead(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    for (const auto& face : c.faces)
        if (same_file(*face, st)) return;
    pid_t self = getpid();
    if (c.openers_of != self) {
        c.openers_of = self;
        c.openers_running = 0;
    }
    // Another opening thread when every one is busy (a face still waits for one), up to three
    // and one less than the processors.
    int wanted =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, Cache::OPENERS);
    if (c.openers_running < wanted && (c.openers_running == 0 || !c.to_open.empty())) {
        try {
            std::thread(open_ahead, &c, &c.openers[c.openers_running]).detach();
            ++c.openers_running;
        } catch (const std::system_error&) {
            if (c.openers_running == 0) return; // opened when needed
        }
    }
    auto shared = new_face(st);
    shared->path = path;
    shared->opening = true;
    shared->opened_by = self;
    shared->last_use = ++c.clock;
    c.to_open.push_back(shared.get());
    c.faces.push_back(std::move(shared));
    c.wanted.notify_one();
}

SharedFace* acquire_face(FT_Library library, FILE* file, FT_Error* error) {
    struct stat st {};
    if (file == nullptr || ::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = FT_Err_Cannot_Open_Resource;
        return nullptr;
    }
    Cache& c = cache();
    std::unique_lock<std::mutex> lock(c.mutex);
    for (auto it = c.faces.begin(); it != c.faces.end(); ++it) {
        SharedFace& face = **it;
        if (!same_file(face, st)) continue;
        if (face.opening && face.opened_by != getpid()) {
            // The parent's thread was opening it when this process was forked: what it left
            // is not to be used here.
            it->release();
            c.faces.erase(it);
            break;
        }
        ++face.users; // not closed while it is waited for
        c.opened.wait(lock, [&face] { return !face.opening; });
        if (face.abandoned) {
            // Opened here, below, as a face of its own; this one goes with its last user.
            if (--face.users == 0)
                c.faces.erase(std::find_if(c.faces.begin(), c.faces.end(),
                                           [&face](const auto& f) { return f.get() == &face; }));
            break;
        }
        face.last_use = ++c.clock;
        if (face.face != nullptr) {
            *error = 0;
            return &face;
        }
        // Opening it ahead failed: the same failure, told now; asked again, it is tried again.
        *error = face.error;
        if (--face.users == 0)
            c.faces.erase(std::find_if(c.faces.begin(), c.faces.end(),
                                       [&face](const auto& f) { return f.get() == &face; }));
        return nullptr;
    }

    auto shared = new_face(st);
    *error = open_face(library, *shared, file, &shared->face);
    if (*error != 0) return nullptr;
    ++c.opened_count;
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
    return static_cast<std::size_t>(std::count_if(
        c.faces.begin(), c.faces.end(), [](const auto& f) { return f->face != nullptr; }));
}

std::size_t faces_opened() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.mutex);
    return c.opened_count;
}
