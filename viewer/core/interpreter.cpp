// SPDX-License-Identifier: MIT
#include "viewer/core/interpreter.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/runtime/exit.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/dvi_opcodes.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/glyph_budget.h"
#include "viewer/raster/macro.h"
#include "viewer/raster/outline/outline_workers.h"
#include "viewer/raster/shrink.h"
#include "viewer/specials/color.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/specials/special.h"

DrawState draw_state{};
int current_max_char = 0;
PositionFrame base_frame{};
PositionFrame* stack_top = &base_frame;

namespace {

using namespace dvi;

constexpr int DVI_BUFFER_SIZE = 512;
std::uint8_t dvi_buffer[DVI_BUFFER_SIZE];

PositionFrame* reflect_scan_frame = nullptr;
std::vector<char> special_buffer(1, '\0');

// Set when a skip or a special wants more bytes than a macro has; the macro then does not end
// correctly.
bool macro_overrun = false;
// Virtual fonts may name each other; a damaged pair that calls itself must end, not overflow.
int macro_depth = 0;
constexpr int MAX_MACRO_DEPTH = 64;
// Fonts nested a few levels deep, each macro setting many characters of the next, multiply
// into more work than any real page needs; a page is stopped past this many macro runs.
long macro_runs = 0;
constexpr long MAX_MACRO_RUNS = 4000000;

// The frames that PUSH created, kept for reuse.
std::vector<std::unique_ptr<PositionFrame>> frame_storage;

std::int32_t clamp_to_int32(double value) {
    if (!(value > INT32_MIN)) return value != value ? 0 : INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

std::int32_t convert(std::int32_t value, double conversion) {
    return clamp_to_int32(std::trunc(value * conversion));
}

std::int32_t add(std::int32_t a, std::int64_t b) {
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return sum > INT32_MAX   ? INT32_MAX
           : sum < INT32_MIN ? INT32_MIN
                             : static_cast<std::int32_t>(sum);
}

int shrink() {
    return target_window.shrink > 0 ? target_window.shrink : 1;
}

// The page's DVI cursor while a virtual character's macro runs from memory (draw_state holds
// the macro's), so that an error inside it can still say where in the file the page was.
const std::uint8_t* page_cursor = nullptr;
const std::uint8_t* page_limit = nullptr;

long stream_position() {
    // The offset of the next unread byte: the stream position less what is still buffered.
    bool in_macro = draw_state.macro_font != nullptr;
    const std::uint8_t* cursor = in_macro ? page_cursor : draw_state.cursor;
    const std::uint8_t* limit = in_macro ? page_limit : draw_state.limit;
    return std::ftell(dvi_file.stream) - static_cast<long>(limit - cursor);
}

const char* const opcode_names[] = {
    "SET1",    nullptr, nullptr, nullptr, "SETRULE", "PUT1",  nullptr,  nullptr,  nullptr,
    "PUTRULE", "NOP",   "BOP",   "EOP",   "PUSH",    "POP",   "RIGHT1", "RIGHT2", "RIGHT3",
    "RIGHT4",  "W0",    "W1",    "W2",    "W3",      "W4",    "X0",     "X1",     "X2",
    "X3",      "X4",    "DOWN1", "DOWN2", "DOWN3",   "DOWN4", "Y0",     "Y1",     "Y2",
    "Y3",      "Y4",    "Z0",    "Z1",    "Z2",      "Z3",    "Z4",
};
const char* const late_opcode_names[] = {
    "FNT1",    "FNT2",    "FNT3",    "FNT4", "XXX1", "XXX2",     "XXX3",  "XXX4",  "FNTDEF1",
    "FNTDEF2", "FNTDEF3", "FNTDEF4", "PRE",  "POST", "POSTPOST", "SREFL", "EREFL",
};

const char* opcode_name(int c) {
    if (c >= SET1 && c <= Z0 + 4) return opcode_names[c - SET1];
    if (c >= FNT1 && c <= EREFL) return late_opcode_names[c - FNT1];
    return nullptr;
}

void trace_command(int c) {
    std::printf("%4d %4d ", current_pixel_column(), draw_state.row);
    if (c < SET1) {
        std::printf("SETCHAR%-3d", c);
        if (std::isprint(c)) std::printf(" (%c)", c);
        std::putchar('\n');
    } else if (c >= FNT_NUM_0 && c < FNT1) {
        std::printf("FNTNUM%d\n", c - FNT_NUM_0);
    } else if (const char* name = opcode_name(c)) {
        std::printf("%s\n", name);
    } else {
        interpreter_error("unknown op-code %d", c);
    }
}

void push_frame() {
    if (stack_top->next == nullptr) {
        frame_storage.push_back(std::make_unique<PositionFrame>());
        PositionFrame* frame = frame_storage.back().get();
        *frame = PositionFrame{};
        frame->previous = stack_top;
        stack_top->next = frame;
    }
    stack_top = stack_top->next;
    stack_top->h = draw_state.h;
    stack_top->v = draw_state.v;
    stack_top->w = draw_state.w;
    stack_top->x = draw_state.x;
    stack_top->y = draw_state.y;
    stack_top->z = draw_state.z;
    stack_top->row = draw_state.row;
}

void pop_frame(PositionFrame* base) {
    if (stack_top == base) interpreter_error("more POPs than PUSHes");
    draw_state.h = stack_top->h;
    draw_state.v = stack_top->v;
    draw_state.w = stack_top->w;
    draw_state.x = stack_top->x;
    draw_state.y = stack_top->y;
    draw_state.z = stack_top->z;
    draw_state.row = stack_top->row;
    stack_top = stack_top->previous;
}

std::int32_t ceil_shrunk(std::int32_t q) {
    std::int64_t big_s = static_cast<std::int64_t>(shrink()) * 65536;
    return static_cast<std::int32_t>((static_cast<std::int64_t>(q) + big_s - 1) / big_s);
}

void draw_rule(int height, int width) {
    int x = current_pixel_column() - (draw_state.direction < 0 ? width - 1 : 0);
    int y = draw_state.row - height + 1;
    if (draw_state.device->rule != nullptr) draw_state.device->rule(x, y, width, height);
}

bool outside_region(int x, int y, int width, int height) {
    return x >= page_region.max_x || y >= page_region.max_y || x + width <= page_region.min_x ||
           y + height <= page_region.min_y;
}

void put_raster(Bitmap& raster, int x, int y) {
    if (outside_region(x, y, raster.width, raster.height)) return;
    if (debug_flags & DBG_BITMAP)
        std::printf("X(%d,%d)\n", x - target_window.base_x, y - target_window.base_y);
    put_glyph_image(draw_dc, fill_raster_image(raster), x - target_window.base_x,
                    y - target_window.base_y);
}

void draw_glyph(Glyph& g) {
    int px = current_pixel_column();
    int s = shrink();
    if (s == 1) {
        put_raster(g.raster, px - g.ref_x, draw_state.row - g.ref_y);
        return;
    }
    if (option_values.grey) {
        if (!g.grey_image) shrink_to_grey(g);
        Image* image = g.grey_image.get();
        int x = px - g.shrunk_ref_x, y = draw_state.row - g.shrunk_ref_y;
        if (image == nullptr || outside_region(x, y, image->width, image->height)) return;
        put_glyph_image(draw_dc, *image, x - target_window.base_x, y - target_window.base_y);
        return;
    }
    if (!g.shrunk_raster.has_bits()) shrink_raster(g);
    put_raster(g.shrunk_raster, px - g.shrunk_ref_x, draw_state.row - g.shrunk_ref_y);
}

void raster_glyph(Font&, int, Glyph& g) {
    draw_glyph(g);
}

// The marker that an undefined virtual character has been reported.
const std::uint8_t reported_marker = 0;

struct ReflectionState {
    DrawState saved;
    int saved_max_char;
    long saved_position;
    int nesting;
};

void begin_reflection(ReflectionState& state) {
    if (reflect_scan_frame == nullptr) {
        state.saved = draw_state;
        state.saved_max_char = current_max_char;
        state.saved_position = draw_state.macro_font == nullptr ? stream_position() : 0;
        reflect_scan_frame = stack_top;
        state.nesting = 0;
    } else if (stack_top == reflect_scan_frame) {
        ++state.nesting;
    }
}

void end_reflection(ReflectionState& state, PositionFrame* base) {
    if (reflect_scan_frame == nullptr) {
        // The end of the drawn segment: back to the position after the segment.
        draw_state.direction = -draw_state.direction;
        pop_frame(base);
        return;
    }
    if (stack_top != reflect_scan_frame) return;
    if (--state.nesting >= 0) return;
    reflect_scan_frame = nullptr;
    push_frame();
    if (draw_state.macro_font == nullptr) {
        long buffer_start =
            std::ftell(dvi_file.stream) - static_cast<long>(draw_state.limit - dvi_buffer);
        long buffered = draw_state.limit - dvi_buffer;
        if (state.saved_position >= buffer_start &&
            state.saved_position <= buffer_start + buffered) {
            state.saved.cursor = dvi_buffer + (state.saved_position - buffer_start);
            state.saved.limit = draw_state.limit;
        } else {
            std::fseek(dvi_file.stream, state.saved_position, SEEK_SET);
            state.saved.cursor = state.saved.limit = dvi_buffer;
        }
    }
    draw_state = state.saved;
    current_max_char = state.saved_max_char;
    draw_state.h = stack_top->h;
    draw_state.v = stack_top->v;
    draw_state.row = stack_top->row;
    draw_state.direction = -draw_state.direction;
}

} // namespace

const Device raster_device = {
    nullptr, nullptr, raster_glyph, fill_page_rectangle, dispatch_special,
};

int current_pixel_column() {
    return (draw_state.h / shrink()) >> 16;
}

int row_from_v(std::int32_t v) {
    return (v / shrink()) >> 16;
}

bool reflect_scan_running() {
    return reflect_scan_frame != nullptr;
}

long page_error_offset() {
    return dvi_file.stream != nullptr ? stream_position() - 1 : -1L;
}

void interpreter_error(const char* format, ...) {
    char message[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = message;
    if (draw_state.macro_font != nullptr) text += " in virtual font " + draw_state.macro_font->name;
    text += ", offset " + std::to_string(page_error_offset());
    // Offsets read before TeX began rewriting the file now point into new bytes: in the
    // window that is no reason to end, the file is read again once it is complete.
    if (document_hooks.file_being_rewritten != nullptr && dvi_file_changed_since_read() &&
        document_hooks.file_being_rewritten()) {
        std::fprintf(stderr, "%s: %s\n", viewer_program_name(), text.c_str());
        dvi_file.rewrite_pending = true;
        document_error(being_rewritten);
    }
    if (in_page_error_context()) throw PageError{text, true};
    std::fprintf(stderr, "%s: %s\n", viewer_program_name(), text.c_str());
    runtime::exit_program(1);
}

int next_byte() {
    if (draw_state.cursor < draw_state.limit) return *draw_state.cursor++;
    if (draw_state.macro_font != nullptr) {
        // The end of a macro's bytes is its EOP.
        ++draw_state.cursor;
        return EOP;
    }
    std::size_t count = std::fread(dvi_buffer, 1, DVI_BUFFER_SIZE, dvi_file.stream);
    draw_state.cursor = dvi_buffer;
    draw_state.limit = dvi_buffer + count;
    if (count == 0) return 255;
    return *draw_state.cursor++;
}

std::uint32_t read_number(int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | static_cast<std::uint32_t>(next_byte());
    return value;
}

std::int32_t read_signed_number(int n) {
    std::uint32_t value = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int8_t>(next_byte())));
    for (int i = 1; i < n; ++i)
        value = (value << 8) | static_cast<std::uint32_t>(next_byte());
    return static_cast<std::int32_t>(value);
}

