/*
 * Places, scales and paints the held picture of the picture view. The view caches what its graphic
 * shows as in shown_ and decoded_ behind shownKnown_: the holder's change callback clears the
 * cache, ShownBitmap refills it on the next DrawnRect or paint, and OpenPicture fills it itself
 * once the holder has its new graphic.
 */
#include "ui/PictureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/Messages.h"
#include "core/PixelColours.h"
#include "ui/AccessibleRoles.h"

namespace vendrola {

// Example: 400 x 200 in a 300 x 300 view, no stretch: the wide branch gives 300 x (300 * 200 /
// 400) = 300 x 150, centred at (0, 75).
QRect PlacePicture(int width, int height, int viewWidth, int viewHeight, bool stretch) {
  // This also keeps the divisions in heightFor and widthFor off zero.
  if (width <= 0 || height <= 0) return {};
  int drawnWidth = width;
  int drawnHeight = height;
  if (stretch || width > viewWidth || height > viewHeight) {
    // With aspect = width / height, "viewWidth / aspect" is viewWidth *
    // height / width; whole numbers keep the truncation exact.
    const auto heightFor = [&](int w) { return static_cast<int>(int64_t{w} * height / width); };
    const auto widthFor = [&](int h) { return static_cast<int>(int64_t{h} * width / height); };
    // A square picture takes the second branch, fitting the height first.
    if (width > height) {
      drawnWidth = viewWidth;
      drawnHeight = heightFor(viewWidth);
      if (drawnHeight > viewHeight) {
        drawnHeight = viewHeight;
        drawnWidth = widthFor(viewHeight);
      }
    } else {
      drawnHeight = viewHeight;
      drawnWidth = widthFor(viewHeight);
      if (drawnWidth > viewWidth) {
        drawnWidth = viewWidth;
        drawnHeight = heightFor(viewWidth);
      }
    }
  }
  return QRect((viewWidth - drawnWidth) / 2, (viewHeight - drawnHeight) / 2, drawnWidth,
               drawnHeight);
}

QImage ScalePicture(const BitmapPicture& picture, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull() || picture.Empty()) return image;
  const int width = picture.Width();
  const int height = picture.Height();
  const PixelColours colours(picture.Header(), picture.ColourTable());

  std::vector<int> columns(static_cast<size_t>(size.width()));
  for (int x = 0; x < size.width(); ++x)
    columns[static_cast<size_t>(x)] = SourceIndex(x, size.width(), width);

  int previousRow = -1;
  for (int y = 0; y < size.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int row = SourceIndex(y, size.height(), height);
    // Rows that fall on the same source row, as when enlarging, copy the line just written;
    // previousRow starts at -1, so row 0 is always computed and y - 1 is never negative.
    if (row == previousRow) {
      std::memcpy(out, image.constScanLine(y - 1), static_cast<size_t>(image.bytesPerLine()));
      continue;
    }
    const uint8_t* source = picture.ConstRow(row);
    for (int x = 0; x < size.width(); ++x)
      out[x] = colours.At(source, columns[static_cast<size_t>(x)]);
    previousRow = row;
  }
  return image;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  SayAccessibleRole(this, QAccessible::Graphic);
  // What a screen reader calls every picture view of the program.
  setAccessibleName(QStringLiteral("Foto"));
  // Any change of graphic drops the cached bitmap and repaints, so the next ShownBitmap decodes
  // afresh.
  picture_.OnChange = [this] {
    shown_ = nullptr;
    decoded_ = BitmapPicture();
    shownKnown_ = false;
    update();
  };
}

void PictureView::OpenPicture(const std::string& fileName) {
  std::unique_ptr<Graphic> graphic = PictureHolder::LoadGraphic(fileName);
  BitmapPicture decoded;
  // Decoding comes before SetGraphic, so a throw leaves the held picture as it was.
  const BitmapPicture* shown = OrOutOfMemory([&] { return graphic->ShowAs(decoded); });
  picture_.SetGraphic(std::move(graphic));
  // These follow SetGraphic, whose OnChange would clear them; a pointer to the local `decoded` is
  // moved over to decoded_.
  decoded_ = std::move(decoded);
  shown_ = shown == &decoded ? &decoded_ : shown;
  shownKnown_ = true;
}

void PictureView::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void PictureView::SetNoneText(const QString& text) {
  noneText_ = text;
  update();
}

const BitmapPicture* PictureView::ShownBitmap() {
  // shownKnown_ is set first, so a failed decode is remembered and not retried on every paint.
  if (!shownKnown_) {
    shownKnown_ = true;
    try {
      if (const Graphic* graphic = picture_.GetGraphic()) shown_ = graphic->ShowAs(decoded_);
    } catch (const std::exception&) {
      // A graphic that cannot be decoded (a broken photo) is simply not shown.
      shown_ = nullptr;
      decoded_ = BitmapPicture();
    }
  }
  return shown_;
}

QRect PictureView::DrawnRect() {
  const BitmapPicture* bitmap = ShownBitmap();
  if (!bitmap || bitmap->Empty()) return {};
  return PlacePicture(bitmap->Width(), bitmap->Height(), width(), height(), stretch_);
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect target = DrawnRect();
  if (target.isEmpty()) {
    if (!noneText_.isEmpty()) painter.drawText(rect(), Qt::AlignCenter, noneText_);
    return;
  }
  // Scaled for the device's pixels, so that a high-density screen shows
  // whole source pixels too rather than a smoothed enlargement.
  const qreal ratio = painter.device()->devicePixelRatioF();
  // Example: a 300 x 150 target at ratio 2 gives a 600 x 300 image, which setDevicePixelRatio maps
  // back onto 300 x 150.
  const QSize deviceSize(qMax(1, qRound(target.width() * ratio)),
                         qMax(1, qRound(target.height() * ratio)));
  // Non-null here, as a non-empty target came from the cached bitmap.
  QImage image = ScalePicture(*ShownBitmap(), deviceSize);
  image.setDevicePixelRatio(ratio);
  painter.drawImage(target, image);
}

}  // namespace vendrola
