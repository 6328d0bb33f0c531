// SPDX-License-Identifier: MIT
#include "viewer/links/links.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace links {

namespace {

bool is_space(char c) {
    // The set is fixed and includes the NUL byte, which PostScript counts as white space;
    // std::isspace would not match it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// PostScript's delimiters end a name.
bool is_delimiter(char c) {
    return is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == '/' || c == '%';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    // substr cuts the prefix length down to what s has, so a text shorter than the prefix compares
    // unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// Returns s.size() when nothing but spaces is left, so callers check the index before they read
// there.
std::size_t skip_spaces(std::string_view s, std::size_t i) {
    while (i < s.size() && is_space(s[i]))
        ++i;
    return i;
}

// A string "( ... )" with balanced parentheses and backslash escapes, from s[i] == '('.
std::optional<std::string> literal_string(std::string_view s, std::size_t& i) {
    std::string out;
    // Counts open parentheses. The outermost pair is left out of the result and inner pairs are
    // kept: "(a(b)c)" gives a(b)c.
    int depth = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        // A backslash that is the last character has nothing to escape; it falls through, and the
        // string ends as unterminated.
        if (c == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case '\n':
                break; // a line continued
            default:
                if (e >= '0' && e <= '7') {
                    int v = 0, n = 0;
                    // Up to three octal digits make one byte: "\101" is 1 * 64 + 0 * 8 + 1 = 65,
                    // an 'A'. Larger values keep their low eight bits, so "\777" gives 255.
                    while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                        v = v * 8 + (s[i] - '0');
                        ++i;
                        ++n;
                    }
                    // The loop above stopped one past the last digit, and the for loop's own ++i
                    // would skip a character without this step back.
                    --i;
                    out += static_cast<char>(v & 0xFF);
                } else {
                    out += e;
                }
            }
            continue;
        }
        if (c == '(') {
            if (depth++ > 0) out += c;
            continue;
        }
        if (c == ')') {
            if (--depth == 0) {
                // On success i is left just past the closing parenthesis.
                ++i;
                return out;
            }
            out += c;
            continue;
        }
        out += c;
    }
    return std::nullopt; // unterminated
}

// A hexadecimal string "<...>" from s[i] == '<' (not a dictionary's "<<").
std::optional<std::string> hex_string(std::string_view s, std::size_t& i) {
    std::string out;
    // The first digit of a pair waits here; -1 means none is waiting.
    int half = -1;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '>') {
            // An odd last digit is taken as if a 0 followed: "<414>" gives the bytes 0x41 and
            // 0x40.
            if (half >= 0) out += static_cast<char>(half << 4);
            ++i;
            return out;
        }
        if (is_space(c)) continue;
        // One character that is neither a digit nor a space rejects the whole string, and
        // pdfmark_string then tries the key's next occurrence.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        int v = std::isdigit(static_cast<unsigned char>(c))
                    ? c - '0'
                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (half < 0) {
            half = v;
        } else {
            out += static_cast<char>(half << 4 | v);
            half = -1;
        }
    }
    return std::nullopt;
}

// Where the value after each "/key" (as a whole name) begins, in turn.
std::vector<std::size_t> key_values(std::string_view text, std::string_view key) {
    std::vector<std::size_t> found;
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
        std::size_t end = at + key.size();
        // The name must end here, so "/C" does not match the start of "/Color", while "/F(" does
        // count because a parenthesis ends a name.
        if (end < text.size() && !is_delimiter(text[end])) continue;
        // This may equal text.size() when the key comes last, so users of the result must allow
        // for a missing value.
        found.push_back(skip_spaces(text, end));
    }
    return found;
}

