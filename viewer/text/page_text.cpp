// SPDX-License-Identifier: MIT
// The text device, the fonts' text facts and the assembly of a page's words and lines.
#include "viewer/text/page_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/runtime/files.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/interpreter.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/glyph.h"
#include "viewer/raster/macro.h"
#include "viewer/raster/outline/font_map.h"
#include "viewer/text/glyph_unicode.h"
#include "viewer/text/tfm_facts.h"

// kpathsea after the standard headers: its macros clash with <locale>.
#include <kpathsea/kpathsea.h>

namespace {

// What the text of a font needs to know: how its codes become text and its metrics.
struct FontText {
    std::string name;
    const Encoding* names = nullptr; // an outline font's encoding file, else none
    TexEncoding encoding = TexEncoding::unknown;
    std::optional<TfmFacts> tfm;
    std::array<bool, 256> undefined{}; // virtual characters found missing
    // Each code's text, made on first use.
    std::array<std::string, 256> texts;
    std::array<bool, 256> known{};
};

// By font name: the facts depend on the name alone, and Font records come and go with files.
std::map<std::string, std::unique_ptr<FontText>, std::less<>> font_texts;

std::optional<TfmFacts> read_tfm_facts(const std::string& name) {
    char* path = kpse_find_file(name.c_str(), kpse_tfm_format, false);
    if (path == nullptr) return std::nullopt;
    std::string bytes;
    bool read = read_small_file(path, bytes);
    std::free(path);
    if (!read) return std::nullopt;
    return parse_tfm_facts(bytes);
}

FontText& font_text(const Font& font) {
    auto found = font_texts.find(font.name);
    if (found != font_texts.end()) return *found->second;
    auto facts = std::make_unique<FontText>();
    facts->name = font.name;
    facts->tfm = read_tfm_facts(font.name);
    if (font.outline) {
        const FontMapEntry* entry = find_font_map_entry(font.name);
        if (entry != nullptr && !entry->encoding_file.empty())
            facts->names = find_encoding(entry->encoding_file);
    }
    facts->encoding =
        encoding_for_font(facts->tfm ? std::string_view(facts->tfm->coding_scheme) : "", font.name);
    return *font_texts.emplace(font.name, std::move(facts)).first->second;
}

const std::string& code_text(FontText& facts, int code) {
    static const std::string none;
    if (code < 0 || code > 255) return none;
    auto c = static_cast<std::size_t>(code);
    if (!facts.known[c]) {
        facts.texts[c] = facts.names != nullptr ? glyph_name_text(facts.names->glyph[c])
                                                : std::string(encoding_text(facts.encoding, code));
        facts.known[c] = true;
    }
    return facts.texts[c];
}

// One character as the page set it, before accents, spaces and lines.
struct SetChar {
    std::string text;
    std::int32_t h, v;          // the reference point
    std::int32_t width;         // the advance
    std::int32_t height, depth; // above and below the baseline
    std::int32_t quad;          // the font's, for spaces and lines
};

struct Collection {
    std::vector<SetChar> set;
    std::int32_t origin_h = 0, origin_v = 0;
    int macro_depth = 0; // inside a virtual character whose text is taken whole
    // The font of the last character and its facts: most characters are in the font before.
    const Font* last_font = nullptr;
    FontText* last_facts = nullptr;
};
// The collection of the drawing: the text device's state in its context.
Collection& collection_of(DrawContext& context) {
    return *static_cast<Collection*>(context.device_state);
}

// Positions of a damaged page may lie at the ends of the range: sums are taken wide and
// clamped.
std::int32_t clamped(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN + 1, INT32_MAX - 1));
}

std::int32_t scaled(const Font& font, std::int32_t fix) {
    double value = std::trunc(font.conversion * fix);
    return static_cast<std::int32_t>(std::clamp(value, -2e9, 2e9));
}

// A page of text holds a few thousand characters; a damaged or contrived page that sets
// millions is kept to its first ones, so that its text cannot take the memory.
constexpr std::size_t max_page_chars = 200000;

FontText& facts_of(Collection& collection, const Font& font) {
    if (collection.last_font != &font) {
        collection.last_font = &font;
        collection.last_facts = &font_text(font);
    }
    return *collection.last_facts;
}

