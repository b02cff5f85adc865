#include "Converter.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "BitmapPicture.h"
#include "FileNames.h"
#include "JpegPicture.h"
#include "PathNames.h"

namespace vendrola {

std::string JpgToBmp(const std::string& fileName) {
  JpegPicture jpeg;
  jpeg.OpenJpeg(fileName);
  BitmapPicture bitmap;
  bitmap.CopyFrom(jpeg);
  const std::string target = ChangeFileExt(fileName, ".bmp");
  bitmap.SaveBmp(target);
  return target;
}

std::string BmpToJpg(const std::string& fileName) {
  BitmapPicture bitmap;
  bitmap.OpenBmp(fileName);
  JpegPicture jpeg;
  jpeg.SetJpegQuality(100);
  jpeg.CopyFrom(std::move(bitmap));  // the bitmap is not needed any more
  const std::string target = ChangeFileExt(fileName, ".jpg");
  jpeg.SaveJpeg(target);
  return target;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

}  // namespace vendrola
