#pragma once

namespace vendrola {

// Screen readers learn what a control is from its role. Qt gives a widget of
// its own kind the role of a plain panel ("client"); the program's own
// widgets say what they are instead: the three windows are windows, the
// picture view is a picture, a bevel a separator line, the status bar a
// status bar. Each of those widgets calls this as it is made; the first
// call tells Qt.
void UseAccessibleRoles();

}  // namespace vendrola
