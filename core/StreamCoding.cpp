#include "core/StreamCoding.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/BmpReader.h"
#include "core/BmpWriter.h"
#include "core/Coder.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/SafeSave.h"

namespace vendrola {

bool CodeBmpStreaming(const std::string& source, const std::string& target, uint32_t range,
                      size_t chunkBytes) {
  // A photo replaced by its own coding takes the whole-picture way: where
  // its folder takes no new file, the save writes the target in place, and
  // that would cut off the pixels still to be read from it.
  if (SameFile(source, target)) return false;
  // Closed once the pixels are read, before the save replaces anything.
  std::optional<InputFile> in(std::in_place, source);
  if (in->Size() == 0) return false;
  const BmpHead head = BmpReader::ReadHead(*in);
  const BmpLayout& layout = head.layout;
  if (layout.runLength || layout.rows < 2) return false;

  // Coding touches every row, which clears the colour counts the file gave;
  // saving then writes them as it would for the window's picture.
  BitmapHeader header = layout.header;
  header.coloursUsed = 0;
  header.coloursImportant = 0;

  const PixelArrayShape shape{layout.stride, layout.rows, layout.header.height < 0};
  std::vector<uint8_t> buffer(std::min(chunkBytes, layout.imageBytes));
  WriteFileSafely(target, [&](FileWriter& out) {
    WriteBmpHeaders(header, head.colourTable, layout.imageBytes, out);
    for (size_t offset = 0; offset < layout.imageBytes; offset += buffer.size()) {
      const size_t count = std::min(buffer.size(), layout.imageBytes - offset);
      // Rows the file does not reach are zero, as in a loaded picture.
      size_t present = 0;
      if (offset < layout.pixelBytes) {
        const size_t wanted = std::min(count, layout.pixelBytes - offset);
        present = in->ReadAt(layout.pixelOffset + offset, std::span(buffer.data(), wanted));
      }
      std::memset(buffer.data() + present, 0, count - present);
      CodePixelRange(buffer.data(), count, offset, shape, CodingSeed, range);
      out.Write(buffer.data(), count);
    }
    in.reset();
  });
  return true;
}

}  // namespace vendrola
