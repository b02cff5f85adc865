#include "app/lote/LoteArguments.h"

#include <string_view>
#include <utility>

#include "app/lote/LoteTexts.h"
#include "core/Messages.h"

namespace vendrola::lote {
namespace {

// The options, each for one command. A value follows as the next argument or
// after "=", and may not be empty.
struct Option {
  std::string_view name;
  Command command;
  bool takesValue;
  void (*set)(Request& request, std::string value);
};

constexpr Option kOptions[] = {
    {"--saida", Command::Code, true,
     [](Request& r, std::string value) { r.outputFolder = std::move(value); }},
    {"--senha-arquivo", Command::Code, true,
     [](Request& r, std::string value) { r.passwordFile = std::move(value); }},
    {"--substituir", Command::Code, false, [](Request& r, std::string) { r.replace = true; }},
    {"--apagar-origem", Command::Convert, false,
     [](Request& r, std::string) { r.deleteSource = true; }},
};

const Option* FindOption(std::string_view name, bool withValue) {
  for (const Option& option : kOptions) {
    if (option.name == name && (option.takesValue || !withValue)) return &option;
  }
  return nullptr;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

Command ParseCommand(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError{Text(txt::kNoCommand)};
  if (args[0] == "codificar") return Command::Code;
  if (args[0] == "converter") return Command::Convert;
  if (args[0].starts_with("-")) throw UsageError{Text(txt::kNoCommand)};
  throw UsageError{FormatMessage(txt::kUnknownCommand, {args[0]})};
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
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg)) {
      request.help = true;
      return request;
    }
  }
  request.command = ParseCommand(args);
  request.commandName = args[0];

  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !arg.starts_with("-") || arg == "-") {
      request.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = FindOption(name, equals != std::string::npos);
    if (option == nullptr) {
      // Whoever tries to pass the password itself learns why it is refused.
      if (name.starts_with("--senha"))
        throw UsageError{Text(txt::kPasswordNotOnCommandLine), false};
      throw UsageError{FormatMessage(txt::kUnknownOption, {name})};
    }
    if (option->command != request.command) {
      throw UsageError{FormatMessage(txt::kOptionNotForCommand, {name, request.commandName})};
    }
    std::string value;
    if (option->takesValue) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) throw UsageError{FormatMessage(txt::kOptionNeedsValue, {name})};
    }
    option->set(request, std::move(value));
  }
  CheckRequest(request);
  return request;
}

}  // namespace vendrola::lote
