#include "ui/Form.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "ui/AccessibleRoles.h"

namespace vendrola {

QFont DialogFont() {
  QFont font = QApplication::font("QMessageBoxLabel");
  font.setPixelSize(11);
  return font;
}

void FitLabelWidth(QLabel* label) {
  label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
}

int CaptionWidth(const QString& caption) {
  // Title bars set the caption in a bold font, often larger than the text
  // of the window, between the window's icon and up to three buttons (some
  // window managers show all three on any window), each about as wide as
  // the bar is high: some two lines of text.
  QFont font = QApplication::font();
  font.setBold(true);
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * 1.25);
  } else {
    font.setPixelSize(font.pixelSize() * 5 / 4);
  }
  const QFontMetrics metrics(font);
  constexpr int kIconAndButtons = 4;
  return metrics.horizontalAdvance(caption) + kIconAndButtons * 2 * metrics.height();
}

Form::Form(Qt::WindowFlags flags, QSize clientSize) : QWidget(nullptr, flags) {
  SayAccessibleRole(this, QAccessible::Window);
  setFont(DialogFont());
  setFixedSize(clientSize);
}

Form::~Form() {
  if (modalLoop_) modalLoop_->exit();
}

void Form::CondenseFontToFit(const QList<QLabel*>& labels) {
  // Below this the text would be hard to read; a caption may then be cut.
  constexpr int kNarrowest = 70;
  const auto fits = [&labels](const QFont& font) {
    const QFontMetrics metrics(font);
    for (const QLabel* label : labels) {
      if (metrics.horizontalAdvance(label->text()) > label->width()) return false;
    }
    return true;
  };
  QFont condensed = font();
  for (int stretch = 100; stretch >= kNarrowest && !fits(condensed); --stretch)
    condensed.setStretch(stretch);
  setFont(condensed);
}

void Form::ShowModal() {
  if (isVisible() || modalLoop_) return;
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  show();
  raise();
  activateWindow();
  const QPointer<Form> self(this);
  loop.exec(QEventLoop::DialogExec);
  if (self) modalLoop_ = nullptr;
}

void Form::showEvent(QShowEvent* event) {
  if (!placed_) {
    // The desktop is the area of all monitors together.
    placed_ = true;
    const QRect desktop = screen()->virtualGeometry();
    const QSize size = frameGeometry().size();
    move(desktop.left() + qMax(0, (desktop.width() - size.width()) / 2),
         desktop.top() + qMax(0, (desktop.height() - size.height()) / 2));
  }
  QWidget::showEvent(event);
}

void Form::hideEvent(QHideEvent* event) {
  if (modalLoop_) modalLoop_->exit();
  QWidget::hideEvent(event);
}

}  // namespace vendrola
