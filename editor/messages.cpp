// SPDX-License-Identifier: MIT
#include "editor/messages.h"

#include "platform/runtime/message_box.h"

#include <cstdarg>
#include <cstdio>

namespace editor {

void show_error(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer, terminator included, so a longer message is cut instead of
    // overrunning it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MessageBox(nullptr, text, message_caption, MB_OK | MB_ICONERROR);
}

// The text is not a format string: a "%" in it appears unchanged.
void show_notice(const std::string& text) {
    MessageBox(nullptr, text.c_str(), message_caption, MB_OK);
}

} // namespace editor
