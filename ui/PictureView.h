#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "BitmapPicture.h"
#include "PictureHolder.h"

namespace vendrola {

// Where a picture of `width` x `height` lands in a view of `viewWidth` x
// `viewHeight`: scaled to fit, keeping its proportions, when it is larger
// than the view in either direction (or always, with `stretch`); at its own
// size otherwise; then centred. Sizes are truncated, as the program always
// placed its pictures, so that the same picture lands on the same pixels.
QRect PlacePicture(int width, int height, int viewWidth, int viewHeight, bool stretch = false);

// The bitmap picture's pixels scaled to `size` by nearest neighbour: every
// pixel of the result is one whole source pixel. Only the result's pixels
// are computed, straight from the picture's rows, so a large photo costs no
// more than the view it is shown in.
QImage ScalePicture(const BitmapPicture& picture, QSize size);

// A picture view: owns a picture holder and shows its graphic centred, scaled
// down proportionally when it does not fit, without smoothing.
class PictureView : public QWidget {
 public:
  explicit PictureView(QWidget* parent = nullptr);

  PictureHolder& Picture() { return picture_; }
  const PictureHolder& Picture() const { return picture_; }

  // Scale small pictures up to the view as well.
  void SetStretch(bool stretch);
  // Text shown centred while there is nothing to show (empty by default).
  void SetNoneText(const QString& text);
  const QString& NoneText() const { return noneText_; }

  // Where the held picture is drawn, in the view's coordinates; an empty
  // rectangle while there is nothing to show.
  QRect DrawnRect();

  // Graphics other than bitmap pictures (a JPEG photo) are shown through a
  // decoder that makes a bitmap picture of them; it returns false for kinds
  // it does not know. The decoded picture is kept until the holder changes.
  using KindDecoder = std::function<bool(const Graphic&, BitmapPicture&)>;
  static void AddKindDecoder(KindDecoder decoder);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const BitmapPicture* ShownBitmap();

  PictureHolder picture_;
  // The shown bitmap of a held graphic of another kind, made once.
  std::unique_ptr<BitmapPicture> decoded_;
  bool decodeTried_ = false;
  bool stretch_ = false;
  QString noneText_;
};

}  // namespace vendrola