void add_char(Collection& collection, const Font& font, FontText& facts, int code, std::int32_t h,
              std::int32_t v, std::int32_t advance) {
    if (collection.set.size() >= max_page_chars) return;
    const std::string& text = code_text(facts, code);
    if (text.empty()) return;
    SetChar c{text, h, v, advance, 0, 0, 0};
    constexpr std::int32_t em = 1 << 20; // the design size, when the metrics are missing
    if (facts.tfm && code >= 0 && code < 256) {
        c.height = scaled(font, facts.tfm->height[static_cast<std::size_t>(code)]);
        c.depth = scaled(font, facts.tfm->depth[static_cast<std::size_t>(code)]);
        c.quad = scaled(font, facts.tfm->quad > 0 ? facts.tfm->quad : em);
    } else {
        c.height = scaled(font, em * 7 / 10);
        c.depth = scaled(font, em * 2 / 10);
        c.quad = scaled(font, em);
    }
    if (c.width < 0) c.width = 0;
    collection.set.push_back(std::move(c));
}

void text_begin_page(DrawContext& context, int) {
    Collection& collection = collection_of(context);
    collection.origin_h = context.state.h;
    collection.origin_v = context.state.v;
}

void text_glyph(DrawContext& context, Font& font, int code, int, int) {
    Collection& collection = collection_of(context);
    if (collection.macro_depth > 0) return;
    add_char(collection, font, facts_of(collection, font), code, context.state.h, context.state.v,
             font.glyphs[static_cast<std::size_t>(code)].advance);
}

// The setter of a virtual font of known encoding while text is collected: the character is
// one character of text, whatever the fonts it is built of. Inside another such character it
// only sets.
void text_set_macro(DrawContext& context, int command, int code) {
    Font& font = *context.state.font;
    FontText& facts = facts_of(collection_of(context), font);
    bool defined = code >= 0 && static_cast<std::size_t>(code) < font.macros.size() &&
                   font.macros[static_cast<std::size_t>(code)].start != nullptr &&
                   !facts.undefined[static_cast<std::size_t>(code & 255)];
    if (!defined && code >= 0 && code < 256) facts.undefined[static_cast<std::size_t>(code)] = true;
    // A code the encoding leaves free (virtual fonts often add characters above it) is what
    // the fonts it sets say.
    if (!defined || code_text(facts, code).empty()) {
        set_macro(context, command, code);
        return;
    }
    Collection& collection = collection_of(context);
    std::int32_t h = context.state.h, v = context.state.v;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    {
        Depth inside(collection.macro_depth);
        set_macro(context, command, code);
    }
    if (collection.macro_depth > 0) return;
    std::int32_t advance = font.macros[static_cast<std::size_t>(code)].advance;
    add_char(collection, font, facts, code,
             context.state.direction < 0 ? clamped(std::int64_t{h} - advance) : h, v, advance);
}

const Device text_device = {text_begin_page, nullptr, text_glyph, nullptr,
                            nullptr,         nullptr, nullptr};

// The virtual fonts whose characters are taken whole get text_set_macro for as long as the
// page is read, and their own setter back afterwards.
class WholeVirtualCharacters {
  public:
    WholeVirtualCharacters() {
        for (Font* font = font_registry.get(); font != nullptr; font = font->next.get()) {
            if (font->setter != set_macro) continue;
            if (font_text(*font).encoding == TexEncoding::unknown) continue;
            font->setter = text_set_macro;
            changed_.push_back(font);
        }
    }
    ~WholeVirtualCharacters() {
        for (Font* font : changed_)
            if (font->setter == text_set_macro) font->setter = set_macro;
    }
    WholeVirtualCharacters(const WholeVirtualCharacters&) = delete;
    WholeVirtualCharacters& operator=(const WholeVirtualCharacters&) = delete;

  private:
    std::vector<Font*> changed_;
};

TextBox box_of(const SetChar& c, const Collection& collection) {
    std::int64_t h = static_cast<std::int64_t>(c.h) - collection.origin_h;
    std::int64_t v = static_cast<std::int64_t>(c.v) - collection.origin_v;
    TextBox box;
    box.left = clamped(h);
    box.right = clamped(h + c.width);
    box.top = clamped(v - c.height);
    box.bottom = clamped(v + c.depth);
    if (box.bottom <= box.top) box.bottom = box.top + 1;
    return box;
}

