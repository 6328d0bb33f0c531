// SPDX-License-Identifier: MIT
#include "editor/ui/dialog_fields.h"

#include "editor/messages.h"
#include "platform/runtime/message_box.h"

#include <QLineEdit>
#include <cstdio>

namespace quillet_ui {

// Returns false so that a caller can refuse and return in one statement. The focus is set after
// the box has closed, and the whole text is selected so that typing replaces it.
static bool refuse(QLineEdit* field, const char* text) {
    MessageBox(nullptr, text, editor::message_caption, MB_OK | MB_ICONEXCLAMATION);
    field->setFocus();
    field->selectAll();
    return false;
}

bool take_int(QLineEdit* field, int min, int max, int& value) {
    bool ok = false;
    // Parsed as 64 bits so that 4294967297 meets the range check instead of wrapping to 1.
    long long n = field->text().trimmed().toLongLong(&ok);
    if (!ok) return refuse(field, "Please enter an integer.");
    if (n < min || n > max) {
        char text[128];
        std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", min, max);
        return refuse(field, text);
    }
    value = static_cast<int>(n);
    return true;
}

bool take_double(QLineEdit* field, double min, double max, double& value) {
    bool ok = false;
    double d = field->text().trimmed().toDouble(&ok);
    if (!ok) return refuse(field, "Please enter a number.");
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(d >= min && d <= max)) {
        char text[128];
        std::snprintf(text, sizeof text, "Please enter a number between %g and %g.", min, max);
        return refuse(field, text);
    }
    value = d;
    return true;
}

} // namespace quillet_ui
