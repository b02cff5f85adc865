#include "Converter.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "BitmapPicture.h"
#include "Error.h"
#include "FileNames.h"
#include "JpegPicture.h"
#include "Messages.h"
#include "PathNames.h"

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

}  // namespace

std::string JpgToBmp(const std::string& fileName) {
  return Converting([&] {
    JpegPicture jpeg;
    jpeg.OpenJpeg(fileName);
    BitmapPicture bitmap;
    bitmap.CopyFrom(jpeg);
    const std::string target = ChangeFileExt(fileName, ".bmp");
    bitmap.SaveBmp(target);
    return target;
  });
}

std::string BmpToJpg(const std::string& fileName) {
  return Converting([&] {
    BitmapPicture bitmap;
    bitmap.OpenBmp(fileName);
    JpegPicture jpeg;
    jpeg.SetJpegQuality(100);
    jpeg.CopyFrom(std::move(bitmap));  // the bitmap is not needed any more
    const std::string target = ChangeFileExt(fileName, ".jpg");
    jpeg.SaveJpeg(target);
    return target;
  });
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

}  // namespace vendrola
