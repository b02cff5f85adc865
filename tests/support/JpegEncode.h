#pragma once

// JPEG files of known content for tests and benchmarks: rows encoded with
// the JPEG library itself, and sparse progressive files that declare a
// picture of any size in a few hundred bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

// After the standard headers, which declare what the library's headers need.
#include <jpeglib.h>

namespace vendrola::test {

struct JpegEncoding {
  J_COLOR_SPACE input = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool adobeMarker = true;  // as the library writes it for the colour space
  bool progressive = false;
  int quality = 100;
  J_DCT_METHOD dct = JDCT_ISLOW;
};

// Encodes `height` rows of `width` pixels of `components` samples each, the
// first at `row0` and each next one `rowDistance` bytes further (negative
// for rows stored bottom-up).
inline std::vector<uint8_t> EncodeJpeg(const uint8_t* row0, ptrdiff_t rowDistance, int width,
                                       int height, int components, const JpegEncoding& e = {}) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = e.input;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, e.stored);
  if (!e.adobeMarker) c.write_Adobe_marker = FALSE;
  c.dct_method = e.dct;
  jpeg_set_quality(&c, e.quality, TRUE);
  if (e.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The library only reads the rows it is given.
    JSAMPROW row =
        const_cast<uint8_t*>(row0 + rowDistance * static_cast<ptrdiff_t>(c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A JPEG file of `width` x `height` pixels and `components` components that
// carries almost no data: `scans` scans of the DC coefficients, each of 4
// zero bytes, so that the library fills the picture in gray. A few hundred
// bytes declare a picture of any size the format allows, and every further
// scan costs 14 bytes. Progressive unless `progressive` is false, when it
// has one baseline scan.
inline std::vector<uint8_t> SparseJpeg(int width, int height, int components, int scans,
                                       bool progressive = true) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  const auto segment = [&out](uint8_t marker, const std::vector<uint8_t>& body) {
    const size_t length = body.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
  };
  const auto byte = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  std::vector<uint8_t> quantisation(65, 1);  // table 0, every step 1
  quantisation[0] = 0;
  segment(0xDB, quantisation);
  std::vector<uint8_t> frame = {8,           byte(height >> 8), byte(height), byte(width >> 8),
                                byte(width), byte(components)};
  for (int i = 1; i <= components; ++i) {
    frame.push_back(byte(i));
    frame.push_back(0x11);  // no subsampling
    frame.push_back(0);     // quantisation table 0
  }
  segment(progressive ? 0xC2 : 0xC0, frame);
  // DC and AC table 0: one code, one bit long, for the symbol 0.
  for (uint8_t table : {0x00, 0x10}) {
    std::vector<uint8_t> huffman(18, 0);
    huffman[0] = table;
    huffman[1] = 1;
    segment(0xC4, huffman);
  }
  std::vector<uint8_t> scan = {byte(components)};
  for (int i = 1; i <= components; ++i) {
    scan.push_back(byte(i));
    scan.push_back(0);  // Huffman tables 0
  }
  scan.insert(scan.end(), {0, byte(progressive ? 0 : 63), 0});
  for (int n = 0; n < scans; ++n) {
    segment(0xDA, scan);
    out.insert(out.end(), 4, 0);
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Writes `jpeg` to `path` with `count` APP1 segments of the greatest length
// after its start-of-image marker. Their contents are left as holes in the
// file, so that hundreds of megabytes take a few on disk.
inline void WriteBehindHugeSegments(const std::string& path, const std::vector<uint8_t>& jpeg,
                                    int count) {
  constexpr std::streamoff kSegment = 2 + 0xFFFF;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(jpeg.data()), 2);
  for (int i = 0; i < count; ++i) {
    out.seekp(2 + i * kSegment);
    out.write("\xFF\xE1\xFF\xFF", 4);
  }
  out.seekp(2 + count * kSegment);
  out.write(reinterpret_cast<const char*>(jpeg.data()) + 2,
            static_cast<std::streamsize>(jpeg.size() - 2));
}

}  // namespace vendrola::test
