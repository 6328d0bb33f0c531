// SPDX-License-Identifier: MIT
// The dvips font map and encoding readers, and the map the viewer reads once.
#include "viewer/raster/outline/font_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include <kpathsea/kpathsea.h>
#undef fopen
#undef fclose

#include "platform/runtime/files.h"
#include "viewer/config/config_file.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/outline/face_cache.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The whole word must be a number: "8r" stops at 'r' and gives nullopt, as does an empty word.
// from_chars does not take a leading '+', so it is removed first.
std::optional<double> parse_number(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The words are views into text and stay valid only as long as its characters do.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (is_blank(text[i]) || text[i] == '\n'))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !is_blank(text[i]) && text[i] != '\n')
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The PostScript instructions of one quoted string. Returns the problem, or empty.
std::string apply_instructions(std::string_view text, FontMapEntry& entry) {
    // PostScript puts the operand before its operator, so the latest number is held until the next
    // word. In "0.167 SlantFont" the first word sets number to 0.167 and the second stores it in
    // entry.slant.
    bool have_number = false;
    double number = 0;
    for (std::string_view word : words_of(text)) {
        if (word == "SlantFont" || word == "ExtendFont") {
            // Any other word in between clears the number, so "0.5 foo SlantFont" is refused.
            if (!have_number) return std::string(word) + " without a number";
            // A font squeezed to nothing or mirrored is no font.
            if (word == "ExtendFont" && !(number > 0.01 && number < 100))
                return "ExtendFont out of range";
            // The range is tested in negated form so that a NaN, which from_chars can produce,
            // fails it too.
            if (word == "SlantFont" && !(number > -10 && number < 10))
                return "SlantFont out of range";
            (word == "SlantFont" ? entry.slant : entry.extend) = number;
            // The number is used up; a second operator needs one of its own.
            have_number = false;
        } else {
            // Encoding names before ReEncodeFont and anything dvips passes on untouched.
            std::optional<double> value = parse_number(word);
            have_number = value.has_value();
            number = value.value_or(0);
        }
    }
    return {};
}

// One map line; returns the problem, or empty. A comment or blank line leaves the name empty.
std::string parse_map_line(std::string_view line, FontMapEntry& entry) {
    // On a problem the entry may be partly filled, so the caller has to drop it.
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    if (i == line.size() || std::string_view("%*#;").find(line[i]) != std::string_view::npos)
        return {};
    int plain_words = 0;
    while (i < line.size()) {
        char c = line[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return "unterminated quoted instructions";
            // The text between the quotes is handed over without them. A line may hold several
            // quoted strings, each adding to the same entry.
            std::string problem = apply_instructions(line.substr(i + 1, close - i - 1), entry);
            if (!problem.empty()) return problem;
            i = close + 1;
            continue;
        }
        if (c == '<') {
            ++i;
            bool encoding = false;
            // A second '<' is skipped without effect, while '[' marks the file as an encoding
            // whatever its extension. "<[8r.enc" and "<8r.enc" therefore both fill encoding_file,
            // and "<<utmr8a.pfb" fills font_file.
            if (i < line.size() && (line[i] == '<' || line[i] == '[')) encoding = line[i++] == '[';
            while (i < line.size() && is_blank(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !is_blank(line[i]))
                ++i;
            std::string_view file = line.substr(start, i - start);
            if (file.empty()) return "'<' without a file name";
            if (encoding || ends_with(file, ".enc")) {
                // An empty field means not yet given, so a repeated file of either kind is
                // reported instead of replacing the first.
                if (!entry.encoding_file.empty()) return "two encoding files";
                entry.encoding_file = file;
            } else {
                if (!entry.font_file.empty()) return "two font files";
                entry.font_file = file;
            }
            continue;
        }
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '"' && line[i] != '<')
            ++i;
        std::string_view word = line.substr(start, i - start);
        // Position decides the meaning: in "ptmr8r Times-Roman 4 <8r.enc" the first word is the
        // TeX name, the second the PostScript name, and 4 is accepted and ignored. A number in
        // second place leaves ps_name empty but still counts as that word.
        if (plain_words == 0)
            entry.tex_name = word;
        else if (plain_words == 1 && !parse_number(word))
            entry.ps_name = word;
        else if (!parse_number(word)) // pdfTeX's font flags are numbers
            return "unexpected word '" + std::string(word) + "'";
        ++plain_words;
    }
    // A line with only files or instructions ends here as an error. An empty name returned without
    // a problem therefore means a blank or comment line, which parse_font_map relies on.
    if (entry.tex_name.empty()) return "no TeX font name";
    return {};
}

} // namespace

