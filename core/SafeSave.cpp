// What a save does, on every system: which path it takes, the link rule,
// the saves that a signal may stop, the sweep of leftovers and the state
// folder. The temporary file and its writer are in SafeSaveTemporary.cpp,
// the record of a save in place in SafeSaveRecord.cpp, the in-place path in
// SafeSaveInPlace.cpp, the restoring at start in SafeSaveRestore.cpp, what
// they share in SafeSaveParts.h; the calls into the system are in
// SafeSavePosix.cpp and SafeSaveWindows.cpp.

#include "core/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSaveParts.h"
#include "core/SafeSaveSystem.h"

namespace vendrola {
namespace save {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 8;

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// Atomic, as the saves of several threads read it.
std::atomic<void (*)(SaveStep)> stepWatcher = nullptr;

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

}  // namespace

std::string RandomLetters() {
  std::random_device entropy;
  std::uniform_int_distribution<size_t> letter(0, kNameLetters.size() - 1);
  std::string letters;
  for (size_t i = 0; i < kRandomLetters; ++i) letters += kNameLetters[letter(entropy)];
  return letters;
}

bool AreRandomLetters(std::string_view letters) {
  return letters.size() == kRandomLetters &&
         letters.find_first_not_of(kNameLetters) == std::string_view::npos;
}

uint64_t RandomNumber() {
  std::random_device entropy;
  return (uint64_t{entropy()} << 32) ^ entropy();
}

std::string StateFiles::Named(std::string_view suffix) const {
  return Joined(folder, std::string(kStatePrefix) + letters + std::string(suffix));
}

bool IsStateName(std::string_view name, std::string& letters, std::string_view& suffix) {
  if (!name.starts_with(kStatePrefix)) return false;
  for (const std::string_view known : {kStagedSuffix, kCopySuffix, kRecordSuffix, kCopyingSuffix}) {
    if (name.size() == kStatePrefix.size() + kRandomLetters + known.size() &&
        name.ends_with(known) &&
        AreRandomLetters(name.substr(kStatePrefix.size(), kRandomLetters))) {
      letters = name.substr(kStatePrefix.size(), kRandomLetters);
      suffix = known;
      return true;
    }
  }
  return false;
}

sys::StateFolderPlace StateFolderFor(bool make) {
  return sys::FindStateFolder(make);
}

std::string FolderFaultText(const sys::StateFolderPlace& place) {
  switch (place.fault) {
    case sys::FolderFault::None:
      return {};
    case sys::FolderFault::Missing:
      return std::string(msg::kFolderMissing);
    case sys::FolderFault::Link:
      return std::string(msg::kFolderIsLink);
    case sys::FolderFault::NotAFolder:
      return std::string(msg::kFolderIsNoFolder);
    case sys::FolderFault::OthersFolder:
      return std::string(msg::kFolderIsOthers);
    case sys::FolderFault::SystemError:
      break;
  }
  return SystemErrorText(place.error);
}

Error StateFolderUnusable(const std::string& fileName, const sys::StateFolderPlace& place) {
  return Error(FormatMessage(
      msg::kStateFolderUnusable,
      {ShownName(FullPath(fileName)), ShownName(place.folder), FolderFaultText(place)}));
}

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
  return Error(FormatMessage(msg::kCannotCreateFile,
                             {ShownName(FullPath(fileName)), SystemErrorText(code)}));
}

Error StreamWriteError() {
  return Error(std::string(msg::kStreamWriteError));
}

}  // namespace save

// The names of the save's own parts, which this file shares.
using namespace save;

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
    // A file whose old content another run is putting back, or must put
    // back, is left to that.
    WaitForRestores(fileName, target.facts.id);
    // Every name of a file with other hard links must show the new content.
    if (target.facts.links > 1) {
      return SaveInPlace(fileName, target.path, target.facts, options, produce);
    }
  }

  const std::string folder = FolderOf(target.path);
  RemoveLeftoverTemporaries(folder);
  const sys::Protection protection =
      sys::ProtectionFor(target.exists ? target.path : std::string(), options.permissionsOf);
  Temporary temporary(folder, fileName, protection);
  if (const sys::Errno e = temporary.CreationError(); e != 0) {
    // A folder that takes no new file: the target is written over.
    if (target.exists && (e == EACCES || e == EPERM)) {
      return SaveInPlace(fileName, target.path, target.facts, options, produce);
    }
    throw CannotCreate(fileName, e);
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
