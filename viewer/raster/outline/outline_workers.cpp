// SPDX-License-Identifier: MIT
// Worker threads that make queued outline glyphs ahead of the pass that draws them.
#include "viewer/raster/outline/outline_workers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "viewer/config/options.h"
#include "viewer/core/font.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/glyph_budget.h"
#include "viewer/raster/outline/outline_face.h"
#include "viewer/raster/shrink.h"

namespace {

thread_local bool making_glyph = false;
int wanted_workers = -1;

// The queued glyphs of the fonts of one face (one outline file). While busy, one thread is
// using the face.
struct FaceQueue {
    explicit FaceQueue(const SharedFace* f) : face(f) {}
    const SharedFace* face;
    std::vector<struct Job*> waiting; // under the mutex
    std::size_t next = 0;             // waiting[next] is the next to take; under the mutex
    std::atomic<bool> busy{false};
};

struct Job {
    Font* font;
    int code;
    int shrink;
    bool grey;
    bool quiet;
    FaceQueue* queue = nullptr;
    std::size_t seq = 0; // its place in the queue
    std::string message;
    FT_Error error = 0;
};

// Glyphs are handed to the workers in small groups: one lock and one wake-up for several.
constexpr std::size_t GROUP = 8;

struct Pool {
    pid_t pid = getpid();
    std::mutex mutex;
    std::condition_variable changed;
    // Counts every change a waiting thread may want (glyphs handed over, a face with waiting
    // glyphs free again, the last glyph made, stopping); sleepers are woken only when there
    // are any. A change is counted first, then sleepers are woken; a thread counts itself
    // sleeping first, then looks at the count once more (both sequentially consistent), so no
    // change is missed.
    std::atomic<unsigned> changes{0};
    std::atomic<int> sleeping{0};
    std::deque<Job> jobs; // handed over since the last finish, in queue order; under the mutex
    std::deque<FaceQueue> faces;      // under the mutex
    std::size_t handed = 0;           // jobs.size(); under the mutex
    std::atomic<std::size_t> done{0}; // glyphs made of those handed over
    std::vector<Job> group;           // queued, not yet handed over (drawing thread)
    bool stopping = false;            // under the mutex
    std::vector<std::thread> threads;
};

Pool* pool = nullptr;

OutlineCopy& drawing_thread_copy() {
    static OutlineCopy copy;
    return copy;
}

// The pool of this process: a forked child has none of its parent's threads.
Pool* current_pool() {
    if (pool != nullptr && pool->pid != getpid()) pool = nullptr; // left to the parent
    return pool;
}

void signal_change(Pool& p) {
    p.changes.fetch_add(1);
    if (p.sleeping.load() > 0) {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.changed.notify_all();
    }
}

// With the mutex held (busy goes from false to true only under it): the earliest queued
// glyph whose face no thread is using, so that glyphs are made in the order the page draws
// them. A caller that waits when there is none reads the change count before the search.
Job* take_job(Pool& p) {
    FaceQueue* best = nullptr;
    for (FaceQueue& q : p.faces)
        if (q.next < q.waiting.size() && !q.busy.load() &&
            (best == nullptr || q.waiting[q.next]->seq < best->waiting[best->next]->seq))
            best = &q;
    if (best == nullptr) return nullptr;
    best->busy.store(true);
    return best->waiting[best->next++];
}

// With the mutex held: the job of the font's glyph code when it is not taken yet and the
// face is free, moved to the front of the face's queue and taken.
Job* take_own_job(Pool& p, const Font& font, int code) {
    for (FaceQueue& q : p.faces) {
        if (q.face != font.outline->shared) continue;
        if (q.busy.load()) return nullptr;
        for (std::size_t i = q.next; i < q.waiting.size(); ++i)
            if (q.waiting[i]->font == &font && q.waiting[i]->code == code) {
                std::swap(q.waiting[i], q.waiting[q.next]);
                q.busy.store(true);
                return q.waiting[q.next++];
            }
        return nullptr;
    }
    return nullptr;
}

// With the mutex held: sleeps until a change after seen. No watching of the count first: a
// face is used by one thread at a time, so while one font's glyphs are made the other threads
// would see change after change with nothing to take, and watching cost a quarter of an
// outline page's processor time for a wake-up a few microseconds sooner.
void wait_for_change(Pool& p, std::unique_lock<std::mutex>& lock, unsigned seen) {
    p.sleeping.fetch_add(1);
    if (p.changes.load() == seen) p.changed.wait(lock);
    p.sleeping.fetch_sub(1);
}

// Makes one queued glyph; called without the mutex.
void make_glyph(Pool& p, Job& job, FT_Library library, OutlineCopy& copy) {
    making_glyph = true;
    Font& font = *job.font;
    Glyph& g = font.glyphs[static_cast<std::size_t>(job.code)];
    FT_Error error = 0;
    bool loaded = load_outline(*font.outline, job.code, copy, &error);
    job.queue->busy.store(false);
    signal_change(p);
    if (!loaded)
        leave_blank(g);
    else
        error = draw_outline(library, copy.outline, g);
    if (error != 0 && !job.quiet) job.message = undrawable_message(font, job.code, error);
    job.error = error;
    if (job.shrink > 1) {
        if (job.grey)
            shrink_to_grey(g, job.shrink);
        else
            shrink_raster(g, job.shrink);
    }
    making_glyph = false;
    std::atomic_ref<std::uint8_t>(g.made).store(1, std::memory_order_release);
    p.done.fetch_add(1);
    signal_change(p);
}

// Takes and makes glyphs until none is left to take; the change count before the last
// search. Called and returns with the mutex held.
unsigned make_glyphs(Pool& p, std::unique_lock<std::mutex>& lock, FT_Library library,
                     OutlineCopy& copy) {
    for (;;) {
        unsigned seen = p.changes.load();
        Job* job = take_job(p);
        if (job == nullptr) return seen;
        lock.unlock();
        make_glyph(p, *job, library, copy);
        lock.lock();
    }
}

void work(Pool* p) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return; // the drawing thread makes them all
    OutlineCopy copy;
    std::unique_lock<std::mutex> lock(p->mutex);
    while (!p->stopping) {
        unsigned seen = make_glyphs(*p, lock, library, copy);
        if (!p->stopping) wait_for_change(*p, lock, seen);
    }
    lock.unlock();
    FT_Done_FreeType(library);
}

