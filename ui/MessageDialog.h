#pragma once

#include <QString>

namespace vendrola {

// The simple message dialog: caption "Vendrola", no icon, the text broken
// only where a line would pass half the screen's width, and one "OK"
// button that Enter and Escape both press; centred on the screen and modal
// to the whole program.
// Returns when it has been closed.
void ShowMessage(const QString& text);

}  // namespace vendrola
