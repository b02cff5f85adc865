#pragma once

// Where a producer writes the content of a file, and the options of the
// save that takes it: what the picture code needs of a save, without the
// save itself (core/SafeSave.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vendrola {

// Sink for WriteFileSafely; a failed write raises "Stream write error".
// Write appends where the last Write ended; WriteAt writes at an offset from
// the start of the content and leaves Write's place as it was, so that a
// producer can put a part (the rows of a bottom-up picture) where it belongs
// as it comes. The content ends with the last byte either one wrote; bytes
// inside it that neither wrote are zero.
class FileWriter {
 public:
  virtual void Write(const void* data, size_t size) = 0;
  virtual void WriteAt(uint64_t offset, const void* data, size_t size) = 0;

 protected:
  ~FileWriter() = default;
};

// Collects the content in memory, for content asked for as bytes.
class BytesWriter final : public FileWriter {
 public:
  void Write(const void* data, size_t size) override {
    WriteAt(next_, data, size);
    next_ += size;
  }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (size == 0) return;
    const auto at = static_cast<size_t>(offset);
    if (bytes.size() < at + size) bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
  }
  std::vector<uint8_t> bytes;

 private:
  uint64_t next_ = 0;
};

struct SaveOptions {
  // A file whose permissions a new target takes, limited by the umask, in
  // place of the umask's: a converted photo is never more readable than its
  // source. Empty for the usual rule.
  std::string permissionsOf;
};

}  // namespace vendrola
