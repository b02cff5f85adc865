// The in-place path of a save, for a target that cannot be replaced by a
// rename: the private copy of the old file in the state folder, the writing
// over the target, and the restoring at start of the saves that a kill
// interrupted there.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSaveParts.h"

namespace vendrola {
namespace save {
namespace {
namespace fs = std::filesystem;

// The piece in which an in-place save copies and writes.
constexpr size_t kPieceBytes = size_t{1} << 20;

// A copy ends with the target's name and identity: the name's bytes, then
// five 64-bit little-endian numbers (the name's length, the old size, the
// device, the file) and the mark.
constexpr std::string_view kCopyMark = "VNDRCOPY";
constexpr size_t kCopyTail = 4 * 8 + kCopyMark.size();
constexpr uint64_t kMaxRecordedName = 64 * 1024;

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

}  // namespace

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
    throw Error(FormatMessage(msg::kOldContentKept,
                              {ShownName(FullPath(fileName)), ShownName(copy.Path())}));
  }
  Reached(SaveStep::TargetWritten);
  copy.Remove();
  staged.DiscardHeld(saves);
  Reached(SaveStep::CopyRemoved);
}

namespace {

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
}  // namespace save

// The names of the save's own parts, which this file shares.
using namespace save;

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

}  // namespace vendrola
