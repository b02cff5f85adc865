#include "app/lote/Batch.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/lote/BatchOrder.h"
#include "app/lote/BatchReport.h"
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

// The folder a save of `target` goes into, however it is named.
std::string FolderOf(const std::string& target) {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(PathOf(target), ec);
  return NameOf((ec ? fs::absolute(PathOf(target), ec) : full).parent_path());
}

}  // namespace

// The batch's work: each file's steps, on as many workers as asked. Every
// worker takes the next file in the list; what they say goes through the
// report, in the order of the files.
class BatchWork {
 public:
  BatchWork(const Request& request, std::ostream& err, bool errIsTerminal)
      : request_(request), report_(request.files, err, errIsTerminal) {
    if (request_.command == Command::Convert) crossings_ = Crossings();
  }

  int CodeAll(const std::string& password) {
    return RunAll([&](size_t index) { CodeOne(index, password); }, txt::kCodedOne, txt::kCodedMany);
  }

  int ConvertAll() {
    return RunAll([&](size_t index) { ConvertOne(index); }, txt::kConvertedOne,
                  txt::kConvertedMany);
  }

  void Say(std::string_view message) { report_.Say(message); }

  void ReportInterruption(int signal) { report_.Interrupted(signal, StopSavingForExit()); }

 private:
  // The output of a file; nothing for a file that cannot be converted.
  std::optional<std::string> TargetOf(const std::string& file) const {
    if (request_.command == Command::Convert) {
      const std::optional<ConversionWay> way = ConversionOf(file);
      if (!way) return std::nullopt;
      return ConvertedName(file, *way);
    }
    if (request_.replace) return file;
    return NameOf(PathOf(*request_.outputFolder) / PathOf(file).filename());
  }

