/*
 * The POSIX side of the test file helpers: errno texts, setenv and unsetenv, commands run through
 * std::system, and quoting for the POSIX shell.
 */
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "core/Messages.h"

#include "tests/support/TestFiles.h"

namespace vendrola::test {

std::string MissingFileText(bool) {
  return SystemErrorText(ENOENT);
}

void SetEnvironment(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}

int RunProgram(const std::string& commandLine) {
  const int raw = std::system(commandLine.c_str());
  // std::system gives -1 when no shell could be started, and WIFEXITED is false when a signal
  // ended the program.
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool HaveProgram(const char* name) {
  return RunProgram("command -v " + Quoted(name) + " >/dev/null 2>&1") == 0;
}

const char* const kNoMessages = " 2>/dev/null";

std::string Quoted(const FileName& file) {
  std::string quoted = "'";
  for (const char c : file.Path().string()) {
    // A quote closes the quoted text, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace vendrola::test
