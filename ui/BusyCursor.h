#pragma once

#include <QApplication>
#include <QCursor>

namespace vendrola {

// Shows the busy cursor while a command works on a picture or a file. It is
// restored when the scope ends, also when an error passes, so that the error
// box never shows a busy cursor.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace vendrola
