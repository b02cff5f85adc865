#pragma once

// The folder of a save test, shared by its death tests' children: a child
// that runs its test again from the start in a process of its own (always
// on Windows) works in the folder its parent made, named in the environment
// it inherits. Saves in place keep their copies in a state folder beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/SafeSave.h"
#include "tests/support/TestFiles.h"

namespace vendrola::test {

// `size` bytes that differ from place to place, so that a piece written in
// the wrong place shows.
inline std::string PatternText(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

// A folder of the test's own, and a state folder for the copies of saves in
// place; a death test's child works in its parent's.
class SaveFolder : public testing::Test {
 protected:
  SaveFolder() {
    SetEnvironment("XDG_STATE_HOME", NameOf(state_));
    SetEnvironment("LOCALAPPDATA", NameOf(state_));
  }

  std::string Path(const std::string& name) const { return folder_.Path(name); }

  // Gives the file a second name (a hard link), if a death test's parent
  // has not already.
  static void SecondName(const std::string& file, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_hard_link(PathOf(file), PathOf(name), ec);
  }
  std::vector<std::string> Names() const { return NamesIn(dir_); }
  // What saves in place left in the state folder.
  static std::vector<std::string> StateNames() { return NamesIn(StateFolder()); }

  TempFolder folder_{{.sharedThrough = "VENDROLA_SAVE_TEST_FOLDER"}};
  TempFolder stateFolder_{{.sharedThrough = "VENDROLA_SAVE_TEST_STATE"}};
  const std::filesystem::path& dir_ = folder_.Path();
  const std::filesystem::path& state_ = stateFolder_.Path();
};

}  // namespace vendrola::test
