#include "Lote.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>

#include "Coder.h"
#include "Converter.h"
#include "Error.h"
#include "FileIo.h"
#include "FileNames.h"
#include "JpegPicture.h"
#include "LoteTexts.h"
#include "Messages.h"
#include "Password.h"
#include "PathNames.h"
#include "PictureHolder.h"

namespace vendrola::lote {
namespace {
namespace fs = std::filesystem;

enum class Command { Code, Convert };

struct Request {
  Command command = Command::Code;
  std::string commandName;
  std::optional<std::string> outputFolder;
  bool replace = false;
  std::optional<std::string> passwordFile;
  bool deleteSource = false;
  bool help = false;
  std::vector<std::string> files;
};

// A mistake in the arguments: nothing has been done yet.
struct UsageError {
  std::string message;
  bool showHelpHint = true;
};

std::string text(std::string_view s) {
  return std::string(s);
}

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool isHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

Request parseArguments(const std::vector<std::string>& args) {
  Request request;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (isHelp(arg)) {
      request.help = true;
      return request;
    }
  }
  if (args.empty()) throw UsageError{text(txt::kNoCommand)};

  request.commandName = args[0];
  if (args[0] == "codificar") {
    request.command = Command::Code;
  } else if (args[0] == "converter") {
    request.command = Command::Convert;
  } else if (args[0].starts_with("-")) {
    throw UsageError{text(txt::kNoCommand)};
  } else {
    throw UsageError{FormatMessage(txt::kUnknownCommand, {args[0]})};
  }

  const auto onlyFor = [&request](const std::string& name, Command command) {
    if (request.command != command) {
      throw UsageError{FormatMessage(txt::kOptionNotForCommand, {name, request.commandName})};
    }
  };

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
    // "--name value" and "--name=value" are both accepted.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
    const auto takeValue = [&]() -> std::string {
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) throw UsageError{FormatMessage(txt::kOptionNeedsValue, {name})};
      return value;
    };

    if (name == "--saida") {
      onlyFor(name, Command::Code);
      request.outputFolder = takeValue();
    } else if (name == "--senha-arquivo") {
      onlyFor(name, Command::Code);
      request.passwordFile = takeValue();
    } else if (arg == "--substituir") {
      onlyFor(arg, Command::Code);
      request.replace = true;
    } else if (arg == "--apagar-origem") {
      onlyFor(arg, Command::Convert);
      request.deleteSource = true;
    } else if (name.starts_with("--senha")) {
      // Whoever tries to pass the password itself learns why it is refused.
      throw UsageError{text(txt::kPasswordNotOnCommandLine), false};
    } else {
      throw UsageError{FormatMessage(txt::kUnknownOption, {name})};
    }
  }

  if (request.files.empty()) throw UsageError{text(txt::kNoFiles)};
  if (request.command == Command::Code) {
    if (request.replace && request.outputFolder) {
      throw UsageError{text(txt::kBothOutputChoices), false};
    }
    if (!request.replace && !request.outputFolder) {
      throw UsageError{text(txt::kNoOutputChoice), false};
    }
  }
  return request;
}

// The password line without its line end.
std::string firstLine(std::string_view s) {
  s = s.substr(0, s.find('\n'));
  if (s.ends_with('\r')) s.remove_suffix(1);
  return std::string(s);
}

// The password text, as the window's field would hold it. An error carries
// the message for the user.
std::string readPassword(const Request& request, std::istream& in, Console& console) {
  if (request.passwordFile) {
    const std::vector<uint8_t> bytes = ReadWholeFile(*request.passwordFile);
    return firstLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (console.InputIsTerminal()) {
    const std::string first = console.ReadHiddenLine(text(txt::kPasswordPrompt)).value_or("");
    if (first.empty()) return first;
    // Coding with a mistyped password is undone only by the same mistake:
    // asking twice keeps it from happening unseen.
    const auto second = console.ReadHiddenLine(text(txt::kRepeatPrompt));
    if (second != first) throw Error(text(txt::kPasswordsDiffer));
    return first;
  }
  std::string line;
  if (!std::getline(in, line)) return {};
  return firstLine(line);
}

// One line per file on standard error when there are many; on a terminal the
// line is rewritten in place.
class Progress {
 public:
  Progress(std::ostream& err, size_t total, bool terminal)
      : err_(err), total_(total), terminal_(terminal) {}

  void Show(size_t index, const std::string& fileName) {
    if (total_ <= kFewFiles) return;
    const std::string line = FormatMessage(
        txt::kProgress, {std::to_string(index + 1), std::to_string(total_), fileName});
    if (terminal_) {
      err_ << '\r' << line;
      if (line.size() < shownWidth_) err_ << std::string(shownWidth_ - line.size(), ' ');
      err_.flush();
      shownWidth_ = line.size();
    } else {
      err_ << line << '\n';
    }
  }

  // Keeps an error message from being overwritten by the next progress line.
  void EndLine() {
    if (terminal_ && shownWidth_ > 0) err_ << '\n';
    shownWidth_ = 0;
  }

 private:
  std::ostream& err_;
  size_t total_;
  bool terminal_;
  size_t shownWidth_ = 0;
};

// Outputs already written in this run, so that a name given twice neither
// overwrites an earlier result nor codes one file twice (which would restore
// it).
class WrittenFiles {
 public:
  bool Contains(const std::string& fileName) const { return names_.contains(key(fileName)); }
  void Add(const std::string& fileName) { names_.insert(key(fileName)); }

 private:
  static std::string key(const std::string& fileName) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(PathOf(fileName), ec);
    return NameOf(ec ? fs::absolute(PathOf(fileName), ec).lexically_normal() : full);
  }
  std::set<std::string> names_;
};

