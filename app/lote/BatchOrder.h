#pragma once

// The order a batch keeps when it works on several files at once: the files
// go out in the order given, and one that names a file an earlier one reads,
// writes or deletes waits for that one, so that every file meets what a run
// of one file after the other would show it.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vendrola::lote {

// The keys a file is known by: its full name with links followed, and for a
// file of several names the file itself. Two names of one file share a key.
std::vector<std::string> KeysOf(const std::string& fileName);

// Outputs already written in this run, so that a name given twice (or a link
// to it, or a second name of it) neither overwrites an earlier result nor
// codes one file twice, which would restore it. Safe to share between
// workers.
class WrittenFiles {
 public:
  bool Contains(const std::string& fileName) const;
  void Add(const std::string& fileName);

 private:
  mutable std::mutex lock_;
  std::set<std::string> keys_;
};

// Hands out a batch's files to its workers, in the order given.
class BatchQueue {
 public:
  // `touched[i]` holds the keys of every file that file i reads, writes or
  // deletes; file i waits for each earlier file that shares one. With no
  // lists at all, no file waits: one worker goes in order anyway.
  BatchQueue(size_t count, const std::vector<std::vector<std::string>>& touched);

  // The next file, once every earlier one it waits for is finished; nothing
  // once all are handed out or the queue is stopped.
  std::optional<size_t> Next();
  void Finished(size_t index);
  // Hands out nothing more, and wakes whoever waits.
  void Stop();

 private:
  std::mutex lock_;
  std::condition_variable finishedOne_;
  size_t count_;
  std::vector<std::vector<size_t>> waitsFor_;
  std::vector<char> finished_;
  size_t next_ = 0;
  bool stopped_ = false;
};

}  // namespace vendrola::lote
