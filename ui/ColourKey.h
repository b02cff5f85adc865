#pragma once

#include <QObject>
#include <QRegion>
#include <QRgb>
#include <QTimer>

class QImage;
class QWidget;

namespace vendrola {

// The part of a window rendering to keep visible: every pixel that is not
// exactly `key`.
QRegion KeepRegion(const QImage& rendering, QRgb key);

// Colour-keyed transparency where the system has no colour key: after every
// repaint of the window or of anything in it, the window is rendered again
// and its shape is set to the pixels that are not the key colour. Owned by
// the window.
class ColourKeyMask : public QObject {
 public:
  ColourKeyMask(QWidget* window, QRgb key);

  // The window's current rendering, at its logical size, reduced to the
  // region to keep.
  QRegion ComputeRegion();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  void UpdateShape();

  QWidget* window_;
  QRgb key_;
  QTimer pending_;
  bool rendering_ = false;
};

}  // namespace vendrola
