#pragma once

// What the tests of several areas share: a folder of their own, and the
// message an action raises.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"

namespace vendrola::test {

// The message of the error `action` raises, or "(no error)".
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes. Its name is random, so that tests
// running at once (or a folder left by a killed run) never meet.
class TempFolder {
 public:
  TempFolder() {
    std::random_device entropy;
    std::mt19937_64 random((uint64_t{entropy()} << 32) | entropy());
    while (true) {
      path_ = std::filesystem::temp_directory_path() /
              ("vendrola-test-" + std::to_string(random() % 1000000000000u));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of the file `name` in the folder.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Writes the file `name` and returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The names of what the folder holds.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vendrola::test
