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
#include "viewer/raster/glyph_view.h"
#include "viewer/raster/macro.h"
#include "viewer/specials/color.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/specials/special.h"

namespace {

using namespace dvi;

// Virtual fonts may name each other; a damaged pair that calls itself must end, not overflow.
constexpr int MAX_MACRO_DEPTH = 64;
// Fonts nested a few levels deep, each macro setting many characters of the next, multiply
// into more work than any real page needs; a page is stopped past this many macro runs.
constexpr long MAX_MACRO_RUNS = 4000000;

// A NaN fails the first comparison too, so it is sorted out there and becomes 0. Values beyond
// either end stick to that end, because casting an out-of-range double to an integer is undefined
// behaviour.
std::int32_t clamp_to_int32(double value) {
    if (!(value > INT32_MIN)) return value != value ? 0 : INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// Turns a length in file units into 1/65536 of an unshrunk pixel, the unit of h, v and the w, x,
// y, z registers. The fraction is dropped towards zero: with a conversion of 0.5, a value of -3
// gives -1, not -2.
std::int32_t convert(std::int32_t value, double conversion) {
    return clamp_to_int32(std::trunc(value * conversion));
}

// Saturating addition, so a damaged file drives a position to the edge of the range instead of
// wrapping it round. The second operand is 64 bits wide so that callers can negate or mirror any
// 32-bit distance, INT32_MIN included, before it arrives here.
std::int32_t add(std::int32_t a, std::int64_t b) {
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return sum > INT32_MAX   ? INT32_MAX
           : sum < INT32_MIN ? INT32_MIN
                             : static_cast<std::int32_t>(sum);
}

// The result is used as a divisor all over this code, so a factor of zero or less counts as 1.
int shrink() {
    return target_window.shrink > 0 ? target_window.shrink : 1;
}

long stream_position(const DrawContext& context) {
    // The offset of the next unread byte: the stream position less what is still buffered.
    bool in_macro = context.state.macro_font != nullptr;
    // While a macro runs, the cursor in the state points into the macro's bytes and says nothing
    // about the file. set_macro therefore sets the page's own cursor and limit aside in
    // page_cursor and page_limit, and the offset comes from those. With ftell at 5000 and 100
    // bytes unread, the result is 4900.
    const std::uint8_t* cursor = in_macro ? context.page_cursor : context.state.cursor;
    const std::uint8_t* limit = in_macro ? context.page_limit : context.state.limit;
    return std::ftell(dvi_file.stream) - static_cast<long>(limit - cursor);
}

// The names the trace and the messages give, "" where a command has none of its own here;
// arrays of characters, so that the tables need no relocation and stay read-only.
constexpr char opcode_names[][8] = {
    "SET1",    "",    "",      "",      "SETRULE", "PUT1",  "",       "",       "",
    "PUTRULE", "NOP", "BOP",   "EOP",   "PUSH",    "POP",   "RIGHT1", "RIGHT2", "RIGHT3",
    "RIGHT4",  "W0",  "W1",    "W2",    "W3",      "W4",    "X0",     "X1",     "X2",
    "X3",      "X4",  "DOWN1", "DOWN2", "DOWN3",   "DOWN4", "Y0",     "Y1",     "Y2",
    "Y3",      "Y4",  "Z0",    "Z1",    "Z2",      "Z3",    "Z4",
};
// Indexed by opcode less FNT1, so the entries must stay in opcode order without gaps up to EREFL.
// The width of 9 is what "POSTPOST" needs with its terminating zero.
constexpr char late_opcode_names[][9] = {
    "FNT1",    "FNT2",    "FNT3",    "FNT4", "XXX1", "XXX2",     "XXX3",  "XXX4",  "FNTDEF1",
    "FNTDEF2", "FNTDEF3", "FNTDEF4", "PRE",  "POST", "POSTPOST", "SREFL", "EREFL",
};

// Returns null both for opcodes outside the two tables and for the empty entries inside them, so
// callers have a single test to make. Opcode 129, for example, finds index 1 of the first table,
// which is empty, and yields null.
const char* opcode_name(int c) {
    const char* name = nullptr;
    if (c >= SET1 && c <= Z0 + 4) name = opcode_names[c - SET1];
    if (c >= FNT1 && c <= EREFL) name = late_opcode_names[c - FNT1];
    return name != nullptr && *name != '\0' ? name : nullptr;
}

// Runs before the command is carried out, so the column and row printed are those the command
// starts from. With tracing on, an unknown opcode is reported from here, before the switch in
// interpret sees it.
void trace_command(DrawContext& context, int c) {
    std::printf("%4d %4d ", current_pixel_column(context), context.state.row);
    if (c < SET1) {
        std::printf("SETCHAR%-3d", c);
        if (std::isprint(c)) std::printf(" (%c)", c);
        std::putchar('\n');
    } else if (c >= FNT_NUM_0 && c < FNT1) {
        std::printf("FNTNUM%d\n", c - FNT_NUM_0);
    } else if (const char* name = opcode_name(c)) {
        std::printf("%s\n", name);
    } else {
        interpreter_error(context, "unknown op-code %d", c);
    }
}

// The vector grows only when depth reaches its size, and popping lowers depth without shrinking
// it, so frames are reused and the entries at or above depth are stale. A frame holds positions
// and spacing registers but not the font, which therefore outlives a POP.
void push_frame(DrawContext& context) {
    const DrawState& s = context.state;
    if (context.depth == context.stack.size()) context.stack.emplace_back();
    context.stack[context.depth++] = PositionFrame{s.h, s.v, s.w, s.x, s.y, s.z, s.row};
}

// base is the depth at which the current interpret call began. Checking against it rather than
// against 0 keeps a virtual character from popping frames that belong to the page or macro that
// called it.
void pop_frame(DrawContext& context, std::size_t base) {
    if (context.depth == base) interpreter_error(context, "more POPs than PUSHes");
    const PositionFrame& top = context.stack[--context.depth];
    DrawState& s = context.state;
    s.h = top.h;
    s.v = top.v;
    s.w = top.w;
    s.x = top.x;
    s.y = top.y;
    s.z = top.z;
    s.row = top.row;
}

// Rounds a rule's dimension up to whole shrunk pixels, so a thin rule does not vanish. At a shrink
// factor of 4 a pixel is 262144 units: 1 unit gives 1 pixel and 262145 units give 2. The sum is
// done in 64 bits because it can exceed 32.
std::int32_t ceil_shrunk(std::int32_t q) {
    std::int64_t big_s = static_cast<std::int64_t>(shrink()) * 65536;
    return static_cast<std::int32_t>((static_cast<std::int64_t>(q) + big_s - 1) / big_s);
}

// The current point is the rule's bottom corner at its starting side, while the device wants the
// top left one. At row 50 a height of 3 covers rows 48 to 50. In a reversed segment the rule grows
// leftwards: at column 100 a width of 10 covers columns 91 to 100.
void draw_rule(DrawContext& context, int height, int width) {
    int x = current_pixel_column(context) - (context.state.direction < 0 ? width - 1 : 0);
    int y = context.state.row - height + 1;
    if (context.device->rule != nullptr) context.device->rule(context, x, y, width, height);
}

// The maximum edges of the region are exclusive, so a box that merely touches an edge counts as
// outside.
bool outside_region(int x, int y, int width, int height) {
    return x >= page_region.max_x || y >= page_region.max_y || x + width <= page_region.min_x ||
           y + height <= page_region.min_y;
}

// The character made ready for the view, with its reference point at (x, y).
void raster_glyph(DrawContext&, Font& font, int code, int x, int y) {
    ReadyGlyph g = glyph_for_view(font, code, GlyphView{shrink(), option_values.grey, true, true});
    if (!g) return;
    // From here on x and y are the corner of the image instead of its reference point. They stay
    // in page coordinates for the region test; the window's base is subtracted only when the image
    // is put out.
    x -= g.ref_x;
    y -= g.ref_y;
    if (outside_region(x, y, g.image.width, g.image.height)) return;
    if ((debug_flags & DBG_BITMAP) && g.image.depth == 1)
        std::printf("X(%d,%d)\n", x - target_window.base_x, y - target_window.base_y);
    put_glyph_image(draw_dc, g.image, x - target_window.base_x, y - target_window.base_y);
}

void raster_rule(DrawContext&, int x, int y, int width, int height) {
    fill_page_rectangle(x, y, width, height);
}

// The specials' state of a page starts with its BOP (not with a virtual font's packet).
void raster_begin_page(DrawContext&, int) {
    begin_page_specials();
}

void raster_special(DrawContext&, const char* text, int, int) {
    dispatch_special(text);
}

// The marker that an undefined virtual character has been reported.
const std::uint8_t reported_marker = 0;

// What one interpret call remembers between an SREFL and its EREFL: the state to replay the
// segment from, the file offset of its first command (0 inside a macro, whose bytes stay in
// memory) and the count of inner segments still open. A macro has its own copy through its own
// interpret call.
struct ReflectionState {
    DrawState saved;
    long saved_position;
    int nesting;
};

// A reflected segment is read twice: first scanned without drawing to learn where it ends, then
// replayed backwards from there. A negative reflect_scan_depth means that no scan is running;
// otherwise it is the stack depth of the SREFL. An inner SREFL is counted only at that same depth,
// since end_reflection ignores EREFLs at other depths in the same way.
void begin_reflection(DrawContext& context, ReflectionState& state) {
    if (context.reflect_scan_depth < 0) {
        state.saved = context.state;
        state.saved_position = context.state.macro_font == nullptr ? stream_position(context) : 0;
        context.reflect_scan_depth = static_cast<long>(context.depth);
        state.nesting = 0;
    } else if (static_cast<long>(context.depth) == context.reflect_scan_depth) {
        ++state.nesting;
    }
}

// Reached twice for each segment. Take characters 10 and 20 wide from h = 0: the scan ends at h =
// 30, which is pushed, and the replay starts there with the direction reversed. The first
// character is then drawn at 20 and the second at 0. The second arrival turns the direction back
// and pops h = 30, where the text after the segment goes on.
void end_reflection(DrawContext& context, ReflectionState& state, std::size_t base) {
    if (context.reflect_scan_depth < 0) {
        // The end of the drawn segment: back to the position after the segment.
        context.state.direction = -context.state.direction;
        pop_frame(context, base);
        return;
    }
    if (static_cast<long>(context.depth) != context.reflect_scan_depth) return;
    // With one inner segment nesting is 1: the inner EREFL brings it to 0 and returns, and the
    // outer one brings it to -1 and goes on to the replay.
    if (--state.nesting >= 0) return;
    // Ends the scan, so that the replay draws. The field lives in the context and not in the
    // state, hence restoring the saved state below does not start the scan again.
    context.reflect_scan_depth = -1;
    push_frame(context);
    const std::uint8_t* buffer = context.dvi_buffer.data();
    if (context.state.macro_font == nullptr) {
        // The file offset of the buffer's first byte. The buffer may have been refilled since the
        // SREFL, so the saved pointers cannot be used as they are and the position is worked out
        // from offsets. With ftell at 9000 and 4000 bytes in the buffer it starts at 5000, and a
        // saved position of 5200 is index 200.
        long buffer_start =
            std::ftell(dvi_file.stream) - static_cast<long>(context.state.limit - buffer);
        long buffered = context.state.limit - buffer;
        if (state.saved_position >= buffer_start &&
            state.saved_position <= buffer_start + buffered) {
            state.saved.cursor = buffer + (state.saved_position - buffer_start);
            state.saved.limit = context.state.limit;
        } else {
            // The segment's start is no longer in the buffer. Setting cursor equal to limit marks
            // the buffer as empty, so next_byte reads afresh from the position sought.
            std::fseek(dvi_file.stream, state.saved_position, SEEK_SET);
            state.saved.cursor = state.saved.limit = buffer;
        }
    }
    context.state = state.saved;
    // The restored state brings back the font and the spacing registers from the segment's start,
    // but the place has to be the end the scan found. It is copied from the frame just pushed,
    // which stays on the stack for the closing EREFL.
    const PositionFrame& top = context.stack[context.depth - 1];
    context.state.h = top.h;
    context.state.v = top.v;
    context.state.row = top.row;
    context.state.direction = -context.state.direction;
}

} // namespace

// Hooks left null are skipped: the interpreter tests each one before it calls it.
const Device raster_device = {
    raster_begin_page, nullptr, raster_glyph, raster_rule, raster_special, nullptr, nullptr,
};

// The division by the shrink factor comes first and the shift drops the 16 fraction bits. With a
// factor of 4, an h of 100 * 65536 is column 25.
int current_pixel_column(const DrawContext& context) {
    return (context.state.h / shrink()) >> 16;
}

// The state keeps this row beside v, so whatever changes v must set the row as well, from here or
// from a stored frame.
int row_from_v(std::int32_t v) {
    return (v / shrink()) >> 16;
}

// One less than the next unread byte, which is the opcode itself when an error is raised before
// any operand has been read. Without an open stream it is -1.
long page_error_offset(const DrawContext& context) {
    return dvi_file.stream != nullptr ? stream_position(context) - 1 : -1L;
}

// Callers rely on not getting control back: select_font uses the font right after its null check,
// and the PRE and POST cases of interpret have no break. Messages longer than the local buffer are
// cut by vsnprintf.
void interpreter_error(DrawContext& context, const char* format, ...) {
    char message[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = message;
    if (context.state.macro_font != nullptr)
        text += " in virtual font " + context.state.macro_font->name;
    text += ", offset " + std::to_string(page_error_offset(context));
    // Offsets read before TeX began rewriting the file now point into new bytes: in the
    // window that is no reason to end, the file is read again once it is complete.
    if (document_hooks.file_being_rewritten != nullptr && dvi_file_changed_since_read() &&
        document_hooks.file_being_rewritten()) {
        std::fprintf(stderr, "%s: %s\n", viewer_program_name(), text.c_str());
        dvi_file.rewrite_pending = true;
        document_error(being_rewritten);
    }
    // Where a caller has set up a page error context the error ends the page by an exception;
    // elsewhere it ends the program.
    if (in_page_error_context()) throw PageError{text, true};
    std::fprintf(stderr, "%s: %s\n", viewer_program_name(), text.c_str());
    runtime::exit_program(1);
}

// Hides the source of the bytes from the commands: file buffer or macro. At the end of a macro the
// cursor steps one past the limit, which set_macro takes as proof that the macro ended exactly
// there. At the end of the file the result is 255, which interpret rejects as an unknown opcode,
// so a truncated page cannot loop for ever.
int next_byte(DrawContext& context) {
    if (context.state.cursor < context.state.limit) return *context.state.cursor++;
    if (context.state.macro_font != nullptr) {
        // The end of a macro's bytes is its EOP.
        ++context.state.cursor;
        return EOP;
    }
    std::uint8_t* buffer = context.dvi_buffer.data();
    std::size_t count = std::fread(buffer, 1, DVI_BUFFER_SIZE, dvi_file.stream);
    context.state.cursor = buffer;
    context.state.limit = buffer + count;
    if (count == 0) return 255;
    return *context.state.cursor++;
}

// Big-endian and unsigned, for n up to 4: the bytes 1 and 2 give 258.
std::uint32_t read_number(DrawContext& context, int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | static_cast<std::uint32_t>(next_byte(context));
    return value;
}

// The first byte carries the sign and is extended to 32 bits before the others are shifted in: the
// bytes FF FE give -2. The shifts work on an unsigned value, where they are well defined for
// negative numbers too.
std::int32_t read_signed_number(DrawContext& context, int n) {
    std::uint32_t value = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int8_t>(next_byte(context))));
    for (int i = 1; i < n; ++i)
        value = (value << 8) | static_cast<std::uint32_t>(next_byte(context));
    return static_cast<std::int32_t>(value);
}

