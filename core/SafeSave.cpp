// What a save does, on every system: which path it takes, the saves that a
// signal may stop, the sweep of leftovers, the steps of a save in place and
// the restoring of one that a kill interrupted. The calls into the system
// are in SafeSavePosix.cpp and SafeSaveWindows.cpp.

#include "core/SafeSave.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSaveSystem.h"

namespace vendrola {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 8;

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The piece in which an in-place save copies and writes.
constexpr size_t kPieceBytes = size_t{1} << 20;

// The files an in-place save keeps in the state folder: the new content
// staged, and the copy of the old file (complete and flushed only under its
// final suffix).
constexpr std::string_view kStatePrefix = "save-";
constexpr std::string_view kStagedSuffix = ".new";
constexpr std::string_view kCopyingSuffix = ".part";
constexpr std::string_view kCopySuffix = ".copy";

// A copy ends with the target's name and identity: the name's bytes, then
// five 64-bit little-endian numbers (the name's length, the old size, the
// device, the file) and the mark.
constexpr std::string_view kCopyMark = "VNDRCOPY";
constexpr size_t kCopyTail = 4 * 8 + kCopyMark.size();
constexpr uint64_t kMaxRecordedName = 64 * 1024;

std::string RandomLetters() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kNameLetters.size() - 1);
  std::string letters;
  for (size_t i = 0; i < kRandomLetters; ++i) letters += kNameLetters[letter(entropy)];
  return letters;
}

// A temporary file being written, as a stop must know it.
struct Registered {
  intptr_t file;       // its descriptor or handle
  std::string path;    // its name
  std::string target;  // its target, as the caller named it
};

// What the saves of this process share; several threads may save at once.
// The lock is held while a temporary file is created, kept or moved, and
// while a target is written in place, so that StopSavingForExit sees each
// save either under way or finished, never a step in between.
struct Saves {
  std::mutex lock;
  std::list<Registered> temporaries;  // the temporary files being written
  // For each thread, the last target whose file its saves changed: a thread
  // has one save under way at most, so its caller can tell whether that one
  // was done when the saves stopped.
  std::map<std::thread::id, std::string> lastSaved;
  std::set<std::string> sweptFolders;
  // Held through a whole sweep of leftovers, so that a sweep that returns
  // has looked at its folder, whichever thread took it.
  std::mutex sweeping;
};

// Never destroyed: a signal's thread may stop the saves while the program
// is already ending.
Saves& TheSaves() {
  static Saves* const saves = new Saves;
  return *saves;
}

// Atomic, as the saves of several threads read it.
std::atomic<void (*)(SaveStep)> stepWatcher = nullptr;

void Reached(SaveStep step) {
  if (const auto watcher = stepWatcher.load()) watcher(step);
}

std::string FolderOf(const std::string& path) {
  const fs::path folder = PathOf(path).parent_path();
  return folder.empty() ? std::string(".") : NameOf(folder);
}

std::string Joined(const std::string& folder, std::string_view name) {
  return NameOf(PathOf(folder) / PathOf(std::string(name)));
}

Error CannotCreate(const std::string& fileName, sys::Errno code) {
  return Error(FormatMessage(msg::kCannotCreateFile, {FullPath(fileName), SystemErrorText(code)}));
}

Error StreamWriteError() {
  return Error(std::string(msg::kStreamWriteError));
}

// Writes to a file, gathering small pieces (headers, tables) into one call,
// and knows how large the content it wrote is. Every write is one at an
// offset, so that the system's own file position never matters.
class BufferedWriter final : public FileWriter {
 public:
  explicit BufferedWriter(sys::File& file) : file_(file) {}

  void Write(const void* data, size_t size) override {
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

  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (size == 0) return;
    // What Write gathered goes first, in case the two overlap.
    Flush();
    WriteThrough(offset, static_cast<const uint8_t*>(data), size);
  }

  void Flush() {
    WriteThrough(next_, buffer_.data(), used_);
    next_ += used_;
    used_ = 0;
  }

