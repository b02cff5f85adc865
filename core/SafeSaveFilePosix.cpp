// The reads and writes of a file a save holds, on POSIX systems.

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "core/SafeSavePosix.h"

namespace vendrola::sys {

// Writes the whole buffer at the file's current offset, looping because write may take fewer bytes
// than asked; a call that a signal interrupts is simply tried again. Returns 0, or an errno value
// on failure.
Errno File::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(Fd(native_), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no byte of a nonempty buffer would loop for ever, so it is reported as a
    // full disk (ENOSPC).
    if (n <= 0) return n == 0 ? ENOSPC : LastError();
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Like Write, but through pwrite at an absolute offset that moves on by what each call took: 4096
// bytes taken as 3000 and then 1096 land at offset and at offset + 3000.
Errno File::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(Fd(native_), bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? ENOSPC : LastError();
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return 0;
}

// got counts the bytes read. The end of the file stops the loop and still returns 0, so a got
// below size with 0 means the file ended, not that reading failed.
Errno File::ReadAt(uint64_t offset, void* data, size_t size, size_t& got) {
  auto* bytes = static_cast<uint8_t*>(data);
  got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(Fd(native_), bytes + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

Errno File::Reserve(uint64_t size) {
  // posix_fallocate rejects a length of zero, so there is nothing to reserve.
  if (size == 0) return 0;
  // posix_fallocate returns its error number instead of setting errno, reserves from offset 0 up
  // to size, and never shrinks the file.
  const int e = ::posix_fallocate(Fd(native_), 0, static_cast<off_t>(size));
  // File systems that cannot reserve space are written as before.
  return e == EOPNOTSUPP || e == EINVAL ? 0 : e;
}

Errno File::MeasureRoom(Room& room) const {
  struct stat st;
  struct statvfs disk;
  struct statfs kind;
  if (::fstat(Fd(native_), &st) != 0 || ::fstatvfs(Fd(native_), &disk) != 0 ||
      ::fstatfs(Fd(native_), &kind) != 0) {
    return LastError();
  }
  // f_bavail counts the blocks free to a user without privilege, in units of f_frsize: 1000 blocks
  // of 4096 bytes give 4,096,000 bytes.
  room.free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
  // st_blocks counts 512-byte units, whatever the file system's block size.
  room.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  // btrfs writes every block anew unless the file was made not to.
  int flags = 0;
  // On btrfs, a file whose flags cannot be read counts as written anew.
  room.copiesOnWrite =
      static_cast<unsigned long>(kind.f_type) == BTRFS_SUPER_MAGIC &&
      !(::ioctl(Fd(native_), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0);
  return 0;
}

Errno File::Truncate(uint64_t size) {
  return ::ftruncate(Fd(native_), static_cast<off_t>(size)) == 0 ? 0 : LastError();
}

Errno File::Sync() {
  return ::fsync(Fd(native_)) == 0 ? 0 : LastError();
}

Errno File::Close() {
  // native_ becomes -1 even when close fails, so a second Close does nothing.
  if (native_ < 0) return 0;
  const int closed = ::close(Fd(native_));
  native_ = -1;
  return closed == 0 ? 0 : LastError();
}

}  // namespace vendrola::sys
