// The temporary file of one save and the writer that fills it, with the
// registry of the saves of the process that they keep up to date, so that a
// stop knows which files to remove. Shared with the other files of the save
// through SafeSaveParts.h.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/SafeSaveParts.h"

namespace vendrola::save {

// Never destroyed: a signal's thread may stop the saves while the program
// is already ending.
Saves& TheSaves() {
  static Saves* const saves = new Saves;
  return *saves;
}

void BufferedWriter::Write(const void* data, size_t size) {
  if (size == 0) return;  // an empty picture may hand over no buffer at all
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (used_ + size <= buffer_.size()) {
    std::memcpy(buffer_.data() + used_, bytes, size);
    used_ += size;
    return;
  }
  Flush();
  if (size < buffer_.size()) {
    std::memcpy(buffer_.data(), bytes, size);
    used_ = size;
  } else {
    WriteThrough(next_, bytes, size);
    next_ += size;
  }
}

void BufferedWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (size == 0) return;
  // What Write gathered goes first, in case the two overlap.
  Flush();
  WriteThrough(offset, static_cast<const uint8_t*>(data), size);
}

void BufferedWriter::Flush() {
  WriteThrough(next_, buffer_.data(), used_);
  next_ += used_;
  used_ = 0;
}

void BufferedWriter::WriteThrough(uint64_t offset, const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  if (file_.WriteAt(offset, bytes, size) != 0) throw StreamWriteError();
  end_ = std::max(end_, offset + size);
}

Temporary::Temporary(const std::string& folder, const std::string& target,
                     const sys::Protection& protection) {
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  for (int attempt = 0; attempt < 16; ++attempt) {
    path_ = Joined(folder,
                   std::string(kTemporaryPrefix) + RandomLetters() + std::string(kTemporarySuffix));
    error_ = sys::CreateHeld(path_, protection, true, file_);
    if (error_ == EEXIST) continue;
    if (error_ == 0) Register(saves, target);
    return;
  }
}

Temporary::Temporary(StateFiles& files, const std::string& target) {
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // New letters for every file of the save: a name left by an earlier
    // save that shares them is no part of this one.
    files.letters = RandomLetters();
    sys::Facts taken;
    if (sys::Inspect(files.Copy(), false, taken) != ENOENT ||
        sys::Inspect(files.Record(), false, taken) != ENOENT) {
      continue;
    }
    path_ = files.Staged();
    error_ = sys::CreateHeld(path_, sys::Protection{}, true, file_);
    if (error_ == EEXIST) continue;
    if (error_ == 0) Register(saves, target);
    return;
  }
}

Temporary::~Temporary() {
  if (!file_.IsOpen()) return;
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  DiscardHeld(saves);
}

sys::Errno Temporary::MoveTo(const std::string& target, bool replacing,
                             const std::string& savedName) {
  Saves& saves = TheSaves();
  if (sys::Keep(file_) != 0) throw StreamWriteError();
  Reached(SaveStep::TemporaryWritten);
  Unregister(saves);
  const sys::Errno error = sys::MoveIntoPlace(file_, path_, target, replacing);
  if (error == 0) saves.lastSaved[std::this_thread::get_id()] = savedName;
  return error;
}

void Temporary::DiscardHeld(Saves& saves) {
  Unregister(saves);
  sys::Discard(file_, path_);
}

void Temporary::Register(Saves& saves, const std::string& target) {
  registration_ =
      saves.temporaries.insert(saves.temporaries.end(), Registered{file_.Native(), path_, target});
  registered_ = true;
}

void Temporary::Unregister(Saves& saves) {
  if (!registered_) return;
  registered_ = false;
  saves.temporaries.erase(registration_);
}

}  // namespace vendrola::save
