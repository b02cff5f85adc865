#pragma once

// The folder of a save test, shared by its death tests' children: a child
// that runs its test again from the start in a process of its own (always
// on Windows) works in the folder its parent made, named in the environment
// it inherits. Saves in place keep their copies in a state folder beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/SafeSave.h"

namespace vendrola::test {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
#endif
}

// `size` bytes that differ from place to place, so that a piece written in
// the wrong place shows.
inline std::string PatternText(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

class SaveFolder : public testing::Test {
 protected:
  SaveFolder() {
    if (const char* inherited = std::getenv(kFolderVariable); inherited && *inherited) {
      dir_ = PathOf(inherited);
      inherited_ = true;
    } else {
      dir_ = std::filesystem::temp_directory_path() /
             ("vendrola-save-" + std::to_string(std::random_device()()));
      std::filesystem::create_directories(dir_);
      SetEnvironment(kFolderVariable, NameOf(dir_));
    }
    state_ = dir_;
    state_ += "-state";
    std::filesystem::create_directories(state_);
    SetEnvironment("XDG_STATE_HOME", NameOf(state_));
    SetEnvironment("LOCALAPPDATA", NameOf(state_));
  }
  ~SaveFolder() override {
    if (inherited_) return;
    SetEnvironment(kFolderVariable, "");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove_all(state_, ec);
  }

  std::string Path(const std::string& name) const { return NameOf(dir_ / PathOf(name)); }

  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(PathOf(file), std::ios::binary) << text;
  }
  static std::string Contents(const std::string& file) {
    std::ifstream in(PathOf(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Gives the file a second name (a hard link), if a death test's parent
  // has not already.
  static void SecondName(const std::string& file, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_hard_link(PathOf(file), PathOf(name), ec);
  }
  // The names in a folder, hidden ones included, sorted.
  static std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      names.push_back(NameOf(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Names() const { return NamesIn(dir_); }
  // What saves in place left in the state folder.
  static std::vector<std::string> StateNames() { return NamesIn(PathOf(StateFolder())); }

  static constexpr const char* kFolderVariable = "VENDROLA_SAVE_TEST_FOLDER";
  std::filesystem::path dir_;
  std::filesystem::path state_;
  bool inherited_ = false;
};

}  // namespace vendrola::test
