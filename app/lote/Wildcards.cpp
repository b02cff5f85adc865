#include "app/lote/Wildcards.h"

#include <algorithm>

#include "app/lote/LoteTexts.h"
#include "app/lote/WildcardsSystem.h"
#include "core/Error.h"
#include "core/Messages.h"

namespace vendrola::lote {
namespace {

// The length of the UTF-8 character that starts at `at`: "?" takes one
// character, whatever its length.
size_t CharacterLength(std::string_view text, size_t at) {
  size_t length = 1;
  while (at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

// The classic matching with one point to go back to: the last "*" seen, and
// where in the name it was tried.
bool Matches(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starAt = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      starName += CharacterLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (Matches(name, pattern)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         Matches(name, pattern.substr(0, pattern.size() - 2));
}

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
    const std::string folded = wildcard_system::FoldCase(pattern);
    std::vector<std::string> names;
    for (wildcard_system::FoundName& found : wildcard_system::SearchNames(folder, pattern)) {
      if (found.listed && MatchesWildcard(wildcard_system::FoldCase(found.name), folded)) {
        names.push_back(std::move(found.name));
      }
    }
    if (names.empty()) throw Error(FormatMessage(txt::kNoFileMatches, {ShownName(file)}));
    std::sort(names.begin(), names.end(), wildcard_system::NameBefore);
    for (const std::string& name : names) expanded.push_back(folder + name);
  }
  return expanded;
}

}  // namespace vendrola::lote
