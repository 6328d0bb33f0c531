// SPDX-License-Identifier: MIT
#include "editor/palette.h"

#include <algorithm>
#include <iterator>

namespace editor {

namespace {

using A = PaletteAction;

// In palette order, read in rows of palette_columns; the three blank buttons do nothing.
const PaletteButton buttons[] = {
    {1011, "$", A::insert, "$"},           {1013, "()", A::insert, "()"},
    {1014, "{}", A::insert, "{}"},         {1019, ".", A::insert, "."},
    {1030, ",", A::insert, ","},           {1009, "SQR", A::insert, "\\sqrt{}"},

    {1010, "FRA", A::insert, "\\frac{}"},  {1015, "+", A::insert, "+"},
    {1016, "-", A::insert, "-"},           {1017, "*", A::insert, "*"},
    {1018, "/", A::insert, "/"},           {1031, "%", A::insert, "%"},

    {1042, "SUM", A::insert, "\\sum_{}"},  {1043, "INT", A::insert, "\\int_{}"},
    {1020, "1", A::insert, "1"},           {1021, "2", A::insert, "2"},
    {1022, "3", A::insert, "3"},           {1023, "4", A::insert, "4"},

    {1024, "5", A::insert, "5"},           {1025, "6", A::insert, "6"},
    {1026, "7", A::insert, "7"},           {1027, "8", A::insert, "8"},
    {1028, "9", A::insert, "9"},           {1029, "0", A::insert, "0"},

    {1046, "PRO", A::insert, "\\prod_{}"}, {1047, "", A::none, ""},
    {1048, "GEQ", A::insert, "\\geq"},     {1049, "LEQ", A::insert, "\\leq"},
    {1035, "=", A::insert, "="},           {1036, ">", A::insert, ">"},
    {1037, "<", A::insert, "<"},

    {1038, "^", A::insert, "^{}"},         {1039, "", A::none, ""},
    {1050, "NEQ", A::insert, "\\neq"},     {1051, "", A::none, ""},
    {1032, "Backw", A::backward, ""},      {1033, "Forw", A::forward, ""},
    {1040, "Backsp", A::backspace, ""},    {1034, "Space", A::insert, " "},
};

} // namespace

// The table has static storage, so the returned pointer stays valid for the whole run.
const PaletteButton* palette_buttons(size_t& count) {
    count = std::size(buttons);
    return buttons;
}

const PaletteButton* find_palette_button(int id) {
    for (const auto& b : buttons)
        if (b.id == id) return &b;
    return nullptr;
}

// Relies on replace_selection leaving the caret behind the new text. Inserting "\frac{}" (7
// characters) at 10 puts the caret at 17, and the step back to 16 places it between the braces.
// Callers that pass false keep the caret at the end.
void insert_at_selection(const EditTarget& target, const std::string& text,
                         bool caret_into_brackets) {
    target.replace_selection(target.context, text);
    // Only the last character decides, so "()" and "\sum_{}" get the step back while "\geq" does
    // not.
    if (caret_into_brackets && !text.empty() && (text.back() == ')' || text.back() == '}')) {
        long start = 0;
        long end = 0;
        target.get_selection(target.context, start, end);
        if (end > 0) target.set_selection(target.context, end - 1, end - 1);
    }
    target.scroll_caret(target.context);
}

void press_palette_button(const EditTarget& target, int id) {
    const PaletteButton* b = find_palette_button(id);
    if (!b) return;
    long start = 0;
    long end = 0;
    // Read before any edit; it serves as the upper limit for the forward move.
    long length = target.length(target.context);
    switch (b->action) {
    case A::insert:
        // Returns directly because insert_at_selection has already scrolled the caret into view.
        insert_at_selection(target, b->text, true);
        return;
    case A::backward:
        target.get_selection(target.context, start, end);
        // Both ends move, so a selection shifts as a block and shrinks only at the start of the
        // text: 0 to 3 becomes 0 to 2.
        target.set_selection(target.context, std::max(0L, start - 1), std::max(0L, end - 1));
        break;
    case A::forward:
        target.get_selection(target.context, start, end);
        // The mirror case, clamped at the end: in a text of 10 characters, 8 to 10 becomes 9 to
        // 10.
        target.set_selection(target.context, std::min(length, start + 1),
                             std::min(length, end + 1));
        break;
    case A::backspace:
        target.get_selection(target.context, start, end);
        // Deletion is done by widening the selection to the left and replacing it with nothing. A
        // caret at 5 selects 4 to 5; a caret at 0 selects an empty range and removes nothing.
        target.set_selection(target.context, std::max(0L, start - 1), end);
        target.replace_selection(target.context, "");
        break;
    case A::none:
        // Blank buttons leave the view alone, so they skip the scroll below as well.
        return;
    }
    target.scroll_caret(target.context);
}

} // namespace editor