bool is_letter_text(std::string_view text) {
    return !text.empty() && combining_mark(text) == 0 && text != " " &&
           (static_cast<unsigned char>(text[0]) >= 0x80 ||
            std::isalpha(static_cast<unsigned char>(text[0])));
}

// An accent glyph whose middle lies over a letter next to it (TeX's \accent sets the accent
// first, then moves back; macros with \ooalign set the letter first) joins that letter.
void compose_accents(std::vector<SetChar>& set) {
    std::vector<SetChar> out;
    out.reserve(set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        SetChar& c = set[i];
        char32_t mark = combining_mark(c.text);
        if (mark != 0) {
            std::int64_t middle = static_cast<std::int64_t>(c.h) + c.width / 2;
            auto over = [middle](const SetChar& letter) {
                return middle >= letter.h &&
                       middle <= static_cast<std::int64_t>(letter.h) + letter.width;
            };
            if (i + 1 < set.size() && is_letter_text(set[i + 1].text) && over(set[i + 1])) {
                set[i + 1].text = compose(set[i + 1].text, mark);
                continue;
            }
            if (!out.empty() && is_letter_text(out.back().text) && over(out.back())) {
                out.back().text = compose(out.back().text, mark);
                continue;
            }
        }
        out.push_back(std::move(c));
    }
    set = std::move(out);
}

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void append_char(PageText& page, std::string_view text, const TextBox& box) {
    TextChar c;
    c.box = box;
    c.offset = static_cast<std::uint32_t>(page.text.size());
    c.length = static_cast<std::uint32_t>(text.size());
    page.text += text;
    page.chars.push_back(c);
}

// Splits a ligature's text ("ffi") into its letters, each with its share of the box.
void push_chars(PageText& page, const std::string& text, TextBox box) {
    std::size_t n = code_point_count(text);
    // A letter and its combining mark stay together.
    bool single =
        n <= 1 || combining_mark(text) != 0 || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) == 0xCC || static_cast<unsigned char>(c) == 0xCD;
        });
    if (single) {
        append_char(page, text, box);
        return;
    }
    std::int64_t width = static_cast<std::int64_t>(box.right) - box.left;
    std::size_t index = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        TextBox part = box;
        part.left = static_cast<std::int32_t>(box.left + width * static_cast<std::int64_t>(index) /
                                                             static_cast<std::int64_t>(n));
        part.right = static_cast<std::int32_t>(
            box.left + width * static_cast<std::int64_t>(index + 1) / static_cast<std::int64_t>(n));
        append_char(page, std::string_view(text).substr(start, end - start), part);
        ++index;
        start = end;
    }
}

void end_line(PageText& page, std::int32_t right, const TextBox& line) {
    TextBox box{right, line.top, right, line.bottom};
    append_char(page, "\n", box);
}

PageText assemble(Collection& collection) {
    std::vector<SetChar>& set = collection.set;
    compose_accents(set);
    PageText page;
    bool in_line = false;
    std::int32_t baseline = 0, line_quad = 0, last_right = 0, line_left = 0;
    TextBox line{};
    for (const SetChar& c : set) {
        TextBox box = box_of(c, collection);
        std::int32_t quad = std::max<std::int32_t>(c.quad, 1);
        if (in_line) {
            std::int32_t unit = std::max(quad, line_quad);
            std::int64_t gap = static_cast<std::int64_t>(box.left) - last_right;
            // The line's band: from three quarters of a quad above its baseline to a little
            // below it. A character whose box misses it (the next line down or up) begins a
            // line; scripts, large operators and their limits reach into it.
            std::int64_t band_top =
                static_cast<std::int64_t>(baseline) - std::int64_t{unit} * 3 / 4;
            std::int64_t band_bottom =
                static_cast<std::int64_t>(baseline) + std::int64_t{unit} * 3 / 20;
            std::int64_t top = static_cast<std::int64_t>(c.v) - c.height;
            std::int64_t bottom = static_cast<std::int64_t>(c.v) + c.depth;
            bool off_band = bottom <= band_top || top >= band_bottom;
            bool new_line = off_band || gap < -2 * static_cast<std::int64_t>(unit) ||
                            (gap < 0 && box.left < line_left && c.v != baseline);
            if (new_line) {
                end_line(page, last_right, line);
                in_line = false;
            } else if (gap * 100 > static_cast<std::int64_t>(unit) * 18) {
                TextBox space{last_right, line.top, box.left, line.bottom};
                append_char(page, " ", space);
            }
        }
        if (!in_line) {
            in_line = true;
            baseline = c.v;
            line_quad = quad;
            line_left = box.left;
            line = box;
        }
        line.top = std::min(line.top, box.top);
        line.bottom = std::max(line.bottom, box.bottom);
        if (box.left < line_left) line_left = box.left;
        push_chars(page, c.text, box);
        last_right = box.right;
    }
    if (in_line) end_line(page, last_right, line);
    return page;
}

