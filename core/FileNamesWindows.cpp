#include <string_view>

#include "core/FileNames.h"
#include "core/SystemWindows.h"

namespace vendrola {

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  const std::string_view narrow(mode);
  return _wfopen(WideName(fileName).c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
}

}  // namespace vendrola
