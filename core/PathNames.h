#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vendrola {

// File names are UTF-8 text everywhere in the program. Linux takes them as
// they are; Windows takes UTF-16, and its narrow calls and the C++ library's
// narrow paths would each read the bytes in some other code page. These are
// the only places that turn a name into what the system takes.

// The name as a path, read as UTF-8 on every system.
std::filesystem::path PathOf(const std::string& fileName);

// The path as a UTF-8 name.
std::string NameOf(const std::filesystem::path& path);

// fopen with a UTF-8 name (_wfopen on Windows).
std::FILE* OpenFile(const std::string& fileName, const char* mode);

#ifdef _WIN32
// The name in UTF-16, as the W functions of Windows take it.
std::wstring WideName(const std::string& fileName);

// A UTF-16 text of Windows in UTF-8.
std::string Utf8Text(const std::wstring& text);

// The errno value closest to a Windows error code, so that messages read as
// they do on other systems.
int ErrnoOf(unsigned long windowsError);
#endif

}  // namespace vendrola