  // For each conversion, why it must not be done: its output is a file that
  // the run also converts (which would then be gone, or be read after it was
  // replaced), or its source is another's output. Whatever order the files
  // are worked in, neither is done, and nothing is written for them.
  std::vector<std::optional<std::string>> Crossings() const {
    const size_t count = request_.files.size();
    std::vector<std::vector<std::string>> sources(count), targets(count);
    for (size_t i = 0; i < count; ++i) {
      sources[i] = KeysOf(request_.files[i]);
      if (const auto target = TargetOf(request_.files[i])) targets[i] = KeysOf(*target);
    }
    const auto meet = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
      return std::any_of(a.begin(), a.end(), [&b](const std::string& key) {
        return std::find(b.begin(), b.end(), key) != b.end();
      });
    };
    std::vector<std::optional<std::string>> crossings(count);
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0; j < count && !crossings[i]; ++j) {
        if (j == i || meet(sources[i], sources[j])) continue;
        const std::string other = ShownName(request_.files[j]);
        if (meet(targets[i], sources[j])) {
          crossings[i] = FormatMessage(txt::kOutputIsAnotherSource, {other});
        } else if (meet(sources[i], targets[j])) {
          crossings[i] = FormatMessage(txt::kSourceIsAnotherOutput, {other});
        }
      }
    }
    return crossings;
  }

  // For each file, what it reads, writes or deletes: its source and its
  // output.
  std::vector<std::vector<std::string>> TouchedFiles() const {
    std::vector<std::vector<std::string>> touched;
    for (const std::string& file : request_.files) {
      std::vector<std::string> keys = KeysOf(file);
      if (const auto target = TargetOf(file)) {
        for (std::string& key : KeysOf(*target)) keys.push_back(std::move(key));
      }
      touched.push_back(std::move(keys));
    }
    return touched;
  }

  template <typename Work>
  int RunAll(Work work, std::string_view doneOne, std::string_view doneMany) {
    const size_t workers = std::min(request_.jobs, request_.files.size());
    // One worker goes through the files in order and never waits.
    BatchQueue queue(request_.files.size(),
                     workers > 1 ? TouchedFiles() : std::vector<std::vector<std::string>>{});
    std::exception_ptr trouble;
    std::mutex troubleLock;
    const auto worker = [&] {
      try {
        while (const std::optional<size_t> index = queue.Next()) {
          Run(*index, work);
          queue.Finished(*index);
        }
      } catch (...) {
        // Memory that ran out outside any one file's work ends the batch,
        // as it would one file after the other.
        queue.Stop();
        const std::lock_guard guard(troubleLock);
        if (!trouble) trouble = std::current_exception();
      }
    };
    std::vector<std::thread> others;
    try {
      for (size_t i = 1; i < workers; ++i) others.emplace_back(worker);
    } catch (const std::system_error&) {
      // The system gives no more threads: those there are do the work.
    }
    worker();
    for (std::thread& other : others) other.join();
    if (trouble) std::rethrow_exception(trouble);
    return report_.Summary(doneOne, doneMany);
  }

  template <typename Work>
  void Run(size_t index, Work& work) {
    report_.Started(index);
    std::optional<std::string> failure;
    try {
      work(index);
    } catch (const std::bad_alloc&) {
      failure = SystemErrorMessage(ENOMEM);
    } catch (const std::exception& e) {
      // Error carries the program's own message; anything else (the file
      // system) says what it can.
      failure = e.what();
    }
    report_.Finished(index, std::move(failure));
  }

  // Before the first save into a folder, what killed runs left there goes,
  // and the user is told. One sweep at a time, each said as it ends, so
  // that a file that finds its folder swept knows who said so.
  void RemoveLeftovers(size_t index, const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::lock_guard guard(sweeping_);
    report_.Swept(index, folder, RemoveLeftoverTemporaries(folder));
  }

  // The output's name, kept for an interruption's report before the file is
  // written. Returns it.
  const std::string& Target(size_t index, const std::string& target) {
    report_.Targets(index, target);
    return target;
  }

  // The window's steps: open by extension, take the picture as a bitmap,
  // code it with the fixed seed, save it with the picture's own writer; for
  // a BMP photo, the same bytes streamed.
  void CodeOne(size_t index, const std::string& password) {
    const std::string& file = request_.files[index];
    const std::string target = *TargetOf(file);
    if (!request_.replace && SameFile(file, target)) throw Error(Text(txt::kOutputIsInput));
    if (written_.Contains(target)) throw Error(Text(txt::kAlreadyWritten));
    // A BMP photo streams through a fixed buffer; whatever that cannot take
    // (other kinds, run-length coding, odd pictures) takes the window's way.
    const GraphicKind* kind = PictureHolder::FindGraphicKind(file);
    if (kind != nullptr && kind->format == PictureFormat::Bitmap) {
      RemoveLeftovers(index, target);
      if (CodeBmpStreaming(file, Target(index, target),
                           static_cast<uint32_t>(StrToInt(password)))) {
        written_.Add(target);
        return;
      }
    }
    PictureHolder holder;
    holder.OpenPicture(file);
    CodeImage(holder.AsBitmap(), password, CodingSeed);
    RemoveLeftovers(index, target);
    holder.SavePicture(Target(index, target));
    written_.Add(target);
  }

  void ConvertOne(size_t index) {
    const std::string& file = request_.files[index];
    const std::optional<ConversionWay> way = ConversionOf(file);
    if (!way) {
      const std::string extension = AsciiLower(ExtractFileExt(file));
      throw Error(FormatMessage(msg::kUnknownExtension,
                                {ShownName(extension.empty() ? extension : extension.substr(1))}));
    }
    if (crossings_[index]) throw Error(*crossings_[index]);
    const std::string target = ConvertedName(file, *way);
    if (written_.Contains(target)) throw Error(Text(txt::kAlreadyWritten));
    RemoveLeftovers(index, target);
    Target(index, target);
    Convert(file, *way);
    written_.Add(target);
    if (!request_.deleteSource) return;
    std::error_code ec;
    if (!fs::remove(SystemPathOf(file), ec) || ec) {
      throw Error(FormatMessage(txt::kSourceNotDeleted,
                                {ShownName(target), SystemErrorText(ec ? ec.value() : ENOENT)}));
    }
  }

  const Request& request_;
  BatchReport report_;
  std::vector<std::optional<std::string>> crossings_;
  WrittenFiles written_;
  std::mutex sweeping_;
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
