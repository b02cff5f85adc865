// Wildcards on Windows: the system's own matching of names, as cmd and the
// C runtimes' argument expansion use it.

#include "core/SystemWindows.h"

#include "app/lote/WildcardsSystem.h"
#include "core/FileNames.h"

namespace vendrola::lote::wildcard_system {

bool ProgramExpands() {
  return true;
}

std::vector<std::string> MatchingNames(const std::string& folder, const std::string& pattern) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(WideName(folder + pattern).c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::vector<std::string> names;
  do {
    names.push_back(Utf8Text(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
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