// The stream already stands behind the buffered bytes, so only the remainder is sought: skipping
// 44 with 10 left seeks 34 further. In a macro the cursor stops at the limit, which looks like a
// regular end, so the overrun is recorded for set_macro to find.
void skip_bytes(DrawContext& context, long n) {
    long left = context.state.limit - context.state.cursor;
    if (n <= left) {
        context.state.cursor += n;
        return;
    }
    context.state.cursor = context.state.limit;
    if (context.state.macro_font != nullptr)
        context.macro_overrun = true;
    else
        std::fseek(dvi_file.stream, n - left, SEEK_CUR);
}

// The text lies in a buffer of the context that the next special overwrites, so a device that
// wants to keep it has to copy it.
const char* read_special(DrawContext& context, std::uint32_t length) {
    std::vector<char>& special_buffer = context.special_buffer;
    // The buffer grows with the bytes actually there, so a damaged length cannot ask for
    // gigabytes; a special cut short by the end of the file or of a macro keeps what exists.
    std::size_t copied = 0;
    while (copied < length) {
        if (context.state.cursor >= context.state.limit) {
            if (context.state.macro_font != nullptr) {
                context.macro_overrun = true;
                break;
            }
            std::uint8_t* buffer = context.dvi_buffer.data();
            std::size_t count = std::fread(buffer, 1, DVI_BUFFER_SIZE, dvi_file.stream);
            context.state.cursor = buffer;
            context.state.limit = buffer + count;
            if (count == 0) break;
        }
        std::size_t chunk =
            std::min<std::size_t>(length - copied, context.state.limit - context.state.cursor);
        // The extra byte holds the terminating zero written after the loop. The buffer is not made
        // smaller, so later specials reuse its room.
        if (special_buffer.size() < copied + chunk + 1) special_buffer.resize(copied + chunk + 1);
        std::copy(context.state.cursor, context.state.cursor + chunk,
                  special_buffer.begin() + copied);
        context.state.cursor += chunk;
        copied += chunk;
    }
    special_buffer[copied] = '\0';
    return special_buffer.data();
}

