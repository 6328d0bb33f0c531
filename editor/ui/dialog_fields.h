// SPDX-License-Identifier: MIT
// Taking a dialog's fields: whole numbers and numbers checked against a range, with the
// framework's messages when a field is refused (the dialog then stays open, the field gets the
// focus). No state.
#pragma once

class QLineEdit;

namespace quillet_ui {

// "Please enter an integer." / "Please enter an integer between %d and %d."
bool take_int(QLineEdit* field, int min, int max, int& value);
// "Please enter a number." / "Please enter a number between %g and %g."
bool take_double(QLineEdit* field, double min, double max, double& value);

} // namespace quillet_ui
