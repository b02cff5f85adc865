// Saving on Windows. The new content goes to a hidden file beside the target
// that nobody else can open while it is written, and that the system deletes
// as soon as its handle closes, however the process ends; only once it is
// complete is it kept and moved into the target's place in one step:
// ReplaceFileW when there is an old file (which keeps its attributes and
// access rights), MoveFileExW otherwise.
#include <windows.h>
// windows.h names FormatMessageA or FormatMessageW so; the program has its own.
#undef FormatMessage

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "PathNames.h"
#include "SafeSave.h"

namespace vendrola {
namespace fs = std::filesystem;

namespace {

// What Commit returns when the file could not be completed, as opposed to
// the system's error code of a failed move.
constexpr DWORD kNotWritten = ~DWORD{0};

// What the saves of this process share. The lock is held while a temporary
// file is created, kept or moved, so that StopSavingForExit sees either a
// temporary file under way or a finished save, never a step in between.
struct Saves {
  std::mutex lock;
  HANDLE temporary = INVALID_HANDLE_VALUE;  // the file being written
  std::string target;                       // its target, as the caller named it
  std::string lastSaved;
  std::set<std::wstring> sweptFolders;
};

// Never destroyed: a console's break may stop the saves while the program
// is already ending.
Saves& TheSaves() {
  static Saves* const saves = new Saves;
  return *saves;
}

// Whether a name found in a folder is of the temporary pattern. Such a name
// is all ASCII; any other (even one that is no valid UTF-16) is not ours.
bool IsTemporaryWideName(std::wstring_view name) {
  std::string narrow;
  for (const wchar_t c : name) {
    if (c == 0 || c > 0x7F) return false;
    narrow += static_cast<char>(c);
  }
  return IsTemporaryName(narrow);
}

// Whether the system deletes the file when its last handle closes.
bool DeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

class HandleWriter final : public FileWriter {
 public:
  explicit HandleWriter(HANDLE file) : file_(file) {}
  void Write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    while (size != 0) {
      const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(file_, bytes, chunk, &written, nullptr) || written == 0) {
        throw Error(std::string(msg::kStreamWriteError));
      }
      bytes += written;
      size -= written;
    }
  }

 private:
  HANDLE file_;
};

// The temporary file of one save, registered with the saves of the process
// while it is open. Until Commit, closing it deletes it.
class Temporary {
 public:
  Temporary(const std::wstring& folder, const std::string& target, SECURITY_ATTRIBUTES* security) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    for (int attempt = 0; attempt < 16; ++attempt) {
      name_ = (fs::path(folder) / PathOf(NewTemporaryName())).wstring();
      // CREATE_NEW never opens a file that is already there; no sharing
      // keeps every other handle out, a sweep by another run included.
      handle_ = CreateFileW(name_.c_str(), GENERIC_WRITE | DELETE, 0, security, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        if (error_ == ERROR_FILE_EXISTS) continue;
        return;
      }
      error_ = 0;
      // Where the file system cannot do this, a killed save leaves the file
      // for the next save into the folder to remove.
      DeleteOnClose(handle_, true);
      saves.temporary = handle_;
      saves.target = target;
      return;
    }
  }

  ~Temporary() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    Discard();
  }

  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  HANDLE Handle() const { return handle_; }
  DWORD Error() const { return error_; }

  // Makes the complete file an ordinary one and moves it into the target's
  // place; 0 when it is there, kNotWritten when the file could not be
  // completed, else the system's error code of the failed move. The lock is
  // held from the moment the file is kept until it has its name, so that a
  // stop never finds it kept but not moved.
  DWORD Commit(const std::wstring& target, bool replacing, const std::string& savedName) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    FILE_BASIC_INFO basic{};                        // times of zero stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;  // as a new file has it
    if (!FlushFileBuffers(handle_) ||
        !SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) {
      return kNotWritten;
    }
    const bool kept = DeleteOnClose(handle_, false);
    saves.temporary = INVALID_HANDLE_VALUE;
    const bool closed = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    if (!kept || !closed) {
      DeleteFileW(name_.c_str());
      return kNotWritten;
    }
    const DWORD error = replacing ? Replace(target) : Move(target);
    if (error == 0) saves.lastSaved = savedName;
    return error;
  }

 private:
  // The closed file takes the place of a file that is not there.
  DWORD Move(const std::wstring& target) {
    if (MoveFileExW(name_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    DeleteFileW(name_.c_str());
    return error;
  }

  // The closed file replaces the old one. The old file moves aside under a
  // name of the temporary pattern while the new one takes its name, so that
  // whatever step fails, it can be told where the old content is: in the
  // target, or aside, from where it is put back. Only once the new file is
  // in place does the old one go.
  DWORD Replace(const std::wstring& target) {
    const std::wstring aside =
        (fs::path(name_).parent_path() / PathOf(NewTemporaryName())).wstring();
    if (ReplaceFileW(target.c_str(), name_.c_str(), aside.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      DeleteFileW(aside.c_str());
      return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The old file is aside and the new one still has its own name: the
      // old one goes back, or else the new one takes the target's name, so
      // that a photo never stays only under a name a later sweep removes.
      if (MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(name_.c_str());
        return error;
      }
      if (MoveFileExW(name_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(aside.c_str());
        return 0;
      }
      return error;
    }
    // Otherwise both files still have their own names.
    DeleteFileW(name_.c_str());
    return error;
  }

  // Closes the file, which the system then deletes. The saves' lock is held.
  void Discard() {
    TheSaves().temporary = INVALID_HANDLE_VALUE;
    DeleteOnClose(handle_, true);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileW(name_.c_str());  // where deleting on close was not to be had
  }

  std::wstring name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = ERROR_FILE_EXISTS;
};

// The target's access rights, so that the new content is never readable by
// anyone the old file kept out, not even while it is written. Empty when
// there is no old file: the new one then gets its folder's rights, as the
// target itself would.
std::vector<unsigned char> AccessRightsOf(const std::wstring& target) {
  DWORD needed = 0;
  GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  if (needed == 0 || !GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                       needed, &needed)) {
    descriptor.clear();
  }
  return descriptor;
}

// The name as a full path. The steps below name the target and the new file
// several times; wine's ReplaceFileW also refuses relative names.
std::wstring FullWideName(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

bool TakeFolder(const std::wstring& folder) {
  std::wstring key = FullWideName(folder);
  CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  return saves.sweptFolders.insert(key).second;
}

}  // namespace

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  const std::wstring wideFolder = WideName(folder.empty() ? std::string(".") : folder);
  if (!TakeFolder(wideFolder)) return removed;
  WIN32_FIND_DATAW found;
  const std::wstring pattern =
      (fs::path(wideFolder) / (WideName(std::string(kTemporaryPrefix)) + L"*")).wstring();
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return removed;
  const std::unique_ptr<void, decltype(&FindClose)> closer(search, &FindClose);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !IsTemporaryWideName(found.cFileName)) {
      continue;
    }
    // A save that is still writing shares its file with nobody, so deleting
    // it fails; a file that can be deleted belongs to a save that was killed.
    const fs::path path = fs::path(wideFolder) / found.cFileName;
    if (DeleteFileW(path.c_str())) removed.push_back(NameOf(path));
  } while (FindNextFileW(search, &found));
  return removed;
}

