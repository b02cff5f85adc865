/*
 * Converts file names between UTF-8 and the UTF-16 that Windows takes, builds full,
 * extended-length paths for file calls, and turns Windows error codes into errno values. Each
 * thread keeps the last code it turned, so a message can still give the system's own text.
 */
#include "core/SystemWindows.h"

#include <cerrno>

#include "core/FileNames.h"

namespace vendrola {

std::wstring WideName(const std::string& fileName) {
  if (fileName.empty()) return {};
  const int size = static_cast<int>(fileName.size());
  // The first call only counts the UTF-16 units needed; the second fills a string of that size.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, fileName.data(), size, nullptr, 0);
  std::wstring result(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, fileName.data(), size, result.data(), wide);
  return result;
}

std::wstring SystemName(const std::string& fileName) {
  const std::wstring name = WideName(fileName);
  if (name.empty()) return name;
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  // The counted size includes the closing null and the returned length does not: for C:\x\a.bmp,
  // size is 11 and length 10. A failed or grown path keeps the plain wide name.
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return WideName(ExtendedLengthName(Utf8Text(full)));
}

std::string Utf8Text(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), bytes, nullptr, nullptr);
  return result;
}

namespace {
// Per thread, so one thread's failure never changes another's message.
thread_local unsigned long lastTranslated = ERROR_SUCCESS;
}  // namespace

unsigned long LastTranslatedError() {
  return lastTranslated;
}

void NoteLastError() {
  lastTranslated = GetLastError();
}

int ErrnoOf(unsigned long windowsError) {
  // Noted even for codes that fall to EIO, so the text for them stays exact.
  lastTranslated = windowsError;
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace vendrola
