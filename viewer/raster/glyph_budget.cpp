// SPDX-License-Identifier: MIT
// The glyph raster budget: charges, the least-recently-used sweep, and the bound on glyphs
// made ahead.
#include "viewer/raster/glyph_budget.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "viewer/core/font.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/image.h"

namespace {

// The one account of glyph memory, shared by every drawing on purpose: the bound is the
// process's. Written with the glyph tables held alone (glyph_view.h); their readers read it.
struct Account {
    std::size_t budget = std::size_t{128} << 20;
    std::size_t held = 0;       // charged bytes (an upper bound between sweeps)
    std::size_t held_ahead = 0; // of those, charged for glyphs queued ahead and not drawn yet
    std::size_t next_sweep = 0; // held above this starts a sweep; 0: the budget itself
    std::atomic<std::uint64_t> use_clock{0}; // last_charge of the glyph charged last
    std::uint64_t released = 0;
} account;

std::size_t sweep_mark() {
    return account.next_sweep != 0 ? account.next_sweep : account.budget;
}

std::uint32_t charge_of(std::size_t bytes) {
    // At least one, so that a charged glyph is told from one never charged.
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(bytes, 1, UINT32_MAX));
}

void take_off(std::size_t& total, std::size_t bytes) {
    total -= std::min(total, bytes);
}

// Empty glyphs (blank, or not drawable) cost nothing worth the message they would repeat.
bool releasable(const Glyph& g) {
    return !g.queued && g.raster.has_bits() && g.raster.width > 0 && g.raster.height > 0;
}

// Counts what the glyphs really hold, then releases the least recently used ones (never
// `keep`) until a quarter of the budget is free.
void sweep(const Glyph* keep) {
    struct Candidate {
        std::uint64_t last;
        Glyph* glyph;
    };
    std::vector<Candidate> candidates;
    account.held = account.held_ahead = 0;
    for (Font* f = font_registry.get(); f != nullptr; f = f->next.get()) {
        if (f->flags & FONT_VIRTUAL) continue;
        for (Glyph& g : f->glyphs) {
            if (g.charged_bytes == 0) continue;
            // A queued glyph is the workers' until it is made: it keeps its estimate.
            if (!g.queued) g.charged_bytes = charge_of(glyph_bytes(g));
            account.held += g.charged_bytes;
            if (g.ahead) account.held_ahead += g.charged_bytes;
            if (&g != keep && releasable(g)) candidates.push_back({g.last_charge, &g});
        }
    }
    const std::size_t target = account.budget - account.budget / 4;
    if (account.held > target) {
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.last < b.last; });
        for (const Candidate& c : candidates) {
            if (account.held <= target) break;
            take_off(account.held, c.glyph->charged_bytes);
            if (c.glyph->ahead) take_off(account.held_ahead, c.glyph->charged_bytes);
            release_glyph(*c.glyph);
            ++account.released;
        }
    }
    // What could not be released (queued or just drawn) is not looked at again until a
    // quarter of the budget more has been charged.
    account.next_sweep = std::max(account.budget, account.held + account.budget / 4);
}

} // namespace

std::size_t glyph_budget() {
    return account.budget;
}

void set_glyph_budget(std::size_t bytes) {
    account.budget = std::max<std::size_t>(bytes, 1);
    account.next_sweep = 0;
}

std::size_t glyph_bytes_held() {
    return account.held;
}

std::uint64_t glyphs_released() {
    return account.released;
}

std::size_t glyph_bytes(const Glyph& g) {
    std::size_t bytes = g.raster.bits.capacity() + g.shrunk_raster.bits.capacity();
    bytes *= sizeof(std::uint32_t);
    if (g.grey_image)
        bytes += static_cast<std::size_t>(g.grey_image->bytes_per_line) *
                 static_cast<std::size_t>(std::max(g.grey_image->height, 1));
    return bytes;
}

void charge_glyph(Font&, Glyph& g) {
    if (!g.raster.has_bits() && !g.grey_image) return; // nothing made (yet)
    if (g.ahead) {
        take_off(account.held_ahead, g.charged_bytes);
        g.ahead = false;
    }
    std::size_t now = glyph_bytes(g);
    take_off(account.held, g.charged_bytes);
    account.held += now;
    g.charged_bytes = charge_of(now);
    g.last_charge = ++account.use_clock;
    if (account.held > sweep_mark()) sweep(&g);
}

bool glyph_charge_current(const Glyph& g) {
    if (!g.raster.has_bits() && !g.grey_image) return true;
    return !g.ahead && g.charged_bytes == charge_of(glyph_bytes(g)) && account.held <= sweep_mark();
}

void touch_glyph(Glyph& g) {
    // The time of the last charge, not a tick of its own: drawings on several threads then
    // write nothing shared but glyphs used since it. Glyphs used between two charges count as
    // used together.
    std::atomic_ref<std::uint64_t> last(g.last_charge);
    std::uint64_t now = account.use_clock.load(std::memory_order_relaxed);
    if (last.load(std::memory_order_relaxed) != now) last.store(now, std::memory_order_relaxed);
}

void release_glyph(Glyph& g) {
    g.raster.bits.clear();
    g.raster.bits.shrink_to_fit();
    g.raster.dib_order = 0;
    g.shrunk_raster.bits.clear();
    g.shrunk_raster.bits.shrink_to_fit();
    if (g.grey_image) destroy_image(g.grey_image);
    g.grey_pixels = nullptr;
    g.charged_bytes = 0;
    g.ahead = false;
}

bool glyph_room_ahead(const Font& font, Glyph& g) {
    // A character's raster rarely exceeds its em square; the estimate needs no more.
    double em = std::clamp(font.conversion * 16.0, 0.0, 32768.0) + 2;
    auto estimate = static_cast<std::size_t>(em * (em / 8 + 4)) + 64;
    if (account.held_ahead + estimate > account.budget / 2) return false;
    take_off(account.held, g.charged_bytes);
    if (g.ahead) take_off(account.held_ahead, g.charged_bytes);
    g.charged_bytes = charge_of(estimate);
    g.ahead = true;
    g.last_charge = ++account.use_clock;
    account.held += estimate;
    account.held_ahead += estimate;
    if (account.held > sweep_mark()) sweep(&g);
    return true;
}

void forget_glyph_charges(Font& font) {
    for (Glyph& g : font.glyphs) {
        take_off(account.held, g.charged_bytes);
        if (g.ahead) take_off(account.held_ahead, g.charged_bytes);
        g.charged_bytes = 0;
        g.ahead = false;
    }
}
