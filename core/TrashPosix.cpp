// The freedesktop.org trash on POSIX systems (see Trash.h for its rules):
// the folders checked on descriptors opened once, the file moved between
// them by one rename.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Messages.h"
#include "core/TrashSystem.h"

namespace vendrola::trash_system {
namespace {

// Folders are opened only to be looked at and named from: without read
// rights, and never for what they hold.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A descriptor of this file's own, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string Unusable(const std::string& path, int code) {
  return FormatMessage(msg::kTrashUnusable, {ShownName(path), SystemErrorText(code)});
}

// Writes a folder's entries to the disk, where the system lets a folder be
// opened for that.
void FlushFolder(int folder) {
  const Fd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable) ::fsync(readable.Get());
}

// The folder `name` in `parent` (made when missing), which must be a folder
// of the user's own that nobody else may enter: not a link, owned by the
// user, with no rights for anyone else. `path` names it in messages.
std::optional<Fd> PrivateFolder(int parent, const std::string& name, const std::string& path,
                                std::string& why) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    why = Unusable(path, errno);
    return std::nullopt;
  }
  Fd folder(::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW));
  struct stat facts {};
  if (!folder || ::fstat(folder.Get(), &facts) != 0) {
    why = Unusable(path, errno);
    return std::nullopt;
  }
  if (facts.st_uid != ::geteuid() || (facts.st_mode & 077) != 0) {
    why = FormatMessage(msg::kTrashNotPrivate, {ShownName(path)});
    return std::nullopt;
  }
  return folder;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The nearest of the path and the folders above it that exists; false when
// not even the root can be looked at.
bool NearestExisting(std::string path, struct stat& facts) {
  while (::stat(path.c_str(), &facts) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || path == "/" || path == ".") return false;
    path = ParentOf(path);
  }
  return true;
}

// The user's own home: $HOME where it names a folder of the user's, else the
// one the password database gives. A program run with another user's
// environment (sudo -E) makes nothing in that user's home.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  struct stat facts {};
  if (home != nullptr && home[0] == '/' && ::stat(home, &facts) == 0 && S_ISDIR(facts.st_mode) &&
      facts.st_uid == ::geteuid()) {
    return home;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return home != nullptr ? home : "/";
}

// The folder the home trash is in: $XDG_DATA_HOME where it is a full path
// to a folder of the user's (or to one the user would make), else
// ~/.local/share.
std::string DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  struct stat facts {};
  if (data != nullptr && data[0] == '/' && NearestExisting(data, facts) &&
      facts.st_uid == ::geteuid()) {
    return data;
  }
  return HomeFolder() + "/.local/share";
}

// Opens the folder, made with its parents where they are missing, private
// to the user as the base directory rules have them.
std::optional<Fd> MadeFolder(const std::string& path, std::string& why) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = Unusable(part, errno);
      return std::nullopt;
    }
    if (slash == std::string::npos) break;
  }
  Fd folder(::open(path.c_str(), kFolderFlags));
  if (!folder) {
    why = Unusable(path, errno);
    return std::nullopt;
  }
  return folder;
}