std::vector<std::unique_ptr<PageText>> kept_pages;
std::int64_t kept_stamp = -1;
std::string kept_name;
const PageText empty_page;

} // namespace

PageText collect_page_text(int page) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) return {};
    // The window closes the file while it is inactive (a dialog over it): the file is read
    // through a stream of its own then, as long as it is the version whose pages are indexed.
    FILE* borrowed = nullptr;
    if (dvi_file.stream == nullptr) {
        if (dvi_file.suspend_state != 1 || dvi_file_changed_since_read()) return {};
        borrowed = runtime::fopen_regular_file(dvi_file.suspend_path.c_str());
        if (borrowed == nullptr) return {};
        dvi_file.stream = borrowed;
    }
    Collection collection;
    collection.set.reserve(4096);
    std::string fault;
    DrawContext context;
    context.device_state = &collection;
    // Glyphs reach a device only in the pass that draws them; nothing is drawn here.
    bool pass = foreground_pass;
    foreground_pass = true;
    {
        PageErrorContext errors;
        WholeVirtualCharacters whole;
        try {
            run_page(context, page, text_device);
        } catch (const PageError& error) {
            fault = "Page " + std::to_string(page + 1) + ": " + error.message;
            long offset = page_error_offset(context);
            if (!error.located && offset >= 0) fault += ", offset " + std::to_string(offset);
        } catch (const DocumentError& error) {
            fault = error.message;
        }
    }
    foreground_pass = pass;
    PageText text = assemble(collection);
    text.fault = std::move(fault);
    text.folded = text.text;
    for (char& c : text.folded)
        c = c == '\n' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (borrowed != nullptr) {
        fclose(borrowed); // kpathsea's fclose when its tracing is on
        dvi_file.stream = nullptr;
    }
    return text;
}

const PageText& page_text(int page) {
    if (page < 0 || page >= static_cast<int>(dvi_file.page_offsets.size())) return empty_page;
    // Another file, or the file read again: the kept texts are of pages that are gone.
    if (kept_pages.size() != dvi_file.page_offsets.size() ||
        kept_stamp != dvi_file.recorded_mtime || kept_name != dvi_file.name) {
        forget_page_text();
        kept_pages.resize(dvi_file.page_offsets.size());
        kept_stamp = dvi_file.recorded_mtime;
        kept_name = dvi_file.name;
    }
    auto& kept = kept_pages[static_cast<std::size_t>(page)];
    if (!kept) kept = std::make_unique<PageText>(collect_page_text(page));
    return *kept;
}

void forget_page_text() {
    kept_pages.clear();
    font_texts.clear();
}

int text_view_x(std::int32_t x, int shrink) {
    int s = shrink > 0 ? shrink : 1;
    double h = x + x_offset_pixels * 65536.0 + 1.5 * s * 65536;
    return static_cast<int>(std::floor(h / (65536.0 * s)));
}

int text_view_y(std::int32_t y, int shrink) {
    int s = shrink > 0 ? shrink : 1;
    double v = y + y_offset_pixels * 65536.0 + 1.5 * s * 65536;
    return static_cast<int>(std::floor(v / (65536.0 * s)));
}

std::size_t char_at_offset(const PageText& text, std::size_t offset) {
    if (text.chars.empty()) return 0;
    auto after =
        std::upper_bound(text.chars.begin(), text.chars.end(), offset,
                         [](std::size_t value, const TextChar& c) { return value < c.offset; });
    if (after == text.chars.begin()) return 0;
    return static_cast<std::size_t>(after - text.chars.begin()) - 1;
}

std::string text_between(const PageText& text, std::size_t first, std::size_t end) {
    end = std::min(end, text.chars.size());
    std::string result;
    for (std::size_t i = first; i < end; ++i)
        result += char_text(text, text.chars[i]);
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}
