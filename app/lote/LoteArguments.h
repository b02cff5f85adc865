#pragma once

// The companion's arguments: the command, its options and its files.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vendrola::lote {

// The most files worked on at once: far more than the processors of any
// desk, few enough that a mistyped number does not start thousands of
// threads, each with a photo's piece or picture in memory.
inline constexpr std::size_t kMaxJobs = 64;

enum class Command { Code, Convert };

struct Request {
  Command command = Command::Code;
  std::string commandName;
  std::optional<std::string> outputFolder;
  bool replace = false;
  std::optional<std::string> passwordFile;
  bool deleteSource = false;
  // How many files are worked on at once: one per processor unless asked.
  size_t jobs = 1;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// A mistake in the arguments: nothing has been done yet.
struct UsageError {
  std::string message;
  bool showHelpHint = true;
};

// The request the arguments make; a UsageError when they make none.
Request ParseArguments(const std::vector<std::string>& args);

}  // namespace vendrola::lote
