#include "core/FileNames.h"

#include <string_view>
#include <system_error>

namespace vendrola {
namespace fs = std::filesystem;
namespace {

// Position of the extension's dot, or npos.
size_t ExtensionDot(const std::string& fileName) {
  const size_t dot = fileName.find_last_of(".\\/:");
  return dot != std::string::npos && fileName[dot] == '.' ? dot : std::string::npos;
}

}  // namespace

std::string ExtendedLengthName(const std::string& fullPath) {
  // Characters as Windows counts them: UTF-16 units, two for a character
  // beyond the basic plane (four bytes in UTF-8), one for any other.
  size_t length = 0;
  for (const char c : fullPath) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) length += byte >= 0xF0 ? 2 : 1;
  }
  if (length <= kMaxPlainPathLength) return fullPath;
  if (fullPath.starts_with("\\\\?\\") || fullPath.starts_with("\\\\.\\")) return fullPath;
  if (fullPath.starts_with("\\\\")) return "\\\\?\\UNC\\" + fullPath.substr(2);
  const bool drive =
      fullPath.size() >= 3 && fullPath[1] == ':' && fullPath[2] == '\\' &&
      ((fullPath[0] >= 'A' && fullPath[0] <= 'Z') || (fullPath[0] >= 'a' && fullPath[0] <= 'z'));
  return drive ? "\\\\?\\" + fullPath : fullPath;
}

std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = ExtensionDot(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const size_t dot = ExtensionDot(fileName);
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

fs::path PathOf(const std::string& fileName) {
  // A path made from char8_t is UTF-8 on every system and standard library.
  return fs::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(fileName.data()), fileName.size()));
}

std::string NameOf(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  fs::path full = fs::absolute(PathOf(fileName), ec);
  return ec ? fileName : NameOf(full.lexically_normal());
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(SystemPathOf(a), SystemPathOf(b), ec) && !ec;
}

bool SameEntry(const std::string& a, const std::string& b) {
  if (FullPath(a) == FullPath(b)) return true;
  // Two spellings of one entry lead to one file that is no link and has no
  // other name.
  std::error_code ec;
  const bool links = fs::is_symlink(fs::symlink_status(SystemPathOf(a), ec)) ||
                     fs::is_symlink(fs::symlink_status(SystemPathOf(b), ec));
  return !links && !ec && SameFile(a, b) && fs::hard_link_count(SystemPathOf(a), ec) == 1 && !ec;
}

}  // namespace vendrola
