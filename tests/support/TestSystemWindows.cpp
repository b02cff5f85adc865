#include <string>

#include "core/Messages.h"
#include "core/SystemWindows.h"
#include "tests/support/TestSystem.h"

namespace vendrola::test {

HeldFile::HeldFile(const FileName& file) {
  const HANDLE handle = CreateFileW(file.Path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  held_ = handle != INVALID_HANDLE_VALUE;
  if (held_) handle_ = reinterpret_cast<intptr_t>(handle);
}

HeldFile::~HeldFile() {
  if (held_) CloseHandle(HandleOf(handle_));
}

std::vector<SpecialFile> SpecialFiles() {
  return {};
}

std::string NoAddressSpaceLimit() {
  return "Windows cannot limit a process's address space to make allocations fail";
}

void LimitAddressSpace(uint64_t) {}

AddressSpaceHeadroom::AddressSpaceHeadroom(uint64_t) {}
AddressSpaceHeadroom::~AddressSpaceHeadroom() = default;

std::string MissingControlCharacterNameError() {
  // The text tells the Windows error that this thread last turned into an
  // errno value, as the program's own open did.
  return SystemErrorText(ErrnoOf(ERROR_INVALID_NAME));
}

}  // namespace vendrola::test
