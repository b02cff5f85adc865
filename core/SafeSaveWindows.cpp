// The save's calls into Windows. A file is held by being shared with
// nobody; a temporary file is hidden and marked to be deleted as its handle
// closes, however the process ends, until it is kept.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/FileNames.h"
#include "core/SafeSave.h"
#include "core/SafeSaveSystem.h"
#include "core/SystemWindows.h"

namespace vendrola::sys {
namespace fs = std::filesystem;
namespace {

// The name as a full path (in its extended-length form when long). The
// steps of a save name the target and the new file several times; wine's
// ReplaceFileW also refuses relative names.
std::wstring Wide(const std::string& path) {
  return SystemName(path);
}

// Whether the system deletes the file when its last handle closes.
bool DeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

void Describe(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info, Facts& facts) {
  facts.link = false;
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && GetFileType(file) == FILE_TYPE_DISK;
  facts.stickyAndWorldWritable = false;
  facts.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts.links = info.nNumberOfLinks;
  facts.owner = 0;
  facts.mode = 0;
  // NTFS counts in the file index how often its number was given out, so
  // the index tells a file made later under a freed number apart by itself;
  // the creation time is not needed, and under wine it moves with writes.
  facts.id = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
              0};
}

// How long a wait for a file that another process holds sleeps between
// tries: Windows has no lock to wait on for a file shared with nobody.
constexpr DWORD kHeldRetryMilliseconds = 20;

// A file's access rights, so that new content is never readable by anyone
// the old file (or the source of a conversion) kept out, not even while it
// is written. Empty when there is no such file: the new one then gets its
// folder's rights, as the target itself would.
std::vector<unsigned char> AccessRightsOf(const std::wstring& file) {
  DWORD needed = 0;
  GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  if (needed == 0 || !GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                       needed, &needed)) {
    descriptor.clear();
  }
  return descriptor;
}

bool IsAscii(const wchar_t* name) {
  for (; *name != 0; ++name) {
    if (*name > 0x7F) return false;
  }
  return true;
}

// The closed file `from` replaces the old one. The old file moves aside
// under a name of the temporary pattern while the new one takes its name,
// so that whatever step fails, it can be told where the old content is: in
// the target, or aside, from where it is put back. Only once the new file
// is in place does the old one go.
Errno Replace(const std::wstring& from, const std::wstring& target) {
  const std::wstring asideName =
      (fs::path(from).parent_path() / PathOf(NewTemporaryName())).wstring();
  if (ReplaceFileW(target.c_str(), from.c_str(), asideName.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                   nullptr, nullptr)) {
    DeleteFileW(asideName.c_str());
    return 0;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old file is aside and the new one still has its own name: the
    // old one goes back, or else the new one takes the target's name, so
    // that a photo never stays only under a name a later sweep removes.
    if (MoveFileExW(asideName.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(from.c_str());
      return ErrnoOf(error);
    }
    if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(asideName.c_str());
      return 0;
    }
    return ErrnoOf(error);
  }
  // Otherwise both files still have their own names.
  DeleteFileW(from.c_str());
  return ErrnoOf(error);
}

}  // namespace

Errno Inspect(const std::string& path, bool, Facts& facts) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != FALSE;
  const Errno error = known ? 0 : LastErrno();
  if (known) Describe(file, info, facts);
  CloseHandle(file);
  return error;
}

Errno ReadLink(const std::string&, std::string&) {
  return EINVAL;  // the system follows links itself
}

uint32_t CurrentUser() {
  return 0;
}

Errno MayWrite(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES : 0;
}

Protection ProtectionFor(const std::string& target, const std::string& permissionsOf) {
  Protection protection;
  if (!target.empty()) {
    protection.accessRights = AccessRightsOf(Wide(target));
  } else if (!permissionsOf.empty()) {
    protection.accessRights = AccessRightsOf(Wide(permissionsOf));
  }
  return protection;
}

Errno File::Identify(Facts& facts) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(HandleOf(native_), &info)) return LastErrno();
  Describe(HandleOf(native_), info, facts);
  return 0;
}

Errno CreateHeld(const std::string& path, const Protection& protection, bool temporary,
                 File& file) {
  std::vector<unsigned char> rights = protection.accessRights;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES),
                               rights.empty() ? nullptr : rights.data(), FALSE};
  // CREATE_NEW never opens a file that is already there; no sharing keeps
  // every other handle out, a sweep by another run included.
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, &security,
                  CREATE_NEW, temporary ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  file.Adopt(reinterpret_cast<intptr_t>(handle));
  // Where the file system cannot do this, a killed save leaves the file for
  // the next save into the folder to remove.
  if (temporary) DeleteOnClose(handle, true);
  return 0;
}

Errno OpenHeld(const std::string& path, File& file, bool wait) {
  const std::wstring name = Wide(path);
  for (;;) {
    // The file itself, never a link in its place.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file.Adopt(reinterpret_cast<intptr_t>(handle));
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(handle, &info) ||
          (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
              0) {
        file.Close();
        return EACCES;
      }
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) return ErrnoOf(error);
    if (!wait) return EBUSY;
    Sleep(kHeldRetryMilliseconds);
  }
}

