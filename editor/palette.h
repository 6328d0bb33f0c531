// SPDX-License-Identifier: MIT
// The math-symbol palette: what each button does to the text being edited.
//
// The buttons act on an edit target given as a record of procedures (the view's edit control
// in the program, a plain text in tests). Positions count characters. An insert replaces the
// selection; a text ending in ")" or "}" leaves the caret before that bracket, so the argument
// is typed in place. No state.
#pragma once

#include <string>

namespace editor {

struct EditTarget {
    void* context = nullptr;
    void (*get_selection)(void* context, long& start, long& end) = nullptr;
    void (*set_selection)(void* context, long start, long end) = nullptr;
    void (*replace_selection)(void* context, const std::string& utf8) = nullptr;
    long (*length)(void* context) = nullptr;
    void (*scroll_caret)(void* context) = nullptr;
};

enum class PaletteAction { insert, backward, forward, backspace, none };

struct PaletteButton {
    int id;
    const char* caption; // "" for the blank buttons
    PaletteAction action;
    const char* text; // what an insert button inserts
};

// Every button in palette order, the blanks included: 39 buttons, six rows of palette_columns.
const PaletteButton* palette_buttons(size_t& count);
inline constexpr int palette_columns = 7;

// The button with this id, or nullptr.
const PaletteButton* find_palette_button(int id);

// Does what the button with this id does; an unknown id does nothing.
void press_palette_button(const EditTarget& target, int id);

// An insert as the palette and the macros make it: the text replaces the selection; with
// `caret_into_brackets`, a text ending in ")" or "}" leaves the caret before that bracket.
void insert_at_selection(const EditTarget& target, const std::string& text,
                         bool caret_into_brackets);

} // namespace editor
