#pragma once

// The calls a save makes into the system, one implementation per system
// (SafeSavePosix.cpp, SafeSaveWindows.cpp). The policy that puts them
// together is SafeSave.cpp and the files beside it (SafeSaveTemporary.cpp,
// SafeSaveInPlace.cpp); nothing here decides what a save does.
//
// Errors are errno values on every system (Windows codes are translated),
// so that messages read alike; 0 is success.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendrola::sys {

using Errno = int;

// What makes a file itself, whatever its names: its device and number, and
// its birth (the time it was made, or the generation the file system gives a
// reused number) where the system tells it, 0 where not, so that a file made
// later under a freed number is not taken for it.
struct FileId {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t birth = 0;
  bool operator==(const FileId&) const = default;
};

// What a name stands for. With `followLink` false a final link is described
// itself (only POSIX has links the save follows by hand; on Windows `link`
// is always false and the system follows its links).
struct Facts {
  bool link = false;
  bool directory = false;
  bool regular = false;
  bool stickyAndWorldWritable = false;  // a folder such as /tmp
  uint64_t size = 0;
  uint32_t links = 1;  // names of the file
  uint32_t owner = 0;
  uint32_t mode = 0;  // POSIX: the permissions
  FileId id;          // the birth is told only by File::Identify
};
Errno Inspect(const std::string& path, bool followLink, Facts& facts);

// The text of a link.
Errno ReadLink(const std::string& path, std::string& to);

// The user this process acts as.
uint32_t CurrentUser();

// Whether this process may write the file, as opening it would check.
Errno MayWrite(const std::string& path);

// How the new content of a target is protected: what the system needs to
// make the temporary file private and to give the finished one the rights
// the target should have.
struct Protection {
  // POSIX: the old file's, or the new file's, owner, group and mode.
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
  bool keepOwner = false;
  // Windows: the target's (or the source's) access rights.
  std::vector<unsigned char> accessRights;
};
// `target` is the file replaced (empty for a new file); `permissionsOf`
// names a file whose permissions a new file takes (empty for the usual).
Protection ProtectionFor(const std::string& target, const std::string& permissionsOf);

// An open file, closed with the object.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const;
  // The descriptor or handle, for the saves' registry.
  intptr_t Native() const { return native_; }
  void Adopt(intptr_t native);

  Errno Write(const void* data, size_t size);
  Errno WriteAt(uint64_t offset, const void* data, size_t size);
  // Reads up to `size` bytes; `got` is less only where the file ends.
  Errno ReadAt(uint64_t offset, void* data, size_t size, size_t& got);
  // Allocates room for `size` bytes, so that writing them cannot run out of
  // space; success also where the file system cannot reserve.
  Errno Reserve(uint64_t size);
  Errno Truncate(uint64_t size);
  Errno Sync();
  Errno Identify(Facts& facts) const;
  // What writing `size` bytes over the file needs of its file system.
  struct Room {
    uint64_t free = 0;       // what the file system gives this user
    uint64_t allocated = 0;  // what the file holds already
    // Whether a block written over gets a new place (btrfs): then the old
    // blocks hold no room for the new content, and reserving finds none.
    bool copiesOnWrite = false;
  };
  Errno MeasureRoom(Room& room) const;
  Errno Close();

 private:
  intptr_t native_ = -1;
};

// Creates the file `path`, which must not exist, for writing, readable by
// nobody else, and held: a second process can tell that it is in use. A
// `temporary` file is hidden, and on Windows goes when its handle closes.
// EEXIST when the name is taken (or was lost at once to another process).
Errno CreateHeld(const std::string& path, const Protection& protection, bool temporary, File& file);

// Opens an existing file of the user's own that a killed process may have
// left, for reading and writing, held as CreateHeld holds it; EBUSY when a
// running process holds it, and with `wait` waits until it lets it go. The
// file then may be gone: ENOENT.
Errno OpenHeld(const std::string& path, File& file, bool wait = false);

// Opens the target of an in-place save for reading and writing, without
// following a final link.
Errno OpenInPlace(const std::string& path, File& file);

// Gives the open target of an in-place save no permission that `keep`
// lacks (POSIX); the error when it cannot.
Errno NarrowPermissions(File& file, uint32_t keep);

// Gives the open file these permissions back (POSIX).
Errno SetPermissions(File& file, uint32_t mode);

// Gives the complete content of a temporary file the target's rights.
void Protect(File& file, const Protection& protection);

// Makes the complete temporary file an ordinary one, flushed; the error
// means it could not be completed.
Errno Keep(File& file);

// Moves the kept temporary file `from` over `target` (replacing an old file
// when `replacing`), closes it, and removes it if the move failed. The file
// stays held until it has its new name.
Errno MoveIntoPlace(File& file, const std::string& from, const std::string& target, bool replacing);

// Removes a file this process holds (an unfinished temporary file, a copy
// no longer needed) and closes it.
void Discard(File& file, const std::string& path);

// For a process about to end: its unfinished temporary file goes now
// (POSIX) or as the process ends (Windows).
void DiscardAtExit(intptr_t native, const std::string& path);

// Removes a temporary file of a killed save: one that nobody holds and that
// belongs to this user.
bool RemoveIfLeftover(const std::string& path);

// The names in a folder that could be ours (all ASCII), without the folder.
std::vector<std::string> ListNames(const std::string& folder);

// One key per folder, however it is named.
std::string FolderKey(const std::string& folder);

// Makes the names in the folder survive a power cut.
void SyncFolder(const std::string& folder);

// Renames a file that this process holds open, keeping it held.
Errno RenameHeld(File& file, const std::string& from, const std::string& to);

// Gives the file that this process holds a second name `to`, which must not
// exist (EEXIST); where the file system has no second names, moves it there.
Errno LinkHeld(File& file, const std::string& from, const std::string& to);

// Makes a folder private to the user; EEXIST when it exists.
Errno MakeFolder(const std::string& path);

// What is wrong with a state folder, if anything.
enum class FolderFault {
  None,
  Missing,       // it, or the home it would be made in, does not exist
  Link,          // it is a link
  NotAFolder,    // it is a file or a device
  OthersFolder,  // it, or the home, belongs to another user
  SystemError,   // the system's `error`
};
struct StateFolderPlace {
  std::string folder;  // where it is, or would be
  FolderFault fault = FolderFault::None;
  Errno error = 0;
};
// The folder where the saves in place of this user keep their copies,
// checked to be the user's own and private (made so, with the folders it is
// in, when `make` and missing). The home it is in comes from the
// environment only where it is the user's own, and otherwise from the
// system's record of the user.
StateFolderPlace FindStateFolder(bool make);

// The local date and time of a moment (seconds since 1970) as
// "YYYY-MM-DD HHhMM".
std::string LocalDateText(int64_t seconds);

}  // namespace vendrola::sys
