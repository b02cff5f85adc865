#include "Lote.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>

#include "Coder.h"
#include "Converter.h"
#include "Error.h"
#include "FileNames.h"
#include "InputFile.h"
#include "JpegPicture.h"
#include "LoteTexts.h"
#include "Messages.h"
#include "Password.h"
#include "PictureHolder.h"
#include "SafeSave.h"
#include "StreamCoding.h"
#include "Wildcards.h"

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

std::string Text(std::string_view s) {
  return std::string(s);
}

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

// The first line of a password source, without its line end. Only the line
// is read, and no further than kMaxPasswordLength: a longer one, as from an
// endless source, is refused.
template <typename NextChar>
std::string ReadPasswordLine(NextChar next) {
  std::string line;
  for (int c; (c = next()) != EOF && c != '\n';) {
    line += static_cast<char>(c);
    // One more for the "\r" of a Windows line end.
    if (line.size() > kMaxPasswordLength + 1) throw Error(Text(txt::kPasswordTooLong));
  }
  if (line.ends_with('\r')) line.pop_back();
  if (line.size() > kMaxPasswordLength) throw Error(Text(txt::kPasswordTooLong));
  return line;
}

std::string ReadPasswordFile(const std::string& fileName) {
  errno = 0;
  std::FILE* file = OpenFile(fileName, "rb");
  std::error_code ec;
  if (file != nullptr && fs::is_directory(PathOf(fileName), ec)) {
    std::fclose(file);
    file = nullptr;
    errno = EISDIR;
  }
  if (file == nullptr) {
    const int code = errno != 0 ? errno : ENOENT;
    throw Error(FormatMessage(msg::kCannotOpenFile, {FullPath(fileName), SystemErrorText(code)}));
  }
  try {
    std::string line = ReadPasswordLine([file] { return std::fgetc(file); });
    std::fclose(file);
    return line;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

// The password text, as the window's field would hold it. An error carries
// the message for the user.
std::string ReadPassword(const Request& request, std::istream& in, Console& console) {
  if (request.passwordFile) return ReadPasswordFile(*request.passwordFile);
  if (console.InputIsTerminal()) {
    const std::string first = console.ReadHiddenLine(Text(txt::kPasswordPrompt)).value_or("");
    if (first.size() > kMaxPasswordLength) throw Error(Text(txt::kPasswordTooLong));
    if (first.empty()) return first;
    // Coding with a mistyped password is undone only by the same mistake:
    // asking twice keeps it from happening unseen.
    const auto second = console.ReadHiddenLine(Text(txt::kRepeatPrompt));
    if (second != first) throw Error(Text(txt::kPasswordsDiffer));
    return first;
  }
  return ReadPasswordLine([&in] {
    const auto c = in.get();
    return in ? static_cast<int>(static_cast<unsigned char>(c)) : EOF;
  });
}

// The password's value, as the window converts it. The window's message for
// a text that is no number repeats the text; this one does not.
uint32_t PasswordValue(const std::string& password) {
  try {
    return static_cast<uint32_t>(StrToInt(password));
  } catch (const Error&) {
    throw Error(Text(txt::kPasswordNotANumber));
  }
}

// The warning for a password that leaves the photos as they are, or nearly:
// the keystream's bytes are drawn below the password's value taken as an
// unsigned number, so 0 and 1 give only zeros, and 2 only zeros and ones.
std::optional<std::string_view> WeakPasswordWarning(uint32_t range) {
  if (range <= 1) return txt::kPasswordChangesNothing;
  if (range == 2) return txt::kPasswordChangesLowBit;
  return std::nullopt;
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
  bool Contains(const std::string& fileName) const { return names_.contains(Key(fileName)); }
  void Add(const std::string& fileName) { names_.insert(Key(fileName)); }

 private:
  static std::string Key(const std::string& fileName) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(PathOf(fileName), ec);
    return NameOf(ec ? fs::absolute(PathOf(fileName), ec).lexically_normal() : full);
  }
  std::set<std::string> names_;
};

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
#ifdef SIGBREAK
    case SIGBREAK:
      return "SIGBREAK";
#endif
    default:
      return "sinal " + std::to_string(signal);
  }
}

// The batch's work, file by file. Everything it says goes through one lock,
// which a signal's report takes too: the report then sees each file either
// done or not, and its lines never mix with the batch's.
class Batch {
 public:
  Batch(const Request& request, std::ostream& err, bool errIsTerminal)
      : request_(request), err_(err), progress_(err, request.files.size(), errIsTerminal) {}

  int CodeAll(const std::string& password) {
    for (size_t i = 0; i < request_.files.size(); ++i) {
      const std::string& file = request_.files[i];
      Run(i, [&] { CodeOne(file, password); });
    }
    return Finish();
  }

