#include "app/lote/BatchReport.h"

#include <algorithm>
#include <csignal>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "core/Messages.h"

namespace vendrola::lote {
namespace {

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

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void Progress::Show(size_t index, const std::string& fileName) {
  if (total_ <= kFewFiles) return;
  const std::string line =
      FormatMessage(txt::kProgress, {std::to_string(index + 1), std::to_string(total_), fileName});
  if (terminal_) {
    err_ << '\r' << line;
    if (line.size() < shownWidth_) err_ << std::string(shownWidth_ - line.size(), ' ');
    err_.flush();
    shownWidth_ = line.size();
  } else {
    err_ << line << '\n';
  }
}

void Progress::EndLine() {
  if (terminal_ && shownWidth_ > 0) err_ << '\n';
  shownWidth_ = 0;
}

BatchReport::BatchReport(const std::vector<std::string>& files, std::ostream& err, bool terminal)
    : names_(files), err_(err), progress_(err, files.size(), terminal), files_(files.size()) {}

void BatchReport::Started(size_t index) {
  const std::lock_guard guard(lock_);
  files_[index].stage = Stage::Working;
  SayInOrder();
}

void BatchReport::Targets(size_t index, const std::string& target) {
  const std::lock_guard guard(lock_);
  files_[index].target = target;
}

void BatchReport::Swept(size_t index, const std::string& folder,
                        const std::vector<std::string>& removed) {
  const std::lock_guard guard(lock_);
  const auto [first, fresh] = sweptBy_.try_emplace(folder, index);
  // A later file looked first: its lines (it has no others yet, being
  // unfinished behind this one) are this file's to say.
  if (!fresh && first->second > index) {
    files_[index].lines = std::move(files_[first->second].lines);
    files_[first->second].lines.clear();
    first->second = index;
  }
  // A file already said cannot say more; only a name of the folder other
  // than the one the sweep went by gets there.
  const size_t sayer = first->second >= firstUnsaid_ ? first->second : index;
  for (const std::string& path : removed) {
    files_[sayer].lines.push_back(FormatMessage(txt::kLeftoverRemoved, {path}));
  }
  SayInOrder();
}

void BatchReport::Finished(size_t index, std::optional<std::string> failure) {
  const std::lock_guard guard(lock_);
  File& file = files_[index];
  file.stage = Stage::Finished;
  if (failure) {
    ++failures_;
    file.failure = names_[index] + ": " + *failure;
  }
  SayInOrder();
}

void BatchReport::Say(std::string_view message) {
  const std::lock_guard guard(lock_);
  Line(message);
}

int BatchReport::Summary(std::string_view doneOne, std::string_view doneMany) {
  const std::lock_guard guard(lock_);
  progress_.EndLine();
  if (failures_ == 0) {
    Line(names_.size() == 1 ? std::string(doneOne)
                            : FormatMessage(doneMany, {std::to_string(names_.size())}));
    return kExitOk;
  }
  if (names_.size() > 1) {
    Line(FormatMessage(txt::kSummary, {std::to_string(failures_), std::to_string(names_.size())}));
  }
  return kExitSomeFailed;
}

void BatchReport::Line(std::string_view text) {
  progress_.EndLine();
  err_ << txt::kProgramName << ": " << text << '\n';
}

void BatchReport::SayPendingLines(File& file) {
  for (; file.linesSaid < file.lines.size(); ++file.linesSaid) Line(file.lines[file.linesSaid]);
}

void BatchReport::SayInOrder() {
  while (firstUnsaid_ < files_.size()) {
    File& file = files_[firstUnsaid_];
    if (file.stage == Stage::Waiting) return;
    if (!file.shown) {
      progress_.Show(firstUnsaid_, names_[firstUnsaid_]);
      file.shown = true;
    }
    SayPendingLines(file);
    if (file.stage != Stage::Finished) return;
    if (file.failure) Line(*file.failure);
    ++firstUnsaid_;
  }
}

std::vector<size_t> BatchReport::NotDone(const StoppedSaves& stopped) const {
  std::vector<size_t> notDone;
  for (size_t i = 0; i < files_.size(); ++i) {
    const File& file = files_[i];
    // A file at work whose save changed its output just before the saves
    // stopped is done.
    const bool saved = file.stage == Stage::Working && !file.target.empty() &&
                       Contains(stopped.lastSaved, file.target);
    if (file.stage != Stage::Finished && !saved) notDone.push_back(i);
  }
  return notDone;
}

void BatchReport::Interrupted(int signal, const StoppedSaves& stopped) {
  // Never given back: the process ends after the report.
  lock_.lock();
  // Files finished behind one still at work have not said their lines yet;
  // they say them now, so that no failure goes unsaid.
  for (size_t i = firstUnsaid_; i < files_.size(); ++i) {
    File& file = files_[i];
    SayPendingLines(file);
    if (file.stage == Stage::Finished && file.failure) Line(*file.failure);
  }
  const std::vector<size_t> notDone = NotDone(stopped);
  const size_t total = names_.size();
  const size_t done = total - notDone.size() - failures_;
  progress_.EndLine();
  Line(FormatMessage(txt::kInterrupted, {SignalName(signal)}));
  Line(FormatMessage(txt::kInterruptedCounts,
                     {std::to_string(done), std::to_string(total), std::to_string(failures_)}));
  SayAbandoned(stopped.abandoned);
  if (notDone.empty()) {
    err_.flush();
    return;
  }
  // Where the files not done are the end of the list, a new run starts at
  // the first of them; otherwise each is named.
  if (notDone.front() + notDone.size() == total) {
    Line(FormatMessage(txt::kNotDone, {std::to_string(notDone.size()), names_[notDone.front()]}));
  } else {
    Line(FormatMessage(txt::kNotDoneNamed, {std::to_string(notDone.size())}));
    for (const size_t i : notDone) Line(names_[i] + ": " + Text(txt::kNotDoneFile));
  }
  err_.flush();
}

void BatchReport::SayAbandoned(std::vector<std::string> abandoned) {
  // In the order of their files; a save of no file at work (none the batch
  // makes) comes last, still said.
  const auto say = [this](const std::string& target) {
    Line(target + ": " + Text(txt::kSaveAbandoned));
  };
  for (const File& file : files_) {
    const auto found = std::find(abandoned.begin(), abandoned.end(), file.target);
    if (file.stage != Stage::Working || file.target.empty() || found == abandoned.end()) continue;
    say(file.target);
    abandoned.erase(found);
  }
  for (const std::string& target : abandoned) say(target);
}

}  // namespace vendrola::lote
