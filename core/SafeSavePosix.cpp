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

#include "core/SafeSavePosix.h"

namespace vendrola::sys {
namespace {

// A leftover this young and still empty may be one that another process
// created a moment ago and has not locked yet.
constexpr time_t kFreshSeconds = 60;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// When the file was made, in nanoseconds, where the file system says.
uint64_t BirthOf(int folder, const char* path, int flags) {
  struct statx st {};
  if (::statx(folder, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &st) != 0 ||
      (st.stx_mask & STATX_BTIME) == 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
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
  facts.mode = st.st_mode & 07777;
  facts.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0};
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

bool OwnFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The nearest folder of `path` (itself or one it is in) that exists.
std::string NearestExisting(std::string path) {
  struct stat st;
  while (::lstat(path.c_str(), &st) != 0) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    path.resize(slash);
  }
  return path;
}

}  // namespace

Errno Inspect(const std::string& path, bool followLink, Facts& facts) {
  struct stat st;
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return LastError();
  }
  Describe(st, facts);
  facts.id.birth = BirthOf(AT_FDCWD, path.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW);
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
  facts.id.birth = BirthOf(Fd(native_), "", AT_EMPTY_PATH);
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

Errno OpenHeld(const std::string& path, File& file, bool wait) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file.Adopt(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    file.Close();
    return EACCES;
  }
  Errno held = Hold(fd, path);
  if (held == EBUSY && wait) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        held = LastError();
        break;
      }
    }
    // The holder may have removed it meanwhile.
    struct stat named;
    if (held == EBUSY) {
      held = ::fstat(fd, &st) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(st, named)
                 ? 0
                 : ENOENT;
    }
  }
  if (held != 0) file.Close();
  return held;
}

Errno OpenInPlace(const std::string& path, File& file) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  file.Adopt(fd);
  return 0;
}

Errno NarrowPermissions(File& file, uint32_t keep) {
  struct stat st;
  if (::fstat(Fd(file.Native()), &st) != 0) return LastError();
  const mode_t narrowed = st.st_mode & 07777 & ~(0777 & ~static_cast<mode_t>(keep));
  if (narrowed == (st.st_mode & 07777)) return 0;
  return SetPermissions(file, narrowed);
}

Errno SetPermissions(File& file, uint32_t mode) {
  return ::fchmod(Fd(file.Native()), static_cast<mode_t>(mode)) == 0 ? 0 : LastError();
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

Errno LinkHeld(File& file, const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return LastError();
  // A file system without second names: the file moves, if the name is free.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return RenameHeld(file, from, to);
}

Errno MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : LastError();
}

StateFolderPlace FindStateFolder(bool make) {
  StateFolderPlace place;
  // Where the folder's own home comes from: $XDG_STATE_HOME, else the home
  // in $HOME, each only where the folders are the user's own. Root run with
  // another user's environment (sudo -E, su -m) would otherwise leave
  // folders of root's in that user's home; it takes root's own home.
  std::string base;
  std::string anchor;  // the folder below which folders may be made
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    const std::string nearest = NearestExisting(state);
    if (OwnFolder(nearest)) {
      base = state;
      anchor = nearest;
    }
  }
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    std::string own;
    if (home != nullptr && home[0] == '/' && OwnFolder(home)) {
      own = home;
    } else {
      const passwd* user = ::getpwuid(::geteuid());
      own = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
    }
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    base = own + "/.local/state";
    anchor = own;
    place.folder = base + "/vendrola";
    struct stat st;
    if (own.empty() || ::stat(own.c_str(), &st) != 0) {
      place.fault = FolderFault::Missing;
      return place;
    }
    if (!S_ISDIR(st.st_mode)) {
      place.fault = FolderFault::NotAFolder;
      return place;
    }
    if (st.st_uid != ::geteuid()) {
      place.fault = FolderFault::OthersFolder;
      return place;
    }
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  place.folder = base + "/vendrola";

  struct stat st;
  if (::lstat(place.folder.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      place.fault = FolderFault::SystemError;
      place.error = LastError();
      return place;
    }
    if (!make) {
      place.fault = FolderFault::Missing;
      return place;
    }
    // The folders between the home and the state folder, one by one, each
    // private as the state folders of other programs are made.
    for (size_t at = anchor.size() + 1; at <= place.folder.size(); ++at) {
      if (at != place.folder.size() && place.folder[at] != '/') continue;
      const std::string folder = place.folder.substr(0, at);
      if (const Errno e = MakeFolder(folder); e != 0 && e != EEXIST) {
        place.fault = FolderFault::SystemError;
        place.error = e;
        return place;
      }
    }
    if (::lstat(place.folder.c_str(), &st) != 0) {
      place.fault = FolderFault::SystemError;
      place.error = LastError();
      return place;
    }
  }
  // The copies of photos are kept here: only a folder of the user's own,
  // which nobody else may enter, will do.
  if (S_ISLNK(st.st_mode)) {
    place.fault = FolderFault::Link;
  } else if (!S_ISDIR(st.st_mode)) {
    place.fault = FolderFault::NotAFolder;
  } else if (st.st_uid != ::geteuid()) {
    place.fault = FolderFault::OthersFolder;
  } else if ((st.st_mode & 077) != 0 && ::chmod(place.folder.c_str(), 0700) != 0) {
    place.fault = FolderFault::SystemError;
    place.error = LastError();
  } else if (::faccessat(AT_FDCWD, place.folder.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
    place.fault = FolderFault::SystemError;
    place.error = LastError();
  }
  return place;
}

std::string LocalDateText(int64_t seconds) {
  const auto moment = static_cast<time_t>(seconds);
  struct tm local {};
  char text[32] = "";
  if (::localtime_r(&moment, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %Hh%M", &local) == 0) {
    return "0000-00-00 00h00";
  }
  return text;
}

}  // namespace vendrola::sys
