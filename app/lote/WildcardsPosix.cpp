// Wildcards on POSIX systems: the shell has expanded them before the
// program starts.

#include "app/lote/WildcardsSystem.h"

namespace vendrola::lote::wildcard_system {

bool ProgramExpands() {
  return false;
}

std::vector<FoundName> SearchNames(const std::string&, const std::string&) {
  return {};
}

std::string FoldCase(const std::string& text) {
  return text;
}

bool NameBefore(const std::string& a, const std::string& b) {
  return a < b;
}

}  // namespace vendrola::lote::wildcard_system