// Looks n up in the tables of the state, which set_macro swaps for those of the virtual font; the
// same number can thus mean different fonts on the page and in a macro. Numbers below slot_count
// index the slots, larger ones are searched for in the overflow list. The setter is copied into
// the state, where interpret calls it for each character.
void select_font(DrawContext& context, std::uint32_t n) {
    Font* font = nullptr;
    if (n < static_cast<std::uint32_t>(context.state.slot_count)) {
        font = context.state.slots[n];
    } else if (context.state.overflow != nullptr) {
        for (const FontPair& pair : *context.state.overflow)
            if (pair.number == n) {
                font = pair.font;
                break;
            }
    }
    if (font == nullptr) interpreter_error(context, "non-existent font #%d", static_cast<int>(n));
    if (font->setter == nullptr)
        interpreter_error(context, "No procedure to set font #%d", static_cast<int>(n));
    context.state.font = font;
    context.state.setter = font->setter;
}

namespace {
// The glyph deadline of a run (ovelo-render's thumbnails); set once before drawing, read by the
// drawing thread only.
bool glyph_deadline_set = false;
// Meaningful only while glyph_deadline_set is true.
std::chrono::steady_clock::time_point glyph_deadline;
bool glyph_deadline_told = false;

// The message is printed once for each deadline set, however many characters are asked for
// afterwards.
bool glyph_time_is_up() {
    if (!glyph_deadline_set || std::chrono::steady_clock::now() < glyph_deadline) return false;
    if (!glyph_deadline_told)
        std::fprintf(stderr, "%s: no time left to draw the rest of the characters\n",
                     viewer_program_name());
    glyph_deadline_told = true;
    return true;
}
} // namespace

