/*
 * The POSIX form of the name helpers: names go to the system as their UTF-8 bytes, and a file's
 * identity is its device and inode numbers.
 */
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/FileNames.h"

namespace vendrola {

std::string LinkedFileIdentity(const std::string& fileName) {
  struct stat st;
  // stat follows links, so a link to a file with two names gives that file's text, such as
  // "2049:77".
  if (::stat(fileName.c_str(), &st) != 0 || st.st_nlink < 2) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::filesystem::path SystemPathOf(const std::string& fileName) {
  return PathOf(fileName);
}

int MakeFolders(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path path = PathOf(folder);
  // A file already under that name gives ENOTDIR.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) return ENOTDIR;
  std::filesystem::create_directories(path, ec);
  // 0 when the folders were made or were already there.
  return ec.value();
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

}  // namespace vendrola