  // The size of the content: up to the last byte written anywhere.
  uint64_t Written() const { return std::max(end_, next_ + used_); }

 private:
  void WriteThrough(uint64_t offset, const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    if (file_.WriteAt(offset, bytes, size) != 0) throw StreamWriteError();
    end_ = std::max(end_, offset + size);
  }

  sys::File& file_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024);
  size_t used_ = 0;
  uint64_t next_ = 0;  // where the gathered bytes go
  uint64_t end_ = 0;   // the end of what reached the file
};

// The temporary file of one save, registered with the saves of the process
// while it exists, and removed again unless it was moved into place.
class Temporary {
 public:
  Temporary(const std::string& folder, const std::string& target,
            const sys::Protection& protection) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    for (int attempt = 0; attempt < 16; ++attempt) {
      path_ = Joined(
          folder, std::string(kTemporaryPrefix) + RandomLetters() + std::string(kTemporarySuffix));
      error_ = sys::CreateHeld(path_, protection, true, file_);
      if (error_ == EEXIST) continue;
      if (error_ == 0) Register(saves, target);
      return;
    }
  }

  // A temporary file of the state folder, for content staged there.
  Temporary(const std::string& stateFolder, const std::string& target) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    for (int attempt = 0; attempt < 16; ++attempt) {
      path_ = Joined(stateFolder,
                     std::string(kStatePrefix) + RandomLetters() + std::string(kStagedSuffix));
      error_ = sys::CreateHeld(path_, sys::Protection{}, true, file_);
      if (error_ == EEXIST) continue;
      if (error_ == 0) Register(saves, target);
      return;
    }
  }

  ~Temporary() {
    if (!file_.IsOpen()) return;
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    DiscardHeld(saves);
  }

  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  sys::File& File() { return file_; }
  sys::Errno Error() const { return error_; }

  // Moves the complete file over `target`; the saves' lock is held. Throws
  // "Stream write error" when the file could not be completed, and returns
  // the system's error of a failed move.
  sys::Errno MoveTo(const std::string& target, bool replacing, const std::string& savedName) {
    Saves& saves = TheSaves();
    if (sys::Keep(file_) != 0) throw StreamWriteError();
    Reached(SaveStep::TemporaryWritten);
    Unregister(saves);
    const sys::Errno error = sys::MoveIntoPlace(file_, path_, target, replacing);
    if (error == 0) saves.lastSaved[std::this_thread::get_id()] = savedName;
    return error;
  }

  // Its save is over: the file goes, and a stop no longer reports it
  // abandoned. The saves' lock is held, so that no stop comes in between
  // and finds the file still there once the process has ended.
  void DiscardHeld(Saves& saves) {
    Unregister(saves);
    sys::Discard(file_, path_);
  }

 private:
  void Register(Saves& saves, const std::string& target) {
    registration_ = saves.temporaries.insert(saves.temporaries.end(),
                                             Registered{file_.Native(), path_, target});
    registered_ = true;
  }

  void Unregister(Saves& saves) {
    if (!registered_) return;
    registered_ = false;
    saves.temporaries.erase(registration_);
  }

  std::string path_;
  sys::File file_;
  sys::Errno error_ = EEXIST;
  bool registered_ = false;
  std::list<Registered>::iterator registration_;
};

// The file a name stands for once its links are followed: saving onto a
// link replaces the file it points to and keeps the link. In a sticky
// folder that everybody may write (such as /tmp), a link is followed only
// where the kernel's own rule would follow it: the user owns the link, or
// the link's owner owns the folder; and a link there that leads nowhere
// creates no file, as another user may have planted it to make us write
// where they choose.
struct Target {
  std::string path;
  bool exists = false;
  sys::Facts facts;
};

