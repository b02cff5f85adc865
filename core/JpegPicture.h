#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "BitmapPicture.h"
#include "Graphic.h"

namespace vendrola {

// The most scans a JPEG file may have; decoding one with more fails with
// "JPEG error #16". Every scan of a progressive file is one more pass over
// the whole picture. The library's own progressions use 10 scans or fewer,
// and encoders that tune theirs stay within a few dozen.
inline constexpr int kMaxJpegScans = 100;

// A JPEG photo held as its file data, decoded into a bitmap picture only when
// one is asked of it (BitmapPicture::CopyFrom) and encoded only when its data
// is asked of it while it holds none (after CopyFrom with a bitmap picture).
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

  // Replaces the picture by the file's data and its header. An empty file is
  // accepted here and fails only when decoded; any other data must have a
  // readable JPEG header ("JPEG error #%d"). The old content stays on failure.
  void OpenJpeg(const std::string& fileName);
  // Writes the JPEG data, encoding the held bitmap first when there is no
  // data. The target is replaced only once the new file is complete: a
  // failing encoder leaves no file behind and an existing target unchanged.
  void SaveJpeg(const std::string& fileName, const SaveOptions& options = {}) const;

  // The same as OpenJpeg on bytes in memory.
  void LoadFromBytes(std::span<const uint8_t> data);
  // The JPEG data, encoded from the held bitmap first when there is none.
  const std::vector<uint8_t>& Data() const;

  void LoadFromFile(const std::string& fileName) override { OpenJpeg(fileName); }
  void SaveToFile(const std::string& fileName) const override { SaveJpeg(fileName); }
  // Shown as its decoded image.
  const BitmapPicture* ShowAs(BitmapPicture& decoded) const override;

  // Drops the JPEG data and keeps a copy of the bitmap picture, to be encoded
  // when data is asked for.
  void CopyFrom(const BitmapPicture& source);
  // The same for a picture the caller no longer needs, so that its pixels
  // can be moved rather than copied.
  void CopyFrom(BitmapPicture&& source);

  int Width() const override;
  int Height() const override;
  // From the header of loaded data: one component, progressive mode.
  bool Grayscale() const { return grayscale_; }
  bool Progressive() const { return progressive_; }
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
  void Load(std::vector<uint8_t> data);
  void HoldBitmap();

  mutable std::vector<uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  bool grayscale_ = false;
  bool progressive_ = false;
  BitmapPicture bitmap_;
  bool holdsBitmap_ = false;
  int quality_ = 90;
  int decodedDepth_;
};

// A reduced picture of the JPEG file data for a preview in a box of
// `boxWidth` x `boxHeight` pixels: decoded by the library at the smallest of
// its scales 1/8 to 8/8 at which it still fills the box as shown there, its
// proportions kept, so that a large photo costs little more than the box.
// Colour files give 24 bits, grayscale files 8. A file whose full-size
// picture would take more than 128 MiB, or whose decoding would need more
// library memory than that, fails with the out-of-memory message; anything
// else that does not decode fails as decoding does.
BitmapPicture DecodeJpegThumbnail(std::span<const uint8_t> data, int boxWidth, int boxHeight);

// Sets up the JPEG picture kind at start-up, before any window: fixes the
// default decoded depth from the screen (8 bits on a screen of 8 or fewer
// bits per pixel, 24 otherwise) and adds "jpeg" and then "jpg" to the
// picture holder's table of kinds.
void RegisterJpegKind(int screenBitsPerPixel);

}  // namespace vendrola
