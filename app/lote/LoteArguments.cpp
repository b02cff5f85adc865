#include "app/lote/LoteArguments.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/Messages.h"

namespace vendrola::lote {
namespace {

// The number of files worked on at once, from 1 to kMaxJobs; "-j" or
// "--tarefas" as the user typed it names the option in the message.
size_t ParseJobs(const std::string& name, const std::string& value) {
  size_t jobs = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      jobs = 0;
      break;
    }
    jobs = std::min(jobs * 10 + static_cast<size_t>(c - '0'), kMaxJobs + 1);
  }
  if (jobs < 1 || jobs > kMaxJobs) {
    throw UsageError{FormatMessage(txt::kJobsInvalid,
                                   {ShownName(name), std::to_string(kMaxJobs), ShownName(value)})};
  }
  return jobs;
}

// One file at a time for each processor the system offers.
size_t DefaultJobs() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxJobs);
}

// The options, each for one command or for both. A value follows as the next
// argument or after "=" (after a short name, also joined to it), and may not
// be empty.
struct Option {
  std::string_view name;
  std::string_view shortName;
  std::optional<Command> command;
  bool takesValue;
  void (*set)(Request& request, const std::string& name, std::string value);
};

constexpr Option kOptions[] = {
    {"--saida", "", Command::Code, true,
     [](Request& r, const std::string&, std::string value) { r.outputFolder = std::move(value); }},
    {"--senha-arquivo", "", Command::Code, true,
     [](Request& r, const std::string&, std::string value) { r.passwordFile = std::move(value); }},
    {"--substituir", "", Command::Code, false,
     [](Request& r, const std::string&, std::string) { r.replace = true; }},
    {"--apagar-origem", "", Command::Convert, false,
     [](Request& r, const std::string&, std::string) { r.deleteSource = true; }},
    {"--tarefas", "-j", std::nullopt, true,
     [](Request& r, const std::string& name, std::string value) {
       r.jobs = ParseJobs(name, value);
     }},
};

const Option* FindOption(std::string_view name, bool withValue) {
  for (const Option& option : kOptions) {
    if ((option.name == name || (!option.shortName.empty() && option.shortName == name)) &&
        (option.takesValue || !withValue)) {
      return &option;
    }
  }
  return nullptr;
}

// A short option's name, and the value joined to it ("-j4") if any.
std::pair<std::string, std::optional<std::string>> SplitShort(const std::string& arg) {
  if (arg.starts_with("--") || arg.size() <= 2) return {arg, std::nullopt};
  return {arg.substr(0, 2), arg.substr(2)};
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h" || system_words::AsksForHelp(arg);
}

// Whether the argument is an option (or "--"): anything that starts with "-"
// but "-" itself, and the system's own word for the help ("/?" on Windows,
// which no file name can be).
bool LooksLikeOption(const std::string& arg) {
  return (arg.starts_with("-") && arg != "-") || system_words::AsksForHelp(arg);
}

// Where the options end: at "--" or at the first file name. A name that a
// wildcard expands to may start with "-" (a file named
// "--senha-arquivo=x.bmp", put there by someone else): after the first
// name, nothing is taken for an option. An option's value in the next
// argument is passed over, whatever it looks like.
size_t OptionsEnd(const std::vector<std::string>& args) {
  size_t i = 1;
  while (i < args.size() && LooksLikeOption(args[i]) && args[i] != "--") {
    const std::string& arg = args[i++];
    if (arg.find('=') != std::string::npos) continue;
    const Option* option = FindOption(arg, false);
    if (option == nullptr && !arg.starts_with("--")) {
      const auto [shortName, shortValue] = SplitShort(arg);
      if (shortValue) continue;
      option = FindOption(shortName, false);
    }
    if (option != nullptr && option->takesValue) ++i;
  }
  return std::min(i, args.size());
}

Command ParseCommand(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError{Text(txt::kNoCommand)};
  if (args[0] == "codificar") return Command::Code;
  if (args[0] == "converter") return Command::Convert;
  if (args[0].starts_with("-")) throw UsageError{Text(txt::kNoCommand)};
  throw UsageError{FormatMessage(txt::kUnknownCommand, {ShownName(args[0])})};
}

// Checks the choices that only make sense together, once all are known.
void CheckRequest(const Request& request) {
  if (request.files.empty()) throw UsageError{Text(txt::kNoFiles)};
  if (request.command != Command::Code) return;
  if (request.replace && request.outputFolder) {
    throw UsageError{Text(txt::kBothOutputChoices), false};
  }
  if (!request.replace && !request.outputFolder) {
    throw UsageError{Text(txt::kNoOutputChoice), false};
  }
}

}  // namespace

Request ParseArguments(const std::vector<std::string>& args) {
  Request request;
  // Help is asked for by the command's place or among the options.
  const size_t optionsEnd = OptionsEnd(args);
  for (size_t i = 0; i < optionsEnd; ++i) {
    if (IsHelp(args[i])) {
      request.help = true;
      return request;
    }
    if (args[i] == "--version") {
      request.version = true;
      return request;
    }
  }
  request.command = ParseCommand(args);
  request.commandName = args[0];
  request.jobs = DefaultJobs();

  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i >= optionsEnd) {
      // The "--" that ends the options is no file.
      if (i > optionsEnd || arg != "--") request.files.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    std::optional<std::string> joined;
    if (equals != std::string::npos) joined = arg.substr(equals + 1);
    const Option* option = FindOption(name, joined.has_value());
    if (option == nullptr && !arg.starts_with("--")) {
      const auto [shortName, shortValue] = SplitShort(arg);
      option = FindOption(shortName, shortValue.has_value());
      if (option != nullptr) std::tie(name, joined) = std::tie(shortName, shortValue);
    }
    if (option == nullptr) {
      // Whoever tries to pass the password itself learns why it is refused.
      if (name.starts_with("--senha"))
        throw UsageError{Text(txt::kPasswordNotOnCommandLine), false};
      throw UsageError{FormatMessage(txt::kUnknownOption, {ShownName(name)})};
    }
    if (option->command && *option->command != request.command) {
      throw UsageError{FormatMessage(txt::kOptionNotForCommand, {name, request.commandName})};
    }
    std::string value;
    if (option->takesValue) {
      if (joined) {
        value = *joined;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) throw UsageError{FormatMessage(txt::kOptionNeedsValue, {name})};
    }
    option->set(request, name, std::move(value));
  }
  CheckRequest(request);
  return request;
}

}  // namespace vendrola::lote