std::vector<FontMapEntry> parse_font_map(std::string_view text, std::string_view file_name,
                                         std::vector<std::string>& messages) {
    std::vector<FontMapEntry> entries;
    // Maps each TeX name to its position in entries, so a later line overwrites the earlier one in
    // place and the result keeps the order of first appearance.
    std::map<std::string, std::size_t, std::less<>> index;
    int line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this passes the end of text by one, which still ends
        // the loop.
        pos = end + 1;
        ++line_number;
        FontMapEntry entry;
        std::string problem = parse_map_line(line, entry);
        // Only this line is lost: an earlier valid entry for the same font stays in force.
        if (!problem.empty()) {
            messages.push_back(std::string(file_name) + ":" + std::to_string(line_number) + ": " +
                               problem + "; line skipped");
            continue;
        }
        if (entry.tex_name.empty()) continue;
        // The key is a copy of the name made before entry is moved from below.
        auto [it, fresh] = index.try_emplace(entry.tex_name, entries.size());
        if (fresh)
            entries.push_back(std::move(entry));
        else
            entries[it->second] = std::move(entry);
    }
    return entries;
}

std::optional<Encoding> parse_encoding(std::string_view text, std::string_view file_name,
                                       std::string& message) {
    int line = 1;
    std::size_t i = 0;
    // Both lambdas share line, which next_token advances as it passes newlines, so a message names
    // the line of the token just read, or the last line when the text ran out.
    auto fail = [&](const std::string& problem) -> std::optional<Encoding> {
        message = std::string(file_name) + ":" + std::to_string(line) + ": " + problem;
        return std::nullopt;
    };
    // The PostScript tokens we need: names, brackets and everything else as words.
    auto next_token = [&]() -> std::string_view {
        while (i < text.size()) {
            char c = text[i];
            if (c == '%') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            } else if (c == '\n') {
                ++line;
                ++i;
            } else if (is_blank(c) || c == '\0') {
                ++i;
            } else {
                break;
            }
        }
        // An empty token can only mean the end of the text, since every other path takes at least
        // one character.
        if (i == text.size()) return {};
        std::size_t start = i;
        if (text[i] == '[' || text[i] == ']' || text[i] == '{' || text[i] == '}') {
            ++i;
        } else {
            // Taking the first character unconditionally guarantees progress even on a delimiter
            // such as ')'. Because '/' also ends a word, "/A/B" splits into "/A" and "/B".
            ++i; // a leading slash belongs to the name
            while (i < text.size() && !is_blank(text[i]) && text[i] != '\n' &&
                   std::string_view("[]{}()<>/%").find(text[i]) == std::string_view::npos)
                ++i;
        }
        return text.substr(start, i - start);
    };

    Encoding encoding;
    std::string_view token = next_token();
    // The size test also covers the empty token, for which front() would be undefined.
    if (token.size() < 2 || token.front() != '/') return fail("no encoding name");
    encoding.name = token.substr(1);
    if (next_token() != "[") return fail("no '[' after the encoding name");
    int count = 0;
    for (;;) {
        token = next_token();
        if (token.empty()) return fail("the glyph array has no ']'");
        if (token == "]") break;
        if (token.size() < 2 || token.front() != '/')
            return fail("'" + std::string(token.substr(0, 40)) + "' in the glyph array");
        // Checked before the store, as glyph has exactly 256 slots, 0 to 255. Reading stops at
        // ']', so a trailing "def" is not examined.
        if (count == 256) return fail("more than 256 glyph names");
        encoding.glyph[count++] = token.substr(1);
    }
    if (count != 256) return fail(std::to_string(count) + " glyph names instead of 256");
    return encoding;
}

// --- The viewer's map ---------------------------------------------------------------------

