// What the saves of every system share: the names of their temporary files.

#include "SafeSave.h"

#include <random>

namespace vendrola {
namespace {

constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 8;

}  // namespace

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLetters + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  return name.substr(kTemporaryPrefix.size(), kRandomLetters).find_first_not_of(kNameLetters) ==
         std::string_view::npos;
}

std::string NewTemporaryName() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kNameLetters.size() - 1);
  std::string name(kTemporaryPrefix);
  for (size_t i = 0; i < kRandomLetters; ++i) name += kNameLetters[letter(entropy)];
  name += kTemporarySuffix;
  return name;
}

}  // namespace vendrola