Target FollowLinks(const std::string& fileName, sys::Errno& error) {
  Target target;
  target.path = fileName;
  bool throughSharedFolder = false;
  for (int links = 0;; ++links) {
    error = sys::Inspect(target.path, false, target.facts);
    if (error == ENOENT) {
      error = throughSharedFolder ? EACCES : 0;
      return target;
    }
    if (error != 0) return target;
    if (!target.facts.link) {
      target.exists = true;
      return target;
    }
    if (links == kMaxLinks) {
      error = ELOOP;
      return target;
    }
    sys::Facts folder;
    if (sys::Inspect(FolderOf(target.path), true, folder) == 0 && folder.stickyAndWorldWritable) {
      if (target.facts.owner != sys::CurrentUser() && target.facts.owner != folder.owner) {
        error = EACCES;
        return target;
      }
      throughSharedFolder = true;
    }
    std::string to;
    if ((error = sys::ReadLink(target.path, to)) != 0) return target;
    const fs::path next = PathOf(to);
    target.path = NameOf(next.is_absolute() ? next : PathOf(FolderOf(target.path)) / next);
  }
}

// In a sticky folder that everybody may write, a file of another user (who
// does not own the folder) is not replaced, as the kernel does not let it be
// opened for writing there: they would own what we wrote into their name.
bool OthersFileInSharedFolder(const Target& target) {
  sys::Facts folder;
  return sys::Inspect(FolderOf(target.path), true, folder) == 0 && folder.stickyAndWorldWritable &&
         target.facts.owner != sys::CurrentUser() && target.facts.owner != folder.owner;
}

bool TakeFolder(const std::string& folder) {
  const std::string key = sys::FolderKey(folder);
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  return saves.sweptFolders.insert(key).second;
}

// ---- The copy of an in-place save ----------------------------------------

void PutNumber(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetNumber(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

struct CopyRecord {
  std::string target;
  uint64_t oldSize = 0;
  sys::FileId id;
};

std::string RecordTail(const CopyRecord& record) {
  std::string tail = record.target;
  PutNumber(tail, record.target.size());
  PutNumber(tail, record.oldSize);
  PutNumber(tail, record.id.device);
  PutNumber(tail, record.id.file);
  tail += kCopyMark;
  return tail;
}

// The record at the end of a copy; false for a file that is none.
bool ReadRecord(sys::File& copy, CopyRecord& record) {
  sys::Facts facts;
  if (copy.Identify(facts) != 0 || facts.size < kCopyTail) return false;
  std::array<uint8_t, kCopyTail> tail{};
  size_t got = 0;
  if (copy.ReadAt(facts.size - kCopyTail, tail.data(), tail.size(), got) != 0 ||
      got != tail.size() ||
      std::memcmp(tail.data() + 32, kCopyMark.data(), kCopyMark.size()) != 0) {
    return false;
  }
  const uint64_t nameLength = GetNumber(tail.data());
  record.oldSize = GetNumber(tail.data() + 8);
  record.id = {GetNumber(tail.data() + 16), GetNumber(tail.data() + 24)};
  if (nameLength > kMaxRecordedName || record.oldSize > facts.size ||
      facts.size - record.oldSize != nameLength + kCopyTail) {
    return false;
  }
  record.target.resize(nameLength);
  return copy.ReadAt(record.oldSize, record.target.data(), nameLength, got) == 0 &&
         got == nameLength;
}

// Copies `size` bytes from one file to another, both from offset 0. With
// `afterFirstPiece`, called once the first piece is written.
sys::Errno CopyBytes(sys::File& from, sys::File& to, uint64_t size, bool appending,
                     void (*afterFirstPiece)() = nullptr) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(size, kPieceBytes)));
  for (uint64_t offset = 0; offset < size;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - offset));
    size_t got = 0;
    if (const sys::Errno e = from.ReadAt(offset, piece.data(), wanted, got); e != 0) return e;
    if (got != wanted) return EIO;  // the file changed under us
    const sys::Errno e =
        appending ? to.Write(piece.data(), got) : to.WriteAt(offset, piece.data(), got);
    if (e != 0) return e;
    if (offset == 0 && afterFirstPiece != nullptr) afterFirstPiece();
    offset += got;
  }
  return 0;
}