  int ConvertAll() {
    for (size_t i = 0; i < request_.files.size(); ++i) {
      const std::string& file = request_.files[i];
      Run(i, [&] { ConvertOne(file); });
    }
    return Finish();
  }

  void Say(std::string_view message) {
    const std::lock_guard guard(lock_);
    progress_.EndLine();
    err_ << txt::kProgramName << ": " << message << '\n';
  }

  // Called on the signal's own thread while the batch may still be at work:
  // stops the saves (the one under way loses its temporary file), then says
  // which files are done and where a new run must start.
  void ReportInterruption(int signal) {
    const StoppedSaves stopped = StopSavingForExit();
    const std::lock_guard guard(lock_);
    size_t next = current_;
    size_t done = done_;
    // The file at work may have been saved just before the saves stopped.
    if (next < request_.files.size() && stopped.lastSaved && *stopped.lastSaved == target_) {
      ++done;
      ++next;
    }
    progress_.EndLine();
    const auto line = [this](const std::string& text) {
      err_ << txt::kProgramName << ": " << text << '\n';
    };
    line(FormatMessage(txt::kInterrupted, {SignalName(signal)}));
    line(FormatMessage(
        txt::kInterruptedCounts,
        {std::to_string(done), std::to_string(request_.files.size()), std::to_string(failures_)}));
    if (stopped.abandoned) line(*stopped.abandoned + ": " + Text(txt::kSaveAbandoned));
    if (next < request_.files.size()) {
      line(FormatMessage(txt::kNotDone,
                         {std::to_string(request_.files.size() - next), request_.files[next]}));
    }
    err_.flush();
  }

 private:
  template <typename Work>
  void Run(size_t index, Work work) {
    {
      const std::lock_guard guard(lock_);
      current_ = index;
      target_.clear();
      progress_.Show(index, request_.files[index]);
    }
    std::optional<std::string> failure;
    try {
      work();
    } catch (const std::bad_alloc&) {
      failure = SystemErrorMessage(ENOMEM);
    } catch (const std::exception& e) {
      // Error carries the program's own message; anything else (the file
      // system) says what it can.
      failure = e.what();
    }
    const std::lock_guard guard(lock_);
    current_ = index + 1;
    if (!failure) {
      ++done_;
      return;
    }
    ++failures_;
    progress_.EndLine();
    err_ << txt::kProgramName << ": " << request_.files[index] << ": " << *failure << '\n';
  }

  // The output's name, kept for an interruption's report before the file is
  // written. Returns it.
  const std::string& Target(std::string target) {
    const std::lock_guard guard(lock_);
    target_ = std::move(target);
    return target_;
  }

  // Before the first save into a folder, what killed runs left there goes,
  // and the user is told.
  void RemoveLeftovers(const std::string& target) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(PathOf(target), ec);
    const fs::path folder = (ec ? fs::absolute(PathOf(target), ec) : full).parent_path();
    for (const std::string& removed : RemoveLeftoverTemporaries(NameOf(folder))) {
      Say(FormatMessage(txt::kLeftoverRemoved, {removed}));
    }
  }

  // The window's steps: open by extension, take the picture as a bitmap,
  // code it with the fixed seed, save it with the picture's own writer; for
  // a BMP photo, the same bytes streamed.
  void CodeOne(const std::string& file, const std::string& password) {
    std::string target = file;
    if (!request_.replace) {
      target = NameOf(PathOf(*request_.outputFolder) / PathOf(file).filename());
      if (SameFile(file, target)) throw Error(Text(txt::kOutputIsInput));
    }
    if (written_.Contains(target)) throw Error(Text(txt::kAlreadyWritten));
    // A BMP photo streams through a fixed buffer; whatever that cannot take
    // (other kinds, run-length coding, odd pictures) takes the window's way.
    const GraphicKind* kind = PictureHolder::FindFileFormat(file);
    if (kind != nullptr && kind->format == PictureFormat::Bitmap) {
      RemoveLeftovers(target);
      if (CodeBmpStreaming(file, Target(target), static_cast<uint32_t>(StrToInt(password)))) {
        written_.Add(target);
        return;
      }
    }
    PictureHolder holder;
    holder.OpenPicture(file);
    CodeImage(holder.AsBitmap(), password, CodingSeed);
    RemoveLeftovers(target);
    holder.SavePicture(Target(target));
    written_.Add(target);
  }

  // The direction of a conversion follows the kind the picture holder
  // opens the file as.
  static std::optional<bool> ConvertsFromJpeg(const std::string& file) {
    const GraphicKind* kind = PictureHolder::FindFileFormat(file);
    switch (kind == nullptr ? PictureFormat::Other : kind->format) {
      case PictureFormat::Jpeg:
        return true;
      case PictureFormat::Bitmap:
        return false;
      case PictureFormat::Other:
        break;
    }
    return std::nullopt;
  }

  void ConvertOne(const std::string& file) {
    const std::optional<bool> fromJpeg = ConvertsFromJpeg(file);
    if (!fromJpeg) {
      const std::string extension = AsciiLower(ExtractFileExt(file));
      throw Error(FormatMessage(msg::kUnknownExtension,
                                {extension.empty() ? extension : extension.substr(1)}));
    }
    const std::string target = ChangeFileExt(file, *fromJpeg ? ".bmp" : ".jpg");
    if (written_.Contains(target)) throw Error(Text(txt::kAlreadyWritten));
    RemoveLeftovers(target);
    Target(target);
    (*fromJpeg ? JpgToBmp : BmpToJpg)(file);
    written_.Add(target);
    if (!request_.deleteSource) return;
    std::error_code ec;
    if (!fs::remove(PathOf(file), ec) || ec) {
      throw Error(FormatMessage(txt::kSourceNotDeleted,
                                {target, ec ? ec.message() : SystemErrorText(ENOENT)}));
    }
  }

  int Finish() {
    const std::lock_guard guard(lock_);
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
  std::mutex lock_;
  Progress progress_;
  WrittenFiles written_;
  size_t current_ = 0;  // the file at work; all before it are done or failed
  std::string target_;  // its output, once known
  size_t done_ = 0;
  size_t failures_ = 0;
};

