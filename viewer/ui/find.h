// SPDX-License-Identifier: MIT
// Finding text in the document and copying what the user selects, on the page text that
// viewer/text collects (without drawing) and keeps per page.
//
// `/` or Ctrl+Shift+F asks for the text; F3 and Shift+F3 go to the next and the previous
// match, from page to page and round the document. The letters are compared without case,
// line ends count as spaces and blanks in what is asked match any one space. Every match on
// the shown pages is shown inverted until the next search or a new document. Shift and the
// left button drag a selection over the text (the button alone is the magnifier's, with Ctrl
// the source's); Ctrl+C puts the selected text, else the current match, on the clipboard.
#pragma once

#include <string>

#include "platform/win/win.h"
#include "viewer/resources/resources.h"

// The Find box's text field.
using resources::IDC_FIND_TEXT;

// The Find box, then the first match from the current page on.
void find_dialog(HWND owner);
// The next (direction +1) or the previous (-1) match of the text last asked for; the box when
// nothing was asked yet.
void find_again(HWND owner, int direction);
// Finds text from the current page on, as the box does; false when the document has none.
bool find_text(const char* text);

// The matches and the selection over the page just painted on the client window's context.
void paint_text_marks(HDC dc);

// The selection gesture: true when the event is the selection's (Shift with the left button,
// or the drag it began).
bool selection_button_down(int x, int y, WPARAM keys);
bool selection_pointer_move(int x, int y, WPARAM keys);
bool selection_button_up(int x, int y);

// Ctrl+C: the selected text, else the current match, to the clipboard; false when none.
bool copy_text();
// The text Ctrl+C copies now ("" when none).
std::string copied_text();
