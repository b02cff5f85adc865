// Saving on POSIX systems: the picture goes into a temporary file that only
// its writer may read, which replaces the target in one rename once it is
// complete. (The Windows save is in SafeSaveWindows.cpp.)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "SafeSave.h"

namespace vendrola {
namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// What the saves of this process share. The lock is held while a temporary
// file is created or moved, so that StopSavingForExit sees either a
// temporary file under way or a finished save, never a step in between.
struct Saves {
  std::mutex lock;
  std::string temporary;  // the temporary file being written, or empty
  std::string target;     // its target, as the caller named it
  std::string lastSaved;
  std::set<std::string> sweptFolders;
};

// Never destroyed: a signal's thread may stop the saves while the program
// is already ending.
Saves& TheSaves() {
  static Saves* const saves = new Saves;
  return *saves;
}

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a name stands for once its links are followed: saving onto a
// link replaces the file it points to and keeps the link. A link to a file
// that does not exist yet creates that file, as opening it would.
std::string FollowLinks(const std::string& fileName, int& error) {
  fs::path path(fileName);
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path.string();
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec || links == kMaxLinks) {
      error = ec ? ec.value() : ELOOP;
      return {};
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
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

// The new file takes the replaced one's owner, group and mode. Where the
// owner cannot be kept (only root may give a file away), the group is kept
// if it can be; a group that cannot be kept loses its permissions, so that
// nobody outside the old group reads the new file.
void TakeOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return;
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
  }
  ::fchmod(fd, mode);
}

// Writes to a file descriptor, gathering small pieces (headers, tables) into
// one system call.
class DescriptorWriter final : public FileWriter {
 public:
  explicit DescriptorWriter(int fd) : fd_(fd) {}

  void Write(const void* data, size_t size) override {
    if (size == 0) return;  // an empty picture may hand over no buffer at all
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (used_ + size <= sizeof buffer_) {
      std::memcpy(buffer_ + used_, bytes, size);
      used_ += size;
      return;
    }
    Flush();
    if (size < sizeof buffer_) {
      std::memcpy(buffer_, bytes, size);
      used_ = size;
    } else {
      WriteAll(bytes, size);
    }
  }

  void Flush() {
    WriteAll(buffer_, used_);
    used_ = 0;
  }

 private:
  void WriteAll(const uint8_t* bytes, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Error(std::string(msg::kStreamWriteError));
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }

  int fd_;
  size_t used_ = 0;
  uint8_t buffer_[64 * 1024];
};

// The temporary file of one save. It is registered with the saves of the
// process while it exists, and removed again unless Commit moved it over
// the target.
class Temporary {
 public:
  Temporary(const std::string& folder, const std::string& target) : target_(target) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    for (int attempt = 0; attempt < 16; ++attempt) {
      path_ = (fs::path(folder) / NewTemporaryName()).string();
      // Only the writer may read the file until it is complete.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        if (errno == EEXIST) continue;
        error_ = errno;
        return;
      }
      // Between creating and locking, a sweep by another process may have
      // taken the file for a leftover: then it is no longer ours to use.
      struct stat mine, named;
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &mine) == 0 &&
          ::lstat(path_.c_str(), &named) == 0 && SameFile(mine, named)) {
        saves.temporary = path_;
        saves.target = target_;
        return;
      }
      ::close(fd_);
      fd_ = -1;
    }
    error_ = EEXIST;
  }

  ~Temporary() {
    if (fd_ >= 0) ::close(fd_);
    if (committed_ || path_.empty() || error_ != 0) return;
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    ::unlink(path_.c_str());
    saves.temporary.clear();
  }

  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int Descriptor() const { return fd_; }
  int Error() const { return error_; }

  // Flushes and closes the file; false when the system reports a failure.
  bool Finish() {
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }

  // Moves the file over `target`; the error number of a failure, else 0.
  int Commit(const std::string& target) {
    Saves& saves = TheSaves();
    const std::lock_guard guard(saves.lock);
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    committed_ = true;
    saves.temporary.clear();
    saves.lastSaved = target_;
    return 0;
  }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Plain saving: truncating the target and writing it. Used only where the
