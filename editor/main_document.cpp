/*
 * Decides which file TeX is run on for an edited part, and keeps a choice for each folder in the
 * profile. A root line in the text wins over the folder's stored entry, and the part itself is the
 * last resort. The stored choices are numbered key pairs, read as one list and rewritten as one
 * list on a change, so position in the list stands for age. Folder names are compared as plain
 * text, which is why both lookup and setter normalize them first.
 */
#include "editor/main_document.h"

#include "editor/profile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace editor {

namespace {
// Bounds both the reading and the writing loop; lowering it would leave higher-numbered pairs in
// the profile, neither read nor cleared.
constexpr int remembered_folders = 32;

// Only the text is lowered, so `word` must be given in lower case. The view advances only on a
// full match.
bool skip_word(std::string_view& s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    s.remove_prefix(word.size());
    return true;
}

void skip_blanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
}

// The FILE of one line, or empty.
std::string target_of_line(std::string_view s) {
    skip_blanks(s);
    if (!skip_word(s, "%")) return {};
    skip_blanks(s);
    if (!skip_word(s, "!")) return {};
    skip_blanks(s);
    if (!skip_word(s, "tex")) return {};
    // The size comparison demands at least one blank between the two words, so "% !TEXroot = a" is
    // rejected.
    size_t before = s.size();
    skip_blanks(s);
    if (s.size() == before || !skip_word(s, "root")) return {};
    skip_blanks(s);
    if (!skip_word(s, "=")) return {};
    skip_blanks(s);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) // CR included
        s.remove_suffix(1);
    return std::string(s);
}

std::string clean(const std::filesystem::path& p) {
    return p.lexically_normal().string();
}

std::vector<std::pair<std::string, std::string>> read_entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= remembered_folders; ++i) {
        std::string n = std::to_string(i);
        std::string folder = get_profile_string(main_documents_section, "Folder" + n, "");
        std::string main = get_profile_string(main_documents_section, "Main" + n, "");
        if (!folder.empty() && !main.empty()) entries.emplace_back(folder, main);
    }
    return entries;
}
} // namespace

std::string root_line_target(const std::string& text) {
    std::string_view rest = text;
    for (int line = 0; line < root_line_search_lines && !rest.empty(); ++line) {
        size_t end = rest.find('\n');
        std::string target = target_of_line(rest.substr(0, end)); // a CR at its end is a blank
        if (!target.empty()) return target;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::string main_document_for(const std::string& part_path, const std::string& text) {
    std::filesystem::path part(part_path);
    std::filesystem::path folder = part.parent_path();
    std::string target = root_line_target(text);
    if (!target.empty()) {
        // An absolute target replaces the folder when joined; a relative one such as "../main"
        // from "/a/ch" becomes "/a/main".
        std::filesystem::path main = (folder / target).lexically_normal();
        std::error_code error;
        // The error_code overload keeps a failing file check from throwing. A name like
        // "thesis.v2" already has an extension and is left as it is.
        if (!main.has_extension() && !std::filesystem::is_regular_file(main, error)) main += ".tex";
        return clean(main);
    }
    std::string set = main_document_of_folder(clean(folder));
    if (!set.empty()) return set;
    return clean(part);
}

std::string main_document_of_folder(const std::string& folder) {
    std::string key = clean(folder);
    for (const auto& [f, main] : read_entries())
        if (f == key) return main;
    return {};
}

void set_main_document_of_folder(const std::string& folder, const std::string& main) {
    std::string key = clean(folder);
    auto entries = read_entries();
    // Dropping the old entry first keeps each folder in the list once and moves it to the front.
    // If that makes 33 entries, the loop below never writes the last, oldest one.
    std::erase_if(entries, [&](const auto& e) { return e.first == key; });
    if (!main.empty()) entries.insert(entries.begin(), {key, clean(main)});
    for (int i = 1; i <= remembered_folders; ++i) {
        std::string n = std::to_string(i);
        bool used = static_cast<size_t>(i) <= entries.size();
        // Slots past the end are overwritten with empty values, which read_entries skips;
        // otherwise removed entries would come back.
        set_profile_string(main_documents_section, "Folder" + n, used ? entries[i - 1].first : "");
        set_profile_string(main_documents_section, "Main" + n, used ? entries[i - 1].second : "");
    }
}

} // namespace editor
