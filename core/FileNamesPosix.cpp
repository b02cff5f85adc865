#include "core/FileNames.h"

namespace vendrola {

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

}  // namespace vendrola
