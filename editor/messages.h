// SPDX-License-Identifier: MIT
// The editor's two kinds of message box: errors (error icon) and plain notices (OK only).
//
// Both go through the runtime's MessageBox seam, so windowless code and tests see them in the
// runtime's record; the window program installs a real box at start-up. Nothing here owns
// state.
#pragma once

#include <string>

namespace editor {

// Caption of every box the editor shows.
inline constexpr const char* message_caption = "Quillet";

// Formats like printf (the text is cut at 2048 bytes) and shows it with the error icon.
void show_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A notice such as "No such line": OK button only, no icon.
void show_notice(const std::string& text);

} // namespace editor