void Say(std::ostream& err, std::string_view message) {
  err << txt::kProgramName << ": " << message << '\n';
}

// Reports a signal through the batch while it works; the program ends
// plainly on a signal before and after.
class InterruptionReport {
 public:
  InterruptionReport(Console& console, Batch& batch) : console_(console) {
    console_.CatchInterruptions([&batch](int signal) { batch.ReportInterruption(signal); });
  }
  ~InterruptionReport() { console_.CatchInterruptions({}); }
  InterruptionReport(const InterruptionReport&) = delete;
  InterruptionReport& operator=(const InterruptionReport&) = delete;

 private:
  Console& console_;
};

int RunRequest(const Request& request, std::istream& in, std::ostream& err, Console& console) {
  Batch batch(request, err, console.ErrorIsTerminal());
  if (request.command == Command::Convert) {
    const InterruptionReport report(console, batch);
    return batch.ConvertAll();
  }

  std::string password;
  try {
    password = ReadPassword(request, in, console);
    if (password.empty()) throw Error(Text(txt::kEnterPassword));
    // A password the window would refuse is refused once, not per file.
    if (const auto warning = WeakPasswordWarning(PasswordValue(password))) Say(err, *warning);
  } catch (const Error& e) {
    Say(err, e.what());
    return kExitNothingDone;
  } catch (const std::bad_alloc&) {
    Say(err, SystemErrorMessage(ENOMEM));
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
      Say(err, FormatMessage(txt::kOutputFolderUnusable, {*request.outputFolder, ec.message()}));
      return kExitNothingDone;
    }
  }
  const InterruptionReport report(console, batch);
  return batch.CodeAll(password);
}

}  // namespace

int RunLote(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, Console& console) {
  // Without a screen the decoded depth is the true-colour one, as the
  // windows have it on any screen of today.
  FixJpegDecodedDepth(24);

  Request request;
  try {
    request = ParseArguments(args);
  } catch (const UsageError& e) {
    Say(err, e.message);
    if (e.showHelpHint) Say(err, txt::kSeeHelp);
    return kExitNothingDone;
  }
  if (request.help) {
    out << txt::kHelp;
    return kExitOk;
  }
  // Every pattern is expanded, and must match, before anything is done.
  try {
    request.files = ExpandWildcards(request.files);
  } catch (const Error& e) {
    Say(err, e.what());
    return kExitNothingDone;
  }
  // Saves in place that a killed run left are finished first: the old
  // photo goes back where it was.
  for (const InterruptedSave& save : RestoreInterruptedSaves()) {
    Say(err, save.restored ? FormatMessage(msg::kSaveRestored, {save.target})
                           : FormatMessage(msg::kSaveCopyKept, {save.target, save.copy}));
  }
  // Each file's own failures are reported with the file; memory that runs
  // out anywhere else ends the run with the program's message for it.
  try {
    return RunRequest(request, in, err, console);
  } catch (const std::bad_alloc&) {
    Say(err, SystemErrorMessage(ENOMEM));
    return kExitSomeFailed;
  }
}

}  // namespace vendrola::lote
