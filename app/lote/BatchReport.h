#pragma once

// What a batch says on standard error: the progress line, each file's own
// lines, the summary, and the report of a batch that a signal ends. Files
// may be done in any order; what is said follows the order they were given
// in, exactly as a run of one file after the other says it.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/SafeSave.h"

namespace vendrola::lote {

// The columns a UTF-8 text takes on a terminal: two for each wide
// character (the CJK scripts, Hangul, full-width forms, most emoji), none
// for a combining mark or a joiner, one for any other. Bytes that are no
// UTF-8 count one each, as terminals show a replacement for each.
size_t DisplayColumns(std::string_view text);

// More files than this get a progress line each on standard error.
inline constexpr std::size_t kFewFiles = 3;

// One line per file on standard error when there are many; on a terminal the
// line is rewritten in place.
class Progress {
 public:
  Progress(std::ostream& err, size_t total, bool terminal)
      : err_(err), total_(total), terminal_(terminal) {}

  void Show(size_t index, const std::string& fileName);
  // Keeps an error message from being overwritten by the next progress line.
  void EndLine();

 private:
  std::ostream& err_;
  size_t total_;
  bool terminal_;
  size_t shownWidth_ = 0;
};

// Everything is said under one lock, which the report of a signal takes too
// and never gives back: it sees each file at one stage or the next, and no
// line of the batch's comes after it. A file's lines wait until every file
// before it is finished and its own have been said; its progress line then
// comes once it is at work, and the rest as it says them.
class BatchReport {
 public:
  BatchReport(const std::vector<std::string>& files, std::ostream& err, bool terminal);

  // The file is at work.
  void Started(size_t index);
  // Its output, named before anything is written, for a signal's report.
  void Targets(size_t index, const std::string& target);
  // The file looked for what killed runs left in `folder` before its first
  // save there, and `removed` went. The first file in the list to look
  // there says it, whichever looked first.
  void Swept(size_t index, const std::string& folder, const std::vector<std::string>& removed);
  // The file is done, or failed with the message.
  void Finished(size_t index, std::optional<std::string> failure);
  // A line of the program's, between the batch's own.
  void Say(std::string_view message);
  // Once every file is finished: the summary, or, when every file is done,
  // the closing line that says what was done to them (`doneOne` for one
  // file, `doneMany` with the count for more). Returns the exit status.
  int Summary(std::string_view doneOne, std::string_view doneMany);
  // On the signal's own thread, once the saves are stopped: what is done,
  // which save each file at work abandoned, and what is not done.
  void Interrupted(int signal, const StoppedSaves& stopped);

 private:
  enum class Stage { Waiting, Working, Finished };
  struct File {
    Stage stage = Stage::Waiting;
    bool shown = false;  // its progress line is out
    std::vector<std::string> lines;
    size_t linesSaid = 0;
    std::optional<std::string> failure;
    std::string target;
  };

  void Line(std::string_view text);
  // Says the file's lines not yet said.
  void SayPendingLines(File& file);
  // Says what the files from the first not yet said on may say by now.
  void SayInOrder();
  // Names the targets whose temporary files the stop removed.
  void SayAbandoned(std::vector<std::string> abandoned);
  // The files neither done nor failed when the saves stopped.
  std::vector<size_t> NotDone(const StoppedSaves& stopped) const;

  const std::vector<std::string>& names_;
  std::ostream& err_;
  std::mutex lock_;
  Progress progress_;
  std::vector<File> files_;
  size_t firstUnsaid_ = 0;  // every file before it is finished and said
  std::map<std::string, size_t> sweptBy_;
  size_t failures_ = 0;
};

}  // namespace vendrola::lote