StoppedSaves StopSavingForExit() {
  Saves& saves = TheSaves();
  // Never given back: the process is about to end, and no save may create
  // or move a file before it does.
  saves.lock.lock();
  StoppedSaves stopped;
  if (saves.temporary != INVALID_HANDLE_VALUE) {
    // The writer may still be using the handle, so it is not closed here:
    // the file goes when the process ends.
    DeleteOnClose(saves.temporary, true);
    saves.temporary = INVALID_HANDLE_VALUE;
    stopped.abandoned = saves.target;
  }
  if (!saves.lastSaved.empty()) stopped.lastSaved = saves.lastSaved;
  return stopped;
}

void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce) {
  const std::wstring target = FullWideName(WideName(fileName));
  const auto cannotCreate = [&](DWORD code) {
    return Error(FormatMessage(msg::kCannotCreateFile,
                               {FullPath(fileName), SystemErrorText(ErrnoOf(code))}));
  };
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw Error(
        FormatMessage(msg::kCannotCreateFile, {FullPath(fileName), SystemErrorText(EISDIR)}));
  }

  std::vector<unsigned char> rights =
      replacing ? AccessRightsOf(target) : std::vector<unsigned char>{};
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES),
                               rights.empty() ? nullptr : rights.data(), FALSE};

  // In the target's folder, so that the final move never crosses volumes.
  const std::wstring folder = fs::path(target).parent_path().wstring();
  RemoveLeftoverTemporaries(NameOf(fs::path(folder)));
  Temporary temporary(folder, fileName, &security);
  if (temporary.Handle() == INVALID_HANDLE_VALUE) throw cannotCreate(temporary.Error());

  HandleWriter writer(temporary.Handle());
  produce(writer);
  // A target that another program holds open without letting it be
  // replaced stays as it is. Asked first, because ReplaceFileW under wine
  // leaves a copy of its own behind when it fails.
  if (replacing) {
    const HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) throw cannotCreate(GetLastError());
    CloseHandle(probe);
  }
  if (const DWORD failed = temporary.Commit(target, replacing, fileName); failed != 0) {
    if (failed == kNotWritten) throw Error(std::string(msg::kStreamWriteError));
    throw cannotCreate(failed);
  }
}

}  // namespace vendrola