// The numbers of an array "[a b c ...]" at s[i]; nested arrays (a dash pattern) are skipped.
std::vector<double> number_array(std::string_view s, std::size_t i) {
    std::vector<double> out;
    // Anything but an array gives no numbers, which colour_of takes as no colour and the border
    // code as no width.
    if (i >= s.size() || s[i] != '[') return out;
    ++i;
    while (i < s.size()) {
        i = skip_spaces(s, i);
        if (i >= s.size() || s[i] == ']') break;
        if (s[i] == '[') {
            // For "[0 0 1 [3 3]]" the search goes on after the inner bracket, and the result is 0,
            // 0, 1.
            std::size_t close = s.find(']', i);
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        std::string word;
        while (i < s.size() && !is_delimiter(s[i]))
            word += s[i++];
        // A delimiter that starts no number, such as a parenthesis, is stepped over; without this
        // the loop would stay on it for good.
        if (word.empty()) {
            ++i;
            continue;
        }
        char* end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        // A word that is not wholly a number ends the array; the numbers before it are kept.
        if (end == word.c_str() || *end != '\0') break;
        out.push_back(v);
    }
    return out;
}

double number_at(std::string_view s, std::size_t i, double fallback) {
    std::string word;
    while (i < s.size() && !is_delimiter(s[i]))
        word += s[i++];
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // Unlike number_array, this accepts a word that merely begins with a number. The fallback also
    // covers an index at the end of s, where the word is empty.
    return end == word.c_str() ? fallback : v;
}

std::uint32_t colour_of(const std::vector<double>& c, bool& visible) {
    auto byte = [](double v) {
        // Clamping comes first so that an out-of-range component cannot spill into its neighbour's
        // byte. Adding 0.5 rounds: 0.5 gives 127.5 + 0.5 = 128.
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
    };
    visible = true;
    switch (c.size()) {
    case 0:
        visible = false; // no colour: transparent
        return 0;
    case 1:
        // One number is a grey, repeated in red, green and blue: 0.5 gives 0x808080.
        return byte(c[0]) * 0x010101u;
    case 4: {
        // Four numbers are cyan, magenta, yellow and black: 0 1 1 0 leaves red at 1 and the others
        // at 0, which is 0xFF0000.
        double k = c[3];
        return byte((1 - c[0]) * (1 - k)) << 16 | byte((1 - c[1]) * (1 - k)) << 8 |
               byte((1 - c[2]) * (1 - k));
    }
    default:
        // Red is in the high byte, as draw_link_borders unpacks it. With two numbers blue is 0;
        // beyond four, the first three count.
        return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c.size() > 2 ? c[2] : 0);
    }
}

// The ink boxes of one line overlap in height; the next line lies wholly below.
void add_ink(std::vector<Box>& lines, const Box& box) {
    if (box.right <= box.left || box.bottom <= box.top) return;
    if (!lines.empty()) {
        Box& last = lines.back();
        // Heights 10 to 20 and 15 to 25 merge into 10 to 25, and a box from 30 to 40 then starts a
        // new line. Boxes that merely touch stay apart. Comparing with the last line alone relies
        // on ink arriving line by line.
        if (std::min(last.bottom, box.bottom) > std::max(last.top, box.top)) {
            last.left = std::min(last.left, box.left);
            last.right = std::max(last.right, box.right);
            last.top = std::min(last.top, box.top);
            last.bottom = std::max(last.bottom, box.bottom);
            return;
        }
    }
    lines.push_back(box);
}

// The value of attribute `name` in an HTML tag's text ("a href=\"x\"" gives "x"); quotes are
// optional.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = 0; at + name.size() <= tag.size(); ++at) {
        bool word_start = at == 0 || is_space(tag[at - 1]);
        if (!word_start) continue;
        std::size_t k = 0;
        // The tag's letters are lowered but the name's are not, so `name` must be given in lower
        // case.
        while (k < name.size() && std::tolower(static_cast<unsigned char>(tag[at + k])) == name[k])
            ++k;
        if (k < name.size()) continue;
        std::size_t i = skip_spaces(tag, at + k);
        // The word is no attribute with a value here, perhaps a longer word that begins the same;
        // the search goes on.
        if (i >= tag.size() || tag[i] != '=') continue;
        i = skip_spaces(tag, i + 1);
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
            std::size_t close = tag.find(tag[i], i + 1);
            // With the closing quote missing, the value runs to the end of the tag.
            if (close == std::string_view::npos) close = tag.size();
            return std::string(tag.substr(i + 1, close - i - 1));
        }
        std::size_t end = i;
        while (end < tag.size() && !is_space(tag[end]) && tag[end] != '>')
            ++end;
        return std::string(tag.substr(i, end - i));
    }
    return std::nullopt;
}

bool has_scheme(std::string_view target) {
    std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // What stands before the first colon must look like a URL scheme: "mailto:x" passes, "a/b:c"
    // fails at the slash.
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(target[0])) != 0;
}

// What an href of hypertex names: "#name" here, a URL, or a file beside the document.
void set_target(Link& link, const std::string& href) {
    if (!href.empty() && href[0] == '#') {
        link.kind = LinkKind::destination;
        link.target = href.substr(1);
    } else if (has_scheme(href)) {
        link.kind = LinkKind::url;
        link.target = href;
    } else {
        link.kind = LinkKind::file;
        link.target = href;
    }
}

