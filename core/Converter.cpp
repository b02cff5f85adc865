// The conversions between JPEG and BMP files: which way a file takes, and
// what happens before the target is made. The rows pass through bands
// (ConversionStreams.cpp); run-length coded and empty BMP files take the
// whole picture's way.

#include "core/Converter.h"

#include <utility>

#include "core/BitmapPicture.h"
#include "core/BmpReader.h"
#include "core/ConversionStreams.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "core/SafeSave.h"

namespace vendrola {
namespace {

// The converted file's name. Writing it must not replace the source: for a
// BMP source that would put a lossy JPEG in place of the only lossless copy.
std::string TargetOf(const std::string& fileName, const std::string& extension) {
  std::string target = ChangeFileExt(fileName, extension);
  if (SameFile(fileName, target)) {
    throw Error(FormatMessage(msg::kTargetIsSource, {FullPath(target)}));
  }
  return target;
}

// The whole picture's way, for run-length coded files (whose rows can only
// be had by expanding the whole stream) and empty ones.
void ConvertWholeBmp(InputFile& file, const std::string& source, const std::string& target) {
  JpegPicture jpeg;
  jpeg.SetJpegQuality(kConvertedJpegQuality);
  jpeg.CopyFrom(BitmapPicture(BmpReader::Read(file)));
  jpeg.SaveJpeg(target, SaveOptions{source});
}

}  // namespace

std::string JpgToBmp(const std::string& fileName) {
  return OrOutOfMemory([&] {
    const std::string target = TargetOf(fileName, ".bmp");
    InputFile file(fileName);
    JpegRowDecoder decoder(file);
    // Everything up to the first row happens before the target is made, so
    // that a file the decoder refuses leaves nothing behind.
    decoder.Start(JpegPicture::DefaultDecodedDepth());
    // The decoded picture is measured as the coder measures rows: one row
    // high, it fails.
    if (decoder.Format().height < 2) throw Error(std::string(msg::kScanLineOutOfRange));
    WriteFileSafely(
        target, [&](FileWriter& out) { WriteDecodedBmp(decoder, out); }, SaveOptions{fileName});
    return target;
  });
}

std::string BmpToJpg(const std::string& fileName) {
  return OrOutOfMemory([&] {
    const std::string target = TargetOf(fileName, ".jpg");
    InputFile file(fileName);
    if (file.Size() == 0) {
      ConvertWholeBmp(file, fileName, target);
      return target;
    }
    const BmpHead head = BmpReader::ReadHead(file);
    if (head.layout.runLength) {
      ConvertWholeBmp(file, fileName, target);
      return target;
    }
    WriteFileSafely(
        target, [&](FileWriter& out) { EncodeBmpFile(file, head, out); }, SaveOptions{fileName});
    return target;
  });
}

}  // namespace vendrola
