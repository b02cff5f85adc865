#pragma once

// The JPEG library's part of the JPEG picture and of the conversions:
// reading a file's header, decoding and encoding. Only the files behind
// this header call the library (JpegCodec.cpp decodes, JpegEncoder.cpp
// encodes, JpegSource.cpp feeds it input); the picture kind
// (JpegPicture.cpp), the preview (Thumbnails.cpp) and the converter use
// this.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/FileWriter.h"
#include "core/InputFile.h"
#include "core/JpegFormat.h"
#include "core/Messages.h"

namespace vendrola {

// The header of an open file, or of data in memory; nothing for an empty
// one, which fails only when decoded.
JpegHeader ReadJpegHeader(InputFile& file);
JpegHeader ReadJpegHeader(std::span<const uint8_t> data);

// What decoding makes of a file, known once the library has started: the
// picture's size and depth (8 or 24 bits), and for 8 bits the library's
// colours (at most 256), which the colour table starts with.
struct DecodedFormat {
  int width = 0;
  int height = 0;
  int bitCount = 24;
  std::vector<RgbQuad> colours;
};

// One decoding of a JPEG file or of data in memory, rows from the top, for
// callers that put the rows where they need them: a whole picture, or a file
// written a band of rows at a time. Every method raises the library's
// message ("JPEG error #%d"), the out-of-memory message or the file's read
// error; after one the decoding is over.
class JpegRowDecoder {
 public:
  // The input must outlive the decoder.
  explicit JpegRowDecoder(InputFile& file);
  explicit JpegRowDecoder(std::span<const uint8_t> data);
  ~JpegRowDecoder();
  JpegRowDecoder(const JpegRowDecoder&) = delete;
  JpegRowDecoder& operator=(const JpegRowDecoder&) = delete;

  // Reads the header, checks the picture against the caps and starts: the
  // full-size picture at the decoded depth, or a reduced one that fills a
  // box of this size for a preview. A progressive file is read whole here.
  void Start(int decodedDepth);
  void StartReduced(int boxWidth, int boxHeight);
  // Known once started.
  const DecodedFormat& Format() const;
  // Decodes the next rows into `rows`, each of Format().width pixels; the
  // bytes after them in each row are not touched. Returns how many rows were
  // decoded: all of them, unless the picture has no more.
  size_t ReadRows(std::span<uint8_t* const> rows);
  // Reads the rest of the file once every row has been decoded.
  void Finish();
  // Once started, decodes every row into a new picture and finishes.
  BitmapPicture ReadPicture();

  // The library's objects and what the rows are made of (JpegCodec.cpp).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The full-size picture at the decoded depth (8 or 24 bits), read in
// pieces from the file or from the data.
BitmapPicture DecodeJpeg(InputFile& file, int decodedDepth);
BitmapPicture DecodeJpeg(std::span<const uint8_t> data, int decodedDepth);

// Gives row `row` of a 24-bit picture, counted from the top, as blue, green,
// red samples; the bytes stay valid until the next call. Rows are asked for
// once each, top first.
using JpegRowSupplier = std::function<const uint8_t*(int row)>;

// Encodes the rows of a 24-bit picture as a baseline JPEG file of this
// quality into `out`, a piece at a time; `out`'s write errors are raised as
// it raises them.
void EncodeJpeg(int width, int height, int quality, const JpegRowSupplier& rowAt, FileWriter& out);

// Encodes a picture of 24 bits per pixel; an empty one gives empty data.
std::vector<uint8_t> EncodeJpeg(const BitmapPicture& picture, int quality);

}  // namespace vendrola