void html_special(LinkCollector& c, std::string_view text, double x, double y) {
    text = trimmed(text);
    // The shortest tag of use is "<a>", three characters.
    if (text.size() < 3 || text.front() != '<') return;
    std::string_view tag = text.substr(
        1, text.find('>') == std::string_view::npos ? std::string_view::npos : text.find('>') - 1);
    tag = trimmed(tag);
    auto lower_starts = [&](std::string_view word) {
        if (tag.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tag[i])) != word[i]) return false;
        // The word must end here, so "a" does not accept a tag such as "address".
        return tag.size() == word.size() || is_space(tag[word.size()]);
    };
    // The end tag turns the ink gathered since the href into the link's boxes. A link without ink
    // or without a target is dropped, since it could not be clicked or followed.
    if (lower_starts("/a")) {
        if (c.in_href) {
            c.href.boxes = c.ink_lines;
            if (!c.href.boxes.empty() && !c.href.target.empty())
                c.page.links.push_back(std::move(c.href));
        }
        c.in_href = false;
        c.href = Link{};
        return;
    }
    if (!lower_starts("a")) return;
    // A tag with both href and name is taken as a link, and its name is not recorded. A second
    // href before "</a>" replaces the open one.
    if (auto href = tag_attribute(tag, "href")) {
        c.in_href = true;
        c.href = Link{};
        set_target(c.href, *href);
        // hypertex has no borders: a link shows by its colour, if at all.
        c.ink_lines.clear();
        return;
    }
    if (auto name = tag_attribute(tag, "name"); name && !name->empty())
        c.page.destinations.push_back(Destination{*name, x, y});
}

void annotation(LinkCollector& c, std::string_view text) {
    Link link;
    // The first key with a non-empty string decides the kind: a destination in this document, then
    // a URL, then another file.
    if (std::string dest = pdfmark_string(text, "/Dest"); !dest.empty()) {
        link.kind = LinkKind::destination;
        link.target = dest;
    } else if (std::string uri = pdfmark_string(text, "/URI"); !uri.empty()) {
        link.kind = LinkKind::url;
        link.target = uri;
    } else if (std::string file = pdfmark_string(text, "/F"); !file.empty()) {
        // Another file (GoToR, Launch): named as a URL or by its path.
        link.kind = has_scheme(file) ? LinkKind::url : LinkKind::file;
        link.target = file;
    } else {
        return; // an action of another kind: nothing the viewer can follow
    }
    // The border: /Border [h v width], width 1 when not given; /BS's width and style win.
    link.border_width = 1;
    for (std::size_t at : key_values(text, "/Border")) {
        std::vector<double> b = number_array(text, at);
        // A later /Border overrides an earlier one, and an array of fewer than three numbers
        // leaves the width as it was. "[0 0 0]" gives width 0, for which draw_link_borders draws
        // nothing.
        if (b.size() >= 3) link.border_width = b[2];
    }
    for (std::size_t at : key_values(text, "/BS")) {
        // The search for /W and /S is limited to the dictionary, up to its ">>", so that the same
        // keys elsewhere in the pdfmark do not count.
        std::size_t end = text.find(">>", at);
        std::string_view bs = text.substr(at, end == std::string_view::npos ? end : end - at);
        for (std::size_t w : key_values(bs, "/W"))
            link.border_width = number_at(bs, w, link.border_width);
        for (std::size_t s : key_values(bs, "/S"))
            link.underline = bs.substr(s, 2) == "/U";
    }
    bool visible = true;
    std::vector<std::size_t> colours = key_values(text, "/Color");
    if (colours.empty()) colours = key_values(text, "/C");
    // When the key is repeated, its last occurrence sets the colour.
    if (!colours.empty())
        link.border_colour = colour_of(number_array(text, colours.back()), visible);
    // A link without a visible border still goes into the page's list, so link_at finds it.
    if (!visible || link.border_width < 0) link.border_width = 0;

    // y grows downwards, so on one line the end's top lies above the start's bottom and the end
    // lies to the right. With a border of 8, a start at (500, 100) has its bottom at 108; an end
    // at (80, 150) has its top at 142, so the link is broken over lines and its ink is used
    // instead.
    if (c.started && c.ended && c.end_top < c.start_bottom && c.end_x > c.start_x) {
        link.boxes.push_back(Box{c.start_x, c.end_top, c.end_x, c.start_bottom});
    } else if (!c.ink_lines.empty()) {
        link.boxes = c.ink_lines; // broken over lines: each line's ink
    } else if (c.started && c.ended) {
        // No ink was seen and the corners are out of order; sorting them gives a box whose left
        // and top are not beyond its right and bottom.
        link.boxes.push_back(Box{std::min(c.start_x, c.end_x), std::min(c.end_top, c.start_bottom),
                                 std::max(c.start_x, c.end_x),
                                 std::max(c.end_top, c.start_bottom)});
    }
    // The marks are used up here, so the next annotation cannot take this link's box or ink.
    c.started = c.ended = false;
    c.ink_lines.clear();
    if (!link.boxes.empty()) c.page.links.push_back(std::move(link));
}

