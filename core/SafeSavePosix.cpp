// The save's calls into POSIX systems. A file is held through an advisory
// lock (flock), which the system drops however the process ends.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/SafeSaveSystem.h"

namespace vendrola::sys {
namespace {

// A leftover this young and still empty may be one that another process
// created a moment ago and has not locked yet.
constexpr time_t kFreshSeconds = 60;

int Fd(intptr_t native) {
  return static_cast<int>(native);
}

Errno LastError() {
  return errno != 0 ? errno : EIO;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Describe(const struct stat& st, Facts& facts) {
  facts.link = S_ISLNK(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  facts.stickyAndWorldWritable =
      facts.directory && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.links = static_cast<uint32_t>(st.st_nlink);
  facts.owner = st.st_uid;
  facts.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The mode a new file gets from open(): the user's umask taken off 0666.
// The umask is read from /proc where it can be, as setting it to read it
// would briefly change it for every thread of the process.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  static std::mutex umaskLock;
  const std::lock_guard guard(umaskLock);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return 0666 & ~mask;
}

// Takes the lock of a file just opened under `path`, and checks that the
// name still leads to it: between opening and locking, another process may
// have removed it as a leftover.
Errno Hold(int fd, const std::string& path) {
  struct stat mine, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : LastError();
  if (::fstat(fd, &mine) != 0 || ::lstat(path.c_str(), &named) != 0 || !SameFile(mine, named)) {
    return ENOENT;
  }
  return 0;
}

Errno MakeFolder(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path folder(path);
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return LastError();
  return 0;
}

}  // namespace

Errno Inspect(const std::string& path, bool followLink, Facts& facts) {
  struct stat st;
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return LastError();
  }
  Describe(st, facts);
  return 0;
}

Errno ReadLink(const std::string& path, std::string& to) {
  std::error_code ec;
  to = std::filesystem::read_symlink(path, ec).string();
  return ec ? ec.value() : 0;
}

uint32_t CurrentUser() {
  return ::geteuid();
}

Errno MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : LastError();
}

Protection ProtectionFor(const std::string& target, const std::string& permissionsOf) {
  Protection protection;
  struct stat st;
  if (!target.empty() && ::stat(target.c_str(), &st) == 0) {
    protection.keepOwner = true;
    protection.owner = st.st_uid;
    protection.group = st.st_gid;
    protection.mode = st.st_mode & 07777;
  } else {
    protection.mode = NewFileMode();
  }
  // Nobody may read the new file who could not read its source.
  if (!permissionsOf.empty() && ::stat(permissionsOf.c_str(), &st) == 0) {
    protection.mode &= ~(0777 & ~(st.st_mode & 0777));
  }
  return protection;
}

Errno File::Identify(Facts& facts) const {
  struct stat st;
  if (::fstat(Fd(native_), &st) != 0) return LastError();
  Describe(st, facts);
  return 0;
}

Errno CreateHeld(const std::string& path, const Protection&, bool, File& file) {
  // Only the writer may read the file until it is complete.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return LastError();
  file.Adopt(fd);
  if (const Errno held = Hold(fd, path); held != 0) {
    file.Close();
    return EEXIST;  // lost to a sweep at once: try another name
  }
  return 0;
}

Errno OpenHeld(const std::string& path, File& file) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file.Adopt(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    file.Close();
    return EACCES;
  }
  if (const Errno held = Hold(fd, path); held != 0) {
    file.Close();
    return held;
  }
  return 0;
}

Errno OpenInPlace(const std::string& path, File& file) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file.Adopt(fd);
  return 0;
}

// The new file takes the replaced one's owner, group and mode. Where the
// owner cannot be kept (only root may give a file away), the group is kept
// if it can be; a group that cannot be kept loses its permissions, so that
// nobody outside the old group reads the new file.
void Protect(File& file, const Protection& protection) {
  const int fd = Fd(file.Native());
  mode_t mode = protection.mode;
  struct stat now;
  if (protection.keepOwner && ::fstat(fd, &now) == 0 &&
      (now.st_uid != protection.owner || now.st_gid != protection.group)) {
    if (::fchown(fd, protection.owner, protection.group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), protection.group) != 0) {
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
  }
  ::fchmod(fd, mode);
}

Errno Keep(File& file) {
  return file.Sync();
}

Errno MoveIntoPlace(File& file, const std::string& from, const std::string& target, bool) {
  // Renamed while still locked, so that no sweep by another process can
  // take it for a leftover between its last write and its new name.
  if (::rename(from.c_str(), target.c_str()) != 0) {
    const Errno error = LastError();
    ::unlink(from.c_str());
    file.Close();
    return error;
  }
  return file.Close();
}

void Discard(File& file, const std::string& path) {
  ::unlink(path.c_str());
  file.Close();
}

void DiscardAtExit(intptr_t, const std::string& path) {
  ::unlink(path.c_str());
}

bool RemoveIfLeftover(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  // A save that is still writing holds the lock; a file whose lock can be
  // taken belongs to a save that was killed. Only the user's own files go:
  // in a shared folder, another user's are theirs to remove.
  struct stat held, named;
  const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                       held.st_uid == ::geteuid() &&
                       !(held.st_size == 0 && std::time(nullptr) - held.st_mtime < kFreshSeconds) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                       SameFile(held, named) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

std::string FolderKey(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::canonical(folder, ec);
  if (ec) key = std::filesystem::absolute(folder, ec).lexically_normal();
  return key.string();
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Errno RenameHeld(File&, const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

Errno MakeStateFolder(std::string& folder) {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::geteuid());
      if (user == nullptr || user->pw_dir == nullptr) return ENOENT;
      home = user->pw_dir;
    }
    base = std::string(home) + "/.local/state";
  }
  folder = base + "/vendrola";
  if (const Errno e = MakeFolder(folder); e != 0) return e;
  // The copies of photos are kept here: only a folder of the user's own,
  // which nobody else may enter, will do.
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return LastError();
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return EACCES;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return LastError();
  return 0;
}

}  // namespace vendrola::sys
