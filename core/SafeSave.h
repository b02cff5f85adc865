#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrola {

// A save writes its picture into a hidden temporary file beside the target,
// named kTemporaryPrefix, eight random letters or digits, and
// kTemporarySuffix. The writer holds an advisory lock on it while it lives
// (on Windows it shares the file with nobody, and the file is hidden and
// goes when its handle closes), so that a file of this pattern that nobody
// holds was left by a save that was killed.
inline constexpr std::string_view kTemporaryPrefix = ".vendrola-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// Whether a file name (without its folder) is of that pattern.
bool IsTemporaryName(std::string_view name);

// A new name of that pattern.
std::string NewTemporaryName();

// Removes the temporary files that killed saves left in `folder`: those of
// the pattern above that no running process holds. A folder is looked at
// once per run (WriteFileSafely does it quietly before its first save
// there); later calls return nothing. Returns the paths removed.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder);

// What a save was doing when StopSavingForExit came.
struct StoppedSaves {
  // The target of the save whose temporary file was removed: it keeps its
  // old content.
  std::optional<std::string> abandoned;
  // The target of the last save that was completed, as it was named.
  std::optional<std::string> lastSaved;
};

// For a program that a signal ends in the middle of its work, called from a
// thread of its own: waits until no save is creating or moving its file,
// removes the temporary file being written (on Windows, as the process
// ends), and from then on keeps every save from creating or moving a file.
// The caller ends the process.
StoppedSaves StopSavingForExit();

}  // namespace vendrola