// Zero or a negative number of seconds removes the deadline. The steady clock keeps a change of
// the system time from moving it.
void set_glyph_deadline(double seconds) {
    glyph_deadline_set = seconds > 0;
    glyph_deadline_told = false;
    if (glyph_deadline_set)
        glyph_deadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds));
}

// Sets one character of a bitmap font. In a reversed segment h moves before drawing, otherwise
// after it: with h = 30, direction -1 and an advance of 10, the glyph is drawn at 20 and h stays
// 20. PUT1 puts h back to 30.
void set_glyph(DrawContext& context, int command, int code) {
    Font& font = *context.state.font;
    if (glyph_time_is_up()) {
        // Placed only; a character the font lacks moves nothing, as below.
        if (static_cast<std::size_t>(code) >= font.glyphs.size()) return;
        // The advance comes straight from the glyph table, without asking for the glyph itself, so
        // whatever follows on the line keeps its place after the deadline.
        const Glyph& g = font.glyphs[code];
        if (g.file_offset == 0 || g.file_offset == -1) return;
        if (command != PUT1)
            context.state.h = add(context.state.h, context.state.direction > 0
                                                       ? static_cast<std::int64_t>(g.advance)
                                                       : -static_cast<std::int64_t>(g.advance));
        return;
    }
    // Only a glyph drawn now needs its pixels: the background pass and the scan of a reflected
    // segment only move along it, and the device asks for the pixels it places.
    bool drawn = !reflect_scan_running(context) && foreground_pass;
    std::int32_t advance;
    {
        // The block ends the life of this glyph before the device asks for the same character on
        // its own; only the advance is carried out of it.
        ReadyGlyph g =
            glyph_for_view(font, code, GlyphView{shrink(), option_values.grey, drawn, false});
        if (!g) return;
        advance = g.advance;
    }
    std::int32_t kept = context.state.h;
    if (context.state.direction < 0)
        context.state.h = add(context.state.h, -static_cast<std::int64_t>(advance));
    if (drawn && context.device->glyph != nullptr)
        context.device->glyph(context, font, code, current_pixel_column(context),
                              context.state.row);
    if (command == PUT1)
        context.state.h = kept;
    else if (context.state.direction > 0)
        context.state.h = add(context.state.h, advance);
}

