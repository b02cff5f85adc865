#include "ui/ColourKey.h"

#include <QBitmap>
#include <QChildEvent>
#include <QImage>
#include <QWidget>

namespace vendrola {

QRegion KeepRegion(const QImage& rendering, QRgb key) {
  // MaskInColor sets the bits of the pixels that differ from the key, which
  // a region built from the bitmap then covers.
  const QImage bits = rendering.convertToFormat(QImage::Format_RGB32)
                          .createMaskFromColor(key | 0xFF000000u, Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(bits));
}

ColourKeyMask::ColourKeyMask(QWidget* window, QRgb key)
    : QObject(window), window_(window), key_(key) {
  // Many paints in a row (a focus change repaints two buttons) give one
  // new shape, computed once the event queue is empty.
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &ColourKeyMask::UpdateShape);
  Watch(window);
  pending_.start();
}

QRegion ColourKeyMask::ComputeRegion() {
  QImage rendering(window_->size(), QImage::Format_RGB32);
  rendering.fill(window_->palette().color(window_->backgroundRole()));
  // Rendering paints every widget again; those paints must not schedule yet
  // another shape.
  rendering_ = true;
  window_->render(&rendering, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  rendering_ = false;
  return KeepRegion(rendering, key_);
}

bool ColourKeyMask::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
      if (!rendering_) pending_.start();
      break;
    case QEvent::ChildAdded:
      Watch(static_cast<QChildEvent*>(event)->child());
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void ColourKeyMask::Watch(QObject* object) {
  if (object == this) return;
  object->installEventFilter(this);
  for (QObject* child : object->children()) Watch(child);
}

void ColourKeyMask::UpdateShape() {
  const QRegion keep = ComputeRegion();
  if (keep == QRegion(window_->rect())) {
    if (!window_->mask().isEmpty()) window_->clearMask();
  } else if (keep != window_->mask()) {
    window_->setMask(keep);
  }
}

}  // namespace vendrola