class Batch {
 public:
  Batch(const Request& request, std::ostream& err, bool errIsTerminal)
      : request_(request), err_(err), progress_(err, request.files.size(), errIsTerminal) {}

  int CodeAll(const std::string& password) {
    for (size_t i = 0; i < request_.files.size(); ++i) {
      const std::string& file = request_.files[i];
      progress_.Show(i, file);
      run(file, [&] { codeOne(file, password); });
    }
    return finish();
  }

  int ConvertAll() {
    for (size_t i = 0; i < request_.files.size(); ++i) {
      const std::string& file = request_.files[i];
      progress_.Show(i, file);
      run(file, [&] { convertOne(file); });
    }
    return finish();
  }

 private:
  template <typename Work>
  void run(const std::string& file, Work work) {
    try {
      work();
    } catch (const std::exception& e) {
      // Error carries the program's own message; anything else (memory,
      // the file system) says what it can.
      ++failures_;
      progress_.EndLine();
      err_ << txt::kProgramName << ": " << file << ": " << e.what() << '\n';
    }
  }

  // The window's steps: open by extension, take the picture as a bitmap,
  // code it with the fixed seed, save it with the picture's own writer.
  void codeOne(const std::string& file, const std::string& password) {
    std::string target = file;
    if (!request_.replace) {
      target = NameOf(PathOf(*request_.outputFolder) / PathOf(file).filename());
      if (SameFile(file, target)) throw Error(text(txt::kOutputIsInput));
    }
    if (written_.Contains(target)) throw Error(text(txt::kAlreadyWritten));
    PictureHolder holder;
    holder.OpenPicture(file);
    CodeImage(holder.AsBitmap(), password, CodingSeed);
    holder.SavePicture(target);
    written_.Add(target);
  }

  void convertOne(const std::string& file) {
    const std::string extension = lowerAscii(ExtractFileExt(file));
    const bool fromJpeg = extension == ".jpg" || extension == ".jpeg";
    if (!fromJpeg && extension != ".bmp") {
      throw Error(FormatMessage(msg::kUnknownExtension,
                                {extension.empty() ? extension : extension.substr(1)}));
    }
    if (written_.Contains(ChangeFileExt(file, fromJpeg ? ".bmp" : ".jpg"))) {
      throw Error(text(txt::kAlreadyWritten));
    }
    const std::string target = fromJpeg ? JpgToBmp(file) : BmpToJpg(file);
    written_.Add(target);
    if (!request_.deleteSource || SameFile(file, target)) return;
    std::error_code ec;
    if (!fs::remove(PathOf(file), ec) || ec) {
      throw Error(FormatMessage(txt::kSourceNotDeleted,
                                {target, ec ? ec.message() : SystemErrorText(ENOENT)}));
    }
  }

  int finish() {
    progress_.EndLine();
    if (failures_ == 0) return kExitOk;
    if (request_.files.size() > 1) {
      err_ << txt::kProgramName << ": "
           << FormatMessage(txt::kSummary,
                            {std::to_string(failures_), std::to_string(request_.files.size())})
           << '\n';
    }
    return kExitSomeFailed;
  }

  const Request& request_;
  std::ostream& err_;
  Progress progress_;
  WrittenFiles written_;
  size_t failures_ = 0;
};

void say(std::ostream& err, std::string_view message) {
  err << txt::kProgramName << ": " << message << '\n';
}

}  // namespace

int RunLote(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Console& console) {
  // The windows register the JPEG kind at start-up; so does the companion,
  // so that a file opens here as the kind it opens there. Without a screen
  // the decoded depth is the true-colour one.
  RegisterJpegKind(24);

  Request request;
  try {
    request = parseArguments(args);
  } catch (const UsageError& e) {
    say(err, e.message);
    if (e.showHelpHint) say(err, txt::kSeeHelp);
    return kExitNothingDone;
  }
  if (request.help) {
    out << txt::kHelp;
    return kExitOk;
  }

  Batch batch(request, err, console.ErrorIsTerminal());
  if (request.command == Command::Convert) return batch.ConvertAll();

  std::string password;
  try {
    password = readPassword(request, in, console);
    if (password.empty()) throw Error(text(txt::kEnterPassword));
    // A password the window would refuse is refused once, not per file.
    StrToInt(password);
  } catch (const Error& e) {
    say(err, e.what());
    return kExitNothingDone;
  }

  if (request.outputFolder) {
    const fs::path folder = PathOf(*request.outputFolder);
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
      ec = std::make_error_code(std::errc::not_a_directory);
    } else {
      fs::create_directories(folder, ec);
    }
    if (ec) {
      say(err, FormatMessage(txt::kOutputFolderUnusable, {*request.outputFolder, ec.message()}));
      return kExitNothingDone;
    }
  }
  return batch.CodeAll(password);
}

}  // namespace vendrola::lote
