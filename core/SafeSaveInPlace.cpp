// The in-place path of a save, for a target that cannot be replaced by a
// rename: the new content staged in the state folder, a private copy of the
// old file there, a record that names the target and proves both, and only
// then the writing over the target.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSaveParts.h"

namespace vendrola {
namespace save {
namespace {

// Beyond the content itself, what a file system that writes every block anew
// needs for its own records of them, as a margin.
constexpr uint64_t kCopyOnWriteMargin = uint64_t{1} << 20;

std::atomic<bool (*)(ReportedRoom&)> roomReporter = nullptr;

// Whether writing `size` bytes over the file cannot run out of room. Where
// the file system writes blocks in place, only what the file lacks is
// needed (and reserving takes it); where it writes every block anew
// (btrfs), the whole content is, and reserving finds none.
bool RoomSuffices(const sys::File& file, uint64_t size) {
  sys::File::Room room;
  if (const auto reporter = roomReporter.load()) {
    ReportedRoom reported;
    if (!reporter(reported)) return true;
    room.free = reported.free;
    room.copiesOnWrite = reported.copiesOnWrite;
    sys::Facts facts;
    room.allocated = file.Identify(facts) == 0 ? facts.size : 0;
  } else if (file.MeasureRoom(room) != 0) {
    return true;  // the reservation alone then tells
  }
  const uint64_t needed = room.copiesOnWrite ? size + size / 16 + kCopyOnWriteMargin
                                             : (size > room.allocated ? size - room.allocated : 0);
  return room.free >= needed;
}

void AfterFirstPiece() {
  Reached(SaveStep::PartWritten);
}

// The copy and the record of one save in place, removed again unless the
// save leaves them for the next start.
class Journal {
 public:
  explicit Journal(const StateFiles& files) : files_(files) {}
  ~Journal() {
    if (keep_) {
      TheSaves().ownRecords.erase(files_.letters);  // the saves' lock is held
    } else {
      Remove();
    }
  }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Makes the copy of the old content and the record, both flushed, so that
  // from now on the next start can put the old content back. The error
  // tells what the state folder lacked.
  sys::Errno Write(sys::File& target, sys::File& staged, SaveRecord& record) {
    sys::Errno e = sys::CreateHeld(files_.Copy(), sys::Protection{}, false, copy_);
    if (e != 0) return e;
    open_ = true;
    TheSaves().ownRecords.insert(files_.letters);
    if ((e = CopyBytes(target, copy_, record.oldSize, true)) != 0 || (e = copy_.Sync()) != 0 ||
        (e = SumPieces(copy_, record.oldSize, record, record.oldSums)) != 0 ||
        (e = SumPieces(staged, record.newSize, record, record.newSums)) != 0 ||
        (e = sys::CreateHeld(files_.Record(), sys::Protection{}, false, record_)) != 0) {
      return e;
    }
    const std::vector<uint8_t> bytes = EncodeRecord(record);
    if ((e = record_.Write(bytes.data(), bytes.size())) != 0 || (e = record_.Sync()) != 0) {
      return e;
    }
    sys::SyncFolder(files_.folder);
    return 0;
  }

  sys::File& Copy() { return copy_; }
  void Keep() { keep_ = true; }

  // The save is settled: the record goes, and then the copy.
  void Remove() {
    if (!open_) return;
    open_ = false;
    TheSaves().ownRecords.erase(files_.letters);
    RemoveStateFiles(files_, record_, copy_);
  }

 private:
  StateFiles files_;
  sys::File copy_;
  sys::File record_;
  bool open_ = false;
  bool keep_ = false;
};

}  // namespace

// Writes the target over itself, as careful editors do when a file must
// keep its place: the new content is staged in the state folder and
// flushed, a private copy of the old file is made there and flushed, and a
// record of both, then the target is given room for the new content (so
// that a full disk fails before any byte of it changes), written, cut and
// flushed, and only then do the record and the copy go. A failure on the
// way writes the old content back.
void SaveInPlace(const std::string& fileName, const std::string& target, const sys::Facts& facts,
                 const SaveOptions& options, const std::function<void(FileWriter&)>& produce) {
  const sys::StateFolderPlace place = StateFolderFor(true);
  if (place.fault != sys::FolderFault::None) throw StateFolderUnusable(fileName, place);
  StateFiles files{place.folder, {}};
  Temporary staged(files, fileName);
  if (const sys::Errno e = staged.CreationError(); e != 0) {
    throw StateFolderUnusable(fileName, {place.folder, sys::FolderFault::SystemError, e});
  }
  BufferedWriter writer(staged.File());
  produce(writer);
  writer.Flush();
  // Flushed: the record's sums describe it, and the next start reads them.
  if (staged.File().Sync() != 0) throw StreamWriteError();
  const uint64_t newSize = writer.Written();
  Reached(SaveStep::Staged);

  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  sys::File photo;
  if (const sys::Errno e = sys::OpenInPlace(target, photo); e != 0) throw CannotCreate(fileName, e);
  sys::Facts now;
  if (const sys::Errno e = photo.Identify(now); e != 0) throw CannotCreate(fileName, e);
  // The name may lead to another file than the one looked at a moment ago.
  if (!now.regular || now.id != facts.id) throw CannotCreate(fileName, EAGAIN);

  SaveRecord record;
  record.letters = files.letters;
  record.nonce = RandomNumber();
  record.started = static_cast<int64_t>(std::time(nullptr));
  record.target = FullPath(target);
  record.id = now.id;
  record.mode = now.mode;
  record.oldSize = now.size;
  record.newSize = newSize;
  Journal journal(files);
  if (const sys::Errno e = journal.Write(photo, staged.File(), record); e != 0) {
    throw StateFolderUnusable(fileName, {place.folder, sys::FolderFault::SystemError, e});
  }
  Reached(SaveStep::CopyMade);

  // A refusal from here on leaves the target as it was, but for what the
  // reservation may have lengthened it by: the old content goes back.
  const auto refuse = [&](sys::Errno error) {
    WriteBack(journal.Copy(), photo, record);
    throw CannotCreate(fileName, error);
  };
  if (!RoomSuffices(photo, newSize)) throw CannotCreate(fileName, ENOSPC);
  // A converted photo is never more readable than its source, also where
  // it takes the place of an old file whose permissions stay.
  if (!options.permissionsOf.empty()) {
    sys::Facts source;
    if (const sys::Errno e = sys::Inspect(options.permissionsOf, true, source); e != 0) refuse(e);
    if (const sys::Errno e = sys::NarrowPermissions(photo, source.mode); e != 0) refuse(e);
  }
  if (const sys::Errno e = photo.Reserve(newSize); e != 0) refuse(e);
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
    if (WriteBack(journal.Copy(), photo, record) == 0) throw StreamWriteError();
    const std::string kept = KeepCopy(files, journal.Copy(), record);
    if (kept.empty()) {
      // The next start tries again.
      journal.Keep();
      throw Error(FormatMessage(msg::kOldContentKept,
                                {ShownName(FullPath(fileName)), ShownName(files.Copy())}));
    }
    throw Error(
        FormatMessage(msg::kOldContentKept, {ShownName(FullPath(fileName)), ShownName(kept)}));
  }
  Reached(SaveStep::TargetWritten);
  journal.Remove();
  staged.DiscardHeld(saves);
  Reached(SaveStep::CopyRemoved);
}

}  // namespace save

void SetRoomReporter(bool (*reporter)(ReportedRoom& room)) {
  save::roomReporter = reporter;
}

}  // namespace vendrola
