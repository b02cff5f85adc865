#pragma once

#include <string>

namespace vendrola {

class BitmapPicture;

// What a kind of picture is, for the callers that treat kinds apart: the
// companion codes bitmaps, converts bitmaps and JPEG photos, the preview
// decodes a JPEG photo reduced, and the holder codes a bitmap in place.
enum class PictureFormat { Bitmap, Jpeg, Other };

// One picture of any kind the picture holder can hold. Each kind reads and
// writes its own file format.
class Graphic {
 public:
  virtual ~Graphic() = default;

  // Replaces the content by the file's; on failure the content is unchanged.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  // Writes the content in the kind's own format.
  virtual void SaveToFile(const std::string& fileName) const = 0;

  // The bitmap picture a view draws for this graphic: the graphic itself
  // when it is one, `decoded` made from it for a kind that decodes to one,
  // or nothing for a kind that is not shown. May raise the kind's errors.
  virtual const BitmapPicture* ShowAs(BitmapPicture& decoded) const {
    (void)decoded;
    return nullptr;
  }

  // What the graphic's kind is: one of the format Bitmap is a
  // BitmapPicture, one of Jpeg a JpegPicture. The holder's table of kinds
  // takes each kind's format from here.
  virtual PictureFormat Format() const { return PictureFormat::Other; }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
};

}  // namespace vendrola