Errno OpenInPlace(const std::string& path, File& file) {
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  file.Adopt(reinterpret_cast<intptr_t>(handle));
  // A link in the file's place is not followed: it is not the file.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    file.Close();
    return ELOOP;
  }
  return 0;
}

Errno NarrowPermissions(File&, uint32_t) {
  // A file's access rights stay as they are; only POSIX permissions narrow.
  return 0;
}

Errno SetPermissions(File&, uint32_t) {
  return 0;
}

void Protect(File&, const Protection&) {
  // The file was made with its rights.
}

Errno Keep(File& file) {
  const HANDLE handle = HandleOf(file.Native());
  FILE_BASIC_INFO basic{};                        // times of zero stay as they are
  basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;  // as a new file has it
  if (!FlushFileBuffers(handle) ||
      !SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ||
      !DeleteOnClose(handle, false)) {
    return LastErrno();
  }
  return 0;
}

Errno MoveIntoPlace(File& file, const std::string& from, const std::string& target,
                    bool replacing) {
  const std::wstring wideFrom = Wide(from);
  const std::wstring wideTarget = Wide(target);
  if (file.Close() != 0) {
    DeleteFileW(wideFrom.c_str());
    return EIO;
  }
  if (!replacing) {
    if (MoveFileExW(wideFrom.c_str(), wideTarget.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    const Errno error = LastErrno();
    DeleteFileW(wideFrom.c_str());
    return error;
  }
  // A target that another program holds open without letting it be
  // replaced stays as it is. Asked first, because ReplaceFileW under wine
  // leaves a copy of its own behind when it fails.
  const HANDLE probe = CreateFileW(wideTarget.c_str(), DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const Errno error = LastErrno();
    DeleteFileW(wideFrom.c_str());
    return error;
  }
  CloseHandle(probe);
  return Replace(wideFrom, wideTarget);
}

void Discard(File& file, const std::string& path) {
  if (file.IsOpen()) DeleteOnClose(HandleOf(file.Native()), true);
  file.Close();
  DeleteFileW(Wide(path).c_str());  // where deleting on close was not to be had
}

void DiscardAtExit(intptr_t native, const std::string&) {
  // The writer may still be using the handle, so it is not closed here: the
  // file goes when the process ends.
  DeleteOnClose(HandleOf(native), true);
}

bool RemoveIfLeftover(const std::string& path) {
  // A save that is still writing shares its file with nobody, so deleting
  // it fails; a file that can be deleted belongs to a save that was killed.
  return DeleteFileW(Wide(path).c_str()) != FALSE;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = (fs::path(Wide(folder.empty() ? "." : folder)) / L"*").wstring();
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  const std::unique_ptr<void, decltype(&FindClose)> closer(search, &FindClose);
  do {
    // The program's own names are all ASCII; any other (even one that is
    // no valid UTF-16) is not ours.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsAscii(found.cFileName)) {
      names.push_back(Utf8Text(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  return names;
}

std::string FolderKey(const std::string& folder) {
  std::wstring key = Wide(folder.empty() ? "." : folder);
  CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  return Utf8Text(key);
}

void SyncFolder(const std::string&) {
  // Names are made durable with the moves (MOVEFILE_WRITE_THROUGH).
}

Errno RenameHeld(File& file, const std::string&, const std::string& to) {
  const std::wstring name = Wide(to);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  return SetFileInformationByHandle(HandleOf(file.Native()), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))
             ? 0
             : LastErrno();
}

Errno LinkHeld(File& file, const std::string& from, const std::string& to) {
  if (CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return EEXIST;
  // Held with no sharing, the file cannot take a second name on every file
  // system: it moves, keeping its handle.
  return RenameHeld(file, from, to);
}

Errno MakeFolder(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return 0;
  return GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : LastErrno();
}

StateFolderPlace FindStateFolder(bool make) {
  StateFolderPlace place;
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == 0) {
    place.fault = FolderFault::Missing;
    return place;
  }
  place.folder = Utf8Text(std::wstring(local) + L"\\Vendrola");
  const DWORD home = GetFileAttributesW(local);
  if (home == INVALID_FILE_ATTRIBUTES) {
    place.fault = FolderFault::Missing;
    return place;
  }
  DWORD attributes = GetFileAttributesW(Wide(place.folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      place.fault = FolderFault::SystemError;
      place.error = ErrnoOf(error);
      return place;
    }
    if (!make) {
      place.fault = FolderFault::Missing;
      return place;
    }
    if (const Errno e = MakeFolder(place.folder); e != 0 && e != EEXIST) {
      place.fault = FolderFault::SystemError;
      place.error = e;
      return place;
    }
    attributes = GetFileAttributesW(Wide(place.folder).c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    place.fault = FolderFault::SystemError;
    place.error = LastErrno();
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    place.fault = FolderFault::Link;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    place.fault = FolderFault::NotAFolder;
  }
  return place;
}

std::string LocalDateText(int64_t seconds) {
  // From seconds since 1970 to the system's 100-nanosecond ticks since 1601.
  const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600u) * 10000000u;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) {
    return "0000-00-00 00h00";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02uh%02u", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute);
  return text;
}

}  // namespace vendrola::sys
