// File names on POSIX systems: bytes, as the system takes them.

#include "PathNames.h"

namespace vendrola {

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

}  // namespace vendrola
