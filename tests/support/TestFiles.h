#pragma once

// Files for the tests and the benchmarks: a folder of their own, files read
// and written whole, a program run to its end. Names are UTF-8 text, as the
// program's own, on every system.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vendrola::test {

// A file name given as UTF-8 text or as a path.
class FileName {
 public:
  FileName(const char* utf8);  // NOLINT: names convert as the program's own do
  FileName(const std::string& utf8);
  FileName(const std::filesystem::path& path) : path_(path) {}
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file, or nothing when it cannot be read.
std::vector<uint8_t> ReadBytes(const FileName& file);
std::string ReadText(const FileName& file);
// Writes the file whole, replacing what it held; fails the process when it
// cannot, as nothing a test checks afterwards would make sense.
void WriteBytes(const FileName& file, const std::vector<uint8_t>& bytes);
void WriteText(const FileName& file, std::string_view text);

// The names in a folder, hidden ones included, sorted; empty when the folder
// cannot be read.
std::vector<std::string> NamesIn(const FileName& folder);

// Sets an environment variable, or removes it when `value` is empty.
void SetEnvironment(const char* name, const std::string& value);

// Runs a command line through the system's shell and gives the program's
// exit status, or -1 when it did not exit on its own (a signal ended it).
int RunProgram(const std::string& commandLine);

// The text quoted for the system's shell.
std::string Quoted(const FileName& file);

// Whether a program of that name is found along the PATH.
bool HaveProgram(const char* name);

// The system's text for a file that is not there, as the program's
// messages give it: the C library's on POSIX systems; on Windows the
// system's own message for a missing file, or for a missing folder above
// it (`folderMissing`).
std::string MissingFileText(bool folderMissing);

// What a command line ends with to throw its error output away.
extern const char* const kNoMessages;

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes. Its name is random, so that tests
// running at once (or a folder left by a killed run) never meet.
class TempFolder {
 public:
  struct Options {
    // Gives every folder under it the owner's full rights again before
    // removing it, for tests that take rights away.
    bool restorePermissions = false;
    // An environment variable that hands the folder to the test's child
    // processes (a death test runs the test again in a child): a folder
    // named there is used as it is and left for its creator to remove.
    const char* sharedThrough = nullptr;
  };
  TempFolder();
  explicit TempFolder(const Options& options);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The UTF-8 name of the file `name` in the folder.
  std::string Path(const std::string& name) const;
  // Writes the file `name` and returns its name.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  static std::vector<uint8_t> Read(const std::string& file) { return ReadBytes(file); }
  // The names of what the folder holds.
  std::set<std::string> Names() const;

 private:
  Options options_;
  std::filesystem::path path_;
  bool inherited_ = false;
};

}  // namespace vendrola::test
