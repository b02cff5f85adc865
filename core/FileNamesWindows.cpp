#include <cstdint>
#include <string>
#include <string_view>

#include "core/FileNames.h"
#include "core/SystemWindows.h"

namespace vendrola {

std::string LinkedFileIdentity(const std::string& fileName) {
  // Opened for no access at all, which any file allows, and a folder too.
  const HANDLE file = CreateFileW(WideName(fileName).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known || info.nNumberOfLinks < 2) return {};
  const uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  const std::string_view narrow(mode);
  return _wfopen(WideName(fileName).c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
}

}  // namespace vendrola
