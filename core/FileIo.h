#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendrola {

// The file name expanded to a full path, as messages show it.
std::string FullPath(const std::string& fileName);

// Sink for WriteFileSafely; a failed write raises "Stream write error".
class FileWriter {
 public:
  virtual void Write(const void* data, size_t size) = 0;

 protected:
  ~FileWriter() = default;
};

// Writes a new file beside `fileName` through `produce` and moves it over
// `fileName` only once everything is written and flushed. On any failure the
// target keeps its old content and no stray file is left. A target that cannot
// be created, or that exists and may not be written, raises "Cannot create
// file ...". On POSIX systems (SafeSavePosix.cpp) nobody but the writer can read
// the new file before it is complete; it then takes the old file's owner,
// group and mode; a link is followed and kept; and where the folder takes no
// new file but the target may be written, the target is written in place.
void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce);

}  // namespace vendrola