// Hands the queued group to the workers.
void hand_over(Pool& p) {
    if (p.group.empty()) return;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (Job& job : p.group) {
            FaceQueue* queue = nullptr;
            for (FaceQueue& q : p.faces)
                if (q.face == job.font->outline->shared) queue = &q;
            if (queue == nullptr) queue = &p.faces.emplace_back(job.font->outline->shared);
            job.queue = queue;
            job.seq = p.jobs.size();
            p.jobs.push_back(std::move(job));
            queue->waiting.push_back(&p.jobs.back());
        }
        p.handed = p.jobs.size();
    }
    p.group.clear();
    signal_change(p);
}

void stop_at_exit() {
    if (!making_glyph) stop_outline_workers();
}

Pool* start_pool() {
    int count = outline_workers();
    if (count == 0) return nullptr;
    static bool registered = false;
    if (!registered) {
        std::atexit(stop_at_exit);
        registered = true;
    }
    pool = new Pool;
    pool->group.reserve(GROUP);
    try {
        for (int i = 0; i < count; ++i)
            pool->threads.emplace_back(work, pool);
    } catch (const std::system_error&) {
        // Fewer threads, or none: the drawing thread makes what they leave.
    }
    return pool;
}

} // namespace

bool making_queued_outline_glyph() {
    return making_glyph;
}

bool queue_outline_glyph(Font& font, int code, int shrink, bool grey) {
    if (!font.outline || !outline_glyph_drawable(font, code)) return false;
    Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    if (g.queued) return true; // one job per glyph: two would write one record
    Pool* p = current_pool();
    if (p == nullptr) p = start_pool();
    if (p == nullptr) return false;
    // Past what the glyph budget lets the queue hold, the glyph waits for the pass that
    // draws it.
    if (!glyph_room_ahead(font, g)) return true;
    // Open before it is queued: the workers never open a file (the budget may close
    // another one, after the workers are done with it).
    reopen_font_file(font);
    g.queued = true;
    g.made = 0; // no thread has it yet
    p->group.push_back(
        Job{&font, code, shrink, grey, option_values.hushLostChars != 0, nullptr, 0, {}, 0});
    if (p->group.size() >= GROUP) hand_over(*p);
    return true;
}

void await_outline_glyph(Font& font, int code) {
    std::atomic_ref<std::uint8_t> made(font.glyphs[static_cast<std::size_t>(code)].made);
    if (made.load(std::memory_order_acquire)) return;
    Pool* p = current_pool();
    if (p == nullptr) return; // never queued in this process
    hand_over(*p);
    std::unique_lock<std::mutex> lock(p->mutex);
    OutlineCopy& copy = drawing_thread_copy();
    while (!made.load(std::memory_order_acquire)) {
        // This glyph first; else help with the others until a thread has made it.
        unsigned seen = p->changes.load();
        Job* job = take_own_job(*p, font, code);
        if (job == nullptr) job = take_job(*p);
        if (job != nullptr) {
            lock.unlock();
            make_glyph(*p, *job, outline_library(), copy);
            lock.lock();
        } else {
            wait_for_change(*p, lock, seen);
        }
    }
}

void finish_outline_glyphs() {
    Pool* p = current_pool();
    if (p == nullptr) return;
    hand_over(*p);
    std::unique_lock<std::mutex> lock(p->mutex);
    if (p->jobs.empty()) return;
    OutlineCopy& copy = drawing_thread_copy();
    for (;;) {
        unsigned seen = make_glyphs(*p, lock, outline_library(), copy);
        if (p->done.load() == p->handed) break;
        wait_for_change(*p, lock, seen);
    }
    std::deque<Job> jobs;
    jobs.swap(p->jobs);
    p->faces.clear();
    p->handed = 0;
    p->done.store(0);
    lock.unlock();
    for (Job& job : jobs) {
        Glyph& g = job.font->glyphs[static_cast<std::size_t>(job.code)];
        g.queued = false;
        if (!job.message.empty()) tell_undrawable(*job.font, job.error, job.message);
        if (debug_flags & DBG_BITMAP) print_glyph(job.code, g);
    }
}

void stop_outline_workers() {
    Pool* p = current_pool();
    if (p == nullptr) return;
    finish_outline_glyphs();
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->stopping = true;
    }
    p->changes.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->changed.notify_all();
    }
    for (std::thread& t : p->threads)
        t.join();
    delete p;
    pool = nullptr;
}

void set_outline_workers(int count) {
    if (count != wanted_workers) stop_outline_workers();
    wanted_workers = count;
}

int outline_workers() {
    if (wanted_workers >= 0) return wanted_workers;
    cpu_set_t set;
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cores - 1, 0, 3);
}
