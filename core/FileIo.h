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
// be created raises "Cannot create file ...".
void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce);

}  // namespace vendrola
