// Wildcards on POSIX systems: the shell has expanded them before the
// program starts.

#include "app/lote/WildcardsSystem.h"

namespace vendrola::lote::wildcard_system {

bool ProgramExpands() {
  return false;
}

std::vector<std::string> MatchingNames(const std::string&, const std::string&) {
  return {};
}

bool NameBefore(const std::string& a, const std::string& b) {
  return a < b;
}

}  // namespace vendrola::lote::wildcard_system
