#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vendrola {

// File names are UTF-8 text everywhere in the program. Linux takes them as
// they are; Windows takes UTF-16, and its narrow calls and the C++ library's
// narrow paths would each read the bytes in some other code page. These are
// the only places that turn a name into what the system takes
// (FileNamesPosix.cpp, FileNamesWindows.cpp), and that take names apart.

// A file name's extension with its dot: the part from the last "." that
// comes after the last "\", "/" or ":"; empty when there is none.
std::string ExtractFileExt(const std::string& fileName);

// The name with its extension replaced by `extension` (given with its dot),
// or with `extension` appended when it has none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// The text with A to Z in lower case and every other byte as it is, so that
// extensions compare alike whatever the user's language.
std::string AsciiLower(std::string s);

// The name as a path, read as UTF-8 on every system.
std::filesystem::path PathOf(const std::string& fileName);

// The path as a UTF-8 name.
std::string NameOf(const std::filesystem::path& path);

// The file name expanded to a full path, as messages show it.
std::string FullPath(const std::string& fileName);

// True when both names lead to one existing file, links and all.
bool SameFile(const std::string& a, const std::string& b);

// True when both names are one name of one file: the same entry of one
// folder, however the names are spelt (in another case, on a system that
// ignores case), rather than two names of one file (a link, a second hard
// link).
bool SameEntry(const std::string& a, const std::string& b);

// For a file with more than one name (hard links), what makes it itself:
// the same text whichever of its names (or links to them) is given, and
// another text for every other file. Empty for a file of one name, whose
// full name already tells it apart, and where the name leads to no file.
std::string LinkedFileIdentity(const std::string& fileName);

// Windows takes a path longer than its old limit (MAX_PATH, 260 characters,
// less the 12 a folder keeps for a short file name) only as an
// extended-length name: "\\?\" before a full path with a drive,
// "\\?\UNC\" in place of the "\\" of a network path. Such a name skips the
// system's own tidying, so `fullPath` comes tidied already (absolute,
// backslashes, no "." or ".."); a shorter one, or one already extended or
// naming a device ("\\.\"), is given back as it is. Pure text, so that it
// can be tried on any system; the Windows file calls go through it.
std::string ExtendedLengthName(const std::string& fullPath);

// The longest full path Windows takes in its plain form.
inline constexpr size_t kMaxPlainPathLength = 247;

// The name as a path for the system's own file calls: on Windows a long
// name becomes its extended-length form (ExtendedLengthName); elsewhere
// PathOf. Never shown to the user.
std::filesystem::path SystemPathOf(const std::string& fileName);

// Makes the folder and any missing above it; 0 or the errno value of what
// failed.
int MakeFolders(const std::string& folder);

// fopen with a UTF-8 name (_wfopen on Windows).
std::FILE* OpenFile(const std::string& fileName, const char* mode);

}  // namespace vendrola
