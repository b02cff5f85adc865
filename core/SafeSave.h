#pragma once

// Saving a file so that no failure, signal, kill or power cut can cut the
// only copy of a photo, and so that nobody the target keeps out can read the
// new content on its way.
//
// A save takes one of two paths:
//
// - New file and rename (the usual one). The content goes into a hidden
//   temporary file beside the target, named kTemporaryPrefix, eight letters
//   or digits and kTemporarySuffix, that only the writer can read (POSIX:
//   mode 0600 and an advisory lock held until it has its final name;
//   Windows: shared with nobody, hidden, deleted when its handle closes).
//   Once complete and flushed it takes the target's owner and mode (POSIX)
//   or was made with its access rights (Windows), and replaces the target
//   in one step (rename; ReplaceFileW or MoveFileExW).
//
// - In place, with a private copy. Taken where the target's folder takes no
//   new file but the target may be written, and for a target with other hard
//   links, whose names must all show the new content. The new content is
//   first written into the user's own state folder (StateFolder below) and
//   flushed; then a private copy of the old file is made and flushed there,
//   and a record of the save: the target's name and identity (device,
//   number, birth), both sizes, a sum of every piece of both contents, a
//   random number and a sum of itself. Then the file system is asked for
//   room for the new content and the room is reserved in the target, a
//   conversion's target loses the permissions its source lacks, the target
//   is written over (never truncated first), cut to its new size and
//   flushed, and only then do the record and the copy go. The record is
//   held while the save writes, so that the next start of either program
//   settles it only after a kill (RestoreInterruptedSaves).
//
// What the target and its folder hold after each outcome:
//
// clang-format off
// | outcome                           | new file and rename                  | in place, with a copy                   |
// |-----------------------------------|--------------------------------------|-----------------------------------------|
// | success                           | the new content, with the old file's | the new content in the same file (its   |
// |                                   | owner and mode (a new file: the      | other names, owner and mode kept); no   |
// |                                   | umask's, or for a conversion its     | copy left                               |
// |                                   | source's under the umask); nothing   |                                         |
// |                                   | else                                 |                                         |
// | refusal before writing (no        | the old content; nothing else        | the old content; nothing else           |
// | rights, a link the sticky-folder  |                                      |                                         |
// | rule refuses, a pipe, a folder)   |                                      |                                         |
// | an error mid-write (disk full,    | the old content; the temporary file  | the old content: a full disk fails at   |
// | I/O error)                        | removed                              | the file system's free space or the     |
// |                                   |                                      | reservation, before a byte changes,     |
// |                                   |                                      | also where every block is written anew  |
// |                                   |                                      | (btrfs); a later failure writes the     |
// |                                   |                                      | copy back. The copy goes, or is kept    |
// |                                   |                                      | (named in the error) if it could not be |
// |                                   |                                      | written back                            |
// | the state folder cannot be used   | (not needed)                         | the old content; nothing else; the      |
// | (a link, another user's, no       |                                      | message names the folder and what is    |
// | rights, read-only, no home)       |                                      | wrong with it                           |
// | another run restores the target,  | the save waits for that run, and     | the same                                |
// | or saves it in place              | then saves                           |                                         |
// | a killed save's copy waits to go  | refused before writing: the target   | the same                                |
// | back into the target              | stays as the kill left it for the    |                                         |
// |                                   | next start                           |                                         |
// | a signal the program handles      | the stop removes the temporary file: | the stop waits while the target is      |
// | (StopSavingForExit)               | the old content                      | written: the whole new content, and the |
// |                                   |                                      | save counts as done; before that, the   |
// |                                   |                                      | old content                             |
// | a kill at any instant             | the old or the new content, whole;   | the old or the new content, whole, or a |
// |                                   | at most one hidden file of the       | partly written target whose copy the    |
// |                                   | temporary pattern, which the next    | next start of either program writes     |
// |                                   | save into the folder removes (on     | back; what a save staged goes then too  |
// |                                   | Windows only in the instant between  |                                         |
// |                                   | keeping the new file and moving it)  |                                         |
// | a power cut after the save        | the new content: the file and its    | the new content: the target is flushed  |
// | returned                          | folder are flushed before the return | before the copy goes                    |
// clang-format on
//
// What the restore at start (RestoreInterruptedSaves) does with a save in
// place that a kill interrupted, and what it leaves:
//
// clang-format off
// | the record, the copy and the target             | what the restore does                                          |
// |-------------------------------------------------|----------------------------------------------------------------|
// | the proof holds: the record is this program's   | writes the old content back into the open file, cuts it,       |
// | and whole, the copy holds the old content, and  | gives its permissions back, flushes it, and only then removes  |
// | the target, opened once without following a     | the record, the copy and the staged content: "o arquivo        |
// | final link, is the file the save wrote (device, | anterior foi restaurado"                                       |
// | number, birth) and holds, piece by piece, the   |                                                                |
// | old content or the new (or zeros reserved past  |                                                                |
// | the old end)                                    |                                                                |
// | the proof fails: no file of that name, another  | writes nothing; the copy goes into the state folder's          |
// | file, a link, a piece that is neither content,  | "Arquivos anteriores", named for the time of the save and the  |
// | another size, or a copy that is not whole       | target's name, and the user is told where; no restore or sweep |
// |                                                 | reads that folder again                                        |
// | files of the state folder's names that no whole | never lead to a target: what saves without a whole record left |
// | record of this program's names (or that another | goes, as those saves never touched their targets; a copy of an |
// | user made, or that have a second name)          | earlier version is kept as above, never written anywhere       |
// | another running process holds the record (its   | waits until it lets go, and then settles what is left; a save  |
// | save, or its own restore at start)              | of that target waits as well                                   |
// | a kill at any step of the restore               | the target old and whole, or as the proof found it; the copy   |
// |                                                 | stays until the old content is back or kept, and the next      |
// |                                                 | start finishes the work, keeping the copy once                 |
// clang-format on
//
// The same holds on both systems. POSIX adds the rule of sticky, world-
// writable folders (such as /tmp): a link there is followed only where the
// kernel's own rule would follow it (the user owns the link, or the link's
// owner owns the folder), a dangling link there never creates a file, and a
// file there that belongs to neither the user nor the folder's owner is not
// replaced.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileWriter.h"

