#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#ifdef _WIN32
#include <io.h>
#include <share.h>

#include <filesystem>

#include "SystemWindows.h"
#else
#include <unistd.h>
#endif

#include "Error.h"
#include "FileNames.h"
#include "Messages.h"

namespace vendrola {
namespace {

[[noreturn]] void CannotOpen(const std::string& fileName, int code) {
  throw Error(FormatMessage(msg::kCannotOpenFile, {FullPath(fileName), SystemErrorText(code)}));
}

#ifdef _WIN32
int OpenForReading(const std::string& fileName) {
  int fd = -1;
  // Others may read the file meanwhile, but not write it.
  errno = _wsopen_s(&fd, WideName(fileName).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0);
  // Windows refuses to open a folder as a file with "access denied".
  std::error_code ec;
  if (fd < 0 && std::filesystem::is_directory(PathOf(fileName), ec)) errno = EISDIR;
  return fd;
}
bool RegularFile(int fd, uint64_t& size, int& code) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) return code = errno, false;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return code = EISDIR, false;
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return code = ENOTSUP, false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}
long long ReadFrom(int fd, uint64_t offset, uint8_t* into, size_t count) {
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  const unsigned chunk = count > (1u << 30) ? (1u << 30) : static_cast<unsigned>(count);
  return _read(fd, into, chunk);
}
void CloseFile(int fd) {
  _close(fd);
}
#else
int OpenForReading(const std::string& fileName) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  return ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
bool RegularFile(int fd, uint64_t& size, int& code) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return code = errno, false;
  if (S_ISDIR(st.st_mode)) return code = EISDIR, false;
  if (!S_ISREG(st.st_mode)) return code = ENOTSUP, false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}
long long ReadFrom(int fd, uint64_t offset, uint8_t* into, size_t count) {
  const size_t chunk = count > (size_t{1} << 30) ? (size_t{1} << 30) : count;
  return ::pread(fd, into, chunk, static_cast<off_t>(offset));
}
void CloseFile(int fd) {
  ::close(fd);
}
#endif

}  // namespace

InputFile::InputFile(const std::string& fileName) {
  errno = 0;
  fd_ = OpenForReading(fileName);
  if (fd_ < 0) CannotOpen(fileName, errno != 0 ? errno : ENOENT);
  int code = 0;
  if (!RegularFile(fd_, size_, code)) {
    CloseFile(fd_);
    CannotOpen(fileName, code);
  }
}

InputFile::~InputFile() {
  CloseFile(fd_);
}

size_t InputFile::ReadAt(uint64_t offset, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    const long long n = ReadFrom(fd_, offset + done, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(std::string(msg::kStreamReadError));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytesRead_ += done;
  return done;
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  InputFile file(fileName);
  std::vector<uint8_t> data;
  try {
    // A file that grows meanwhile is read on to its new end.
    data.resize(static_cast<size_t>(file.Size()) + 1);
    size_t used = 0;
    while (true) {
      used += file.ReadAt(used, std::span(data).subspan(used));
      if (used < data.size()) break;
      data.resize(data.size() * 2);
    }
    data.resize(used);
  } catch (const std::bad_alloc&) {
    throw Error(SystemErrorMessage(ENOMEM));
  }
  return data;
}

}  // namespace vendrola
