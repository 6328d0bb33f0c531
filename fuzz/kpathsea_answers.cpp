// SPDX-License-Identifier: MIT
// The answers of kpathsea's file searches for the fuzz targets, which are linked with
// --wrap=kpse_find_file and --wrap=kpse_find_glyph (CMakeLists.txt).
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <sanitizer/lsan_interface.h>

// Last: its macros must not reach the C++ headers.
#include <kpathsea/kpathsea.h>

// kpathsea keeps part of what every search allocates, so a process that searches for the ever
// new font names of fuzzed inputs grows without end. The fuzz targets are linked with --wrap
// for its two search calls (this file): each distinct question is put to kpathsea once and its
// answer kept here, in our own table; after max_searches distinct questions a new one is
// answered "not found" without asking. What kpathsea keeps of a search is allocated with the
// leak check off: it is the library's, not the harness's.
//
// A glyph search that finds nothing walks every resolution and directory and keeps some 15 KB,
// so the table's size bounds the process's growth: 4096 questions let the dvi target grow by
// about 1 KB per input for its first 150,000 inputs and then stay flat; 1024 hold that at 15 MB.
// Names asked later are mutations that kpathsea would not have found either.
namespace {

constexpr std::size_t max_searches = 1024;

struct GlyphAnswer {
    std::optional<std::string> path;
    std::string name; // kpse_glyph_file_type::name points here
    unsigned dpi = 0;
    kpse_file_format_type format{};
    kpse_glyph_source_type source{};
};

std::map<std::string, std::optional<std::string>>& file_answers() {
    static std::map<std::string, std::optional<std::string>> answers;
    return answers;
}
std::map<std::string, GlyphAnswer>& glyph_answers() {
    static std::map<std::string, GlyphAnswer> answers;
    return answers;
}
bool may_ask() {
    return file_answers().size() + glyph_answers().size() < max_searches;
}
char* copy_of(const std::optional<std::string>& path) {
    return path ? xstrdup(path->c_str()) : nullptr;
}

} // namespace

extern "C" char* __real_kpse_find_file(const char* name, kpse_file_format_type format,
                                       boolean must_exist);
extern "C" char* __real_kpse_find_glyph(const char* name, unsigned dpi,
                                        kpse_file_format_type format, kpse_glyph_file_type* glyph);

extern "C" char* __wrap_kpse_find_file(const char* name, kpse_file_format_type format,
                                       boolean must_exist) {
    std::string key = std::to_string(format) + (must_exist ? "+" : "-") + name;
    auto& answers = file_answers();
    auto it = answers.find(key);
    if (it == answers.end()) {
        if (!may_ask()) return nullptr;
        __lsan_disable();
        char* found = __real_kpse_find_file(name, format, must_exist);
        __lsan_enable();
        it = answers.emplace(key, found ? std::optional<std::string>(found) : std::nullopt).first;
        std::free(found);
    }
    return copy_of(it->second);
}

extern "C" char* __wrap_kpse_find_glyph(const char* name, unsigned dpi,
                                        kpse_file_format_type format, kpse_glyph_file_type* glyph) {
    // The viewer switches generation and the alternate font per search: part of the question.
    std::string key = std::to_string(dpi) + "/" + std::to_string(format) + "/" +
                      std::to_string(kpse_format_info[kpse_any_glyph_format].program_enabled_p) +
                      std::to_string(kpse_format_info[kpse_pk_format].program_enabled_p) + "/" +
                      (kpse_fallback_font ? kpse_fallback_font : "") + "/" + name;
    auto& answers = glyph_answers();
    auto it = answers.find(key);
    if (it == answers.end()) {
        if (!may_ask()) return nullptr;
        kpse_glyph_file_type found_glyph{};
        __lsan_disable();
        char* found = __real_kpse_find_glyph(name, dpi, format, &found_glyph);
        __lsan_enable();
        GlyphAnswer answer;
        if (found != nullptr) answer.path = found;
        std::free(found);
        answer.name = found_glyph.name ? found_glyph.name : "";
        answer.dpi = found_glyph.dpi;
        answer.format = found_glyph.format;
        answer.source = found_glyph.source;
        it = answers.emplace(key, std::move(answer)).first;
    }
    const GlyphAnswer& answer = it->second;
    if (glyph != nullptr && answer.path) {
        glyph->name = answer.name.c_str();
        glyph->dpi = answer.dpi;
        glyph->format = answer.format;
        glyph->source = answer.source;
    }
    return copy_of(answer.path);
}
