#pragma once

// What the files of the save share, and nothing outside them includes: the
// saves of the process that a stop must see, the steps a test watches, the
// buffered writer, the temporary file of one save, the record of a save in
// place, and the in-place path that WriteFileSafely takes where a rename
// cannot do. SafeSave.cpp holds the policy, SafeSaveTemporary.cpp the
// temporary file and its writer, SafeSaveRecord.cpp the record (whose
// format SafeSaveRecord.h declares) and the proof it gives,
// SafeSaveInPlace.cpp the in-place path, and SafeSaveRestore.cpp the
// restoring at start and what it keeps.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/SafeSave.h"
#include "core/SafeSaveRecord.h"
#include "core/SafeSaveSystem.h"

namespace vendrola::save {

// The files an in-place save keeps in the state folder, named kStatePrefix,
// the same eight random letters and a suffix: the new content staged, the
// copy of the old file, and the record that names the target and proves
// both whole. Only a record that this program made and that proves itself
// leads the restore at start to a target.
inline constexpr std::string_view kStatePrefix = "save-";
inline constexpr std::string_view kStagedSuffix = ".new";
inline constexpr std::string_view kCopySuffix = ".copy";
inline constexpr std::string_view kRecordSuffix = ".record";
// An earlier version's copy being made.
inline constexpr std::string_view kCopyingSuffix = ".part";

// The folder of the state folder where an old content that could not go
// back is kept for the user to take; nothing of the save or of the restore
// ever reads it again.
inline constexpr std::string_view kKeptFolder = "Arquivos anteriores";

// The files of one save in place.
struct StateFiles {
  std::string folder;
  std::string letters;
  std::string Named(std::string_view suffix) const;
  std::string Staged() const { return Named(kStagedSuffix); }
  std::string Copy() const { return Named(kCopySuffix); }
  std::string Record() const { return Named(kRecordSuffix); }
};

// The letters and the suffix of a name of the state folder's pattern; false
// for any other name.
bool IsStateName(std::string_view name, std::string& letters, std::string_view& suffix);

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
  // The letters of the records this process holds, which its own checks
  // for the restores of other processes pass by.
  std::set<std::string> ownRecords;
  // Held through a whole sweep of leftovers, so that a sweep that returns
  // has looked at its folder, whichever thread took it.
  std::mutex sweeping;
};

// The one registry of the process (SafeSaveTemporary.cpp).
Saves& TheSaves();

// Tells the step watcher, if a test set one, that a save reached `step`.
void Reached(SaveStep step);

// Eight random letters or digits, for the names of temporary files.
std::string RandomLetters();
bool AreRandomLetters(std::string_view letters);

// A random number that no other save's record shares.
uint64_t RandomNumber();

std::string FolderOf(const std::string& path);
std::string Joined(const std::string& folder, std::string_view name);
Error CannotCreate(const std::string& fileName, sys::Errno code);
Error StreamWriteError();

// The state folder, made when `make`; a save that finds it unusable fails
// with a message that names it and what is wrong.
sys::StateFolderPlace StateFolderFor(bool make);
Error StateFolderUnusable(const std::string& fileName, const sys::StateFolderPlace& place);
std::string FolderFaultText(const sys::StateFolderPlace& place);

// Writes to a file, gathering small pieces (headers, tables) into one call,
// and knows how large the content it wrote is. Every write is one at an
// offset, so that the system's own file position never matters.
class BufferedWriter final : public FileWriter {
 public:
  explicit BufferedWriter(sys::File& file) : file_(file) {}

  void Write(const void* data, size_t size) override;
  void WriteAt(uint64_t offset, const void* data, size_t size) override;
  void Flush();

  // The size of the content: up to the last byte written anywhere.
  uint64_t Written() const { return std::max(end_, next_ + used_); }

 private:
  void WriteThrough(uint64_t offset, const uint8_t* bytes, size_t size);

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
            const sys::Protection& protection);

  // The staged content of a save in place, in the state folder, under new
  // letters that the other files of the save then share.
  Temporary(StateFiles& files, const std::string& target);

  ~Temporary();

  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  sys::File& File() { return file_; }
  // Why the file could not be made; 0 when it was.
  sys::Errno CreationError() const { return error_; }

  // Moves the complete file over `target`; the saves' lock is held. Throws
  // "Stream write error" when the file could not be completed, and returns
  // the system's error of a failed move.
  sys::Errno MoveTo(const std::string& target, bool replacing, const std::string& savedName);

  // Its save is over: the file goes, and a stop no longer reports it
  // abandoned. The saves' lock is held, so that no stop comes in between
  // and finds the file still there once the process has ended.
  void DiscardHeld(Saves& saves);

 private:
  void Register(Saves& saves, const std::string& target);
  void Unregister(Saves& saves);

  std::string path_;
  sys::File file_;
  sys::Errno error_ = EEXIST;
  bool registered_ = false;
  std::list<Registered>::iterator registration_;
};

// ---- The record of a save in place (SafeSaveRecord.cpp) ---------------------

// The record itself, what it holds and how it is written and read, is
// SafeSaveRecord.h; what follows is the proof it gives against the files.

// Calls `each` with every piece of the first `size` bytes of the file, as
// `ends` cuts them (the last may be cut short by `size`); returns the first
// error of reading, EIO where the file is shorter than `size`.
sys::Errno ForEachPiece(sys::File& file, uint64_t size, const std::vector<uint64_t>& ends,
                        const std::function<bool(size_t index, uint64_t start, const uint8_t* data,
                                                 size_t length)>& each);

// The sums of the first `size` bytes of the file, piece by piece.
sys::Errno SumPieces(sys::File& file, uint64_t size, const SaveRecord& record,
                     std::vector<uint64_t>& sums);

// Whether the copy holds the old content the record describes, whole.
bool ProvesOldContent(sys::File& copy, const SaveRecord& record);

// Whether the target holds what an interrupted write of the save leaves:
// every piece the old content's, the new content's, or (past the old end)
// the zeros that reserving room left.
bool ProvesInterruption(sys::File& target, const SaveRecord& record);

// Copies `size` bytes from one file to another, both from offset 0, or
// appended to `to`. `afterFirstPiece` is called once the first piece is
// written.
sys::Errno CopyBytes(sys::File& from, sys::File& to, uint64_t size, bool appending,
                     void (*afterFirstPiece)() = nullptr);

// ---- The in-place path and the restore (SafeSaveInPlace.cpp, SafeSaveRestore.cpp)

// Writes `target` (the file `fileName` leads to) over itself, keeping a
// private copy of the old content until the new one is durable.
void SaveInPlace(const std::string& fileName, const std::string& target, const sys::Facts& facts,
                 const SaveOptions& options, const std::function<void(FileWriter&)>& produce);

// Puts the old content of a record back into its open target: the content
// of the copy, its size and permissions, flushed.
sys::Errno WriteBack(sys::File& copy, sys::File& target, const SaveRecord& record);

// Keeps the copy of a record where the user finds it, and returns where;
// empty when it could not be kept there.
std::string KeepCopy(const StateFiles& files, sys::File& copy, const SaveRecord& record);

// Removes the files of a save in place: the record first, which settles the
// save, then the copy and the staged content.
void RemoveStateFiles(const StateFiles& files, sys::File& record, sys::File& copy);

// Before a save of an existing file: waits while another process restores
// it or saves it in place, and refuses it while a killed save's copy waits
// to be put back into it.
void WaitForRestores(const std::string& fileName, const sys::FileId& id);

}  // namespace vendrola::save
