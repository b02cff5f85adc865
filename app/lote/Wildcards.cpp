#include "app/lote/Wildcards.h"

#include <algorithm>

#include "app/lote/LoteTexts.h"
#include "app/lote/WildcardsSystem.h"
#include "core/Error.h"
#include "core/Messages.h"

namespace vendrola::lote {

bool ExpandsWildcards() {
  return wildcard_system::ProgramExpands();
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& files) {
  if (!wildcard_system::ProgramExpands()) return files;
  std::vector<std::string> expanded;
  for (const std::string& file : files) {
    // The folder part ends at the last separator, or at the colon of a
    // drive ("C:*.bmp" is in the drive's current folder).
    const size_t cut = file.find_last_of("/\\:");
    const std::string folder = cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
    const std::string pattern = file.substr(folder.size());
    if (pattern.find_first_of("*?") == std::string::npos) {
      expanded.push_back(file);
      continue;
    }
    std::vector<std::string> names = wildcard_system::MatchingNames(folder, pattern);
    std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
    if (names.empty()) throw Error(FormatMessage(txt::kNoFileMatches, {ShownName(file)}));
    std::sort(names.begin(), names.end(), wildcard_system::NameBefore);
    for (const std::string& name : names) expanded.push_back(folder + name);
  }
  return expanded;
}

}  // namespace vendrola::lote
