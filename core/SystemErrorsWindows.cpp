// The system's error texts on Windows: the system's own message, in the
// user's language, for the Windows error behind an errno value.

#include <cerrno>
#include <system_error>

#include "core/Messages.h"
#include "core/SystemWindows.h"

namespace vendrola {
namespace {

// "An operation is not supported on a directory", which mingw-w64's headers
// do not name.
constexpr DWORD kDirectoryNotSupported = 336;

// The Windows error that best stands for an errno value when the one that
// happened is not known.
DWORD WindowsErrorFor(int code) {
  switch (code) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case EISDIR:
      return kDirectoryNotSupported;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EIO:
      return ERROR_IO_DEVICE;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_SUCCESS;
  }
}

}  // namespace

std::string SystemErrorText(int code) {
  // The error this thread last turned into an errno value is the one being
  // told, when it gives this value: "the path was not found" rather than
  // "the file was not found".
  DWORD error = LastTranslatedError();
  if (error == ERROR_SUCCESS || ErrnoOf(error) != code) error = WindowsErrorFor(code);
  const std::string text = error == ERROR_SUCCESS ? std::string() : WindowsErrorText(error);
  return text.empty() ? std::generic_category().message(code) : text;
}

std::string WindowsErrorText(unsigned long windowsError) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, windowsError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  std::wstring message(text, length);
  LocalFree(text);
  // The system's messages end in a line break.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return Utf8Text(message);
}

}  // namespace vendrola
