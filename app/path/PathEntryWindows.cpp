// The machine's PATH through the registry's own calls, which take a value
// of any length: the value's bytes are read whole, or not used at all.

#include <windows.h>

#include <vector>

#include "app/path/PathEntrySystem.h"

namespace vendrola::path::system {
namespace {

constexpr wchar_t kEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

}  // namespace

std::optional<PathValue> ReadPath(unsigned long& error) {
  HKEY key = nullptr;
  error =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironment, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  if (error != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> bytes(4096);
  DWORD type = REG_NONE;
  for (;;) {
    DWORD size = static_cast<DWORD>(bytes.size());
    error = RegQueryValueExW(key, L"Path", nullptr, &type, bytes.data(), &size);
    if (error == ERROR_MORE_DATA) {
      // The value grew since it was measured, or is larger than the guess.
      bytes.resize(size + 4096);
      continue;
    }
    bytes.resize(size);
    break;
  }
  RegCloseKey(key);
  if (error == ERROR_FILE_NOT_FOUND) {
    error = ERROR_SUCCESS;
    return PathValue{std::wstring(), REG_EXPAND_SZ};
  }
  if (error != ERROR_SUCCESS) return std::nullopt;
  // Only a string of whole UTF-16 units, ended by its terminating zero or
  // by the value's end, with no other zero inside, is read as it is.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes.size() % 2 != 0) {
    error = ERROR_INVALID_DATA;
    return std::nullopt;
  }
  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  if (text.find(L'\0') != std::wstring::npos) {
    error = ERROR_INVALID_DATA;
    return std::nullopt;
  }
  return PathValue{text, type};
}

unsigned long WritePath(const PathValue& value) {
  HKEY key = nullptr;
  LSTATUS error =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironment, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
  if (error != ERROR_SUCCESS) return static_cast<unsigned long>(error);
  error =
      RegSetValueExW(key, L"Path", 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                     static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (error != ERROR_SUCCESS) return static_cast<unsigned long>(error);
  // Explorer and the programs it starts take the new PATH from now on.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, &result);
  return 0;
}

}  // namespace vendrola::path::system
