#pragma once

// What Wildcards.cpp asks of the system; WildcardsPosix.cpp and
// WildcardsWindows.cpp each give all of it.

#include <string>
#include <vector>

namespace vendrola::lote::wildcard_system {

// Whether the program expands wildcards itself (on Windows) or the shell
// has (elsewhere).
bool ProgramExpands();

// A name the system's search found, and whether a listing shows it: not a
// folder, nor a hidden or system file.
struct FoundName {
  std::string name;
  bool listed = true;
};

// The names (last components) in `folder` ("" for the current one, else
// ending in a separator) that the system's own search finds for `pattern`,
// in any order. That search also matches a name's short alias (8.3 names
// such as "VELHA~1.BMP"), so the caller matches the names again.
std::vector<FoundName> SearchNames(const std::string& folder, const std::string& pattern);

// The text in the case that names compare in, so that names equal but for
// case fold alike.
std::string FoldCase(const std::string& text);

// Name order without regard to case, as the system's file names compare.
bool NameBefore(const std::string& a, const std::string& b);

}  // namespace vendrola::lote::wildcard_system
