#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "core/BitmapPicture.h"
#include "core/PictureHolder.h"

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

  // Opens the file into the held picture as the holder's OpenPicture does,
  // and makes what the view shows of it before it takes the old one's
  // place: a photo that cannot be shown (a JPEG photo too large for the
  // memory there is, or broken beyond decoding) fails here with its
  // message, and the view keeps the picture it had.
  void OpenPicture(const std::string& fileName);

  // Scale small pictures up to the view as well.
  void SetStretch(bool stretch);
  // Text shown centred while there is nothing to show (empty by default).
  void SetNoneText(const QString& text);
  const QString& NoneText() const { return noneText_; }

  // Where the held picture is drawn, in the view's coordinates; an empty
  // rectangle while there is nothing to show.
  QRect DrawnRect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const BitmapPicture* ShownBitmap();

  PictureHolder picture_;
  // What the held graphic shows as, worked out once per graphic: the
  // graphic itself, `decoded_` made from it, or nothing.
  const BitmapPicture* shown_ = nullptr;
  BitmapPicture decoded_;
  bool shownKnown_ = false;
  bool stretch_ = false;
  QString noneText_;
};

}  // namespace vendrola