// Writes a copy's old content back into its target.
sys::Errno WriteBack(sys::File& copy, sys::File& target, uint64_t oldSize) {
  if (const sys::Errno e = CopyBytes(copy, target, oldSize, false); e != 0) return e;
  if (const sys::Errno e = target.Truncate(oldSize); e != 0) return e;
  return target.Sync();
}

// The private copy of the old file, made before the target is touched. Held
// while it exists, so that no other process's start takes it for a copy
// that a kill left.
class OldCopy {
 public:
  OldCopy(const std::string& stateFolder, sys::File& target, const CopyRecord& record)
      : folder_(stateFolder), record_(record) {
    std::string copying;
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string base = Joined(stateFolder, std::string(kStatePrefix) + RandomLetters());
      copying = base + std::string(kCopyingSuffix);
      path_ = base + std::string(kCopySuffix);
      error_ = sys::CreateHeld(copying, sys::Protection{}, false, file_);
      if (error_ != EEXIST) break;
    }
    if (error_ != 0) return;
    const std::string tail = RecordTail(record);
    if ((error_ = CopyBytes(target, file_, record.oldSize, true)) == 0 &&
        (error_ = file_.Write(tail.data(), tail.size())) == 0 && (error_ = file_.Sync()) == 0 &&
        (error_ = sys::RenameHeld(file_, copying, path_)) == 0) {
      sys::SyncFolder(stateFolder);
      return;
    }
    sys::Discard(file_, copying);
  }

  ~OldCopy() {
    if (file_.IsOpen() && !keep_) Remove();
  }

  OldCopy(const OldCopy&) = delete;
  OldCopy& operator=(const OldCopy&) = delete;

  sys::Errno Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // Puts the old content back into the target; the copy goes once it is
  // there, and stays (named in the error) otherwise.
  bool Restore(sys::File& target) {
    if (WriteBack(file_, target, record_.oldSize) == 0) return true;
    keep_ = true;
    return false;
  }

  void Remove() {
    sys::Discard(file_, path_);
    sys::SyncFolder(folder_);
  }

 private:
  std::string folder_;
  CopyRecord record_;
  std::string path_;
  sys::File file_;
  sys::Errno error_ = EEXIST;
  bool keep_ = false;
};

void AfterFirstPiece() {
  Reached(SaveStep::PartWritten);
}

// Writes the target over itself, as careful editors do when a file must
// keep its place: the new content is staged in the state folder, a private
// copy of the old file is made there and flushed, the target is given room
// for the new content (so that a full disk fails before any byte of it
// changes), written, cut and flushed, and only then does the copy go. A
// failure on the way writes the old content back.
void SaveInPlace(const std::string& fileName, const std::string& target,
                 const std::function<void(FileWriter&)>& produce) {
  std::string stateFolder;
  if (const sys::Errno e = sys::MakeStateFolder(stateFolder); e != 0) {
    throw CannotCreate(fileName, e);
  }
  Temporary staged(stateFolder, fileName);
  if (staged.Error() != 0) throw CannotCreate(fileName, staged.Error());
  BufferedWriter writer(staged.File());
  produce(writer);
  writer.Flush();
  const uint64_t newSize = writer.Written();
  Reached(SaveStep::Staged);

  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  sys::File photo;
  if (const sys::Errno e = sys::OpenInPlace(target, photo); e != 0) throw CannotCreate(fileName, e);
  sys::Facts facts;
  if (const sys::Errno e = photo.Identify(facts); e != 0) throw CannotCreate(fileName, e);
  OldCopy copy(stateFolder, photo, CopyRecord{FullPath(target), facts.size, facts.id});
  if (copy.Error() != 0) throw CannotCreate(fileName, copy.Error());
  Reached(SaveStep::CopyMade);
  if (const sys::Errno e = photo.Reserve(newSize); e != 0) throw CannotCreate(fileName, e);
  Reached(SaveStep::SpaceReserved);

  // From the first byte written on, the target has changed: a stop reports
  // the save done (it waits for the end, the lock being held).
  std::string& lastSaved = saves.lastSaved[std::this_thread::get_id()];
  const std::string savedBefore = lastSaved;
  lastSaved = fileName;
  sys::Errno error = CopyBytes(staged.File(), photo, newSize, false, &AfterFirstPiece);
  if (error == 0) error = photo.Truncate(newSize);
  if (error == 0) error = photo.Sync();
  if (error != 0) {
    lastSaved = savedBefore;
    staged.DiscardHeld(saves);
    if (copy.Restore(photo)) throw StreamWriteError();
    throw Error(FormatMessage(msg::kOldContentKept, {FullPath(fileName), copy.Path()}));
  }
  Reached(SaveStep::TargetWritten);
  copy.Remove();
  staged.DiscardHeld(saves);
  Reached(SaveStep::CopyRemoved);
}

