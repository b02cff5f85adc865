#pragma once

// What the files of the save share, and nothing outside them includes: the
// saves of the process that a stop must see, the steps a test watches, the
// buffered writer, the temporary file of one save, and the in-place path
// that WriteFileSafely takes where a rename cannot do. SafeSave.cpp holds
// the policy, SafeSaveTemporary.cpp the temporary file and its writer,
// SafeSaveInPlace.cpp the in-place path and the restoring at start.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "core/SafeSave.h"
#include "core/SafeSaveSystem.h"

namespace vendrola::save {

// The files an in-place save keeps in the state folder: the new content
// staged, and the copy of the old file (complete and flushed only under its
// final suffix).
inline constexpr std::string_view kStatePrefix = "save-";
inline constexpr std::string_view kStagedSuffix = ".new";
inline constexpr std::string_view kCopyingSuffix = ".part";
inline constexpr std::string_view kCopySuffix = ".copy";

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

// The one registry of the process (SafeSaveTemporary.cpp).
Saves& TheSaves();

// Tells the step watcher, if a test set one, that a save reached `step`.
void Reached(SaveStep step);

// Eight random letters or digits, for the names of temporary files.
std::string RandomLetters();

std::string FolderOf(const std::string& path);
std::string Joined(const std::string& folder, std::string_view name);
Error CannotCreate(const std::string& fileName, sys::Errno code);
Error StreamWriteError();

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

  // A temporary file of the state folder, for content staged there.
  Temporary(const std::string& stateFolder, const std::string& target);

  ~Temporary();

  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  sys::File& File() { return file_; }
  sys::Errno Error() const { return error_; }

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

// Writes `target` (the file `fileName` leads to) over itself, keeping a
// private copy of the old content until the new one is durable
// (SafeSaveInPlace.cpp).
void SaveInPlace(const std::string& fileName, const std::string& target,
                 const std::function<void(FileWriter&)>& produce);

}  // namespace vendrola::save