namespace vendrola {

// Saves `fileName` with the content that `produce` writes, by one of the
// paths above. A target that cannot be created, or that exists and may not
// be written, raises "Cannot create file ..."; a failed write "Stream write
// error". Links are followed and kept.
void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce,
                     const SaveOptions& options = {});

inline constexpr std::string_view kTemporaryPrefix = ".vendrola-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// Whether a file name (without its folder) is of the temporary pattern.
bool IsTemporaryName(std::string_view name);

// A new name of that pattern.
std::string NewTemporaryName();

// Removes the temporary files that killed saves left in `folder`: those of
// the pattern that no running process holds and that belong to the user who
// runs this. A folder is looked at once per run (WriteFileSafely does it
// quietly before its first save there); later calls return nothing. Returns
// the paths removed.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder);

// What the saves were doing when StopSavingForExit came. Several threads
// may save at once, each one file at a time.
struct StoppedSaves {
  // The targets of the saves whose temporary files were removed, as they
  // were named: they keep their old content.
  std::vector<std::string> abandoned;
  // For each thread that saved, the target of its last save that changed
  // its file, as it was named.
  std::vector<std::string> lastSaved;
};

// For a program that a signal ends in the middle of its work, called from a
// thread of its own: waits until no save is creating, moving or writing its
// file, removes the temporary files being written (on Windows, as the
// process ends), and from then on keeps every save from changing a file. The
// caller ends the process.
StoppedSaves StopSavingForExit();

// An in-place save that a killed process left unfinished, and what the
// restore at start did about it.
struct InterruptedSave {
  enum class Outcome {
    Restored,             // the old content is back in the target
    TargetGone,           // no file has the target's name now
    TargetChanged,        // the file there is another, or holds what the save never wrote
    NotRestored,          // the old content could not be written back (`why`)
    StateFolderUnusable,  // the state folder, named in `target`, cannot be used (`why`)
  };
  Outcome outcome = Outcome::Restored;
  std::string target;  // the file that was being written
  std::string copy;    // where the old content is kept, unless restored
  std::string why;
};

// What the user is told of it, one message.
std::string InterruptedSaveText(const InterruptedSave& save);

// Looks for in-place saves that a killed process left in the state folder
// and settles each under the lock that saves honour, waiting for those that
// another running process holds. Only a record that this program made
// there, that proves itself whole, leads to a target; the target is opened
// once, without following a final link, and written only when it is the
// very file the save wrote (its device, number and birth) and holds, piece
// by piece, the old content or the new one. Otherwise nothing is written:
// the copy goes to a folder of its own in the state folder (kept there for
// the user, never read again by the program) and is reported this once.
// What such saves staged goes. A missing state folder is not made. Both
// programs call this as they start.
std::vector<InterruptedSave> RestoreInterruptedSaves();

// The folder where in-place saves keep their copies: $XDG_STATE_HOME/vendrola
// (~/.local/state/vendrola) on POSIX systems, %LOCALAPPDATA%\Vendrola on
// Windows; made, private to the user, when a save in place first needs it,
// and only in a home of the user's own.
std::string StateFolder();

// For tests: the room an in-place save finds on the target's file system,
// in place of what the system says (free bytes for the user, and whether
// each block written gets a new place).
struct ReportedRoom {
  uint64_t free = 0;
  bool copiesOnWrite = false;
};
void SetRoomReporter(bool (*reporter)(ReportedRoom& room));

// The steps of a save, for tests that end a process at each of them.
enum class SaveStep {
  TemporaryWritten,  // the new content is complete and flushed, not yet moved
  Replaced,          // the target has its new content under its name
  Staged,            // in place: the new content is in the state folder
  CopyMade,          // in place: the private copy of the old file is durable
  SpaceReserved,     // in place: the target has room for the new content
  PartWritten,       // in place: the first piece of the target is written
  TargetWritten,     // in place: the target is whole, cut and flushed
  CopyRemoved,       // in place: the copy is gone
  // The restore at start, and a save that must wait for one:
  RestoreWaiting,      // another running process holds a record: waiting for it
  RestoreProved,       // the target proves the interruption; nothing written yet
  RestorePartWritten,  // the first piece of the old content is back
  RestoreWritten,      // the target holds the old content, flushed
  CopyKeptAside,       // the copy has its name in the kept folder; its record remains
  RecordRemoved,       // the record is gone: the save is settled
};
void SetSaveStepWatcher(void (*watcher)(SaveStep step));

}  // namespace vendrola
