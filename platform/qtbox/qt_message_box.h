// SPDX-License-Identifier: MIT
// A message box with the Win32 flags, shown with Qt: the MB_ICON* flag picks the icon, the
// MB_OK / MB_OKCANCEL / MB_YESNO / MB_YESNOCANCEL flag the buttons, and the answer comes back
// as IDOK, IDCANCEL, IDYES or IDNO. Both Qt programs (the viewer's window backend and the
// editor) show their boxes through it; it does not install itself anywhere.
#pragma once

class QString;
class QWidget;

namespace qtbox {

// Runs the box modally over parent (may be nullptr). Closing it without a button answers
// IDOK for a box with only OK, IDCANCEL otherwise.
int run_message_box(QWidget* parent, const QString& text, const QString& caption, unsigned type);

} // namespace qtbox
