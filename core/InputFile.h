#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vendrola {

// A regular file opened for reading. Anything else (a folder, a pipe, a
// device) is refused with "Cannot open file ..." before a byte is read, so
// that opening never waits on a pipe's writer and never reads without end;
// callers read only the parts they need.
class InputFile {
 public:
  explicit InputFile(const std::string& fileName);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's size when it was opened.
  uint64_t Size() const { return size_; }
  // Reads `into.size()` bytes from `offset`, fewer only where the file ends;
  // returns how many. A failed read raises "Stream read error".
  size_t ReadAt(uint64_t offset, std::span<uint8_t> into);
  // How many bytes all reads so far have returned.
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t bytesRead_ = 0;
};

// The whole of a regular file, or "Cannot open file ..." when it cannot be
// opened or is no regular file.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);

}  // namespace vendrola
