#include <sys/stat.h>

#include "core/FileNames.h"

namespace vendrola {

std::string LinkedFileIdentity(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0 || st.st_nlink < 2) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

}  // namespace vendrola