void postscript_special(LinkCollector& c, std::string_view text, double x, double y) {
    text = trimmed(text);
    if (!starts_with(text, "SDict begin")) return;
    // 11 is the length of "SDict begin"; the closing "end" goes next, leaving the bare command for
    // the comparisons below.
    text = trimmed(text.substr(11));
    if (text.size() >= 3 && text.substr(text.size() - 3) == "end")
        text = trimmed(text.substr(0, text.size() - 3));
    double border = c.pixels_per_bp; // HyperBorder: one point round the marked box
    // H.S opens a marked box at its lower left corner. Resetting `ended` and the ink keeps an
    // earlier mark from pairing with this one, and from here on collect_ink gathers boxes.
    if (text == "H.S") {
        c.started = true;
        c.ended = false;
        c.start_x = x - border;
        c.start_bottom = y + border;
        c.view_top = y;
        c.ink_lines.clear();
        return;
    }
    // H.R closes the box at its upper right corner, with the border added on the right and top.
    if (text == "H.R") {
        c.ended = true;
        c.end_x = x + border;
        c.end_top = y - border;
        c.view_top = y;
        return;
    }
    // "N H.L" and "N H.A": the box's top N - 2 points above the current point.
    if (text.size() > 4 &&
        (text.substr(text.size() - 3) == "H.L" || text.substr(text.size() - 3) == "H.A")) {
        // For "12 H.L" at 600 pixels per inch the top is 10 * 8.33 = 83.3 pixels above y. An
        // unreadable number counts as 2, which puts the top at y itself.
        double n = number_at(text, 0, 2);
        c.ended = true;
        c.end_x = x;
        c.end_top = y - (n - 2) * c.pixels_per_bp;
        c.view_top = c.end_top;
        return;
    }
    if (text.find("pdfmark") == std::string_view::npos) return;
    if (text.find("/ANN") != std::string_view::npos &&
        text.find("/Link") != std::string_view::npos) {
        annotation(c, text);
        return;
    }
    // Case matters: /DEST is the kind of pdfmark, /Dest the key that holds the name.
    if (text.find("/DEST") != std::string_view::npos) {
        std::string name = pdfmark_string(text, "/Dest");
        if (name.empty()) return;
        // "H.V": where the mark began; without it the point of the pdfmark itself.
        bool marked = text.find("H.V") != std::string_view::npos && c.started;
        // Adding the border undoes what H.S took off start_x. view_top holds the height set by the
        // latest of H.S, H.R, H.L or H.A.
        c.page.destinations.push_back(
            Destination{name, marked ? c.start_x + border : x, marked ? c.view_top : y});
        c.started = c.ended = false;
        c.ink_lines.clear();
    }
}

} // namespace

std::string pdfmark_string(std::string_view text, std::string_view key) {
    // Goes through the key's occurrences until one has a value that can be read, so a damaged
    // string does not hide a good one after it. An empty result means that none was found or that
    // the string itself is empty; callers treat both alike.
    for (std::size_t i : key_values(text, key)) {
        if (i >= text.size()) continue;
        std::size_t at = i;
        if (text[i] == '(') {
            if (auto s = literal_string(text, at)) return *s;
        } else if (text[i] == '<' && (i + 1 >= text.size() || text[i + 1] != '<')) {
            if (auto s = hex_string(text, at)) return *s;
        } else if (key == "/Dest" && text[i] == '/') {
            std::size_t end = i + 1;
            while (end < text.size() && !is_delimiter(text[end]))
                ++end;
            if (end > i + 1) return std::string(text.substr(i + 1, end - i - 1));
        }
    }
    return {};
}

void begin_collecting(LinkCollector& collector, double pixels_per_inch) {
    // Starting from a fresh collector clears marks, ink and an open href, so nothing carries over
    // from another page.
    collector = LinkCollector{};
    // At 600 pixels per inch this is 8.33; 600 also stands in for a resolution that is not
    // positive.
    collector.pixels_per_bp = (pixels_per_inch > 0 ? pixels_per_inch : 600) / 72;
}

// The prefix picks the reader, in lower case as written; a special with another prefix leaves the
// collector unchanged.
void collect_special(LinkCollector& collector, std::string_view text, double x, double y) {
    if (starts_with(text, "html:")) {
        html_special(collector, text.substr(5), x, y);
        return;
    }
    if (starts_with(text, "ps:")) postscript_special(collector, text.substr(3), x, y);
}

void collect_ink(LinkCollector& collector, const Box& box) {
    // Ink counts while an H.S mark or an href is open. Both use the same ink_lines, which is
    // cleared when either begins.
    if (collector.started || collector.in_href) add_ink(collector.ink_lines, box);
}

} // namespace links
