// Wildcards on Windows: the system's own search of a folder, and its
// upper case for comparing names.

#include "core/SystemWindows.h"

#include "app/lote/WildcardsSystem.h"
#include "core/FileNames.h"

namespace vendrola::lote::wildcard_system {

bool ProgramExpands() {
  return true;
}

std::vector<FoundName> SearchNames(const std::string& folder, const std::string& pattern) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(SystemName(folder + pattern).c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  constexpr DWORD kUnlisted =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  std::vector<FoundName> names;
  do {
    names.push_back({Utf8Text(found.cFileName), (found.dwFileAttributes & kUnlisted) == 0});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string FoldCase(const std::string& text) {
  std::wstring wide = WideName(text);
  if (wide.empty()) return text;
  // The invariant upper case, which is how the file system itself compares
  // names, whatever the user's language.
  std::wstring upper(wide.size(), L'\0');
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                 static_cast<int>(wide.size()), upper.data(),
                                 static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (size <= 0) return text;
  upper.resize(static_cast<size_t>(size));
  return Utf8Text(upper);
}

bool NameBefore(const std::string& a, const std::string& b) {
  const std::wstring wideA = WideName(a), wideB = WideName(b);
  const auto compare = [&](BOOL ignoreCase) {
    return CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                static_cast<int>(wideB.size()), ignoreCase);
  };
  // Names that differ only in case (possible in a case-sensitive folder)
  // still come in one order.
  const int folded = compare(TRUE);
  return folded == CSTR_EQUAL ? compare(FALSE) == CSTR_LESS_THAN : folded == CSTR_LESS_THAN;
}

}  // namespace vendrola::lote::wildcard_system
