#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/FileNames.h"
#include "core/SystemWindows.h"

namespace vendrola {

std::string LinkedFileIdentity(const std::string& fileName) {
  // Opened for no access at all, which any file allows, and a folder too.
  const HANDLE file = CreateFileW(SystemName(fileName).c_str(), 0,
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

std::filesystem::path SystemPathOf(const std::string& fileName) {
  return std::filesystem::path(SystemName(fileName));
}

int MakeFolders(const std::string& folder) {
  const std::wstring full = SystemName(folder);
  // Each folder from the root down, made where it is missing. The root is
  // a drive (C:\ or \\?\C:\) or a share (\\server\share\ or
  // \\?\UNC\server\share\), which is never made.
  size_t start = 0;
  if (full.starts_with(L"\\\\?\\UNC\\")) {
    start = full.find(L'\\', full.find(L'\\', 8) + 1);
  } else if (full.starts_with(L"\\\\?\\")) {
    start = full.find(L'\\', 4);
  } else if (full.starts_with(L"\\\\")) {
    start = full.find(L'\\', full.find(L'\\', 2) + 1);
  } else {
    start = full.find(L'\\');
  }
  while (start != std::wstring::npos) {
    const size_t next = full.find(L'\\', start + 1);
    const std::wstring part = full.substr(0, next);
    if (part.size() > start + 1 && !CreateDirectoryW(part.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return ErrnoOf(error);
      // A folder already there; a file of that name, or a folder that is
      // missing and may not be made, stops here.
      if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoOf(error);
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
    }
    start = next;
  }
  return 0;
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  const std::string_view narrow(mode);
  std::FILE* file =
      _wfopen(SystemName(fileName).c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
  if (!file) NoteLastError();
  return file;
}

}  // namespace vendrola
