// The reads and writes of a file a save holds, on Windows.

#include <string>

#include "core/SafeSaveSystem.h"
#include "core/SystemWindows.h"

namespace vendrola::sys {

// WriteFile takes a DWORD count, so the buffer goes in pieces of at most 1 GiB (1u << 30): 3.5 GiB
// goes as three pieces of 1 GiB and one of 0.5 GiB.
Errno File::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size != 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(HandleOf(native_), bytes, chunk, &written, nullptr)) return LastErrno();
    // A write that takes no byte is reported as a full disk, so the loop cannot spin.
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= written;
  }
  return 0;
}

// The offset reaches WriteFile through OVERLAPPED, split into its low and high 32 bits: offset
// 0x100000010 gives Offset 0x10 and OffsetHigh 1. It moves on by each piece written.
Errno File::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size != 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(HandleOf(native_), bytes, chunk, &written, &at)) return LastErrno();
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
    if (!ReadFile(HandleOf(native_), bytes + got, chunk, &read, &at)) {
      // A read that starts at or past the end fails with ERROR_HANDLE_EOF. This is treated as the
      // end of the file, so the call returns 0 with got short, as on POSIX.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastErrno();
    }
    if (read == 0) break;
    got += read;
  }
  return 0;
}

// Reserves room by raising the file's allocation size through FileAllocationInfo. The end of the
// file stays where it is until writes or Truncate move it.
Errno File::Reserve(uint64_t size) {
  Facts facts;
  if (const Errno e = Identify(facts); e != 0) return e;
  // An allocation below the file's size would cut it.
  if (size <= facts.size) return 0;
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(HandleOf(native_), FileAllocationInfo, &allocation,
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

// allocated is the room the file already holds; free is what the user may still use on the file's
// volume.
Errno File::MeasureRoom(Room& room) const {
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(HandleOf(native_), FileStandardInfo, &standard,
                                    sizeof standard)) {
    return LastErrno();
  }
  room.allocated = static_cast<uint64_t>(standard.AllocationSize.QuadPart);
  // The free space of the volume the file is on, as this user may use it.
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(HandleOf(native_), path.data(),
                                           static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  // A buffer that is too short makes the call return the length it needs. The buffer is enlarged
  // to that and the call is made again.
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(HandleOf(native_), path.data(),
                                       static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  // Zero means failure. A second answer that still does not fit means the path grew between the
  // calls.
  if (length == 0 || length >= path.size()) return LastErrno();
  path.resize(length);
  // Keeps the folder with its trailing backslash, the form GetDiskFreeSpaceExW takes:
  // \\?\C:\photos\a.jpg becomes \\?\C:\photos\.
  path.erase(path.find_last_of(L'\\') + 1);
  ULARGE_INTEGER free{};
  // The first output is the bytes free to the calling user, which a disk quota can lower below the
  // volume's total free space.
  if (!GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr)) return LastErrno();
  room.free = free.QuadPart;
  // No file system here is taken to write every block anew.
  room.copiesOnWrite = false;
  return 0;
}

Errno File::Truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(HandleOf(native_), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : LastErrno();
}

Errno File::Sync() {
  return FlushFileBuffers(HandleOf(native_)) ? 0 : LastErrno();
}

Errno File::Close() {
  if (native_ == -1) return 0;
  const bool closed = CloseHandle(HandleOf(native_)) != FALSE;
  native_ = -1;
  // A failed CloseHandle is reported as EIO, not as the system's own error.
  return closed ? 0 : EIO;
}

}  // namespace vendrola::sys
