// The Recycle Bin on Windows, through the shell's file operation (see
// Trash.h for the rules): a file the Recycle Bin would destroy rather than
// keep is left where it is.

#include "core/SystemWindows.h"
// windows.h first: the shell's headers rely on it.
#include <shobjidl.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/Messages.h"
#include "core/TrashSystem.h"

namespace vendrola::trash_system {
namespace {

// COM for the calling thread, for as long as the object lives; a thread
// that has it already (the windows' own) keeps it as it was.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// Releases a COM object when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (object_) object_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** Out() { return &object_; }
  T* operator->() const { return object_; }
  T* Get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Watches the one deletion of the operation: refuses it where the shell
// would destroy the file rather than keep it in the Recycle Bin, and notes
// where the file went.
class DeletionWatch final : public IFileOperationProgressSink {
 public:
  // Lives on the caller's stack for the whole operation: nothing to count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperationProgressSink)) {
      *object = static_cast<IFileOperationProgressSink*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    wouldDestroy = (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) == 0;
    return wouldDestroy ? HRESULT_FROM_WIN32(ERROR_CANCELLED) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result,
                                           IShellItem* created) override {
    deleted = result;
    PWSTR path = nullptr;
    if (SUCCEEDED(result) && created != nullptr &&
        SUCCEEDED(created->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      kept = path;
      CoTaskMemFree(path);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

  bool wouldDestroy = false;
  HRESULT deleted = E_FAIL;
  std::wstring kept;  // the file in the Recycle Bin
};

std::string Refused(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return FormatMessage(msg::kRecycleBinRefused, {code});
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The Recycle Bin keeps a file as "$R..." and its record beside it as
// "$I..." of the same rest.
std::wstring RecordOf(const std::wstring& kept) {
  const size_t name = kept.find_last_of(L"\\/") + 1;
  if (kept.compare(name, 2, L"$R") != 0) return {};
  std::wstring record = kept;
  record[name + 1] = L'I';
  return record;
}

}  // namespace

std::optional<TrashedFile> MoveIntoTrash(const std::string& fileName, std::string& why) {
  // The shell takes names in their plain form.
  const std::wstring wide = WideName(fileName);
  const ComApartment com;
  Com<IFileOperation> operation;
  Com<IShellItem> item;
  HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                    reinterpret_cast<void**>(operation.Out()));
  if (SUCCEEDED(result)) {
    // Into the Recycle Bin, without a question or a window of the shell's.
    result = operation->SetOperationFlags(FOF_ALLOWUNDO | FOF_NO_UI | FOFX_EARLYFAILURE);
  }
  if (SUCCEEDED(result)) {
    result = SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(item.Out()));
  }
  DeletionWatch watch;
  DWORD cookie = 0;
  if (SUCCEEDED(result)) result = operation->Advise(&watch, &cookie);
  if (SUCCEEDED(result)) {
    result = operation->DeleteItem(item.Get(), nullptr);
    if (SUCCEEDED(result)) result = operation->PerformOperations();
    operation->Unadvise(cookie);
  }
  if (watch.wouldDestroy) {
    why = std::string(msg::kRecycleBinWouldDestroy);
    return std::nullopt;
  }
  if (SUCCEEDED(result)) result = watch.deleted;
  // Only a file that is now in the Recycle Bin, and no longer in its place,
  // went there.
  if (SUCCEEDED(result) &&
      (watch.kept.empty() || !Exists(watch.kept) || Exists(SystemName(fileName)))) {
    result = E_UNEXPECTED;
  }
  if (FAILED(result)) {
    why = Refused(result);
    return std::nullopt;
  }
  return TrashedFile{Utf8Text(watch.kept), fileName, Utf8Text(RecordOf(watch.kept))};
}

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING nothing is replaced, and without
  // MOVEFILE_COPY_ALLOWED the file moves only by a rename, whole.
  if (MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(), 0)) return 0;
  return LastErrno();
}

void RemoveRecord(const TrashedFile& trashed) {
  if (!trashed.record.empty()) DeleteFileW(SystemName(trashed.record).c_str());
}

}  // namespace vendrola::trash_system