// Runs the DVI code of a virtual character as a nested interpret call with the virtual font's
// tables and conversion. The whole state is saved and restored around it, so the character's own
// movements do not leak out and the caller advances by the macro's width alone. SET and PUT and
// both directions work as in set_glyph.
void set_macro(DrawContext& context, int command, int code) {
    Font& font = *context.state.font;
    // Gives a code beyond the table an entry, so that the report of an undefined character can be
    // marked there as for any other code.
    if (code > font.max_char || static_cast<std::size_t>(code) >= font.macros.size())
        resize_macro_table(font, std::max(code, static_cast<int>(font.max_char)));
    Macro& m = font.macros[code];
    if (m.start == &reported_marker) return;
    if (m.start == nullptr) {
        if (!option_values.hushLostChars)
            std::fprintf(stderr, "Character %d not defined in font %s\n", code, font.name.c_str());
        // A non-null start tells this entry from an unreported one, so the message for this code
        // appears once.
        m.start = m.end = &reported_marker;
        return;
    }
    std::int32_t kept = context.state.h;
    if (context.state.direction < 0)
        context.state.h = add(context.state.h, -static_cast<std::int64_t>(m.advance));
    // The scan of a reflected segment needs the width alone, so the macro's body is not run. This
    // also matters because interpret resets reflect_scan_depth, which would cut a running scan
    // short.
    if (!reflect_scan_running(context)) {
        if (context.macro_depth >= MAX_MACRO_DEPTH || ++context.macro_runs > MAX_MACRO_RUNS)
            interpreter_error(context, "virtual character macros nested too deeply");
        DrawState saved = context.state;
        context.state.w = context.state.x = context.state.y = context.state.z = 0;
        context.state.slot_count = VF_SLOT_COUNT;
        context.state.slots = font.vf_slots.data();
        context.state.overflow = &font.vf_overflow;
        context.state.cursor = m.start;
        context.state.limit = m.end;
        // Done for the outermost macro only, and before macro_font is set: in a nested one the
        // saved cursor already points into macro bytes and would spoil stream_position.
        if (context.state.macro_font == nullptr) {
            context.page_cursor = saved.cursor;
            context.page_limit = saved.limit;
        }
        context.state.macro_font = &font;
        context.macro_overrun = false;
        ++context.macro_depth;
        interpret(context, context.depth, font.conversion);
        --context.macro_depth;
        // A macro of 5 bytes has to leave the cursor at start + 6, one past its end through the
        // implied EOP. An EOP among its bytes leaves it short, and operands read beyond the end
        // push it further. A skip or special that ran over looks regular to this test, hence the
        // flag, and a scan still running means an SREFL without its EREFL.
        if (context.state.cursor != m.end + 1 || context.macro_overrun ||
            reflect_scan_running(context))
            interpreter_error(context, "virtual character macro does not end correctly");
        context.state = saved;
    }
    if (command == PUT1)
        context.state.h = kept;
    else if (context.state.direction > 0)
        context.state.h = add(context.state.h, m.advance);
}

