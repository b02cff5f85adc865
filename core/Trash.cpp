// What the trash does on every system; the system's own calls are in
// TrashPosix.cpp and TrashWindows.cpp.

#include "core/Trash.h"

#include <cerrno>

#include "core/FileNames.h"
#include "core/Messages.h"
#include "core/TrashSystem.h"

namespace vendrola {
namespace {

// How many names RenameBeside tries before it gives up: far more than a
// folder holds of one photo's copies.
constexpr int kMostNamesBeside = 100;

std::string RenameFailure(const std::string& to, int code) {
  return FormatMessage(msg::kCannotRename, {ShownName(to), SystemErrorText(code)});
}

}  // namespace

std::optional<TrashedFile> MoveToTrash(const std::string& fileName, std::string& why) {
  return trash_system::MoveIntoTrash(fileName, why);
}

bool PutBackFromTrash(const TrashedFile& trashed, std::string& why) {
  if (!RenameWithoutReplacing(trashed.path, trashed.original, why)) return false;
  trash_system::RemoveRecord(trashed);
  return true;
}

std::optional<std::string> RenameBeside(const std::string& fileName, const std::string& extension,
                                        std::string& why) {
  const std::string stem = ChangeFileExt(fileName, "");
  for (int n = 1; n <= kMostNamesBeside; ++n) {
    const std::string name =
        n == 1 ? stem + extension : stem + " (" + std::to_string(n) + ")" + extension;
    const int code = trash_system::MoveWithoutReplacing(fileName, name);
    if (code == 0) return name;
    if (code != EEXIST) {
      why = RenameFailure(name, code);
      return std::nullopt;
    }
  }
  why = RenameFailure(stem + " (" + std::to_string(kMostNamesBeside) + ")" + extension, EEXIST);
  return std::nullopt;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& why) {
  const int code = trash_system::MoveWithoutReplacing(from, to);
  if (code == 0) return true;
  why = RenameFailure(to, code);
  return false;
}

}  // namespace vendrola
