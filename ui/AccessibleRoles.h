#pragma once

#include <QAccessible>

class QWidget;

namespace vendrola {

// Screen readers learn what a control is from its role. Qt gives a widget of
// its own kind the role of a plain panel ("client"); the program's own
// widgets say what they are instead, each as it is made: the three windows
// are windows, the picture view is a picture, a bevel a separator line, the
// status bar a status bar.
void SayAccessibleRole(QWidget* widget, QAccessible::Role role);

// Has Qt hear the role each widget said. Called once at start, before the
// first window.
void InstallAccessibleRoles();

}  // namespace vendrola
