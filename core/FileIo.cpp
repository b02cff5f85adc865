#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Error.h"
#include "Messages.h"
#include "PathNames.h"

namespace vendrola {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Windows has its own safe save (FileIoWindows.cpp).
#ifndef _WIN32
class StdioWriter final : public FileWriter {
 public:
  explicit StdioWriter(std::FILE* f) : file_(f) {}
  void Write(const void* data, size_t size) override {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
      throw Error(std::string(msg::kStreamWriteError));
    }
  }

 private:
  std::FILE* file_;
};

bool FlushToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}
#endif

}  // namespace

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  fs::path full = fs::absolute(PathOf(fileName), ec);
  return ec ? fileName : NameOf(full.lexically_normal());
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
  errno = 0;
  FilePtr f(OpenFile(fileName, "rb"));
  std::error_code ec;
  // Windows refuses to open a folder as a file with "access denied".
  if (fs::is_directory(PathOf(fileName), ec)) {
    f.reset();
    errno = EISDIR;
  }
  if (!f) {
    const int code = errno != 0 ? errno : ENOENT;
    throw Error(FormatMessage(msg::kCannotOpenFile, {FullPath(fileName), SystemErrorText(code)}));
  }
  // Read straight into a buffer of the file's size; a file that grows
  // meanwhile is read on in chunks.
  std::vector<uint8_t> data;
  const auto size = fs::file_size(PathOf(fileName), ec);
  size_t used = 0;
  data.resize(ec ? size_t{1} << 16 : static_cast<size_t>(size) + 1);
  while (true) {
    const size_t n = std::fread(data.data() + used, 1, data.size() - used, f.get());
    used += n;
    if (used < data.size()) break;
    data.resize(data.size() * 2);
  }
  data.resize(used);
  if (std::ferror(f.get())) throw Error(std::string(msg::kStreamReadError));
  return data;
}

#ifndef _WIN32
void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce) {
  const fs::path target(fileName);
  const auto cannotCreate = [&](int code) {
    return Error(
        FormatMessage(msg::kCannotCreateFile, {FullPath(fileName), SystemErrorText(code)}));
  };
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw cannotCreate(EISDIR);

  // The new file goes into the target's folder, so that the final rename
  // never crosses file systems.
  std::random_device entropy;
  fs::path temporary;
  FilePtr f;
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(entropy()));
    temporary = target;
    temporary += suffix;
    errno = 0;
    f.reset(std::fopen(temporary.string().c_str(), "wbx"));
    if (!f && errno != EEXIST) break;
  }
  if (!f) throw cannotCreate(errno != 0 ? errno : EACCES);

  try {
    StdioWriter writer(f.get());
    produce(writer);
    if (!FlushToDisk(f.get())) throw Error(std::string(msg::kStreamWriteError));
    if (std::fclose(f.release()) != 0) throw Error(std::string(msg::kStreamWriteError));
    // A replaced file keeps its permissions.
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temporary, old.permissions(), ec);
    fs::rename(temporary, target, ec);
    if (ec) throw cannotCreate(ec.value());
  } catch (...) {
    f.reset();
    fs::remove(temporary, ec);
    throw;
  }
}

#endif

}  // namespace vendrola
