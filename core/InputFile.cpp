/*
 * Opens a file through the platform layer, refusing anything but a regular file, and reads it at
 * given offsets. The descriptor is closed before any refusal is thrown, and again by the
 * destructor. ReadAt keeps reading until the span is full or the file ends, and adds each result
 * to the running byte count.
 */
#include "core/InputFile.h"

#include <cerrno>
#include <new>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFileSystem.h"
#include "core/Messages.h"

namespace vendrola {
namespace {

[[noreturn]] void CannotOpen(const std::string& fileName, int code) {
  throw Error(
      FormatMessage(msg::kCannotOpenFile, {ShownName(FullPath(fileName)), SystemErrorText(code)}));
}

}  // namespace

using namespace input_file_system;

InputFile::InputFile(const std::string& fileName) {
  errno = 0;
  fd_ = OpenForReading(fileName);
  // An open that fails without setting errno is reported as a missing file.
  if (fd_ < 0) CannotOpen(fileName, errno != 0 ? errno : ENOENT);
  int code = 0;
  if (!RegularFile(fd_, size_, code)) {
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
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
    if (n < 0) ThrowReadError();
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
    ThrowOutOfMemory();
  }
  return data;
}

}  // namespace vendrola