namespace {

// Where a map line lies: the map file (in reading order) and the line's offset and number.
struct MapLine {
    std::size_t file = 0;
    std::size_t offset = 0;
    int number = 0;
};

struct MapState {
    bool read = false;
    bool enabled = true;
    // The maps' texts, kept whole, and their lines by TeX font name: a line is parsed when its
    // font is first looked for, not when the map is read (psfonts.map has thousands of lines
    // and a document uses a few).
    std::deque<std::pair<std::string, std::string>> maps; // (name, text); never moved
    std::unordered_map<std::string_view, std::vector<MapLine>> lines;
    std::map<std::string, std::optional<FontMapEntry>, std::less<>> entries; // parsed
    std::map<std::string, std::string, std::less<>> file_found; // outline path by TeX font name
    std::map<std::string, std::unique_ptr<Encoding>> encodings; // by file; null: unusable
};
MapState& map_state() {
    static MapState state;
    return state;
}

void report(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", viewer_program_name(), message.c_str());
}

// Enters every line of the newest map text under its TeX font name (the first word; a line
// that begins otherwise is parsed for it). Comments and blank lines are passed over.
void index_map_lines(MapState& state) {
    std::size_t file = state.maps.size() - 1;
    std::string_view text = state.maps.back().second;
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        std::size_t start = pos;
        pos = end + 1;
        ++number;
        std::size_t i = 0;
        while (i < line.size() && is_blank(line[i]))
            ++i;
        if (i == line.size() || std::string_view("%*#;").find(line[i]) != std::string_view::npos)
            continue;
        std::string_view name;
        if (line[i] == '"' || line[i] == '<') {
            // The name after the instructions: this line is parsed now to find it.
            FontMapEntry entry;
            std::string problem = parse_map_line(line, entry);
            std::size_t at = problem.empty() ? line.find(entry.tex_name) : std::string::npos;
            if (at == std::string_view::npos) {
                report(state.maps.back().first + ":" + std::to_string(number) + ": " +
                       (problem.empty() ? "no TeX font name" : problem) + "; line skipped");
                continue;
            }
            name = line.substr(at, entry.tex_name.size());
        } else {
            std::size_t e = i;
            while (e < line.size() && !is_blank(line[e]) && line[e] != '"' && line[e] != '<')
                ++e;
            name = line.substr(i, e - i);
        }
        state.lines[name].push_back(MapLine{file, start, number});
    }
}

void read_map_file(const char* name, bool must_exist) {
    char* path = kpse_find_file(name, kpse_fontmap_format, false);
    if (path == nullptr) {
        if (must_exist) report(std::string("can't find the font map ") + name);
        return;
    }
    std::string text;
    bool ok = read_small_file(path, text);
    std::free(path);
    if (!ok) {
        report(std::string("can't read the font map ") + name);
        return;
    }
    MapState& state = map_state();
    state.maps.emplace_back(name, std::move(text));
    index_map_lines(state);
}

// Without psfonts.map (updmap writes it outside the TeX tree, where a sandbox may hide it):
// every dvips map the tree holds, in the order of their paths; the first entry for a TeX font
// counts.
void read_tree_maps() {
    char* expanded = kpse_path_expand("$TEXMF/fonts/map/dvips//");
    if (expanded == nullptr) return;
    std::string dirs = expanded;
    std::free(expanded);
    std::vector<std::string> maps;
    std::size_t start = 0;
    while (start < dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d))
                if (ends_with(e->d_name, ".map")) maps.push_back(dir + "/" + e->d_name);
            closedir(d);
        }
    }
    std::sort(maps.begin(), maps.end());
    for (const std::string& path : maps) {
        std::string text;
        if (!read_small_file(path, text)) continue;
        std::vector<std::string> ignored; // not the user's map: its slips are not theirs to mend
        for (FontMapEntry& entry : parse_font_map(text, path, ignored))
            map_state().entries.try_emplace(entry.tex_name, std::move(entry));
    }
}

void read_maps() {
    MapState& state = map_state();
    if (state.read) return;
    state.read = true;
    std::optional<std::string> enabled = get_entry("Fonts", "outlineFonts");
    state.enabled = !(enabled && (*enabled == "false" || *enabled == "0" || *enabled == "no"));
    if (!state.enabled) return;
    if (char* found = kpse_find_file("psfonts.map", kpse_fontmap_format, false)) {
        std::free(found);
        read_map_file("psfonts.map", false);
    } else {
        read_tree_maps();
    }
    std::optional<std::string> extra = get_entry("Fonts", "fontMap");
    if (extra && !extra->empty()) read_map_file(extra->c_str(), true);
}

