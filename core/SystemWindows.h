#pragma once

// The Windows headers, as every file of the program that calls Windows
// includes them: windows.h names FormatMessageA or FormatMessageW
// "FormatMessage", which is the program's own.
#include <windows.h>
#undef FormatMessage

#include <cstdint>
#include <string>

namespace vendrola {

// The name in UTF-16, as the W functions of Windows take it.
std::wstring WideName(const std::string& fileName);

// A UTF-16 text of Windows in UTF-8.
std::string Utf8Text(const std::wstring& text);

// The errno value closest to a Windows error code, so that messages read as
// they do on other systems.
int ErrnoOf(unsigned long windowsError);

// The errno value of the calling thread's last Windows error.
inline int LastErrno() {
  return ErrnoOf(GetLastError());
}

// A handle the program keeps as an integer.
inline HANDLE HandleOf(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

}  // namespace vendrola
