#include "app/lote/BatchReport.h"

#include <algorithm>

#include "app/lote/ExitStatus.h"
#include "app/lote/LoteTexts.h"
#include "app/lote/SystemWords.h"
#include "core/Messages.h"

namespace vendrola::lote {
namespace {

// Code points that take two columns: East Asian wide and full-width.
constexpr char32_t kWide[][2] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Code points that take no column of their own: combining marks, the
// zero-width joiners and the variation selectors.
constexpr char32_t kZeroWidth[][2] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF},   {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

template <size_t N>
bool InRanges(const char32_t (&ranges)[N][2], char32_t c) {
  for (const auto& range : ranges) {
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

size_t DisplayColumns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!whole) {
      ++columns;
      ++i;
      continue;
    }
    i += length;
    if (InRanges(kZeroWidth, c)) continue;
    columns += InRanges(kWide, c) ? 2 : 1;
  }
  return columns;
}

void Progress::Show(size_t index, const std::string& fileName) {
  if (total_ <= kFewFiles) return;
  const std::string line = FormatMessage(
      txt::kProgress, {std::to_string(index + 1), std::to_string(total_), ShownName(fileName)});
  if (terminal_) {
    // The last line is covered by columns, not bytes: "é" is two bytes and
    // one column, "写" three bytes and two columns.
    const size_t width = DisplayColumns(line);
    err_ << '\r' << line;
    if (width < shownWidth_) err_ << std::string(shownWidth_ - width, ' ');
    err_.flush();
    shownWidth_ = width;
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
    files_[sayer].lines.push_back(FormatMessage(txt::kLeftoverRemoved, {ShownName(path)}));
  }
  SayInOrder();
}

void BatchReport::Finished(size_t index, std::optional<std::string> failure) {
  const std::lock_guard guard(lock_);
  File& file = files_[index];
  file.stage = Stage::Finished;
  if (failure) {
    ++failures_;
    file.failure = ShownName(names_[index]) + ": " + *failure;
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
  Line(system_words::Interrupted(signal));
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
    Line(FormatMessage(txt::kNotDone,
                       {std::to_string(notDone.size()), ShownName(names_[notDone.front()])}));
  } else {
    Line(FormatMessage(txt::kNotDoneNamed, {std::to_string(notDone.size())}));
    for (const size_t i : notDone) Line(ShownName(names_[i]) + ": " + Text(txt::kNotDoneFile));
  }
  err_.flush();
}

void BatchReport::SayAbandoned(std::vector<std::string> abandoned) {
  // In the order of their files; a save of no file at work (none the batch
  // makes) comes last, still said.
  const auto say = [this](const std::string& target) {
    Line(ShownName(target) + ": " + Text(txt::kSaveAbandoned));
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
