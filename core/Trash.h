#pragma once

// The trash that a converted photo's source goes into, from where the user
// can take it back: a JPEG keeps only an approximation of its pixels, so
// the BMP it came from (a coded photo, or the only lossless copy) must stay
// recoverable, and the JPEG behind a BMP as well.
//
// On POSIX systems it is the freedesktop.org trash: the user's home trash
// ($XDG_DATA_HOME/Trash, ~/.local/share/Trash, made with its parents when
// missing) for a file on its volume; for a file on another volume, that
// volume's own trash, $topdir/.Trash/$uid below an administrator's sticky
// $topdir/.Trash, or else $topdir/.Trash-$uid. On Windows it is the Recycle
// Bin, through the shell's file operation.
//
// A trash is a safety net, held to the rules of one:
// - the file moves whole, by one rename within its volume: it is never
//   copied, cut or deleted, and a trash on another volume is not used;
// - a trash folder is used only when it is a folder of the user's own that
//   nobody else may enter (not a link, owned by the user, mode 0700), and
//   the record beside the file (the info file) is readable by the user
//   alone;
// - nothing is ever made in the photo's own folder (only the volume's trash
//   at the volume's top, which may be that folder);
// - the file is moved by descriptors of folders that passed those checks,
//   and it is looked at there afterwards: where it went is inside the
//   trash, and it is the file that was asked for;
// - when no trash takes the file, it stays where it was, untouched, and the
//   caller is told why. On Windows a file the Recycle Bin would destroy
//   rather than keep (a network drive, a file too big) is left in place.

#include <optional>
#include <string>

namespace vendrola {

// A file that went into a trash.
struct TrashedFile {
  std::string path;      // where it is now, inside the trash
  std::string original;  // the name it had, as given
  std::string record;    // the trash's own record of it (POSIX: its info file)
};

// Moves the file (a link itself, not what it leads to) into the trash. Returns
// where it went; nothing when no trash takes it, and then `why` says why, in
// the program's words, and the file is where it was.
std::optional<TrashedFile> MoveToTrash(const std::string& fileName, std::string& why);

// Takes a file out of the trash again, back under the name it had, where
// nothing has taken that name meanwhile; the trash's record of it goes. False,
// with `why`, when the file stays in the trash.
bool PutBackFromTrash(const TrashedFile& trashed, std::string& why);

// Gives the file a new name beside itself, for a file that must make room
// where there is no trash: its name with `extension` (with its dot) in place
// of its own, or, where that name is taken, " (2)", " (3)" and so on before
// the extension. Nothing is ever replaced. Returns the new name; nothing,
// with `why`, when the file keeps its name.
std::optional<std::string> RenameBeside(const std::string& fileName, const std::string& extension,
                                        std::string& why);

// Renames `from` to `to`, which must not exist; false, with `why`, when the
// file keeps its name.
bool RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& why);

}  // namespace vendrola
