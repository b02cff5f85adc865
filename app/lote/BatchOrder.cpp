/*
 * Gives each file keys under which two names of one file match, keeps a locked set of outputs
 * already written, and hands out file indices in the order given. The queue's constructor turns
 * each file's touched keys into a list of earlier files it must wait for. Workers call Next, do
 * the file, then call Finished, which marks it and wakes every waiter. Stop ends all waits and
 * hands out nothing more.
 */
#include "app/lote/BatchOrder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/FileNames.h"

namespace vendrola::lote {
namespace fs = std::filesystem;

std::vector<std::string> KeysOf(const std::string& fileName) {
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(PathOf(fileName), ec);
  // If canonicalizing fails, the absolute, lexically normalized name still gives a key.
  std::vector<std::string> keys = {
      "name:" + NameOf(ec ? fs::absolute(PathOf(fileName), ec).lexically_normal() : full)};
  // Hard links are no links to follow: only the file itself tells that two
  // names are one.
  if (std::string identity = LinkedFileIdentity(fileName); !identity.empty()) {
    keys.push_back("file:" + identity);
  }
  return keys;
}

bool WrittenFiles::Contains(const std::string& fileName) const {
  const std::vector<std::string> keys = KeysOf(fileName);
  const std::lock_guard guard(lock_);
  return std::any_of(keys.begin(), keys.end(),
                     [this](const std::string& key) { return keys_.contains(key); });
}

void WrittenFiles::Add(const std::string& fileName) {
  std::vector<std::string> keys = KeysOf(fileName);
  const std::lock_guard guard(lock_);
  for (std::string& key : keys) keys_.insert(std::move(key));
}

BatchQueue::BatchQueue(size_t count, const std::vector<std::vector<std::string>>& touched)
    : count_(count), waitsFor_(touched.size()), finished_(count, 0) {
  // Waiting for the last earlier file with each key is enough: that one has
  // waited for the ones before it.
  std::map<std::string, size_t> lastWith;
  for (size_t i = 0; i < touched.size(); ++i) {
    for (const std::string& key : touched[i]) {
      const auto [last, fresh] = lastWith.try_emplace(key, i);
      if (fresh) continue;
      // Touched lists {a}, {b}, {a, b}: file 2 waits for 0 through a and for 1 through b. The
      // check keeps a key listed twice for one file from making it wait for itself.
      if (last->second != i) waitsFor_[i].push_back(last->second);
      last->second = i;
    }
  }
}

std::optional<size_t> BatchQueue::Next() {
  std::unique_lock guard(lock_);
  if (stopped_ || next_ == count_) return std::nullopt;
  // The index is taken before waiting, and the wait gives up the lock, so other workers can take
  // later files meanwhile.
  const size_t index = next_++;
  // With no touched lists, waitsFor_ is empty and no file waits.
  if (index < waitsFor_.size()) {
    finishedOne_.wait(guard, [&] {
      return stopped_ || std::all_of(waitsFor_[index].begin(), waitsFor_[index].end(),
                                     [this](size_t earlier) { return finished_[earlier] != 0; });
    });
  }
  if (stopped_) return std::nullopt;
  return index;
}

void BatchQueue::Finished(size_t index) {
  {
    const std::lock_guard guard(lock_);
    finished_[index] = 1;
  }
  finishedOne_.notify_all();
}

void BatchQueue::Stop() {
  {
    const std::lock_guard guard(lock_);
    stopped_ = true;
  }
  finishedOne_.notify_all();
}

}  // namespace vendrola::lote