void skip_bytes(long n) {
    long left = draw_state.limit - draw_state.cursor;
    if (n <= left) {
        draw_state.cursor += n;
        return;
    }
    draw_state.cursor = draw_state.limit;
    if (draw_state.macro_font != nullptr)
        macro_overrun = true;
    else
        std::fseek(dvi_file.stream, n - left, SEEK_CUR);
}

const char* read_special(std::uint32_t length) {
    // The buffer grows with the bytes actually there, so a damaged length cannot ask for
    // gigabytes; a special cut short by the end of the file or of a macro keeps what exists.
    std::size_t copied = 0;
    while (copied < length) {
        if (draw_state.cursor >= draw_state.limit) {
            if (draw_state.macro_font != nullptr) {
                macro_overrun = true;
                break;
            }
            std::size_t count = std::fread(dvi_buffer, 1, DVI_BUFFER_SIZE, dvi_file.stream);
            draw_state.cursor = dvi_buffer;
            draw_state.limit = dvi_buffer + count;
            if (count == 0) break;
        }
        std::size_t chunk =
            std::min<std::size_t>(length - copied, draw_state.limit - draw_state.cursor);
        if (special_buffer.size() < copied + chunk + 1) special_buffer.resize(copied + chunk + 1);
        std::copy(draw_state.cursor, draw_state.cursor + chunk, special_buffer.begin() + copied);
        draw_state.cursor += chunk;
        copied += chunk;
    }
    special_buffer[copied] = '\0';
    return special_buffer.data();
}

