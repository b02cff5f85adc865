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

// The name as the system's file calls take it: the full path, tidied by
// the system (GetFullPathNameW), and in its extended-length form when it is
// long (ExtendedLengthName in FileNames.h), so that paths of any length
// work whether or not the machine allows long paths.
std::wstring SystemName(const std::string& fileName);

// A UTF-16 text of Windows in UTF-8.
std::string Utf8Text(const std::wstring& text);

// The system's own text for a Windows error code, in the user's language
// and without its closing line break; empty where the system has none.
std::string WindowsErrorText(unsigned long windowsError);

// The errno value closest to a Windows error code, so that the program's
// policy reads as it does on other systems. The calling thread keeps the
// last code it turned, so that the message for that errno value can still
// give the system's own text for it (SystemErrorText).
int ErrnoOf(unsigned long windowsError);

// The Windows error code the calling thread last gave ErrnoOf, or noted
// with NoteLastError; 0 for none.
unsigned long LastTranslatedError();

// Notes the thread's last Windows error for the message of a failure that
// the C runtime reported as an errno value (_wfopen, _wsopen_s), so that
// the message gives the system's own text for it.
void NoteLastError();

// The errno value of the calling thread's last Windows error.
inline int LastErrno() {
  return ErrnoOf(GetLastError());
}

// A handle the program keeps as an integer.
inline HANDLE HandleOf(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

}  // namespace vendrola
