#include "PathNames.h"

#include <string_view>

namespace vendrola {

std::filesystem::path PathOf(const std::string& fileName) {
  // A path made from char8_t is UTF-8 on every system and standard library.
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(fileName.data()), fileName.size()));
}

std::string NameOf(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace vendrola