void select_font(std::uint32_t n) {
    Font* font = nullptr;
    if (n < static_cast<std::uint32_t>(draw_state.slot_count)) {
        font = draw_state.slots[n];
    } else if (draw_state.overflow != nullptr) {
        for (const FontPair& pair : *draw_state.overflow)
            if (pair.number == n) {
                font = pair.font;
                break;
            }
    }
    if (font == nullptr) interpreter_error("non-existent font #%d", static_cast<int>(n));
    if (font->setter == nullptr)
        interpreter_error("No procedure to set font #%d", static_cast<int>(n));
    draw_state.font = font;
    current_max_char = font->max_char;
    draw_state.setter = font->setter;
}

namespace {
// The glyph deadline of a run (ovelo-render's thumbnails); set once before drawing, read by the
// drawing thread only.
bool glyph_deadline_set = false;
std::chrono::steady_clock::time_point glyph_deadline;
bool glyph_deadline_told = false;

bool glyph_time_is_up() {
    if (!glyph_deadline_set || std::chrono::steady_clock::now() < glyph_deadline) return false;
    if (!glyph_deadline_told)
        std::fprintf(stderr, "%s: no time left to draw the rest of the characters\n",
                     viewer_program_name());
    glyph_deadline_told = true;
    return true;
}
} // namespace

