#pragma once

// What Wildcards.cpp asks of the system; WildcardsPosix.cpp and
// WildcardsWindows.cpp each give all of it.

#include <string>
#include <vector>

namespace vendrola::lote::wildcard_system {

// Whether the program expands wildcards itself (on Windows) or the shell
// has (elsewhere).
bool ProgramExpands();

// The names (last components) in `folder` ("" for the current one, else
// ending in a separator) that `pattern` matches, in any order.
std::vector<std::string> MatchingNames(const std::string& folder, const std::string& pattern);

// Name order without regard to case, as the system's file names compare.
bool NameBefore(const std::string& a, const std::string& b);

}  // namespace vendrola::lote::wildcard_system
