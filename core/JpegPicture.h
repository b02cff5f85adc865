#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Graphic.h"
#include "core/JpegFormat.h"

namespace vendrola {

// A JPEG photo held as its file data, or as the name of its file, decoded
// into a bitmap picture only when one is asked of it (Decoded)
// and encoded only when its data is asked of it while it holds none (after
// CopyFrom with a bitmap picture).
//
// Settings every JPEG picture works with; only the quality is ever changed:
//   quality 90, colour output (no grayscale), best quality rather than speed
//   (floating-point DCT, Floyd-Steinberg dithering, two-pass quantisation),
//   decoded depth from the screen (24, or 8 bits on a palette screen),
//   baseline rather than progressive encoding, single-pass display, full
//   size, block smoothing on.
class JpegPicture : public Graphic {
 public:
  JpegPicture();

  // Replaces the picture by the file's header and keeps the file's name: the
  // file is read again, in pieces, whenever the picture is decoded, and read
  // whole only when its data is asked for. An empty file is accepted here
  // and fails only when decoded; any other file must have a readable JPEG
  // header ("JPEG error #%d"). The old content stays on failure.
  void OpenJpeg(const std::string& fileName);
  // Writes the JPEG data, encoding the held bitmap first when there is no
  // data. The target is replaced only once the new file is complete: a
  // failing encoder leaves no file behind and an existing target unchanged.
  void SaveJpeg(const std::string& fileName, const SaveOptions& options = {}) const;

  // The same as LoadFromFile on bytes in memory.
  void LoadFromBytes(std::span<const uint8_t> data);
  // The JPEG data, encoded from the held bitmap first when there is none, or
  // read from the file OpenJpeg named (within the limit of kept data).
  const std::vector<uint8_t>& Data() const;
  // The file the picture reads its data from as it decodes, after OpenJpeg
  // and until Data() reads it whole; empty while its data is in memory.
  const std::string& FileName() const { return fileName_; }

  // As OpenJpeg, then the whole file is read into memory, for the picture
  // holder, which writes it back unchanged; a file over the limit of kept
  // data (kJpegKeptPerPictureByte) fails with the out-of-memory message.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) const override { SaveJpeg(fileName); }
  // Shown as its decoded image.
  const BitmapPicture* ShowAs(BitmapPicture& decoded) const override;
  PictureFormat Format() const override { return PictureFormat::Jpeg; }
  // The decoded image (or a copy of the bitmap it holds); a failure raises
  // the library's message.
  BitmapPicture Decoded() const;

  // Drops the JPEG data and keeps a copy of the bitmap picture, to be encoded
  // when data is asked for.
  void CopyFrom(const BitmapPicture& source);
  // The same for a picture the caller no longer needs, so that its pixels
  // can be moved rather than copied.
  void CopyFrom(BitmapPicture&& source);

  int Width() const override;
  int Height() const override;
  // From the header of loaded data: one component, progressive mode.
  bool Grayscale() const { return header_.grayscale; }
  bool Progressive() const { return header_.progressive; }
  // True when the picture holds a bitmap copy waiting to be encoded.
  bool HoldsBitmap() const { return holdsBitmap_; }
  const BitmapPicture& Bitmap() const { return bitmap_; }

  // Quality given to the encoder, 1 to 100.
  int JpegQuality() const { return quality_; }
  void SetJpegQuality(int quality);
  // Depth of the decoded bitmap picture for colour files: 24, or 8 for a
  // palette of at most 236 colours. Grayscale files always give 8 bits, and
  // four-component (CMYK, YCCK) files always 24.
  int DecodedDepth() const { return decodedDepth_; }
  void SetDecodedDepth(int bitCount);

  // The decoded depth every new JPEG picture starts with.
  static int DefaultDecodedDepth();
  static void SetDefaultDecodedDepth(int bitCount);

 private:
  void Take(std::vector<uint8_t> data, std::string fileName, const JpegHeader& header);
  void HoldBitmap();

  mutable std::vector<uint8_t> data_;
  // Set while the data is still in this file, which Data() reads whole.
  mutable std::string fileName_;
  JpegHeader header_;
  BitmapPicture bitmap_;
  bool holdsBitmap_ = false;
  int quality_ = 90;
  int decodedDepth_;
};

// Fixes the default decoded depth from the screen at start-up, before any
// window: 8 bits on a screen of 8 or fewer bits per pixel, 24 otherwise.
void FixJpegDecodedDepth(int screenBitsPerPixel);

}  // namespace vendrola
