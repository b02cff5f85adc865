#pragma once

// What Trash.cpp asks of the system; TrashPosix.cpp and TrashWindows.cpp
// each give all of it. Errors come back as errno values (Windows codes
// translated), 0 for success, or as the program's own words.

#include <optional>
#include <string>

#include "core/Trash.h"

namespace vendrola::trash_system {

// Moves the file into the system's trash (see Trash.h for the rules); nothing,
// with `why`, when no trash takes it.
std::optional<TrashedFile> MoveIntoTrash(const std::string& fileName, std::string& why);

// Renames `from` to `to` only where `to` does not exist. Returns an errno
// value: EEXIST where `to` exists.
int MoveWithoutReplacing(const std::string& from, const std::string& to);

// Removes what the trash recorded of a file taken out of it.
void RemoveRecord(const TrashedFile& trashed);

}  // namespace vendrola::trash_system