// Where a copy that cannot go back is kept: a plain file of the state
// folder under the target's name, with a number where that is taken.
std::string KeptName(const std::string& stateFolder, const std::string& target) {
  const fs::path name = PathOf(target).filename();
  const std::string stem = NameOf(name.stem());
  const std::string extension = NameOf(name.extension());
  for (int n = 1; n <= 1000; ++n) {
    const std::string candidate = Joined(
        stateFolder, n == 1 ? NameOf(name) : stem + " (" + std::to_string(n) + ")" + extension);
    sys::Facts facts;
    if (sys::Inspect(candidate, false, facts) == ENOENT) return candidate;
  }
  return {};  // the copy keeps its own name
}

// Restores one copy found in the state folder; false when it is no copy or
// a running save holds it.
bool RestoreCopy(const std::string& stateFolder, const std::string& path, InterruptedSave& report) {
  sys::File copy;
  if (sys::OpenHeld(path, copy) != 0) return false;
  CopyRecord record;
  if (!ReadRecord(copy, record)) return false;
  report.target = record.target;
  sys::Facts facts;
  sys::File photo;
  if (sys::Inspect(record.target, false, facts) == 0 && facts.regular && facts.id == record.id &&
      sys::OpenInPlace(record.target, photo) == 0 && WriteBack(copy, photo, record.oldSize) == 0) {
    report.restored = true;
    sys::Discard(copy, path);
    sys::SyncFolder(stateFolder);
    return true;
  }
  // The target is gone or another file now: the old content stays, as a
  // plain file the user can open.
  report.restored = false;
  report.copy = KeptName(stateFolder, record.target);
  if (report.copy.empty() || copy.Truncate(record.oldSize) != 0 || copy.Sync() != 0 ||
      sys::RenameHeld(copy, path, report.copy) != 0) {
    report.copy = path;
  }
  return true;
}

}  // namespace

// An open file of the system's, the same on every system but for its calls.
namespace sys {

File::~File() {
  Close();
}

File::File(File&& other) noexcept : native_(other.native_) {
  other.native_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = -1;
  }
  return *this;
}

bool File::IsOpen() const {
  return native_ != -1;
}

void File::Adopt(intptr_t native) {
  Close();
  native_ = native;
}

}  // namespace sys

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLetters + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  return name.substr(kTemporaryPrefix.size(), kRandomLetters).find_first_not_of(kNameLetters) ==
         std::string_view::npos;
}

std::string NewTemporaryName() {
  return std::string(kTemporaryPrefix) + RandomLetters() + std::string(kTemporarySuffix);
}

void SetSaveStepWatcher(void (*watcher)(SaveStep step)) {
  stepWatcher = watcher;
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  const std::lock_guard sweep(TheSaves().sweeping);
  if (!TakeFolder(folder)) return removed;
  for (const std::string& name : sys::ListNames(folder)) {
    if (!IsTemporaryName(name)) continue;
    const std::string path = Joined(folder, name);
    if (sys::RemoveIfLeftover(path)) removed.push_back(path);
  }
  return removed;
}