// The setter in force until a font is selected. A virtual character may set characters at once and
// then gets the first font of its virtual font; on the page itself this is an error. The state is
// updated too, so the following characters go directly to that font's setter.
void set_without_font(DrawContext& context, int command, int code) {
    Font* macro_font = context.state.macro_font;
    if (macro_font == nullptr || macro_font->first_font == nullptr)
        interpreter_error(context, "attempt to set character of unknown font");
    Font* first = macro_font->first_font;
    context.state.font = first;
    context.state.setter = first->setter;
    context.state.setter(context, command, code);
}

// Carries out commands until the EOP of a page or the implied one of a macro. base is the stack
// depth on entry, and EOP demands that depth again. Font, setter and direction start afresh here,
// so a caller that needs its own has to restore them, as set_macro does.
void interpret(DrawContext& context, std::size_t base, double conversion) {
    context.state.font = nullptr;
    context.state.setter = set_without_font;
    context.state.direction = 1;
    context.reflect_scan_depth = -1;
    ReflectionState reflection{};
    // With specials_only set, characters and font changes are read but not carried out. Characters
    // then do not advance h, while rules, movements and specials still take effect.
    const bool characters = !context.specials_only;
    const bool trace = characters && (debug_flags & DBG_DVI) != 0;

    for (;;) {
        int c = next_byte(context);
        if (trace) trace_command(context, c);
        if (c < SET1) {
            if (characters) context.state.setter(context, c, c);
            continue;
        }
        if (c >= FNT_NUM_0 && c < FNT1) {
            if (characters) select_font(context, static_cast<std::uint32_t>(c - FNT_NUM_0));
            continue;
        }
        switch (c) {
        case SET1:
        case PUT1: {
            // The operand is read whether or not characters are set; left in place, it would be
            // taken for the next opcode.
            int code = next_byte(context);
            if (characters) context.state.setter(context, c, code);
            break;
        }
        case SET_RULE: {
            std::int32_t a = read_signed_number(context, 4);
            std::int32_t b = convert(read_signed_number(context, 4), conversion);
            if (a > 0 && b > 0 && !reflect_scan_running(context))
                draw_rule(context, ceil_shrunk(convert(a, conversion)), ceil_shrunk(b));
            // The movement uses the exact width, not the pixels drawn, so rounding does not add up
            // along a line. It also happens for a rule without height, which draws nothing but
            // still takes up its width.
            context.state.h =
                add(context.state.h, static_cast<std::int64_t>(context.state.direction) * b);
            break;
        }
        case PUT_RULE: {
            std::int32_t a = convert(read_signed_number(context, 4), conversion);
            std::int32_t b = convert(read_signed_number(context, 4), conversion);
            if (a > 0 && b > 0 && !reflect_scan_running(context))
                draw_rule(context, ceil_shrunk(a), ceil_shrunk(b));
            break;
        }
        case NOP:
            break;
        case BOP: {
            // Ten counters and the pointer to the previous page, 4 bytes each.
            skip_bytes(context, 44);
            // One and a half shrunk pixels. The whole one keeps the origin off column 0, where
            // paint_page draws the frame, and the half makes the later shift round to the nearest
            // pixel. At a shrink factor of 4 and no offset h is 393216, which gives column 1.
            double origin = 1.5 * shrink() * 65536;
            context.state.h = clamp_to_int32(x_offset_pixels * 65536.0 + origin);
            context.state.v = clamp_to_int32(y_offset_pixels * 65536.0 + origin);
            context.state.row = row_from_v(context.state.v);
            context.state.w = context.state.x = context.state.y = context.state.z = 0;
            if (context.state.macro_font == nullptr && context.device->begin_page != nullptr)
                context.device->begin_page(context, context.page);
            break;
        }
        case EOP:
            if (context.depth != base) interpreter_error(context, "stack not empty at EOP");
            if (context.state.macro_font == nullptr && context.device->end_page != nullptr)
                context.device->end_page(context, context.page);
            return;
        case PUSH:
            // The hooks run after the stack operation, so on a pop the device already sees the
            // restored position.
            push_frame(context);
            if (context.device->push != nullptr) context.device->push(context);
            break;
        case POP:
            pop_frame(context, base);
            if (context.device->pop != nullptr) context.device->pop(context);
            break;
        case RIGHT1:
        case RIGHT1 + 1:
        case RIGHT1 + 2:
        case RIGHT1 + 3:
            context.state.h =
                add(context.state.h,
                    static_cast<std::int64_t>(context.state.direction) *
                        convert(read_signed_number(context, c - RIGHT1 + 1), conversion));
            break;
        case W0:
        case W0 + 1:
        case W0 + 2:
        case W0 + 3:
        case W0 + 4:
            // W0 moves by the stored distance again, while the four longer forms first replace it,
            // their distance from W0 being the number of operand bytes. X, Y and Z work in the
            // same way with registers of their own.
            if (c > W0) context.state.w = convert(read_signed_number(context, c - W0), conversion);
            context.state.h =
                add(context.state.h,
                    static_cast<std::int64_t>(context.state.direction) * context.state.w);
            break;
        case X0:
        case X0 + 1:
        case X0 + 2:
        case X0 + 3:
        case X0 + 4:
            if (c > X0) context.state.x = convert(read_signed_number(context, c - X0), conversion);
            context.state.h =
                add(context.state.h,
                    static_cast<std::int64_t>(context.state.direction) * context.state.x);
            break;
        case DOWN1:
        case DOWN1 + 1:
        case DOWN1 + 2:
        case DOWN1 + 3:
            // Vertical movements take no account of the direction: reflection mirrors horizontally
            // only.
            context.state.v = add(context.state.v,
                                  convert(read_signed_number(context, c - DOWN1 + 1), conversion));
            context.state.row = row_from_v(context.state.v);
            break;
        case Y0:
        case Y0 + 1:
        case Y0 + 2:
        case Y0 + 3:
        case Y0 + 4:
            if (c > Y0) context.state.y = convert(read_signed_number(context, c - Y0), conversion);
            context.state.v = add(context.state.v, context.state.y);
            context.state.row = row_from_v(context.state.v);
            break;
        case Z0:
        case Z0 + 1:
        case Z0 + 2:
        case Z0 + 3:
        case Z0 + 4:
            if (c > Z0) context.state.z = convert(read_signed_number(context, c - Z0), conversion);
            context.state.v = add(context.state.v, context.state.z);
            context.state.row = row_from_v(context.state.v);
            break;
        case FNT1:
        case FNT1 + 1:
        case FNT1 + 2:
        case FNT1 + 3: {
            std::uint32_t n = read_number(context, c - FNT1 + 1);
            if (characters) select_font(context, n);
            break;
        }
        case XXX1:
        case XXX1 + 1:
        case XXX1 + 2:
        case XXX1 + 3: {
            std::uint32_t length = read_number(context, c - XXX1 + 1);
            if (length > 0) {
                // The text is read even when the device has no hook for it, because the cursor has
                // to pass it.
                const char* text = read_special(context, length);
                if (context.device->special != nullptr)
                    context.device->special(context, text, current_pixel_column(context),
                                            context.state.row);
            }
            break;
        }
        case FNT_DEF1:
        case FNT_DEF1 + 1:
        case FNT_DEF1 + 2:
        case FNT_DEF1 + 3: {
            skip_bytes(context, c - FNT_DEF1 + 1 + 12); // number, checksum, scale, design size
            // The two lengths, of the area and of the name, are followed by both strings, which
            // are skipped together. Nothing is declared here: select_font relies on tables filled
            // beforehand.
            int a = next_byte(context);
            int l = next_byte(context);
            skip_bytes(context, a + l);
            break;
        }
        case PRE:
        case POST:
        case POST_POST:
            interpreter_error(context, "shouldn't happen: %s encountered", opcode_name(c));
        case SREFL:
            begin_reflection(context, reflection);
            break;
        case EREFL:
            end_reflection(context, reflection, base);
            break;
        default: // 129..131, 134..136, 252..255
            interpreter_error(context, "unknown op-code %d", c);
        }
    }
}

