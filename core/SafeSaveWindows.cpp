// The save's calls into Windows. A file is held by being shared with
// nobody; a temporary file is hidden and marked to be deleted as its handle
// closes, however the process ends, until it is kept.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/FileNames.h"
#include "core/SafeSave.h"
#include "core/SafeSaveSystem.h"
#include "core/SystemWindows.h"

namespace vendrola {

int ErrnoOf(unsigned long windowsError) {
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    default:
      return EIO;
  }
}

namespace sys {
namespace fs = std::filesystem;
namespace {

HANDLE Handle(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

Errno LastError() {
  return ErrnoOf(GetLastError());
}

// The name as a full path. The steps of a save name the target and the new
// file several times; wine's ReplaceFileW also refuses relative names.
std::wstring Wide(const std::string& path) {
  const std::wstring name = WideName(path);
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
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
  facts.id = {info.dwVolumeSerialNumber,
              (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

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
  if (file == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != FALSE;
  const Errno error = known ? 0 : LastError();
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
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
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

Errno File::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size != 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(Handle(native_), bytes, chunk, &written, nullptr)) return LastError();
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= written;
  }
  return 0;
}

Errno File::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size != 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(Handle(native_), bytes, chunk, &written, &at)) return LastError();
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= written;
    offset += written;
  }
  return 0;
}

Errno File::ReadAt(uint64_t offset, void* data, size_t size, size_t& got) {
  auto* bytes = static_cast<char*>(data);
  got = 0;
  while (got < size) {
    const size_t left = size - got;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + got);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD read = 0;
    if (!ReadFile(Handle(native_), bytes + got, chunk, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (read == 0) break;
    got += read;
  }
  return 0;
}

Errno File::Reserve(uint64_t size) {
  Facts facts;
  if (const Errno e = Identify(facts); e != 0) return e;
  // An allocation below the file's size would cut it.
  if (size <= facts.size) return 0;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(Handle(native_), FileAllocationInfo, &allocation,
                                 sizeof allocation)) {
    return 0;
  }
  const DWORD error = GetLastError();
  // File systems that cannot reserve space (and wine) are written as
  // before.
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
                 error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED
             ? 0
             : ErrnoOf(error);
}

Errno File::Truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(Handle(native_), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : LastError();
}

Errno File::Sync() {
  return FlushFileBuffers(Handle(native_)) ? 0 : LastError();
}

Errno File::Identify(Facts& facts) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(native_), &info)) return LastError();
  Describe(Handle(native_), info, facts);
  return 0;
}

Errno File::Close() {
  if (native_ == -1) return 0;
  const bool closed = CloseHandle(Handle(native_)) != FALSE;
  native_ = -1;
  return closed ? 0 : EIO;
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
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file.Adopt(reinterpret_cast<intptr_t>(handle));
  // Where the file system cannot do this, a killed save leaves the file for
  // the next save into the folder to remove.
  if (temporary) DeleteOnClose(handle, true);
  return 0;
}

Errno OpenHeld(const std::string& path, File& file) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : LastError();
  }
  file.Adopt(reinterpret_cast<intptr_t>(handle));
  return 0;
}

Errno OpenInPlace(const std::string& path, File& file) {
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file.Adopt(reinterpret_cast<intptr_t>(handle));
  return 0;
}

void Protect(File&, const Protection&) {
  // The file was made with its rights.
}

Errno Keep(File& file) {
  const HANDLE handle = Handle(file.Native());
  FILE_BASIC_INFO basic{};                        // times of zero stay as they are
  basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;  // as a new file has it
  if (!FlushFileBuffers(handle) ||
      !SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ||
      !DeleteOnClose(handle, false)) {
    return LastError();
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
    const Errno error = LastError();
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
    const Errno error = LastError();
    DeleteFileW(wideFrom.c_str());
    return error;
  }
  CloseHandle(probe);
  return Replace(wideFrom, wideTarget);
}

void Discard(File& file, const std::string& path) {
  if (file.IsOpen()) DeleteOnClose(Handle(file.Native()), true);
  file.Close();
  DeleteFileW(Wide(path).c_str());  // where deleting on close was not to be had
}

void DiscardAtExit(intptr_t native, const std::string&) {
  // The writer may still be using the handle, so it is not closed here: the
  // file goes when the process ends.
  DeleteOnClose(Handle(native), true);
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
  return SetFileInformationByHandle(Handle(file.Native()), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))
             ? 0
             : LastError();
}

Errno MakeStateFolder(std::string& folder) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == 0) return ENOENT;
  const std::wstring wide = std::wstring(local) + L"\\Vendrola";
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return LastError();
  }
  folder = Utf8Text(wide);
  return 0;
}

}  // namespace sys
}  // namespace vendrola
