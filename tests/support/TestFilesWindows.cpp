#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/FileNames.h"
#include "core/SystemWindows.h"
#include "tests/support/TestFiles.h"

namespace vendrola::test {

std::string MissingFileText(bool folderMissing) {
  return WindowsErrorText(folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

void SetEnvironment(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

int RunProgram(const std::string& commandLine) {
  // cmd strips the outer quotes of a command line that starts with one, so
  // the whole line is quoted once more; the wide call keeps UTF-8 names.
  std::string line(1, '"');
  line += commandLine;
  line += '"';
  return _wsystem(WideName(line).c_str());
}

// cmd.exe has no "command -v": the program is looked for along PATH.
bool HaveProgram(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(';', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    std::error_code ec;
    if (!folder.empty() &&
        std::filesystem::exists(PathOf(folder) / (std::string(name) + ".exe"), ec)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

const char* const kNoMessages = " 2>NUL";

std::string Quoted(const FileName& file) {
  std::string quoted(1, '"');
  quoted += NameOf(file.Path());
  quoted += '"';
  return quoted;
}

}  // namespace vendrola::test