void set_glyph_deadline(double seconds) {
    glyph_deadline_set = seconds > 0;
    glyph_deadline_told = false;
    if (glyph_deadline_set)
        glyph_deadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds));
}

void set_glyph(int command, int code) {
    Font& font = *draw_state.font;
    if (code > current_max_char || static_cast<std::size_t>(code) >= font.glyphs.size())
        resize_glyph_table(font, std::max(code, current_max_char));
    Glyph& g = font.glyphs[code];
    if (glyph_time_is_up()) {
        // Placed only; a character the font lacks moves nothing, as below.
        if (g.file_offset == 0 || g.file_offset == -1) return;
        if (command != PUT1)
            draw_state.h =
                add(draw_state.h, draw_state.direction > 0 ? static_cast<std::int64_t>(g.advance)
                                                           : -static_cast<std::int64_t>(g.advance));
        return;
    }
    // Only a glyph drawn now needs its pixels: one met in the background pass or in the scan
    // of a reflected segment is made meanwhile by the outline glyph workers.
    bool drawn = reflect_scan_frame == nullptr && foreground_pass;
    if (g.queued && drawn) await_outline_glyph(font, code);
    if (!g.queued && !g.raster.has_bits()) {
        if (g.file_offset == 0) {
            if (!option_values.hushLostChars)
                std::fprintf(stderr, "Character %d not defined in font %s\n", code,
                             font.name.c_str());
            g.file_offset = -1;
            return;
        }
        if (g.file_offset == -1) return;
        if (drawn || !queue_outline_glyph(font, code, shrink(), option_values.grey)) {
            reopen_font_file(font);
            std::fseek(font.file, g.file_offset, SEEK_SET);
            font.glyph_reader(font, code);
            if (debug_flags & DBG_BITMAP) print_glyph(code, g);
        }
        font.last_use = ++font_clock;
    }
    std::int32_t kept = draw_state.h;
    if (draw_state.direction < 0)
        draw_state.h = add(draw_state.h, -static_cast<std::int64_t>(g.advance));
    // The background pass draws no glyphs; shrinking waits for the pass that shows them.
    if (reflect_scan_frame == nullptr && foreground_pass && draw_state.device->glyph != nullptr)
        draw_state.device->glyph(font, code, g);
    if (drawn || !g.queued) charge_glyph(font, g);
    if (command == PUT1)
        draw_state.h = kept;
    else if (draw_state.direction > 0)
        draw_state.h = add(draw_state.h, g.advance);
}