StoppedSaves StopSavingForExit() {
  Saves& saves = TheSaves();
  // Never given back: the process is about to end, and no save may change a
  // file before it does.
  saves.lock.lock();
  StoppedSaves stopped;
  for (const Registered& temporary : saves.temporaries) {
    sys::DiscardAtExit(temporary.file, temporary.path);
    stopped.abandoned.push_back(temporary.target);
  }
  saves.temporaries.clear();
  for (const auto& [thread, target] : saves.lastSaved) {
    if (!target.empty()) stopped.lastSaved.push_back(target);
  }
  return stopped;
}

std::string StateFolder() {
  std::string folder;
  return sys::MakeStateFolder(folder) == 0 ? folder : std::string();
}

std::vector<InterruptedSave> RestoreInterruptedSaves() {
  std::vector<InterruptedSave> reports;
  std::string stateFolder;
  if (sys::MakeStateFolder(stateFolder) != 0) return reports;
  for (const std::string& name : sys::ListNames(stateFolder)) {
    if (!name.starts_with(kStatePrefix)) continue;
    const std::string path = Joined(stateFolder, name);
    if (name.ends_with(kCopySuffix)) {
      InterruptedSave report{};
      if (RestoreCopy(stateFolder, path, report)) reports.push_back(report);
    } else if (name.ends_with(kStagedSuffix) || name.ends_with(kCopyingSuffix)) {
      // Staged content, or a copy that was never complete: its target was
      // never touched.
      sys::File held;
      if (sys::OpenHeld(path, held) == 0) sys::Discard(held, path);
    }
  }
  return reports;
}

void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce,
                     const SaveOptions& options) {
  sys::Errno error = 0;
  const Target target = FollowLinks(fileName, error);
  if (error != 0) throw CannotCreate(fileName, error);
  if (target.exists) {
    if (target.facts.directory) throw CannotCreate(fileName, EISDIR);
    // Devices, pipes and sockets are no photos; replacing them would take
    // them away from whoever uses them.
    if (!target.facts.regular) throw CannotCreate(fileName, EINVAL);
    // A rename asks only the folder, so the target's own protection is
    // checked here, as opening it for writing would.
    if ((error = sys::MayWrite(target.path)) != 0) throw CannotCreate(fileName, error);
    if (OthersFileInSharedFolder(target)) throw CannotCreate(fileName, EACCES);
    // Every name of a file with other hard links must show the new content.
    if (target.facts.links > 1) return SaveInPlace(fileName, target.path, produce);
  }

  const std::string folder = FolderOf(target.path);
  RemoveLeftoverTemporaries(folder);
  const sys::Protection protection =
      sys::ProtectionFor(target.exists ? target.path : std::string(), options.permissionsOf);
  Temporary temporary(folder, fileName, protection);
  if (temporary.Error() != 0) {
    // A folder that takes no new file: the target is written over.
    if (target.exists && (temporary.Error() == EACCES || temporary.Error() == EPERM)) {
      return SaveInPlace(fileName, target.path, produce);
    }
    throw CannotCreate(fileName, temporary.Error());
  }

  BufferedWriter writer(temporary.File());
  produce(writer);
  writer.Flush();
  // The rights that let others read come only now that the file is whole.
  sys::Protect(temporary.File(), protection);
  // Flushed before the saves' lock is taken, so that saves on other
  // threads do not wait for this one's disk; keeping it under the lock
  // then has little left to flush.
  if (temporary.File().Sync() != 0) throw StreamWriteError();
  {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    if (const sys::Errno failed = temporary.MoveTo(target.path, target.exists, fileName)) {
      throw CannotCreate(fileName, failed);
    }
  }
  Reached(SaveStep::Replaced);
  // A failure here is not reported: the file is already in place, and
  // calling the save failed would invite doing it again, which for a coded
  // photo would restore it.
  sys::SyncFolder(folder);
}

}  // namespace vendrola
