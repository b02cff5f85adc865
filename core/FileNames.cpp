#include "FileNames.h"

namespace vendrola {
namespace {

// Position of the extension's dot, or npos.
size_t ExtensionDot(const std::string& fileName) {
  const size_t dot = fileName.find_last_of(".\\/:");
  return dot != std::string::npos && fileName[dot] == '.' ? dot : std::string::npos;
}

}  // namespace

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

}  // namespace vendrola
