#include "core/Converter.h"

#include <cerrno>
#include <new>
#include <utility>

#include "core/BitmapPicture.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

// A conversion that runs out of memory anywhere says so in the program's
// own words, never in the runtime's.
template <typename Conversion>
std::string Converting(Conversion&& conversion) {
  try {
    return conversion();
  } catch (const std::bad_alloc&) {
    throw Error(SystemErrorMessage(ENOMEM));
  }
}

// The converted file's name. Writing it must not replace the source: for a
// BMP source that would put a lossy JPEG in place of the only lossless copy.
std::string TargetOf(const std::string& fileName, const std::string& extension) {
  std::string target = ChangeFileExt(fileName, extension);
  if (SameFile(fileName, target)) {
    throw Error(FormatMessage(msg::kTargetIsSource, {FullPath(target)}));
  }
  return target;
}

}  // namespace

std::string JpgToBmp(const std::string& fileName) {
  return Converting([&] {
    const std::string target = TargetOf(fileName, ".bmp");
    JpegPicture jpeg;
    jpeg.OpenJpeg(fileName);
    const BitmapPicture bitmap = jpeg.Decoded();
    bitmap.SaveBmp(target, SaveOptions{fileName});
    return target;
  });
}

std::string BmpToJpg(const std::string& fileName) {
  return Converting([&] {
    const std::string target = TargetOf(fileName, ".jpg");
    BitmapPicture bitmap;
    bitmap.OpenBmp(fileName);
    JpegPicture jpeg;
    jpeg.SetJpegQuality(100);
    jpeg.CopyFrom(std::move(bitmap));  // the bitmap is not needed any more
    jpeg.SaveJpeg(target, SaveOptions{fileName});
    return target;
  });
}

}  // namespace vendrola
