#include "Form.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>

namespace vendrola {

QFont DialogFont() {
  QFont font = QApplication::font("QMessageBoxLabel");
  font.setPixelSize(11);
  return font;
}

Form::Form(Qt::WindowFlags flags, QSize clientSize) : QWidget(nullptr, flags) {
  setFont(DialogFont());
  setFixedSize(clientSize);
}

Form::~Form() {
  if (modalLoop_) modalLoop_->exit();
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
