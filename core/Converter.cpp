// The conversions between JPEG and BMP files: which way a file takes, and
// what happens before the target is made. The rows pass through bands
// (ConversionStreams.cpp); run-length coded and empty BMP files take the
// whole picture's way.

#include "core/Converter.h"

#include <exception>
#include <utility>

#include "core/BitmapPicture.h"
#include "core/BmpReader.h"
#include "core/ConversionStreams.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "core/PictureHolder.h"
#include "core/SafeSave.h"
#include "core/Trash.h"

namespace vendrola {
namespace {

// Writing the converted file `target` must not replace its source: for a
// BMP source that would put a lossy JPEG in place of the only lossless copy.
void RefuseTheSourceItself(const std::string& fileName, const std::string& target) {
  if (SameFile(fileName, target)) {
    throw Error(FormatMessage(msg::kTargetIsSource, {ShownName(FullPath(target))}));
  }
}

// The whole picture's way, for run-length coded files (whose rows can only
// be had by expanding the whole stream) and empty ones.
void ConvertWholeBmp(InputFile& file, const std::string& source, const std::string& target) {
  JpegPicture jpeg;
  jpeg.SetJpegQuality(kConvertedJpegQuality);
  jpeg.CopyFrom(BitmapPicture(BmpReader::Read(file)));
  jpeg.SaveJpeg(target, SaveOptions{source});
}

void JpegToBmpFile(const std::string& fileName, const std::string& target) {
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
}

void BmpToJpegFile(const std::string& fileName, const std::string& target) {
  InputFile file(fileName);
  if (file.Size() == 0) {
    ConvertWholeBmp(file, fileName, target);
    return;
  }
  const BmpHead head = BmpReader::ReadHead(file);
  // The encoder takes the picture in true colour, which must be a picture
  // the program could hold: a run-length coded file that claims more (a
  // thousand bytes may claim 46340 x 46340 pixels) is refused from its
  // header, before a row of it is expanded.
  if (StrideFor(head.layout.header.width, 24) * head.layout.rows > kMaxPixelBytes) {
    ThrowOutOfMemory();
  }
  if (head.layout.runLength) {
    ConvertWholeBmp(file, fileName, target);
    return;
  }
  WriteFileSafely(
      target, [&](FileWriter& out) { EncodeBmpFile(file, head, out); }, SaveOptions{fileName});
}

// Converts `fileName` into `target`, a name other than its own.
void ConvertInto(const std::string& fileName, const std::string& target, ConversionWay way) {
  OrOutOfMemory([&] {
    RefuseTheSourceItself(fileName, target);
    way == ConversionWay::JpegToBmp ? JpegToBmpFile(fileName, target)
                                    : BmpToJpegFile(fileName, target);
  });
}

}  // namespace

std::optional<ConversionWay> ConversionOf(const std::string& fileName) {
  const GraphicKind* kind = PictureHolder::FindGraphicKind(fileName);
  switch (kind == nullptr ? PictureFormat::Other : kind->format) {
    case PictureFormat::Jpeg:
      return ConversionWay::JpegToBmp;
    case PictureFormat::Bitmap:
      return ConversionWay::BmpToJpeg;
    case PictureFormat::Other:
      break;
  }
  return std::nullopt;
}

std::string ConvertedName(const std::string& fileName, ConversionWay way) {
  return ChangeFileExt(fileName, way == ConversionWay::JpegToBmp ? ".bmp" : ".jpg");
}

std::string Convert(const std::string& fileName, ConversionWay way) {
  const std::string target = ConvertedName(fileName, way);
  ConvertInto(fileName, target, way);
  return target;
}

std::string JpgToBmp(const std::string& fileName) {
  return Convert(fileName, ConversionWay::JpegToBmp);
}

std::string BmpToJpg(const std::string& fileName) {
  return Convert(fileName, ConversionWay::BmpToJpeg);
}

PutAwaySource ConvertAndPutAway(const std::string& fileName, ConversionWay way) {
  PutAwaySource source;
  const std::string target = ConvertedName(fileName, way);
  if (!SameEntry(fileName, target)) {
    Convert(fileName, way);
    source.trashed = MoveToTrash(fileName, source.why);
    if (!source.trashed) source.keptAs = fileName;
    return source;
  }
  // The converted file takes the source's very name: the source makes room
  // first, and the conversion reads it where it went.
  std::string from;
  source.trashed = MoveToTrash(fileName, source.why);
  if (source.trashed) {
    from = source.trashed->path;
  } else {
    std::string renaming;
    const std::optional<std::string> beside =
        RenameBeside(fileName, way == ConversionWay::JpegToBmp ? ".jpg" : ".bmp", renaming);
    if (!beside) {
      throw Error(FormatMessage(msg::kSourceMakesNoRoom,
                                {ShownName(FullPath(target)), source.why, renaming}));
    }
    from = source.keptAs = *beside;
  }
  try {
    ConvertInto(from, target, way);
  } catch (const std::exception& error) {
    std::string why;
    const bool back = source.trashed ? PutBackFromTrash(*source.trashed, why)
                                     : RenameWithoutReplacing(from, fileName, why);
    if (back) throw;
    throw Error(std::string(error.what()) + "\n" +
                FormatMessage(msg::kSourceNowAt, {ShownName(FullPath(from))}));
  }
  return source;
}

}  // namespace vendrola
