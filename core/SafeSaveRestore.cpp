// The restoring at start of the saves in place that a kill interrupted, and
// the lock it shares with the saves: a record of the state folder is held
// by the save that wrote it and by the restore that settles it, and a save
// of the same file waits for either. A safety net that writes into a path
// long after the save must prove first that the file there still holds its
// own interrupted work; whatever it cannot prove it keeps, and says where.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/SafeSaveParts.h"

namespace vendrola {
namespace save {
namespace {
namespace fs = std::filesystem;

// A record takes 16 bytes for each block of the larger content, and the
// name: far less than this for any photo.
constexpr uint64_t kMaxRecordBytes = uint64_t{1} << 30;

// How much of the target's own name a kept copy's name takes.
constexpr size_t kMaxKeptNameBytes = 200;

void AfterFirstPieceBack() {
  Reached(SaveStep::RestorePartWritten);
}

// Reads the record of the held file; false for one that is not this
// program's record for `letters` or does not prove itself whole.
bool ReadRecord(sys::File& file, const std::string& letters, SaveRecord& record) {
  sys::Facts facts;
  if (file.Identify(facts) != 0 || !facts.regular || facts.links != 1 ||
      facts.size > kMaxRecordBytes) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(facts.size));
  size_t got = 0;
  return file.ReadAt(0, bytes.data(), bytes.size(), got) == 0 && got == bytes.size() &&
         DecodeRecord(bytes, record) && record.letters == letters;
}

// The file name cut to at most `most` bytes, never inside a character.
std::string CutName(const std::string& name, size_t most) {
  if (name.size() <= most) return name;
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// The names a kept copy may take: the time the save began and the target's
// own name, so that no kept name ever starts as a name of the state
// folder's or a temporary file's, with a number where that is taken.
std::string KeptName(const SaveRecord& record, int number) {
  const fs::path name = PathOf(record.target).filename();
  std::string stem = CutName(NameOf(name.stem()), kMaxKeptNameBytes);
  std::string extension = CutName(NameOf(name.extension()), 16);
  if (number > 1) stem += " (" + std::to_string(number) + ")";
  return sys::LocalDateText(record.started) + " " + stem + extension;
}

bool SameFileAs(const sys::Facts& a, const sys::Facts& b) {
  return a.id.device == b.id.device && a.id.file == b.id.file;
}

// Takes the lock of a record, waiting while another running process holds
// it (its save in place, or its own restore); ENOENT when that one
// settled it meanwhile.
sys::Errno HoldRecord(const StateFiles& files, sys::File& held) {
  const sys::Errno e = sys::OpenHeld(files.Record(), held);
  if (e != EBUSY) return e;
  Reached(SaveStep::RestoreWaiting);
  return sys::OpenHeld(files.Record(), held, true);
}

// Settles the record of one interrupted save, which this process holds.
InterruptedSave Settle(const StateFiles& files, sys::File& recordFile, const SaveRecord& record) {
  InterruptedSave report;
  report.target = record.target;
  sys::File copy;
  const bool copyWhole = sys::OpenHeld(files.Copy(), copy) == 0 && ProvesOldContent(copy, record);
  if (!copyWhole) {
    report.outcome = InterruptedSave::Outcome::NotRestored;
    report.why = std::string(msg::kCopyNotWhole);
  } else {
    // Opened once, without following a final link; from here on only the
    // open file is looked at, never the name again.
    sys::File photo;
    const sys::Errno opened = sys::OpenInPlace(record.target, photo);
    sys::Facts facts;
    if (opened == ENOENT || opened == ENOTDIR) {
      report.outcome = InterruptedSave::Outcome::TargetGone;
    } else if (opened != 0 && opened != ELOOP) {
      report.outcome = InterruptedSave::Outcome::NotRestored;
      report.why = SystemErrorText(opened);
    } else if (opened != 0 || photo.Identify(facts) != 0 || !facts.regular ||
               facts.id != record.id || !ProvesInterruption(photo, record)) {
      report.outcome = InterruptedSave::Outcome::TargetChanged;
    } else {
      Reached(SaveStep::RestoreProved);
      if (const sys::Errno e = WriteBack(copy, photo, record); e != 0) {
        report.outcome = InterruptedSave::Outcome::NotRestored;
        report.why = SystemErrorText(e);
      } else {
        Reached(SaveStep::RestoreWritten);
        RemoveStateFiles(files, recordFile, copy);
        Reached(SaveStep::RecordRemoved);
        report.outcome = InterruptedSave::Outcome::Restored;
        return report;
      }
    }
  }
  // Nothing more is written into the target: the old content is kept where
  // the user finds it, and the record goes only once it is there.
  report.copy = KeepCopy(files, copy, record);
  if (report.copy.empty()) {
    report.copy = files.Copy();
    return report;
  }
  Reached(SaveStep::CopyKeptAside);
  RemoveStateFiles(files, recordFile, copy);
  Reached(SaveStep::RecordRemoved);
  return report;
}

// A copy that an earlier version of the program left, with its target's
// name at its end: it is kept for the user as it is, as nothing in it can
// be proved, and its old content is never written anywhere.
bool KeepEarlierCopy(const StateFiles& files, sys::File& copy, InterruptedSave& report) {
  constexpr std::string_view kMark = "VNDRCOPY";
  constexpr uint64_t kTail = 4 * 8 + kMark.size();
  sys::Facts facts;
  std::array<uint8_t, kTail> tail{};
  size_t got = 0;
  if (copy.Identify(facts) != 0 || facts.size < kTail ||
      copy.ReadAt(facts.size - kTail, tail.data(), tail.size(), got) != 0 || got != kTail ||
      std::memcmp(tail.data() + 32, kMark.data(), kMark.size()) != 0) {
    return false;
  }
  uint64_t nameLength = 0, oldSize = 0;
  for (int i = 7; i >= 0; --i) {
    nameLength = (nameLength << 8) | tail[i];
    oldSize = (oldSize << 8) | tail[8 + i];
  }
  if (nameLength > 64 * 1024 || oldSize > facts.size ||
      facts.size - oldSize != nameLength + kTail) {
    return false;
  }
  SaveRecord record;
  record.target.resize(static_cast<size_t>(nameLength));
  if (copy.ReadAt(oldSize, record.target.data(), record.target.size(), got) != 0 ||
      got != record.target.size() || copy.Truncate(oldSize) != 0 || copy.Sync() != 0) {
    return false;
  }
  record.started = static_cast<int64_t>(std::time(nullptr));
  report.outcome = InterruptedSave::Outcome::TargetGone;
  report.target = record.target;
  report.copy = KeepCopy(files, copy, record);
  if (report.copy.empty()) report.copy = files.Copy();
  return true;
}

}  // namespace

sys::Errno WriteBack(sys::File& copy, sys::File& target, const SaveRecord& record) {
  sys::Errno e = CopyBytes(copy, target, record.oldSize, false, &AfterFirstPieceBack);
  if (e == 0) e = target.Truncate(record.oldSize);
  sys::Facts facts;
  if (e == 0 && target.Identify(facts) == 0 && facts.mode != record.mode) {
    e = sys::SetPermissions(target, record.mode);
  }
  if (e == 0) e = target.Sync();
  return e;
}

std::string KeepCopy(const StateFiles& files, sys::File& copy, const SaveRecord& record) {
  const std::string keptFolder = Joined(files.folder, kKeptFolder);
  sys::Facts folder;
  if (const sys::Errno e = sys::MakeFolder(keptFolder); e != 0 && e != EEXIST) return {};
  if (sys::Inspect(keptFolder, false, folder) != 0 || !folder.directory || folder.link) return {};
  sys::Facts mine;
  if (!copy.IsOpen()) {
    // Where the file system has no second names, a restore that was ended
    // after moving the copy left it there under the first free name.
    for (int number = 1; number <= 1000; ++number) {
      const std::string kept = Joined(keptFolder, KeptName(record, number));
      sys::File there;
      const sys::Errno e = sys::OpenHeld(kept, there);
      if (e == ENOENT) break;
      if (e == 0 && ProvesOldContent(there, record)) return kept;
    }
    return {};
  }
  if (copy.Identify(mine) != 0) return {};
  for (int number = 1; number <= 1000; ++number) {
    const std::string kept = Joined(keptFolder, KeptName(record, number));
    const sys::Errno e = sys::LinkHeld(copy, files.Copy(), kept);
    if (e == 0) {
      sys::SyncFolder(keptFolder);
      return kept;
    }
    if (e != EEXIST) return {};
    // A restore before this one kept it there and was ended before its
    // record went.
    sys::Facts there;
    if (sys::Inspect(kept, false, there) == 0 && SameFileAs(there, mine)) return kept;
  }
  return {};
}

void RemoveStateFiles(const StateFiles& files, sys::File& record, sys::File& copy) {
  sys::Discard(record, files.Record());
  sys::SyncFolder(files.folder);
  // The copy goes by its name only: where it was kept by moving it, its
  // handle is the kept file's.
  copy.Close();
  for (const std::string& name : {files.Copy(), files.Staged()}) {
    sys::File none;
    sys::Discard(none, name);
  }
}

void WaitForRestores(const std::string& fileName, const sys::FileId& id) {
  const sys::StateFolderPlace place = StateFolderFor(false);
  if (place.fault != sys::FolderFault::None) return;
  for (const std::string& name : sys::ListNames(place.folder)) {
    std::string letters;
    std::string_view suffix;
    if (!IsStateName(name, letters, suffix) || suffix != kRecordSuffix) continue;
    {
      Saves& saves = TheSaves();
      const std::lock_guard guard(saves.lock);
      if (saves.ownRecords.contains(letters)) continue;
    }
    const StateFiles files{place.folder, letters};
    sys::File held;
    const sys::Errno e = HoldRecord(files, held);
    SaveRecord record;
    if (e == 0 && ReadRecord(held, letters, record) && record.id == id) {
      throw Error(FormatMessage(msg::kRestorePending, {ShownName(FullPath(fileName))}));
    }
  }
}

}  // namespace save

// The names of the save's own parts, which this file shares.
using namespace save;

std::string InterruptedSaveText(const InterruptedSave& save) {
  switch (save.outcome) {
    case InterruptedSave::Outcome::Restored:
      return FormatMessage(msg::kSaveRestored, {ShownName(save.target)});
    case InterruptedSave::Outcome::TargetGone:
      return FormatMessage(msg::kSaveCopyKept, {ShownName(save.target), ShownName(save.copy)});
    case InterruptedSave::Outcome::TargetChanged:
      return FormatMessage(msg::kSaveTargetChanged, {ShownName(save.target), ShownName(save.copy)});
    case InterruptedSave::Outcome::NotRestored:
      return FormatMessage(msg::kSaveNotRestored,
                           {ShownName(save.target), save.why, ShownName(save.copy)});
    case InterruptedSave::Outcome::StateFolderUnusable:
      break;
  }
  return FormatMessage(msg::kStateFolderUnusableAtStart, {ShownName(save.target), save.why});
}

std::string StateFolder() {
  return StateFolderFor(false).folder;
}

std::vector<InterruptedSave> RestoreInterruptedSaves() {
  std::vector<InterruptedSave> reports;
  const sys::StateFolderPlace place = StateFolderFor(false);
  if (place.fault == sys::FolderFault::Missing) return reports;
  if (place.fault != sys::FolderFault::None) {
    reports.push_back(
        {InterruptedSave::Outcome::StateFolderUnusable, place.folder, {}, FolderFaultText(place)});
    return reports;
  }
  std::vector<std::string> names = sys::ListNames(place.folder);
  std::sort(names.begin(), names.end());
  // The records first, each under its lock: one that another running
  // process holds (its save, or its own restore at start) is waited for, so
  // that no file is read or written here while that one may change it.
  for (const std::string& name : names) {
    std::string letters;
    std::string_view suffix;
    if (!IsStateName(name, letters, suffix) || suffix != kRecordSuffix) continue;
    const StateFiles files{place.folder, letters};
    sys::File held;
    const sys::Errno e = HoldRecord(files, held);
    if (e != 0) continue;  // settled by its holder meanwhile, or none of ours
    SaveRecord record;
    if (ReadRecord(held, letters, record)) {
      reports.push_back(Settle(files, held, record));
    } else if (sys::Facts facts; held.Identify(facts) == 0 && facts.links == 1) {
      // A record that is not whole was never flushed: its save never
      // touched its target, and what it made goes.
      sys::File none;
      RemoveStateFiles(files, held, none);
    }
  }
  // What saves without a record left (the staged content, a copy) belongs
  // to saves that never touched their targets, unless a running save still
  // holds it.
  for (const std::string& name : names) {
    std::string letters;
    std::string_view suffix;
    if (!IsStateName(name, letters, suffix) || suffix == kRecordSuffix) continue;
    const StateFiles files{place.folder, letters};
    sys::Facts facts;
    if (sys::Inspect(files.Record(), false, facts) != ENOENT) continue;
    const std::string path = Joined(place.folder, name);
    sys::File held;
    if (sys::OpenHeld(path, held) != 0) continue;
    InterruptedSave report;
    if (suffix == kCopySuffix && KeepEarlierCopy(files, held, report)) {
      held.Close();
      sys::File none;
      if (report.copy != path) sys::Discard(none, path);
      reports.push_back(report);
      continue;
    }
    sys::Discard(held, path);
  }
  return reports;
}

}  // namespace vendrola