void set_macro(int command, int code) {
    Font& font = *draw_state.font;
    if (code > current_max_char || static_cast<std::size_t>(code) >= font.macros.size())
        resize_macro_table(font, std::max(code, current_max_char));
    Macro& m = font.macros[code];
    if (m.start == &reported_marker) return;
    if (m.start == nullptr) {
        if (!option_values.hushLostChars)
            std::fprintf(stderr, "Character %d not defined in font %s\n", code, font.name.c_str());
        m.start = m.end = &reported_marker;
        return;
    }
    std::int32_t kept = draw_state.h;
    if (draw_state.direction < 0)
        draw_state.h = add(draw_state.h, -static_cast<std::int64_t>(m.advance));
    if (reflect_scan_frame == nullptr) {
        if (macro_depth >= MAX_MACRO_DEPTH || ++macro_runs > MAX_MACRO_RUNS)
            interpreter_error("virtual character macros nested too deeply");
        DrawState saved = draw_state;
        int saved_max_char = current_max_char;
        draw_state.w = draw_state.x = draw_state.y = draw_state.z = 0;
        draw_state.slot_count = VF_SLOT_COUNT;
        draw_state.slots = font.vf_slots.data();
        draw_state.overflow = &font.vf_overflow;
        draw_state.cursor = m.start;
        draw_state.limit = m.end;
        if (draw_state.macro_font == nullptr) {
            page_cursor = saved.cursor;
            page_limit = saved.limit;
        }
        draw_state.macro_font = &font;
        macro_overrun = false;
        ++macro_depth;
        interpret(stack_top, font.conversion);
        --macro_depth;
        if (draw_state.cursor != m.end + 1 || macro_overrun || reflect_scan_frame != nullptr)
            interpreter_error("virtual character macro does not end correctly");
        draw_state = saved;
        current_max_char = saved_max_char;
    }
    if (command == PUT1)
        draw_state.h = kept;
    else if (draw_state.direction > 0)
        draw_state.h = add(draw_state.h, m.advance);
}

void set_without_font(int command, int code) {
    Font* macro_font = draw_state.macro_font;
    if (macro_font == nullptr || macro_font->first_font == nullptr)
        interpreter_error("attempt to set character of unknown font");
    Font* first = macro_font->first_font;
    draw_state.font = first;
    current_max_char = first->max_char;
    draw_state.setter = first->setter;
    draw_state.setter(command, code);
}