// folder takes no new file but the target may be written, which is what
// saving allowed before it went through a temporary file. A failure leaves
// what was written in the file. The saves' lock is held throughout, so that
// a program ended by a signal never stops half-way through its target.
void WriteInPlace(const std::string& target, const std::function<void(FileWriter&)>& produce,
                  const std::function<Error(int)>& cannotCreate) {
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cannotCreate(errno);
  try {
    DescriptorWriter writer(fd);
    produce(writer);
    writer.Flush();
    if (::fsync(fd) != 0) throw Error(std::string(msg::kStreamWriteError));
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw Error(std::string(msg::kStreamWriteError));
}

// Makes the new name in the folder survive a power cut. A failure is not
// reported: the file is already in place, and calling the save failed would
// invite doing it again, which for a coded photo would restore it.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool TakeFolder(const std::string& folder) {
  std::error_code ec;
  fs::path key = fs::canonical(fs::path(folder), ec);
  if (ec) key = fs::absolute(fs::path(folder), ec).lexically_normal();
  Saves& saves = TheSaves();
  const std::lock_guard guard(saves.lock);
  return saves.sweptFolders.insert(key.string()).second;
}

}  // namespace

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  if (!TakeFolder(folder)) return removed;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryName(it->path().filename().string())) continue;
    const std::string path = it->path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // A save that is still writing holds the lock; a file whose lock can be
    // taken belongs to a save that was killed.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(held, named) &&
        ::unlink(path.c_str()) == 0) {
      removed.push_back(path);
    }
    ::close(fd);
  }
  return removed;
}

StoppedSaves StopSavingForExit() {
  Saves& saves = TheSaves();
  // Never given back: the process is about to end, and no save may create
  // or move a file before it does.
  saves.lock.lock();
  StoppedSaves stopped;
  if (!saves.temporary.empty()) {
    ::unlink(saves.temporary.c_str());
    saves.temporary.clear();
    stopped.abandoned = saves.target;
  }
  if (!saves.lastSaved.empty()) stopped.lastSaved = saves.lastSaved;
  return stopped;
}

void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce) {
  const std::function<Error(int)> cannotCreate = [&](int code) {
    return Error(
        FormatMessage(msg::kCannotCreateFile, {FullPath(fileName), SystemErrorText(code)}));
  };
  int error = 0;
  const std::string target = FollowLinks(fileName, error);
  if (error != 0) throw cannotCreate(error);

  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) throw cannotCreate(EISDIR);
    // Devices, pipes and sockets are no photos; renaming over them would
    // take them away from whoever uses them.
    if (!S_ISREG(old.st_mode)) throw cannotCreate(EINVAL);
    // A rename asks only the folder, so the target's own protection is
    // checked here, as opening it for writing would.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw cannotCreate(errno);
  } else if (errno != ENOENT) {
    throw cannotCreate(errno);
  }

  const std::string folder = FolderOf(target);
  RemoveLeftoverTemporaries(folder);
  Temporary temporary(folder, fileName);
  if (temporary.Error() != 0) {
    if (replacing && (temporary.Error() == EACCES || temporary.Error() == EPERM)) {
      WriteInPlace(target, produce, cannotCreate);
      return;
    }
    throw cannotCreate(temporary.Error());
  }

  DescriptorWriter writer(temporary.Descriptor());
  produce(writer);
  writer.Flush();
  // The mode that lets others read comes only now that the file is whole.
  if (replacing) {
    TakeOwnerAndMode(temporary.Descriptor(), old);
  } else {
    ::fchmod(temporary.Descriptor(), NewFileMode());
  }
  if (!temporary.Finish()) throw Error(std::string(msg::kStreamWriteError));
  if (const int failed = temporary.Commit(target); failed != 0) throw cannotCreate(failed);
  SyncFolder(folder);
}

}  // namespace vendrola
