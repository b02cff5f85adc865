#include "FileIo.h"

#include <filesystem>

#include "PathNames.h"

// The safe save itself is SafeSavePosix.cpp on POSIX systems and
// SafeSaveWindows.cpp on Windows.

namespace vendrola {
namespace fs = std::filesystem;

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  fs::path full = fs::absolute(PathOf(fileName), ec);
  return ec ? fileName : NameOf(full.lexically_normal());
}

}  // namespace vendrola
