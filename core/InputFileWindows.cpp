// Reading input files on Windows: the C runtime's descriptors, opened from
// UTF-16 names.

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/FileNames.h"
#include "core/InputFileSystem.h"
#include "core/SystemWindows.h"

namespace vendrola::input_file_system {

int OpenForReading(const std::string& fileName) {
  int fd = -1;
  // Others may read the file meanwhile, but not write it.
  const int error =
      _wsopen_s(&fd, SystemName(fileName).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0);
  // The message tells the system's own error ("path not found"), not only
  // the runtime's errno.
  if (fd < 0) NoteLastError();
  errno = error;
  // Windows refuses to open a folder as a file with "access denied".
  std::error_code ec;
  if (fd < 0 && std::filesystem::is_directory(SystemPathOf(fileName), ec)) errno = EISDIR;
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

}  // namespace vendrola::input_file_system
