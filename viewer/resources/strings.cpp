// SPDX-License-Identifier: MIT
#include "viewer/resources/resources.h"

#include <cstring>

namespace resources {

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// Command numbers double as the ids of their descriptions.
constexpr StringEntry string_table[] = {
    {IDS_TITLE, "Ovelo"},
    {IDS_HELP_FAILED, "Unable to activate help"},
    {2005, "Changes the page setup"},
};

} // namespace

int load_string_resource(void*, unsigned id, wchar_t* buffer, int capacity) {
    for (const StringEntry& entry : string_table) {
        if (entry.id != id) continue;
        if (capacity <= 0) return 0;
        // The table is ASCII, so widening byte by byte is exact.
        int n = static_cast<int>(std::strlen(entry.text));
        if (n > capacity - 1) n = capacity - 1;
        for (int i = 0; i < n; ++i)
            buffer[i] = static_cast<unsigned char>(entry.text[i]);
        buffer[n] = 0;
        return n;
    }
    return 0;
}

} // namespace resources
