/*
 * Registers the JPEG kind with the screen depth, then adds a view decoder that fills the shown
 * bitmap from a JPEG graphic and answers false for any other graphic or a failed copy.
 */
#include "PictureKinds.h"

#include "Error.h"
#include "JpegPicture.h"
#include "PictureView.h"

namespace vendrola {

void SetUpPictureKinds(int screenBitsPerPixel) {
  RegisterJpegKind(screenBitsPerPixel);
  PictureView::AddKindDecoder([](const Graphic& graphic, BitmapPicture& shown) {
    const auto* jpeg = dynamic_cast<const JpegPicture*>(&graphic);
    if (jpeg == nullptr) return false;
    try {
      shown.CopyFrom(*jpeg);
    } catch (const Error&) {
      return false;  // a photo that does not decode shows nothing
    }
    return true;
  });
}

}  // namespace vendrola