// The font's entry from its lines: the last that parses (later maps, then later lines, win);
// each malformed one met on the way is reported and skipped.
std::optional<FontMapEntry> parse_entry(MapState& state, std::string_view tex_name) {
    auto it = state.lines.find(tex_name);
    if (it == state.lines.end()) return std::nullopt;
    for (auto line = it->second.rbegin(); line != it->second.rend(); ++line) {
        std::string_view text = state.maps[line->file].second;
        std::size_t end = text.find('\n', line->offset);
        if (end == std::string_view::npos) end = text.size();
        FontMapEntry entry;
        std::string problem = parse_map_line(text.substr(line->offset, end - line->offset), entry);
        if (problem.empty()) return entry;
        report(state.maps[line->file].first + ":" + std::to_string(line->number) + ": " + problem +
               "; line skipped");
    }
    return std::nullopt;
}

} // namespace

bool outline_fonts_enabled() {
    read_maps();
    return map_state().enabled;
}

const FontMapEntry* find_font_map_entry(std::string_view tex_name) {
    read_maps();
    MapState& state = map_state();
    auto it = state.entries.find(tex_name);
    if (it == state.entries.end())
        it = state.entries.emplace(std::string(tex_name), parse_entry(state, tex_name)).first;
    if (!it->second || it->second->font_file.empty()) return nullptr;
    return &*it->second;
}

// The extension picks the kpathsea format and is compared case-sensitively; anything unrecognised
// is searched as Type 1. This searches on each call, while has_outline_font keeps the answer.
std::string find_outline_file(const FontMapEntry& entry) {
    std::string_view file = entry.font_file;
    kpse_file_format_type format = kpse_type1_format;
    if (ends_with(file, ".otf"))
        format = kpse_opentype_format;
    else if (ends_with(file, ".ttf") || ends_with(file, ".ttc"))
        format = kpse_truetype_format;
    char* path = kpse_find_file(entry.font_file.c_str(), format, false);
    if (path == nullptr) return {};
    std::string found = path;
    std::free(path);
    return found;
}

namespace {
// The outline file of the font, looked for once; empty when there is none.
const std::string& outline_path(std::string_view tex_name) {
    static const std::string none;
    const FontMapEntry* entry = find_font_map_entry(tex_name);
    if (entry == nullptr) return none;
    auto [it, fresh] = map_state().file_found.try_emplace(std::string(tex_name));
    if (fresh) it->second = find_outline_file(*entry);
    return it->second;
}
} // namespace

bool has_outline_font(std::string_view tex_name) {
    return !outline_path(tex_name).empty();
}

void open_outline_ahead(std::string_view tex_name) {
    const std::string& path = outline_path(tex_name);
    if (!path.empty()) open_face_ahead(path);
}

const Encoding* find_encoding(const std::string& file_name) {
    auto& encodings = map_state().encodings;
    auto it = encodings.find(file_name);
    if (it != encodings.end()) return it->second.get();
    // This creates a null entry at once. Each failure below returns with it still null, so the
    // next call for the same name finds it above and returns nullptr without a second message.
    std::unique_ptr<Encoding>& slot = encodings[file_name];
    char* path = kpse_find_file(file_name.c_str(), kpse_enc_format, false);
    if (path == nullptr) {
        report("can't find the encoding file " + file_name);
        return nullptr;
    }
    std::string text;
    bool ok = read_small_file(path, text);
    std::free(path);
    if (!ok) {
        report("can't read the encoding file " + file_name);
        return nullptr;
    }
    std::string message;
    std::optional<Encoding> encoding = parse_encoding(text, file_name, message);
    if (!encoding) {
        report(message + "; encoding not used");
        return nullptr;
    }
    // The encoding lives on the heap under the map's ownership, so the returned pointer survives
    // later insertions and ends with release_font_maps.
    slot = std::make_unique<Encoding>(std::move(*encoding));
    return slot.get();
}

bool read_small_file(const std::string& path, std::string& text) {
    // Never blocks: a FIFO in a font directory cannot stall the viewer.
    int fd = runtime::open_regular_file(path.c_str());
    if (fd < 0) return false;
    struct stat st {};
    // Files over 64 MiB (67108864 bytes) are refused before any memory is taken for them; one of
    // exactly that size passes.
    if (::fstat(fd, &st) != 0 || st.st_size > (64 << 20)) {
        ::close(fd);
        return false;
    }
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    // A read may deliver fewer bytes than asked for, so the loop continues from done.
    while (done < text.size()) {
        ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // If the file shrank after fstat, this cuts off the zero bytes that were never filled.
    text.resize(done);
    return true;
}

void release_font_maps() {
    // The fresh state has read false, which makes the next lookup load everything again. Entry and
    // encoding pointers handed out earlier are dangling after this.
    map_state() = MapState{};
}
