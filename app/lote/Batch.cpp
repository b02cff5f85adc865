#include "app/lote/Batch.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include "app/lote/LoteTexts.h"
#include "core/Coder.h"
#include "core/Converter.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/Password.h"
#include "core/PictureHolder.h"
#include "core/SafeSave.h"
#include "core/StreamCoding.h"

namespace vendrola::lote {
namespace {
namespace fs = std::filesystem;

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

}  // namespace

// The batch's work, file by file. Everything it says goes through one lock,
// which a signal's report takes too: the report then sees each file either
// done or not, and its lines never mix with the batch's.
class BatchWork {
 public:
  BatchWork(const Request& request, std::ostream& err, bool errIsTerminal)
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
    // Never given back: the process ends after the report, and no line of
    // the batch's (the next file's progress) may come after it.
    lock_.lock();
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

Batch::Batch(const Request& request, std::ostream& err, bool errIsTerminal)
    : work_(std::make_unique<BatchWork>(request, err, errIsTerminal)) {}

Batch::~Batch() = default;

int Batch::CodeAll(const std::string& password) {
  return work_->CodeAll(password);
}

int Batch::ConvertAll() {
  return work_->ConvertAll();
}

void Batch::Say(std::string_view message) {
  work_->Say(message);
}

void Batch::ReportInterruption(int signal) {
  work_->ReportInterruption(signal);
}

}  // namespace vendrola::lote
