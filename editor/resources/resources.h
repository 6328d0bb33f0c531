// SPDX-License-Identifier: MIT
// Quillet's menu, accelerators, string table and tool-button images.
//
// Plain tables (the resource script of the original, as data) and the functions that draw the
// five tool-button images of bitmap 128 and the program's icon; the frame builds its menu bar,
// shortcuts and tool bar from them. Nothing here keeps state.
#pragma once

#include "editor/resources/resource.h"

#include <QIcon>
#include <cstddef>

namespace quillet_res {

// One menu item of menu 128; a null text starts the next pop-up named by `menu`, a text of "-"
// is a separator.
struct MenuItem {
    const char* menu;
    const char* text;
    int command;
};
const MenuItem* menu_items(size_t& count);

// Accelerator table 128: a key sequence in Qt's portable text form and its command.
struct Accelerator {
    const char* keys;
    int command;
};
const Accelerator* accelerators(size_t& count);

// A string-table entry ("prompt\ntooltip" for commands), or nullptr.
const char* resource_string(int id);
// The part of a command's string after "\n" (its tooltip), or the whole text.
const char* tooltip_of(int id);

// The tool buttons of the command bar in order: image index into bitmap 128, command.
struct ToolButton {
    int image;
    int command;
};
const ToolButton* tool_buttons(size_t& count);

// Image `index` (0 to 4) of bitmap 128, drawn at 16 by 16 pixels.
QIcon toolbar_image(int index);

// The program's icon (the main frame's and the About box's): a quill over a page, 32 by 32.
QIcon program_icon();

} // namespace quillet_res