void interpret(PositionFrame* base, double conversion) {
    draw_state.font = nullptr;
    draw_state.setter = set_without_font;
    draw_state.direction = 1;
    reflect_scan_frame = nullptr;
    ReflectionState reflection{};
    const bool trace = (debug_flags & DBG_DVI) != 0;

    for (;;) {
        int c = next_byte();
        if (trace) trace_command(c);
        if (c < SET1) {
            draw_state.setter(c, c);
            continue;
        }
        if (c >= FNT_NUM_0 && c < FNT1) {
            select_font(static_cast<std::uint32_t>(c - FNT_NUM_0));
            continue;
        }
        switch (c) {
        case SET1:
        case PUT1:
            draw_state.setter(c, next_byte());
            break;
        case SET_RULE: {
            std::int32_t a = read_signed_number(4);
            std::int32_t b = convert(read_signed_number(4), conversion);
            if (a > 0 && b > 0 && reflect_scan_frame == nullptr)
                draw_rule(ceil_shrunk(convert(a, conversion)), ceil_shrunk(b));
            draw_state.h = add(draw_state.h, static_cast<std::int64_t>(draw_state.direction) * b);
            break;
        }
        case PUT_RULE: {
            std::int32_t a = convert(read_signed_number(4), conversion);
            std::int32_t b = convert(read_signed_number(4), conversion);
            if (a > 0 && b > 0 && reflect_scan_frame == nullptr)
                draw_rule(ceil_shrunk(a), ceil_shrunk(b));
            break;
        }
        case NOP:
            break;
        case BOP: {
            skip_bytes(44);
            double origin = 1.5 * shrink() * 65536;
            draw_state.h = clamp_to_int32(x_offset_pixels * 65536.0 + origin);
            draw_state.v = clamp_to_int32(y_offset_pixels * 65536.0 + origin);
            draw_state.row = row_from_v(draw_state.v);
            draw_state.w = draw_state.x = draw_state.y = draw_state.z = 0;
            if (draw_state.macro_font == nullptr && draw_state.device->begin_page != nullptr)
                draw_state.device->begin_page(draw_state.page);
            break;
        }
        case EOP:
            if (stack_top != base) interpreter_error("stack not empty at EOP");
            if (draw_state.macro_font == nullptr && draw_state.device->end_page != nullptr)
                draw_state.device->end_page(draw_state.page);
            return;
        case PUSH:
            push_frame();
            break;
        case POP:
            pop_frame(base);
            break;
        case RIGHT1:
        case RIGHT1 + 1:
        case RIGHT1 + 2:
        case RIGHT1 + 3:
            draw_state.h =
                add(draw_state.h, static_cast<std::int64_t>(draw_state.direction) *
                                      convert(read_signed_number(c - RIGHT1 + 1), conversion));
            break;
        case W0:
        case W0 + 1:
        case W0 + 2:
        case W0 + 3:
        case W0 + 4:
            if (c > W0) draw_state.w = convert(read_signed_number(c - W0), conversion);
            draw_state.h =
                add(draw_state.h, static_cast<std::int64_t>(draw_state.direction) * draw_state.w);
            break;
        case X0:
        case X0 + 1:
        case X0 + 2:
        case X0 + 3:
        case X0 + 4:
            if (c > X0) draw_state.x = convert(read_signed_number(c - X0), conversion);
            draw_state.h =
                add(draw_state.h, static_cast<std::int64_t>(draw_state.direction) * draw_state.x);
            break;
        case DOWN1:
        case DOWN1 + 1:
        case DOWN1 + 2:
        case DOWN1 + 3:
            draw_state.v =
                add(draw_state.v, convert(read_signed_number(c - DOWN1 + 1), conversion));
            draw_state.row = row_from_v(draw_state.v);
            break;
        case Y0:
        case Y0 + 1:
        case Y0 + 2:
        case Y0 + 3:
        case Y0 + 4:
            if (c > Y0) draw_state.y = convert(read_signed_number(c - Y0), conversion);
            draw_state.v = add(draw_state.v, draw_state.y);
            draw_state.row = row_from_v(draw_state.v);
            break;
        case Z0:
        case Z0 + 1:
        case Z0 + 2:
        case Z0 + 3:
        case Z0 + 4:
            if (c > Z0) draw_state.z = convert(read_signed_number(c - Z0), conversion);
            draw_state.v = add(draw_state.v, draw_state.z);
            draw_state.row = row_from_v(draw_state.v);
            break;
        case FNT1:
        case FNT1 + 1:
        case FNT1 + 2:
        case FNT1 + 3:
            select_font(read_number(c - FNT1 + 1));
            break;
        case XXX1:
        case XXX1 + 1:
        case XXX1 + 2:
        case XXX1 + 3: {
            std::uint32_t length = read_number(c - XXX1 + 1);
            if (length > 0) {
                const char* text = read_special(length);
                if (draw_state.device->special != nullptr) draw_state.device->special(text);
            }
            break;
        }
        case FNT_DEF1:
        case FNT_DEF1 + 1:
        case FNT_DEF1 + 2:
        case FNT_DEF1 + 3: {
            skip_bytes(c - FNT_DEF1 + 1 + 12); // number, checksum, scale, design size
            int a = next_byte();
            int l = next_byte();
            skip_bytes(a + l);
            break;
        }
        case PRE:
        case POST:
        case POST_POST:
            interpreter_error("shouldn't happen: %s encountered", opcode_name(c));
        case SREFL:
            begin_reflection(reflection);
            break;
        case EREFL:
            end_reflection(reflection, base);
            break;
        default: // 129..131, 134..136, 252..255
            interpreter_error("unknown op-code %d", c);
        }
    }
}

