// Reading input files on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/InputFileSystem.h"

namespace vendrola::input_file_system {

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

}  // namespace vendrola::input_file_system