// The path as an info file's Path key holds it: the bytes of the name, those
// other than letters, digits, "/" and "-_.!~*'()" as "%" and two hex digits.
std::string Escaped(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("/-_.!~*'()").find(c) != std::string::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string InfoText(const std::string& original) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + Escaped(original) + "\nDeletionDate=" + date + "\n";
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Renames without replacing; on a file system that knows no such rename,
// by a plain one where `to` is a name nobody but the user may make.
int RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
             bool onlyUserMakesNames) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL || !onlyUserMakesNames) return errno;
  struct stat facts {};
  if (::fstatat(toFolder, to.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

// The file to be trashed: its folder, its name there and what it is.
struct Source {
  Fd folder;
  std::string folderPath;  // full, links resolved
  std::string name;
  struct stat facts {};
};

// Moves the file into the trash `trash` (named `trashPath`), whose info
// files give its original place as `recorded`.
std::optional<TrashedFile> MoveInto(const Source& source, int trash, const std::string& trashPath,
                                    const std::string& recorded, const std::string& fileName,
                                    std::string& why) {
  const std::optional<Fd> files = PrivateFolder(trash, "files", trashPath + "/files", why);
  if (!files) return std::nullopt;
  const std::optional<Fd> info = PrivateFolder(trash, "info", trashPath + "/info", why);
  if (!info) return std::nullopt;
  // Another file of the name may be in the trash already: then name.2,
  // name.3 and so on.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? source.name : source.name + "." + std::to_string(n);
    struct stat taken {};
    if (::fstatat(files->Get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    // The record comes first, made anew so that nothing else can be in its
    // place; a kill between it and the move leaves a record of nothing,
    // which every trash passes over.
    const std::string infoName = name + ".trashinfo";
    const Fd record(::openat(info->Get(), infoName.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record && errno == EEXIST) continue;
    if (!record || !WriteAll(record.Get(), InfoText(recorded)) || ::fsync(record.Get()) != 0) {
      why = Unusable(trashPath + "/info", errno);
      if (record) ::unlinkat(info->Get(), infoName.c_str(), 0);
      return std::nullopt;
    }
    FlushFolder(info->Get());
    const int code = RenameAt(source.folder.Get(), source.name, files->Get(), name, true);
    if (code != 0) {
      ::unlinkat(info->Get(), infoName.c_str(), 0);
      if (code == EEXIST) continue;
      why = Unusable(trashPath, code);
      return std::nullopt;
    }
    FlushFolder(files->Get());
    FlushFolder(source.folder.Get());
    // What is now in the trash must be the file that was asked for; a file
    // put in its place meanwhile goes back.
    struct stat moved {};
    if (::fstatat(files->Get(), name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        moved.st_dev != source.facts.st_dev || moved.st_ino != source.facts.st_ino) {
      RenameAt(files->Get(), name, source.folder.Get(), source.name, false);
      ::unlinkat(info->Get(), infoName.c_str(), 0);
      why = Unusable(trashPath, EBUSY);
      return std::nullopt;
    }
    return TrashedFile{trashPath + "/files/" + name, fileName, trashPath + "/info/" + infoName};
  }
  why = Unusable(trashPath, EEXIST);
  return std::nullopt;
}

// The top folder of the volume that `folder` is on: the last one up whose
// parent is on another volume (or is itself, at the root). Returns it, with
// its path, the part of `path` it is.
Fd TopFolder(const Source& source, std::string& topPath) {
  Fd top(::openat(source.folder.Get(), ".", kFolderFlags));
  topPath = source.folderPath.empty() ? "/" : source.folderPath;
  struct stat here {};
  if (!top || ::fstat(top.Get(), &here) != 0) return Fd();
  while (topPath != "/") {
    Fd up(::openat(top.Get(), "..", kFolderFlags));
    struct stat above {};
    if (!up || ::fstat(up.Get(), &above) != 0) break;
    if (above.st_dev != here.st_dev || above.st_ino == here.st_ino) break;
    top = std::move(up);
    here = above;
    topPath = ParentOf(topPath);
  }
  return top;
}

// A file on a volume other than the home trash's goes into that volume's own
// trash: below an administrator's $topdir/.Trash (sticky, not a link), or
// else $topdir/.Trash-$uid.
std::optional<TrashedFile> MoveIntoVolumeTrash(const Source& source, const std::string& fileName,
                                               std::string& why) {
  std::string topPath;
  const Fd top = TopFolder(source, topPath);
  if (!top) {
    why = Unusable(source.folderPath, errno);
    return std::nullopt;
  }
  const std::string below = topPath == "/" ? "" : topPath;
  const std::string full = source.folderPath + "/" + source.name;
  // Paths in a volume's trash start at its top, which may be mounted
  // elsewhere another time.
  const std::string recorded = full.starts_with(below + "/") ? full.substr(below.size() + 1) : full;
  const std::string user = std::to_string(::geteuid());

  struct stat shared {};
  if (::fstatat(top.Get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    const Fd folder(::openat(top.Get(), ".Trash", kFolderFlags | O_NOFOLLOW));
    struct stat opened {};
    if (folder && ::fstat(folder.Get(), &opened) == 0 && opened.st_ino == shared.st_ino &&
        (opened.st_mode & S_ISVTX) != 0) {
      const std::string trashPath = below + "/.Trash/" + user;
      if (const std::optional<Fd> trash = PrivateFolder(folder.Get(), user, trashPath, why)) {
        if (auto moved = MoveInto(source, trash->Get(), trashPath, recorded, fileName, why)) {
          return moved;
        }
      }
    }
  }
  const std::string trashPath = below + "/.Trash-" + user;
  const std::optional<Fd> trash = PrivateFolder(top.Get(), ".Trash-" + user, trashPath, why);
  if (!trash) return std::nullopt;
  return MoveInto(source, trash->Get(), trashPath, recorded, fileName, why);
}

}  // namespace

std::optional<TrashedFile> MoveIntoTrash(const std::string& fileName, std::string& why) {
  Source source;
  const size_t slash = fileName.find_last_of('/');
  const std::string folderName = slash == std::string::npos ? "." : ParentOf(fileName);
  source.name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  source.folder = Fd(::open(folderName.c_str(), kFolderFlags));
  char* real = source.folder ? ::realpath(folderName.c_str(), nullptr) : nullptr;
  if (real == nullptr || source.name.empty() || source.name == "." || source.name == ".." ||
      ::fstatat(source.folder.Get(), source.name.c_str(), &source.facts, AT_SYMLINK_NOFOLLOW) !=
          0) {
    why = SystemErrorText(source.name.empty() ? EISDIR : errno);
    std::free(real);
    return std::nullopt;
  }
  source.folderPath = real;
  std::free(real);
  if (!S_ISREG(source.facts.st_mode) && !S_ISLNK(source.facts.st_mode)) {
    why = SystemErrorText(EISDIR);
    return std::nullopt;
  }
  if (source.folderPath == "/") source.folderPath.clear();
  struct stat folderFacts {};
  ::fstat(source.folder.Get(), &folderFacts);

  // The home trash takes the files of its own volume: those are moved there
  // by a rename.
  const std::string data = DataHome();
  struct stat home {};
  if (!NearestExisting(data + "/Trash", home) || home.st_dev != folderFacts.st_dev) {
    return MoveIntoVolumeTrash(source, fileName, why);
  }
  const std::optional<Fd> dataFolder = MadeFolder(data, why);
  if (!dataFolder) return std::nullopt;
  const std::string trashPath = data + "/Trash";
  const std::optional<Fd> trash = PrivateFolder(dataFolder->Get(), "Trash", trashPath, why);
  if (!trash) return std::nullopt;
  return MoveInto(source, trash->Get(), trashPath, source.folderPath + "/" + source.name, fileName,
                  why);
}

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that knows no such rename: a second name, then the first
  // goes, which never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    return code;
  }
  return 0;
}

void RemoveRecord(const TrashedFile& trashed) {
  if (!trashed.record.empty()) ::unlink(trashed.record.c_str());
}

}  // namespace vendrola::trash_system
