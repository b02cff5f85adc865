// The safe save on Windows. The new content goes to a file beside the target
// that nobody else can open while it is written, and takes the target's
// place in one step: ReplaceFileW when there is an old file (which keeps its
// attributes and access rights), MoveFileExW otherwise.
#include <windows.h>
// windows.h names FormatMessageA or FormatMessageW so; the program has its own.
#undef FormatMessage

#include <cwchar>
#include <random>
#include <vector>

#include "Error.h"
#include "FileIo.h"
#include "Messages.h"
#include "PathNames.h"

namespace vendrola {
namespace {

class HandleWriter final : public FileWriter {
 public:
  explicit HandleWriter(HANDLE file) : file_(file) {}
  void Write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    while (size != 0) {
      const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(file_, bytes, chunk, &written, nullptr) || written == 0) {
        throw Error(std::string(msg::kStreamWriteError));
      }
      bytes += written;
      size -= written;
    }
  }

 private:
  HANDLE file_;
};

// The temporary file until it has taken the target's place: closed and
// removed when anything fails on the way.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    Close();
    if (!name.empty()) DeleteFileW(name.c_str());
  }
  bool Close() {
    const bool closed = handle == INVALID_HANDLE_VALUE || CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }

  std::wstring name;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// The target's access rights, so that the new content is never readable by
// anyone the old file kept out, not even while it is written. Empty when
// there is no old file: the new one then gets its folder's rights, as the
// target itself would.
std::vector<unsigned char> AccessRightsOf(const std::wstring& target) {
  DWORD needed = 0;
  GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  if (needed == 0 || !GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                       needed, &needed)) {
    descriptor.clear();
  }
  return descriptor;
}

// The name as a full path. The steps below name the target and the new file
// several times; wine's ReplaceFileW also refuses relative names.
std::wstring FullWideName(const std::string& fileName) {
  const std::wstring name = WideName(fileName);
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

}  // namespace

void WriteFileSafely(const std::string& fileName, const std::function<void(FileWriter&)>& produce) {
  const std::wstring target = FullWideName(fileName);
  const auto cannotCreate = [&](int code) {
    return Error(
        FormatMessage(msg::kCannotCreateFile, {FullPath(fileName), SystemErrorText(code)}));
  };
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY)) throw cannotCreate(EISDIR);

  std::vector<unsigned char> rights =
      replacing ? AccessRightsOf(target) : std::vector<unsigned char>{};
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES),
                               rights.empty() ? nullptr : rights.data(), FALSE};

  // In the target's folder, so that the final move never crosses volumes.
  // CREATE_NEW never opens a file that is already there; no sharing keeps
  // every other handle out while the file is written.
  std::random_device entropy;
  TemporaryFile temporary;
  DWORD error = ERROR_ACCESS_DENIED;
  for (int attempt = 0; attempt < 16 && temporary.handle == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".%08x.tmp", static_cast<unsigned>(entropy()));
    const std::wstring name = target + suffix;
    temporary.handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temporary.handle != INVALID_HANDLE_VALUE) {
      temporary.name = name;
    } else {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS) break;
    }
  }
  if (temporary.handle == INVALID_HANDLE_VALUE) throw cannotCreate(ErrnoOf(error));

  HandleWriter writer(temporary.handle);
  produce(writer);
  if (!FlushFileBuffers(temporary.handle) || !temporary.Close()) {
    throw Error(std::string(msg::kStreamWriteError));
  }
  // A target that another program holds open without letting it be
  // replaced stays as it is. Asked first, because ReplaceFileW under wine
  // leaves a copy of its own behind when it fails.
  if (replacing) {
    const HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) throw cannotCreate(ErrnoOf(GetLastError()));
    CloseHandle(probe);
  }
  const BOOL moved =
      replacing ? ReplaceFileW(target.c_str(), temporary.name.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                : MoveFileExW(temporary.name.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!moved) throw cannotCreate(ErrnoOf(GetLastError()));
  temporary.name.clear();
}

}  // namespace vendrola