// Interprets one page for a device; a page number out of range does nothing. The context keeps a
// pointer to the device, so the device must live at least as long as the run.
void run_page(DrawContext& context, int page, const Device& device) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) return;
    std::fseek(dvi_file.stream, static_cast<long>(dvi_file.page_offsets[page]), SEEK_SET);
    context.state.h = context.state.v = context.state.w = context.state.x = context.state.y =
        context.state.z = 0;
    context.state.row = 0;
    context.state.slot_count = DVI_SLOT_COUNT;
    context.state.slots = dvi_file.font_slots.data();
    context.state.overflow = &dvi_file.font_overflow;
    // Marks the buffer as empty, so that the first byte comes from the offset just sought and not
    // from an earlier page.
    context.state.cursor = context.state.limit = context.dvi_buffer.data();
    context.state.macro_font = nullptr;
    context.device = &device;
    context.page = page;
    context.depth = 0;
    context.macro_depth = 0;
    // The budget of macro runs counts per page, so a long document does not use it up.
    context.macro_runs = 0;
    DrawingScope scope(context);
    interpret(context, 0, dvi_file.conversion);
}

bool paper_frame_drawn = true;

// Draws one pass of the current page; foreground_pass, set by the caller, says which. The
// background pass fills the paper and the foreground pass adds the frame, and both may run the
// page's commands. In the background pass set_glyph moves along the characters without drawing
// them, while rules and specials still reach the device.
void paint_page(DrawContext& context) {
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
        // In window coordinates: the page's far edges less the base, cut to the part being
        // painted. A page 336 wide with a base of 100 is filled up to 236. When the page lies
        // outside that part the rectangle comes out empty or inverted and the test below skips it.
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
        // Rounded up, plus 2 pixels for the two border lines: a paper width of 1000 at a factor of
        // 3 gives 334 + 2 = 336.
        int frame_width = (dvi_file.paper_width + s - 1) / s + 2;
        int frame_height = (dvi_file.paper_height + s - 1) / s + 2;
        int x = -base_x, y = -base_y;
        // Each edge leaves out one corner that its neighbour paints, so no pixel of the frame is
        // painted twice. In a frame 5 wide the top line covers columns 0 to 3 and the right line
        // takes column 4.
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
        run_page(context, current_page, raster_device);

    // Comes last, so the grid lies over the page. Its unit is rounded up to shrunk pixels: 300 at
    // a factor of 8 gives 38.
    if (grid_mode > 0) Put_grid(target_window, (grid_unit + s - 1) / s, draw_dc, draw_dc, draw_dc);
}