void run_page(int page, const Device& device) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) return;
    std::fseek(dvi_file.stream, static_cast<long>(dvi_file.page_offsets[page]), SEEK_SET);
    draw_state.h = draw_state.v = draw_state.w = draw_state.x = draw_state.y = draw_state.z = 0;
    draw_state.row = 0;
    draw_state.slot_count = DVI_SLOT_COUNT;
    draw_state.slots = dvi_file.font_slots.data();
    draw_state.overflow = &dvi_file.font_overflow;
    draw_state.cursor = draw_state.limit = dvi_buffer;
    draw_state.macro_font = nullptr;
    draw_state.device = &device;
    draw_state.page = page;
    stack_top = &base_frame;
    macro_depth = 0;
    macro_runs = 0;
    begin_page_specials();
    interpret(&base_frame, dvi_file.conversion);
}

bool paper_frame_drawn = true;

void paint_page() {
    if (!refresh_document()) return;
    int s = shrink();
    int base_x = target_window.base_x, base_y = target_window.base_y;
    if (!foreground_pass) {
        ensure_page_depth();
        colour_state().colors_changed = false;
        // The page's extent at the factor drawn at: the magnifier draws at another than the
        // view's.
        int page_w = s == mane.shrink ? dvi_file.shrunk_page_width
                                      : (std::max(0, dvi_file.page_width) + s - 1) / s + 2;
        int page_h = s == mane.shrink ? dvi_file.shrunk_page_height
                                      : (std::max(0, dvi_file.page_height) + s - 1) / s + 2;
        RECT fill{target_window.min_x, target_window.min_y,
                  std::min(target_window.max_x, page_w - base_x),
                  std::min(target_window.max_y, page_h - base_y)};
        if (fill.right > fill.left && fill.bottom > fill.top)
            FillRect(draw_dc, &fill, colour_state().backBrush);
    }

    begin_page_transfers();

    // The frame is painted over whatever lies under it, so the foreground pass alone gives the
    // page its frame; drawing it in the background pass too only cost time.
    if (foreground_pass && paper_frame_drawn) {
        int frame_width = (dvi_file.paper_width + s - 1) / s + 2;
        int frame_height = (dvi_file.paper_height + s - 1) / s + 2;
        int x = -base_x, y = -base_y;
        XFillRectangle(nullptr, target_window.window, draw_dc, x, y, frame_width - 1, 1);
        XFillRectangle(nullptr, target_window.window, draw_dc, x + frame_width - 1, y, 1,
                       frame_height - 1);
        XFillRectangle(nullptr, target_window.window, draw_dc, x + 1, y + frame_height - 1,
                       frame_width - 1, 1);
        XFillRectangle(nullptr, target_window.window, draw_dc, x, y + 1, 1, frame_height - 1);
    }

    // A page of raw PostScript comes whole from dvips and Ghostscript once its raster is made.
    if (current_page >= 0 && current_page < static_cast<int>(dvi_file.page_offsets.size()) &&
        !draw_postscript_page(current_page))
        run_page(current_page, raster_device);

    if (grid_mode > 0) Put_grid(target_window, (grid_unit + s - 1) / s, draw_dc, draw_dc, draw_dc);
}
