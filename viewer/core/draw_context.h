// SPDX-License-Identifier: MIT
// One drawing of a page: everything that changes while a page is drawn, in one record made by
// whoever starts the drawing and passed down explicitly to the interpreter, the font setters
// and the device. Two drawings (two threads, or a thumbnail drawn while the page is) have two
// contexts and share nothing through it.
//
// The interpreter owns the registers, the PUSH/POP stack, its input buffer and the counters
// that stop runaway virtual fonts. The layers above core (specials, raster) keep their own
// per-drawing state in the slots at the end: core only names their types, they make the state
// on first use in a drawing and it ends with the context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/core/font.h"

struct Device;

// The registers that PUSH and POP save.
struct PositionFrame {
    std::int32_t h, v, w, x, y, z, row;
};

struct DrawState {
    std::int32_t h = 0, v = 0;               // scaled pixels (1/65536 of an unshrunk pixel)
    std::int32_t w = 0, x = 0, y = 0, z = 0; // scaled pixels
    std::int32_t row = 0;                    // pixel row of the view: (v / s) >> 16
    Font* font = nullptr;
    SetterProc setter = nullptr;
    int slot_count = 0; // the font table in force: the DVI file's or a virtual font's
    Font** slots = nullptr;
    FontOverflow* overflow = nullptr;
    const std::uint8_t* cursor = nullptr; // input: the context's DVI buffer or a macro's bytes
    const std::uint8_t* limit = nullptr;
    Font* macro_font = nullptr; // the virtual font whose macro runs; none for the DVI file
    int direction = 1;          // +1, or -1 inside a reflected segment
};

// Per-drawing state of the specials and of the raster device, defined in their layers.
struct SpecialsDrawing;
struct RasterDrawing;

inline constexpr int DVI_BUFFER_SIZE = 512;

struct DrawContext {
    DrawContext() = default;
    // The registers point into the context's own buffer.
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    const Device* device = nullptr; // what the page's glyphs, rules and specials go to
    int page = 0;                   // the index of the page being read
    // A reading of the page's specials alone (the page scan): characters are neither set nor
    // their fonts selected, so positions are not kept and virtual fonts do not run, and the
    // commands are not traced.
    bool specials_only = false;

    DrawState state;
    int current_max_char = 0;
    // Saved registers: stack[0 .. depth) are the frames PUSH made; entries past depth are kept
    // for reuse.
    std::vector<PositionFrame> stack;
    std::size_t depth = 0;
    // The depth at which a reflected segment is being measured; -1 while none is.
    long reflect_scan_depth = -1;

    // The DVI file is read through this buffer; macros run from memory.
    std::array<std::uint8_t, DVI_BUFFER_SIZE> dvi_buffer{};
    // The page's cursor while a virtual character's macro runs (state holds the macro's), so an
    // error inside it can still say where in the file the page was.
    const std::uint8_t* page_cursor = nullptr;
    const std::uint8_t* page_limit = nullptr;
    std::vector<char> special_buffer = std::vector<char>(1, '\0');
    // Set when a skip or a special wants more bytes than a macro has.
    bool macro_overrun = false;
    int macro_depth = 0;
    long macro_runs = 0;

    // State of the device for this drawing (owned by the device; null when it keeps none).
    void* device_state = nullptr;
    // The layers above: made by them on first use in this drawing, freed with the context.
    std::unique_ptr<SpecialsDrawing, void (*)(SpecialsDrawing*)> specials{nullptr, nullptr};
    std::unique_ptr<RasterDrawing, void (*)(RasterDrawing*)> raster{nullptr, nullptr};
};

// The drawing running on this thread (the innermost one), for code under a device that is not
// handed the context: null outside a drawing. DrawingScope sets it.
DrawContext* drawing_on_this_thread();

class DrawingScope {
  public:
    explicit DrawingScope(DrawContext& context);
    ~DrawingScope();
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

  private:
    DrawContext* outer_;
};
